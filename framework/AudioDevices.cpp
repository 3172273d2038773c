#include "framework/AudioDevices.h"

// Placeholder until the device streams land: no devices, no library.
int InitAudio() { return 0; }
void TerminateAudio() {}
void ListDevices(FILE *) {}
const char *AudioErrorText(int) { return "Unanticipated host error"; }
