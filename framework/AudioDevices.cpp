/*
 * Loads PortAudio at run time on first use, binds its functions into one static table, and quiets
 * the ALSA and JACK libraries when they are already loaded. Init and terminate keep a count of
 * successful initialisations; terminate lowers it and calls the library's Terminate only while no
 * stream has been abandoned. Device listing, names, labels and the cause of a failed open all read
 * through the same table and need that count above zero. Error texts fall back to a small table of
 * the suite's own when the library could not be loaded at all.
 */
#include "framework/AudioDevices.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdlib>
#include <jack/jack.h>

#include "framework/DeviceStream.h"
#include "framework/PortAudioLib.h"
#include "framework/core/Numbers.h"
#include "platform/Library.h"

namespace {

// Successful AudioLibraryInit calls not yet undone by AudioLibraryTerminate; AudioLibraryReady
// tests it against zero.
std::atomic<int> initCount{0};
// Streams left open because their device stopped calling back.
std::atomic<int> abandonedStreams{0};

// ALSA and JACK print their own diagnostics (missing sound cards, no server
// running) on standard error, which would bury the tool's messages; the
// library's error codes still reach us through PortAudio.
void SilentAlsa(const char *, int, const char *, int, const char *, ...) {}
void SilentJack(const char *) {}

// The host libraries came in with PortAudio; they are only looked up here.
void QuietHostLibraries() {
  // Each handler is set only when its symbol binds; a library or symbol that is not there is
  // skipped without any message.
  if (void *alsa = SnLoadedLibrary("libasound.so.2")) {
    decltype(&snd_lib_error_set_handler) setHandler;
    if (SnBindSymbol(alsa, "snd_lib_error_set_handler", setHandler)) setHandler(SilentAlsa);
  }
  if (void *jack = SnLoadedLibrary("libjack.so.0")) {
    decltype(&jack_set_error_function) setFunction;
    if (SnBindSymbol(jack, "jack_set_error_function", setFunction)) setFunction(SilentJack);
    if (SnBindSymbol(jack, "jack_set_info_function", setFunction)) setFunction(SilentJack);
  }
}

// All fifteen entry points must bind or the result is null, so callers see either a complete table
// or none; a failed load is never retried, because PortAudio() keeps its first result.
TPortAudio *LoadPortAudio() {
  // A tool must never start an audio server as a side effect.
  setenv("JACK_NO_START_SERVER", "1", 1);
  std::string error;
  // The loader's error text is dropped; without the library every caller reports paNotInitialized
  // instead.
  void *lib = SnLoadLibrary("libportaudio.so.2", error);
  if (!lib) return nullptr;
  static TPortAudio pa;
  const bool ok = SnBindSymbol(lib, "Pa_Initialize", pa.Initialize) &&
                  SnBindSymbol(lib, "Pa_Terminate", pa.Terminate) &&
                  SnBindSymbol(lib, "Pa_GetDeviceCount", pa.GetDeviceCount) &&
                  SnBindSymbol(lib, "Pa_GetDeviceInfo", pa.GetDeviceInfo) &&
                  SnBindSymbol(lib, "Pa_GetErrorText", pa.GetErrorText) &&
                  SnBindSymbol(lib, "Pa_OpenStream", pa.OpenStream) &&
                  SnBindSymbol(lib, "Pa_StartStream", pa.StartStream) &&
                  SnBindSymbol(lib, "Pa_StopStream", pa.StopStream) &&
                  SnBindSymbol(lib, "Pa_CloseStream", pa.CloseStream) &&
                  SnBindSymbol(lib, "Pa_IsStreamStopped", pa.IsStreamStopped) &&
                  SnBindSymbol(lib, "Pa_IsStreamActive", pa.IsStreamActive) &&
                  SnBindSymbol(lib, "Pa_GetStreamInfo", pa.GetStreamInfo) &&
                  SnBindSymbol(lib, "Pa_GetStreamTime", pa.GetStreamTime) &&
                  SnBindSymbol(lib, "Pa_IsFormatSupported", pa.IsFormatSupported) &&
                  SnBindSymbol(lib, "Pa_GetHostApiInfo", pa.GetHostApiInfo);
  if (!ok) return nullptr;
  // Runs only after every symbol bound, so a failed load leaves ALSA and JACK untouched.
  QuietHostLibraries();
  return &pa;
}

// Texts of the codes this suite raises itself, for when the library is
// missing altogether.
const char *OwnErrorText(int code) {
  // Only these three codes have texts; every other code gets the generic host-error text.
  switch (code) {
    case paNotInitialized: return "PortAudio not initialized";
    case paInvalidDevice: return "Invalid device";
    case paSampleFormatNotSupported: return "Sample format not supported";
    default: return "Unanticipated host error";
  }
}

} // namespace

const TPortAudio *PortAudio() {
  // A function-local static, so the load runs once, on the first call from any thread.
  static TPortAudio *pa = LoadPortAudio();
  return pa;
}

// The count rises only on paNoError, so a failed init needs no matching terminate.
int AudioLibraryInit() {
  const TPortAudio *pa = PortAudio();
  if (!pa) return paNotInitialized;
  const PaError rc = pa->Initialize();
  if (rc == paNoError) initCount.fetch_add(1, std::memory_order_acq_rel);
  return rc;
}

void AudioLibraryTerminate() {
  // The compare-exchange loop lowers the count only while it is positive, so surplus terminate
  // calls do nothing; on a lost race n is reloaded and the loop tries again.
  int n = initCount.load(std::memory_order_acquire);
  while (n > 0) {
    if (initCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
      // Terminating closes every open stream, and closing one whose device
      // is gone waits for a callback that never comes.
      if (abandonedStreams.load(std::memory_order_acquire) == 0) PortAudio()->Terminate();
      return;
    }
  }
}

// Never lowered, so after one abandoned stream every later terminate leaves the library running.
void AudioLibraryAbandonStream() { abandonedStreams.fetch_add(1, std::memory_order_acq_rel); }

bool AudioLibraryReady() { return initCount.load(std::memory_order_acquire) > 0; }

int ListDevices(FILE *out) {
  const TPortAudio *pa = PortAudio();
  // An uninitialised library takes the same error path as a failing device count, with
  // paNotInitialized as the code.
  const int count = AudioLibraryReady() ? pa->GetDeviceCount() : paNotInitialized;
  if (count < 0) {
    // Both error lines go to standard error, the list itself to `out`.
    std::fprintf(stderr, "ERROR: Pa_CountDevices returned 0x%x\n", static_cast<unsigned>(count));
    std::fprintf(stderr, "Error: %d - %s.", count, AudioErrorText(count));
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
    const PaDeviceInfo *info = pa->GetDeviceInfo(i);
    // A device without info is skipped but keeps its number, so the numbers stay those of the
    // library's indices.
    if (!info) continue;
    // Numbers shown are 1-based, the same numbering DeviceLabel uses in messages.
    std::fputs(SnFormat("Device index:        %d\n", i + 1).c_str(), out);
    std::fputs(SnFormat("Device name:         %s\n", info->name ? info->name : "").c_str(), out);
    std::fputs(SnFormat("Max input  channels: %d\n", info->maxInputChannels).c_str(), out);
    std::fputs(SnFormat("Max output channels: %d\n", info->maxOutputChannels).c_str(), out);
    std::fputs(SnFormat("Default sample rate: %lg\n", info->defaultSampleRate).c_str(), out);
    std::fputs(separator, out);
  }
  return 0;
}

const char *AudioErrorText(int code) {
  const TPortAudio *pa = PortAudio();
  return pa ? pa->GetErrorText(code) : OwnErrorText(code);
}

std::string GetDeviceName(int index) {
  // The index is checked against a fresh device count on each call.
  if (!AudioLibraryReady() || index < 0 || index >= PortAudio()->GetDeviceCount()) return {};
  const PaDeviceInfo *info = PortAudio()->GetDeviceInfo(index);
  return info && info->name ? info->name : std::string();
}

// The checks run in a fixed order and the first that fails gives the text: readiness, device
// count, index, direction, channel count, bit depth, rate, then the library's format test. For
// example, recording 2 channels on a device with 1 input gives "the device offers at most 1 input
// channels, not 2".
std::string DeviceOpenCause(int index, TDeviceUse use, uint32_t rate, uint16_t channels,
                            int16_t bitDepth, int error, const char *listHint) {
  if (!AudioLibraryReady()) return AudioErrorText(paNotInitialized);
  const TPortAudio *pa = PortAudio();
  const int count = pa->GetDeviceCount();
  if (count <= 0) return "there are no audio devices";
  // An index out of range is treated the same as a device the library gives no info for.
  const PaDeviceInfo *info = index >= 0 && index < count ? pa->GetDeviceInfo(index) : nullptr;
  if (!info)
    return SnFormat("not one of the %d devices%s", count, listHint);
  const bool record = use & duRecord;
  const bool play = use & duPlay;
  if (record && info->maxInputChannels <= 0) return "the device has no inputs";
  if (play && info->maxOutputChannels <= 0) return "the device has no outputs";
  if (channels == 0) return "0 channels asked for";
  if (record && channels > info->maxInputChannels)
    return SnFormat("the device offers at most %d input channels, not %u", info->maxInputChannels,
                    unsigned(channels));
  if (play && channels > info->maxOutputChannels)
    return SnFormat("the device offers at most %d output channels, not %u", info->maxOutputChannels,
                    unsigned(channels));
  if (bitDepth != 0 && BitsToSampleFormat(bitDepth) == 0)
    return SnFormat("a bit depth of %d, which no device takes (1 to 32 bits, or F32)", int(bitDepth));
  if (rate == 0) return "a sample rate of 0 Hz";
  PaStreamParameters in, out;
  // The probe always uses 32-bit float samples, so it tests only the channels and the rate.
  SetStreamParameters(in, out, index, *info, channels, paFloat32);
  // The unused direction goes in as null, so a duplex open tests both.
  const PaError supported = pa->IsFormatSupported(record ? &in : nullptr, play ? &out : nullptr, rate);
  if (supported == paInvalidSampleRate)
    return SnFormat("the device does not offer %u Hz (it offers %lg Hz)", unsigned(rate),
                    info->defaultSampleRate);
  // The format test's refusal stands in only when the caller had no code of the failed open.
  if (supported < 0 && error == 0) error = supported;
  return error < 0 ? AudioErrorText(error) : "the audio library refused the open";
}

std::string DeviceLabel(int index) {
  // Widened before adding 1 so that INT_MAX cannot overflow.
  std::string label = "device " + std::to_string(static_cast<long long>(index) + 1);
  const std::string name = GetDeviceName(index);
  return name.empty() ? label : label + " (" + name + ")";
}
