#pragma once
// The VU-meter window of a running tool. The window is a program of its own
// (lib/sonitra/sn_vumeter), started only when asked for: console tools never
// link the GUI library, and nothing the window meets (a display that goes
// away, an address-space or stack limit the GUI library cannot live with)
// can reach the tool's process.

class TAStream;
class TVuMeterSession;

// Shows the output levels of `stream` in a window; the stream publishes them
// from now on, until StopVuMeter, and must live until then. Returns null
// (after one line on standard error) when there is no display or the window
// cannot be started; the tool then runs on without it. A window that fails
// later, or loses its display, is told in one line too, as near that moment
// as the tool can.
TVuMeterSession *StartVuMeter(TAStream *stream, const char *title, int useLogScale);
// Asks the window to close, waits a moment for it and ends it when it does
// not; the window's process is gone when this returns. Null is fine.
void StopVuMeter(TVuMeterSession *session);

// The stream as a device stream (also the null sink), else null.
TAStream *AsDeviceStream(TAStream *stream);

// File name of the window program, found relative to the running program.
const char *VuMeterProgramName();
