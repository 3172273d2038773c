#pragma once
// The VU-meter window of a running tool. The window itself is a plugin that
// is loaded only when asked for, so console tools never link the GUI library.

class TAStream;
class TVuMeterSession;

// Shows the levels of `stream` in a window on its own thread. Returns null
// (after one warning line on standard error) when no window can be shown;
// the tool then runs on without it.
TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale);
// Closes the window cooperatively and joins its thread. Null is fine.
void StopVuMeter(TVuMeterSession *session);
