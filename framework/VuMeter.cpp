#include "framework/VuMeter.h"

// Placeholder until the window plugin lands.
TVuMeterSession *StartVuMeter(TAStream *, const char *, int) { return nullptr; }
void StopVuMeter(TVuMeterSession *) {}
