/*
 * Runs the many-to-one sequence. RunInputSet opens each input in order and folds its format into a
 * TInputSetFacts through AddInputFacts and BetterDepth. It then opens the output in the format the
 * hooks choose from those facts and hands the TInputSet to the tool's loop. TInputSet keeps the
 * read failures of inputs closed early, so FirstReadFailure still finds them after CloseInput.
 * Closing always runs, even after a failed open, and an output write failure is recorded before an
 * input read failure.
 */
#include "tools/common/InputSet.h"

#include "framework/StreamSpec.h"
#include "framework/core/Errors.h"
#include "framework/core/Levels.h"
#include "framework/core/Numbers.h"

// A negative depth counts as a float depth, and b of 0 means no input yet. Traced: b 16, o 24
// gives 24; b 16, o -32 gives -32; b -32, o -64 gives -64, the smaller negative.
int16_t BetterDepth(int16_t b, int16_t o) {
  if (b == 0) return o;
  const bool oFloat = o < 0, bFloat = b < 0;
  if (!oFloat && !bFloat) return o > b ? o : b;
  if (oFloat && bFloat) return o < b ? o : b;
  return oFloat ? o : b;
}

bool AddInputFacts(TInputSetFacts &facts, const TStreamFormat &stream) {
  // A rate of 0 means unset, so the first input sets it. A later input at another rate returns
  // false and leaves the facts unchanged.
  if (facts.rate != 0 && stream.sampleRate != facts.rate) return false;
  facts.rate = stream.sampleRate;
  if (stream.channels > facts.maxChannels) facts.maxChannels = stream.channels;
  // The cast wraps the sum, so 65535 plus 2 channels gives 1.
  facts.channelSum = uint16_t(facts.channelSum + stream.channels);
  facts.bestDepth = BetterDepth(facts.bestDepth, stream.bitDepth);
  if (facts.firstMask == 0) facts.firstMask = stream.channelMask;
  return true;
}

std::vector<TAStream *> TInputSet::Inputs() const {
  std::vector<TAStream *> streams;
  streams.reserve(inputs.size());
  for (const TStreamEnd<> &input : inputs) streams.push_back(input.get());
  return streams;
}

void TInputSet::CloseInput(size_t i) {
  if (i >= inputs.size()) return;
  // The flag is needed because Finish drops the stream, so its ReadFailed can no longer be asked.
  // The vector only grows once such an input closes.
  if (inputs[i] && inputs[i]->ReadFailed()) {
    closedFailed.resize(inputs.size());
    closedFailed[i] = true;
  }
  inputs[i].Finish();
}

int TInputSet::FirstReadFailure() const {
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The bounds check is needed because closedFailed stays empty until a failed input is closed.
    if (i < closedFailed.size() && closedFailed[i]) return int(i);
    if (inputs[i] && inputs[i]->ReadFailed()) return int(i);
  }
  return -1;
}

std::string RateMismatchCause(const TStreamCmdApp &app, size_t i, uint32_t rate, uint32_t common) {
  return app.InputLabel(i) + SnFormat(": %u Hz, while ", unsigned(rate)) + app.InputLabel(0) +
         SnFormat(", has %u Hz", unsigned(common));
}

int RunInputSet(TStreamCmdApp &app, const char *unit, const TInputSetHooks &hooks) {
  app.HookUserBreak(RequestUserBreak);
  size_t count = app.inputs.size();
  // An inputCount above the app's input count is ignored.
  if (hooks.inputCount != 0 && hooks.inputCount < count) count = hooks.inputCount;
  TInputSet set;
  set.inputs.resize(count);
  TInputSetFacts facts;
  int result = 0;
  const bool outputIsDevice = !app.outputs.empty() && app.outputs[0].kind == skDevice;
  for (size_t i = 0; i < count && result == 0; ++i) {
    const TStreamSpec &spec = app.inputs[i];
    // Only the first matching device input becomes duplex, because set.output is set once it
    // opens. That input then becomes a view of the output's stream.
    const bool duplex = outputIsDevice && !set.output && spec.kind == skDevice &&
                        spec.name == app.outputs[0].name;
    const int r = duplex ? app.OpenDuplex(set.output.Owner(), int(i))
                         : app.OpenInput(int(i), set.inputs[i].Owner());
    if (r != 0) {
      app.AddOpenError("Cannot open input!", unit, r, __LINE__);
      result = r;
      break;
    }
    if (duplex) set.inputs[i] = TStreamEnd<>::ViewOf(set.output);
    if (hooks.checkInput) {
      result = hooks.checkInput(i, *set.inputs[i]);
      if (result != 0) break;
    }
    // With checkInput set, a rate mismatch is not reported. AddInputFacts still runs, and a
    // mismatching input adds nothing to the facts.
    if (!AddInputFacts(facts, set.inputs[i]->Format()) && !hooks.checkInput) {
      app.AddError(nullptr, unit, ecUnsupportedWave, __LINE__);
      app.AddError(RateMismatchCause(app, i, set.inputs[i]->SampleRate(), facts.rate), unit,
                   ecUnsupportedWave, __LINE__);
      result = ecUnsupportedWave;
    }
  }
  if (result == 0 && hooks.checkFacts) result = hooks.checkFacts(facts);
  // A duplex open already made the output, so hooks.format is not consulted.
  if (result == 0 && !set.output) {
    const TOutputFormat f = hooks.format(facts);
    const int r = app.OpenOutput(0, set.output.Owner(), {.sampleRate = f.rate, .bitDepth = f.depth, .channels = f.channels, .channelMask = f.mask});
    if (r != 0) {
      app.AddOpenError("Cannot open output!", unit, r, __LINE__);
      result = r;
    }
  }
  if (result == 0) result = hooks.loop(set);

  // Taken before the output closes: a duplex input closes with it.
  const int readFailure = set.FirstReadFailure();
  // The output is finished before the inputs, since a duplex input is only a view of it. Finish
  // returns false on a failed write.
  const bool writeFailed = !set.output.Finish();
  for (TStreamEnd<> &input : set.inputs) input.Finish();
  app.HookUserBreak(nullptr);
  // Each AddStreamFailure takes the result so far, so a write failure comes first and a read
  // failure is chained after it.
  if (writeFailed) result = app.AddStreamFailure(app.outputs[0], ecFileWrite, result);
  if (readFailure >= 0) {
    const size_t i = size_t(readFailure);
    const bool first = result == 0;
    result = app.AddStreamFailure(app.inputs[i], ecFileRead, result);
    // A device names itself in that line; a file is named under it.
    if (first && app.inputs[i].kind != skDevice && count > 1)
      app.AddError(app.InputLabel(i) + ": it ends early, cut short or damaged", unit,
                   ecFileRead, __LINE__);
  }
  return result;
}

void ScaleDepth(double *values, size_t count, int16_t fromDepth, int16_t toDepth) {
  DepthStepLevels(fromDepth, toDepth).OutValues(values, count);
}
