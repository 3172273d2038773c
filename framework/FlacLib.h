#pragma once
// libFLAC is loaded when a run first opens a FLAC input, not when a tool
// starts: the other tools and runs do not pay for loading it.

#include <string>

#include <FLAC/stream_decoder.h>

struct TFlacLib {
  decltype(&FLAC__stream_decoder_new) decoder_new;
  decltype(&FLAC__stream_decoder_delete) decoder_delete;
  decltype(&FLAC__stream_decoder_set_md5_checking) set_md5_checking;
  decltype(&FLAC__stream_decoder_init_file) init_file;
  decltype(&FLAC__stream_decoder_init_FILE) init_FILE;
  decltype(&FLAC__stream_decoder_get_state) get_state;
  decltype(&FLAC__stream_decoder_process_until_end_of_metadata) process_until_end_of_metadata;
  decltype(&FLAC__stream_decoder_process_single) process_single;
  decltype(&FLAC__stream_decoder_finish) finish;

  // Binds every entry point of the library of that file name; false with
  // the reason in `error` when it cannot be loaded or lacks one.
  bool Load(const char *soname, std::string &error);
};

// The library the headers describe, loaded on the first call; null when it
// cannot be loaded, with the reason in FlacLibError().
const TFlacLib *FlacLib();
const char *FlacLibError();
