#include "framework/VuMeter.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "framework/DeviceStream.h"
#include "platform/Library.h"

namespace {

using TStart = int (*)(TAStream *, TAStream *, const char *, int, TVuMeterSession **);
using TStop = void (*)(TVuMeterSession *);

void Warn(const std::string &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

// Loaded once and kept: Qt does not take being unloaded.
struct TPlugin {
  TStart start = nullptr;
  TStop stop = nullptr;
  std::string error;
  TPlugin() {
    const std::string path = SnProgramDir() + "/" SN_PLUGIN_RELDIR "/" + VuMeterPluginName();
    void *handle = SnLoadLibrary(path, error);
    if (!handle) return;
    if (!SnBindSymbol(handle, "SnVuMeterStart", start) ||
        !SnBindSymbol(handle, "SnVuMeterStop", stop)) {
      error = path + ": not a VU-meter plugin";
      start = nullptr;
      stop = nullptr;
    }
  }
};

TPlugin &Plugin() {
  static TPlugin plugin;
  return plugin;
}

std::atomic<bool> windowShown{false};

}  // namespace

const char *VuMeterPluginName() { return "libsn_vumeter.so"; }

TAStream *AsDeviceStream(TAStream *stream) {
  // The null sink shows its count (always 0) like a device.
  if (dynamic_cast<TASIOStream *>(stream) || dynamic_cast<TNULLStream *>(stream)) return stream;
  return nullptr;
}

TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale) {
  if (!stream) return nullptr;
  TPlugin &plugin = Plugin();
  if (!plugin.start) {
    Warn("the VU-meter window cannot be loaded (" + plugin.error + "); running without it.");
    return nullptr;
  }
  TVuMeterSession *session = nullptr;
  if (plugin.start(stream, AsDeviceStream(stream), title, useLogScale, &session) != 0) {
    Warn("no display; running without the VU-meter window.");
    return nullptr;
  }
  windowShown.store(true);
  return session;
}

void EndProcessAfterVuMeter(int code) {
  if (windowShown.load()) SnExitNow(code);
}

void StopVuMeter(TVuMeterSession *session) {
  if (session && Plugin().stop) Plugin().stop(session);
}
