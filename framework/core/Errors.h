#pragma once
// Result and error codes of the suite with their fixed texts.

#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/Signals.h"

enum TErrorCode : int {
  ecNone = 0,
  ecParameter = 1,
  ecFileError = 100,
  ecCannotOpenFile = 101,
  ecCannotCreateFile = 102,
  ecCannotDeleteFile = 103,
  ecFileExists = 104,
  ecFileRead = 105,
  ecFileWrite = 106,
  ecIncorrectFileType = 107,
  ecMemory = 200,
  ecNullPointer = 201,
  ecUnsupportedWave = 1001,
  ecInvalidChannels = 1002,
  ecAlreadyConverted = 1003,
  ecWaveLength = 1004,
};

// Text of a general code (100..107, 200..201), or null for any other code.
const char *GeneralErrorText(int code);
// Text of a WAVE code (1001..1004), or null for any other code.
const char *WaveErrorText(int code);

// Runs `work`; when an allocation inside it fails (std::bad_alloc, or a
// container asked to hold more than it can), `onFailure()` gives the result
// instead, so the run ends with "Memory error!" (ecMemory), never with an
// abort.
template <class Work, class OnFailure>
auto SnGuardMemory(Work &&work, OnFailure &&onFailure) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  return onFailure();
}

// The guard of a program's main: the failure prints "***  Memory error!"
// and gives exit code 1. A file-size limit fails a write as a full disk does,
// so the program still finishes its files and says so.
template <class Work>
int SnMainGuardingMemory(Work &&work) {
  SnIgnoreFileSizeSignal();
  return SnGuardMemory(work, [] {
    std::fflush(stdout);
    std::fputs("***  Memory error!\n", stderr);
    return 1;
  });
}
