#include "framework/AudioDevices.h"

// Placeholder until the device streams land: no devices, no library.
int AudioLibraryInit() { return 0; }
void AudioLibraryTerminate() {}
void ListDevices(FILE *) {}
const char *AudioErrorText(int) { return "Unanticipated host error"; }
