#pragma once
// The VU-meter window of a running tool. The window itself is a plugin that
// is loaded only when asked for, so console tools never link the GUI library.

class TAStream;
class TASIOStream;
class TVuMeterSession;

// Shows the output levels of `stream` in a window on its own thread.
// Returns null (after one warning line on standard error) when no window
// can be shown; the tool then runs on without it.
TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale);
// Closes the window cooperatively and joins its thread. Null is fine.
void StopVuMeter(TVuMeterSession *session);

// The stream as a device stream (also the null sink), else null.
TASIOStream *AsDeviceStream(TAStream *stream);

// File name of the plugin, found relative to the running program.
const char *VuMeterPluginName();
