#include "tools/common/StateLimit.h"

#include "framework/Stream.h"
#include "framework/StreamCmdApp.h"
#include "framework/core/Numbers.h"

int CheckStateSize(TStreamCmdApp &app, double values, const std::string &what) {
  if (values <= kMaxStateValues) return 0;
  app.AddError(what + " would take more than 1 GiB of memory!", nullptr, 1, 0);
  return 1;
}

int CheckDetectorSize(TStreamCmdApp &app, const TAStream &input, const TDetectorTimes &times,
                      const char *option) {
  // In doubles, so that no window wraps: the ring of the window and the
  // delay line of its half, per channel.
  const double frames = times.window > 0.0 ? double(input.SampleRate()) * times.window : 0.0;
  const double values = double(input.Channels()) * (frames * 1.5 + 1.0);
  return CheckStateSize(app, values,
                        SnFormat("%s window of %g ms at %u Hz on %u channels", option,
                                 times.window * 1000.0, unsigned(input.SampleRate()),
                                 unsigned(input.Channels())));
}
