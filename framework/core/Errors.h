#pragma once
// Result and error codes of the suite with their fixed texts.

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
