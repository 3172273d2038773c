/*
 * Maps the suite's numeric result codes to their fixed message texts in two separate tables, one
 * for general file and memory codes and one for WAVE codes; each lookup returns null for any code
 * outside its own table.
 */
#include "framework/core/Errors.h"

const char *GeneralErrorText(int code) {
  switch (code) {
    case 100: return "File error!";
    case 101: return "Cannot open file!";
    case 102: return "Cannot create file!";
    case 103: return "Cannot delete file!";
    case 104: return "File already exists!";
    case 105: return "File read error!";
    case 106: return "File write error!";
    case 107: return "Incorrect file type!";
    case 200: return "Memory error!";
    case 201: return "null-pointer access!";
    default: return nullptr;
  }
}

const char *WaveErrorText(int code) {
  switch (code) {
    case 1001: return "Unsupported WAVE format!";
    case 1002: return "Unsupported WAVE file - invalid number of channels!";
    case 1003: return "Nothing to do - file is already converted.";
    case 1004: return "Incorrect WAVE file length.";
    default: return nullptr;
  }
}
