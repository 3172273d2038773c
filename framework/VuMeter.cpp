#include "framework/VuMeter.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "framework/DeviceStream.h"

namespace {

using TStart = int (*)(TAStream *, TASIOStream *, const char *, int, TVuMeterSession **);
using TStop = void (*)(TVuMeterSession *);

std::string ProgramDir() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || size_t(n) >= path.size()) return ".";
  path.resize(size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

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
    const std::string path = ProgramDir() + "/" SN_PLUGIN_RELDIR "/" + VuMeterPluginName();
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char *e = dlerror();
      error = e ? e : path;
      return;
    }
    start = reinterpret_cast<TStart>(dlsym(handle, "SnVuMeterStart"));
    stop = reinterpret_cast<TStop>(dlsym(handle, "SnVuMeterStop"));
    if (!start || !stop) {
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

TASIOStream *AsDeviceStream(TAStream *stream) { return dynamic_cast<TASIOStream *>(stream); }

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
  if (!windowShown.load()) return;
  std::fflush(nullptr);
  _exit(code);
}

void StopVuMeter(TVuMeterSession *session) {
  if (session && Plugin().stop) Plugin().stop(session);
}
