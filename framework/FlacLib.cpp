/*
 * Loads libFLAC at run time and binds the decoder entry points the FLAC input uses into a TFlacLib
 * table. FlacLib makes one load attempt on its first call and keeps either the bound table or,
 * through FlacLibError, the reason it failed.
 */
#include "framework/FlacLib.h"

#include <string>

#include "platform/Library.h"

namespace {
// Resolves one symbol into its typed pointer; on failure `error` names the missing symbol.
template <class F> bool Bind(void *lib, const char *name, F &fn, std::string &error) {
  if (SnBindSymbol(lib, name, fn)) return true;
  error = std::string(name) + " missing in the FLAC library";
  return false;
}

std::string loadError;
}  // namespace

bool TFlacLib::Load(const char *soname, std::string &error) {
  void *lib = SnLoadLibrary(soname, error);
  if (!lib) return false;
  // The chain stops at the first missing symbol, so `error` names that one; the library is then
  // unloaded and false is returned.
  const bool ok = Bind(lib, "FLAC__stream_decoder_new", decoder_new, error) &&
                  Bind(lib, "FLAC__stream_decoder_delete", decoder_delete, error) &&
                  Bind(lib, "FLAC__stream_decoder_set_md5_checking", set_md5_checking, error) &&
                  Bind(lib, "FLAC__stream_decoder_init_file", init_file, error) &&
                  Bind(lib, "FLAC__stream_decoder_init_FILE", init_FILE, error) &&
                  Bind(lib, "FLAC__stream_decoder_get_state", get_state, error) &&
                  Bind(lib, "FLAC__stream_decoder_process_until_end_of_metadata",
                       process_until_end_of_metadata, error) &&
                  Bind(lib, "FLAC__stream_decoder_process_single", process_single, error) &&
                  Bind(lib, "FLAC__stream_decoder_finish", finish, error);
  if (!ok) SnUnloadLibrary(lib);
  return ok;
}

const TFlacLib *FlacLib() {
  // Initialised once; a failed load is not retried, so later calls get null again with the same
  // reason.
  static const TFlacLib *lib = [] () -> const TFlacLib * {
    // The file name of the interface version the headers were written for.
    const std::string soname =
        "libFLAC.so." + std::to_string(FLAC_API_VERSION_CURRENT - FLAC_API_VERSION_AGE);
    static TFlacLib flac;
    return flac.Load(soname.c_str(), loadError) ? &flac : nullptr;
  }();
  return lib;
}

const char *FlacLibError() { return loadError.c_str(); }
