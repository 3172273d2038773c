#pragma once
// What a metered output stream publishes for the VU-meter window. The window
// lives in a plugin with a C++ runtime of its own (the console tools link
// theirs in), so the two sides share nothing else: plain values in lock-free
// atomics, in memory the program owns; no pointer into either side's heap,
// no virtual call, no library type crosses. The program fills it, the
// window's thread only reads it.

#include <atomic>
#include <cstdint>
#include <type_traits>

// The window shows at most this many channels.
constexpr uint32_t kVuShareChannels = 8;

struct TVuShare {
  // Fixed from the start of the window on.
  std::atomic<uint32_t> sampleRate{0};
  std::atomic<int32_t> bitDepth{0};
  std::atomic<uint32_t> channels{0};
  std::atomic<int32_t> countsLostBuffers{0};  // a device stream or the null sink
  // Follow the stream as it writes.
  std::atomic<uint64_t> framesWritten{0};
  std::atomic<uint32_t> lostBuffers{0};
  std::atomic<double> rms[kVuShareChannels]{};
  std::atomic<double> peak[kVuShareChannels]{};
};

static_assert(std::is_standard_layout_v<TVuShare>);
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
              "the window reads the values without a lock the two runtimes would have to share");

// The plugin's two C entry points, by these names. Start shows the window on
// a thread of its own and returns 0, 1 when there is no display, or 2 when
// the window or its thread cannot be made (the system refused a thread or
// memory); Stop closes it and joins the thread. A thread that cannot end
// (its window lost its display, or the GUI library waits for a thread the
// system refused it) is let go instead: Stop then returns 1 when that thread
// may still read `share`, which must then stay alive until the process
// ends, else 0. Neither lets an exception out. The plugin copies `title`;
// `share` must stay alive until Stop has returned.
struct TVuWindow;
extern "C" {
using TVuMeterStartFn = int (*)(const TVuShare *share, const char *title, int useLogScale,
                                TVuWindow **window);
using TVuMeterStopFn = int (*)(TVuWindow *window);
}
constexpr const char *kVuMeterStartName = "SnVuMeterStart";
constexpr const char *kVuMeterStopName = "SnVuMeterStop";
