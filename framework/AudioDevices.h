#pragma once
// The audio-device layer as the frame sees it. The device streams themselves
// live with their own class; these are the library-wide steps.

#include <cstdio>

// Initialises the audio library once per run; 0 or a negative library code.
int AudioLibraryInit();
// Terminates the audio library when AudioLibraryInit succeeded; safe to call always.
void AudioLibraryTerminate();
// Prints the device list shown by "-help".
void ListDevices(FILE *out);
// Text of a negative audio-library code (for the error list).
const char *AudioErrorText(int code);
