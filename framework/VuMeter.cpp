#include "framework/VuMeter.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "framework/DeviceStream.h"
#include "framework/core/VuShare.h"
#include "platform/Library.h"

// The program's side of a shown window: the values the stream publishes and
// the plugin's handle of the window that reads them.
class TVuMeterSession {
public:
  TAStream *stream = nullptr;
  TVuShare share;
  TVuWindow *window = nullptr;
};

namespace {

void Warn(const std::string &text) {
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: %s\n", text.c_str());
}

// Loaded once and kept: Qt does not take being unloaded.
struct TPlugin {
  TVuMeterStartFn start = nullptr;
  TVuMeterStopFn stop = nullptr;
  std::string error;
  TPlugin() {
    const std::string path = SnProgramDir() + "/" SN_PLUGIN_RELDIR "/" + VuMeterPluginName();
    void *handle = SnLoadLibrary(path, error);
    if (!handle) return;
    if (!SnBindSymbol(handle, kVuMeterStartName, start) ||
        !SnBindSymbol(handle, kVuMeterStopName, stop)) {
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
  auto *session = new TVuMeterSession;
  session->stream = stream;
  session->share.countsLostBuffers.store(AsDeviceStream(stream) != nullptr);
  stream->ShareOutput(&session->share);
  const int rc = plugin.start(&session->share, title, useLogScale, &session->window);
  if (rc != 0) {
    stream->ShareOutput(nullptr);
    delete session;
    if (rc == 1) {
      Warn("no display; running without the VU-meter window.");
    } else {
      std::fflush(stdout);
      std::fputs("***  Cannot start the VU-meter window; running without it.\n", stderr);
    }
    return nullptr;
  }
  windowShown.store(true);
  return session;
}

void EndProcessAfterVuMeter(int code) {
  if (windowShown.load()) SnExitNow(code);
}

void StopVuMeter(TVuMeterSession *session) {
  if (!session) return;
  const bool stillRead = Plugin().stop(session->window) != 0;
  session->stream->ShareOutput(nullptr);
  // A window's thread that was let go may still read the share: it stays.
  if (!stillRead) delete session;
}
