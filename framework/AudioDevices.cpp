#include "framework/AudioDevices.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdlib>
#include <jack/jack.h>
#include <portaudio.h>

#include "framework/core/Numbers.h"

namespace {

std::atomic<int> initCount{0};

// ALSA and JACK print their own diagnostics (missing sound cards, no server
// running) on standard error, which would bury the tool's messages; the
// library's error codes still reach us through PortAudio.
void SilentAlsa(const char *, int, const char *, int, const char *, ...) {}
void SilentJack(const char *) {}

void QuietAudioLibraries() {
  static const bool done = [] {
    // A tool must never start an audio server as a side effect.
    setenv("JACK_NO_START_SERVER", "1", 1);
    snd_lib_error_set_handler(SilentAlsa);
    jack_set_error_function(SilentJack);
    jack_set_info_function(SilentJack);
    return true;
  }();
  (void)done;
}

} // namespace

int AudioLibraryInit() {
  QuietAudioLibraries();
  const PaError rc = Pa_Initialize();
  if (rc == paNoError) initCount.fetch_add(1, std::memory_order_acq_rel);
  return rc;
}

void AudioLibraryTerminate() {
  int n = initCount.load(std::memory_order_acquire);
  while (n > 0) {
    if (initCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
      Pa_Terminate();
      return;
    }
  }
}

bool AudioLibraryReady() { return initCount.load(std::memory_order_acquire) > 0; }

int ListDevices(FILE *out) {
  const int count = AudioLibraryReady() ? Pa_GetDeviceCount() : paNotInitialized;
  if (count < 0) {
    std::fprintf(stderr, "ERROR: Pa_CountDevices returned 0x%x\n", static_cast<unsigned>(count));
    std::fprintf(stderr, "Error: %d - %s.", count, Pa_GetErrorText(count));
    return count;
  }
  if (count == 0) {
    std::fputs("No devices are available.\n", out);
    return 0;
  }
  static const char separator[] = "--------------------------------------------------\n";
  std::fputs("Available devices:\n", out);
  std::fputs(separator, out);
  for (int i = 0; i < count; ++i) {
    const PaDeviceInfo *info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    std::fputs(SnFormat("Device index:        %d\n", i + 1).c_str(), out);
    std::fputs(SnFormat("Device name:         %s\n", info->name ? info->name : "").c_str(), out);
    std::fputs(SnFormat("Max input  channels: %d\n", info->maxInputChannels).c_str(), out);
    std::fputs(SnFormat("Max output channels: %d\n", info->maxOutputChannels).c_str(), out);
    std::fputs(SnFormat("Default sample rate: %lg\n", info->defaultSampleRate).c_str(), out);
    std::fputs(separator, out);
  }
  return 0;
}

const char *AudioErrorText(int code) { return Pa_GetErrorText(code); }

std::string GetDeviceName(int index) {
  if (!AudioLibraryReady() || index < 0 || index >= Pa_GetDeviceCount()) return {};
  const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
  return info && info->name ? info->name : std::string();
}
