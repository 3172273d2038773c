#pragma once
// What a metered output stream publishes for the VU-meter window. The window
// is a program of its own (the GUI library never enters a console tool's
// process); the tool maps this block into shared memory and hands it to the
// window program as a file descriptor. So the block holds plain values in
// lock-free atomics only: lock-free operations are address-free, so both
// processes may reach them at different addresses, and there is no pointer,
// no lock and no library type a second process could not use.
//
// The tool fills the levels, its process id and the close request; the
// window writes only `state`.

#include <atomic>
#include <cstdint>
#include <type_traits>

// The window shows at most this many channels.
constexpr uint32_t kVuShareChannels = 8;

// The window's progress, in the order it goes through it. The tool sets
// vsStarting before it starts the window program; the window program sets
// every later one.
enum : int32_t {
  vsStarting = 0,   // the window program has not answered yet
  vsNoDisplay = 1,  // there is no display at all: the program ends at once
  vsOpening = 2,    // a display answers: the window is being made
  vsShown = 3,      // the window has been on the display a while
  vsLost = 4,       // the window's display went away under it
  vsEnded = 5,      // the window was closed (by the user or when asked)
};

struct TVuShare {
  // Fixed from the start of the window on.
  std::atomic<uint32_t> sampleRate{0};
  std::atomic<int32_t> bitDepth{0};
  std::atomic<uint32_t> channels{0};
  std::atomic<int32_t> countsLostBuffers{0};  // a device stream or the null sink
  // The tool's process: the window program ends with it.
  std::atomic<int32_t> toolPid{0};
  // Follow the stream as it writes.
  std::atomic<uint64_t> framesWritten{0};
  std::atomic<uint32_t> lostBuffers{0};
  std::atomic<double> rms[kVuShareChannels]{};
  std::atomic<double> peak[kVuShareChannels]{};
  // The tool asks the window to close (1).
  std::atomic<int32_t> closeRequested{0};
  // One of vs*, written by the window program.
  std::atomic<int32_t> state{vsStarting};
};

static_assert(std::is_standard_layout_v<TVuShare>);
static_assert(std::is_trivially_destructible_v<TVuShare>, "the block is unmapped without a destructor");
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<double>::is_always_lock_free,
              "the two processes share the values without a lock");

// The window program finds the block at this file descriptor. Its arguments
// are "1" or "0" (dB or linear scale) and the window's title.
constexpr int kVuShareFd = 3;
