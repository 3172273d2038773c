#pragma once
// The VU-meter window of a running tool. The window itself is a plugin that
// is loaded only when asked for, so console tools never link the GUI library.

class TAStream;
class TVuMeterSession;

// Shows the output levels of `stream` in a window on its own thread; the
// stream publishes them from now on, until StopVuMeter, and must live until
// then. Returns null (after one warning line on standard error) when no
// window can be shown; the tool then runs on without it.
TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale);
// Closes the window cooperatively and joins its thread; a thread that does
// not end within a moment is left to the end of the process, which
// EndProcessAfterVuMeter brings. Null is fine.
void StopVuMeter(TVuMeterSession *session);

// Called as the tool's last step: when a window was shown, flushes the
// standard streams and ends the process with `code` at once. The GUI library
// keeps objects of the window's thread in its own exit-time clean-up, which
// frees that thread's data and then reads it again (a crash at random on
// exit); the window has been closed and its thread joined, so there is
// nothing left for that clean-up to do. Returns when no window was shown.
void EndProcessAfterVuMeter(int code);

// The stream as a device stream (also the null sink), else null.
TAStream *AsDeviceStream(TAStream *stream);

// File name of the plugin, found relative to the running program.
const char *VuMeterPluginName();
