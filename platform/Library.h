#pragma once
// Shared libraries loaded at run time, and the running program's own place.

#include <string>

// Loads the library of that file name or path, binding every symbol at once
// and keeping them to itself; null with the reason in `error` when it cannot
// be loaded.
void *SnLoadLibrary(const std::string &name, std::string &error);
// The library when the process has it loaded already (it came in with
// another one), else null; never loads it.
void *SnLoadedLibrary(const char *name);
void SnUnloadLibrary(void *library);

void *SnLibrarySymbol(void *library, const char *name);
// Sets `fn` to the library's symbol `name`; false when there is none.
template <class F> bool SnBindSymbol(void *library, const char *name, F &fn) {
  fn = reinterpret_cast<F>(SnLibrarySymbol(library, name));
  return fn != nullptr;
}

// The directory of the running program's file, or "." when it is unknown.
std::string SnProgramDir();
