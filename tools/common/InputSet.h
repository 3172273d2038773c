#pragma once
// The opening and closing sequence of the many-to-one tools (mixer, merger,
// concatenator, difference detector): every input opened in order (a duplex
// device when an input is the output device), one common rate, the facts the
// output format is chosen from, the output, the tool's loop, and the closing
// in a fixed order. Every stream is owned once: a failed open leaves no
// stream open, and the duplex stream that doubles as the output is owned by
// the output and closed once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Stream.h"
#include "framework/StreamCmdApp.h"

// The inputs' facts the tools choose their output format from.
struct TInputSetFacts {
  uint32_t rate = 0;          // the common sample rate
  int16_t bestDepth = 0;      // by BetterDepth over the inputs in order
  uint16_t maxChannels = 0;   // largest channel count
  uint16_t channelSum = 0;    // sum of the channel counts (wraps at 65536)
  uint32_t firstMask = 0;     // first non-zero channel mask in input order
};

struct TOutputFormat {
  uint32_t rate = 0;
  int16_t depth = 0;
  uint16_t channels = 0;
  uint32_t mask = 0;
};

// The depth of current depth b after an input of depth o: a larger integer
// depth, a float depth over an integer one, and double over float.
int16_t BetterDepth(int16_t b, int16_t o);

// Adds one stream's facts; false when its rate differs from the rate so far.
bool AddInputFacts(TInputSetFacts &facts, const TStreamFormat &stream);

// The open streams of one run: inputs in order (null once closed) and the
// output. When an input is the output device, the output owns the duplex
// stream and that input is a view of it.
class TInputSet {
public:
  std::vector<TStreamEnd<>> inputs;
  TStreamEnd<> output;

  // The input streams in order, for the tool's loop.
  std::vector<TAStream *> Inputs() const;
  // Closes input i now; the duplex stream stays open as the output. Whether
  // its read failed is kept.
  void CloseInput(size_t i);
  // The first input, in order, that ended on damaged or cut data, open or
  // closed by CloseInput; -1 when none did.
  int FirstReadFailure() const;

private:
  std::vector<bool> closedFailed;  // by input: closed after a failed read
};

struct TInputSetHooks {
  // The output format from the inputs' facts.
  std::function<TOutputFormat(const TInputSetFacts &)> format;
  // The tool's loop over the open streams; its result is the run's.
  std::function<int(TInputSet &)> loop;
  // Replaces the common-rate check when set: the input's check after it
  // opened, 0 or the run's error code (the hook adds the error itself).
  std::function<int(size_t, TAStream &)> checkInput;
  // When set: the inputs' facts once all are open, before the output is:
  // 0, or the run's error code (the hook adds the error itself).
  std::function<int(const TInputSetFacts &)> checkFacts;
  // Inputs to open: all when 0.
  size_t inputCount = 0;
};

// The second line under a refusal of input i for its rate: its rate and
// the first input's, which the inputs before it share.
std::string RateMismatchCause(const TStreamCmdApp &app, size_t i, uint32_t rate, uint32_t common);

// The whole sequence, with the errors recorded under `unit`. A write
// failure of the output ends the run with "File write error!" (106), else
// an input that ended on damaged data with "File read error!" (105, a device
// named), as a one-to-one run ends.
int RunInputSet(TStreamCmdApp &app, const char *unit, const TInputSetHooks &hooks);

// The depth step from one stream's bit depth to another's on `count` values.
void ScaleDepth(double *values, size_t count, int16_t fromDepth, int16_t toDepth);
