/*
 * Wraps the system's dynamic loader to load, probe, look up and unload libraries, and finds the
 * running program's directory by reading the /proc/self/exe link.
 */
#include "platform/Library.h"

#include <dlfcn.h>
#include <unistd.h>

void *SnLoadLibrary(const std::string &name, std::string &error) {
  void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *why = dlerror();
    error = why ? why : name + ": cannot be loaded";
  }
  return library;
}

void *SnLoadedLibrary(const char *name) { return dlopen(name, RTLD_NOW | RTLD_NOLOAD); }

void SnUnloadLibrary(void *library) {
  if (library) dlclose(library);
}

void *SnLibrarySymbol(void *library, const char *name) { return dlsym(library, name); }

std::string SnProgramDir() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  // A link of 4096 bytes or more may be cut short, so it counts as unknown, like a failed read.
  if (n <= 0 || size_t(n) >= path.size()) return ".";
  path.resize(size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
