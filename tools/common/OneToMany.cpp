#include "tools/common/OneToMany.h"

#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "framework/core/Errors.h"

std::string OneToManyUsageHead(const std::string &name, uint32_t kinds,
                               const std::string &outputSuffix) {
  return UsageHead(name,
                   {InputSynopsis(0, kinds), OutputSynopsis(1, kinds) + outputSuffix,
                    OutputSynopsis(2, kinds & ~uint32_t(skStdio)) + outputSuffix, "...", "[options]"},
                   kinds, kinds, std::nullopt);
}

namespace {
// The outputs of a run: each owns its stream, except the view of a duplex
// input, which the input's owner closes.
struct TOutputList {
  std::vector<TStreamEnd<>> ends;

  std::vector<TAStream *> Streams() const {
    std::vector<TAStream *> streams;
    for (const TStreamEnd<> &end : ends) streams.push_back(end.get());
    return streams;
  }
  // Closes every output in order; true when one of them failed to write.
  // Closes every output; the index of the first whose writing failed, or -1.
  int Close() {
    int failed = -1;
    for (size_t i = 0; i < ends.size(); ++i)
      if (!ends[i].Finish() && failed < 0) failed = int(i);
    return failed;
  }
};
}  // namespace

int RunOutputs(TStreamCmdApp &app, const char *unit, const TStreamEnd<> &input,
               const std::function<TStreamFormat(size_t)> &formatOf,
               const std::function<void(const std::vector<TAStream *> &)> &loop) {
  const TStreamSpec &in = app.inputs[0];
  TOutputList list;
  list.ends.resize(app.outputs.size());
  int result = 0;
  for (size_t i = 0; i < app.outputs.size() && result == 0; ++i) {
    const TStreamSpec &out = app.outputs[i];
    if (in.kind == skDevice && out.kind == skDevice && out.name == in.name) {
      list.ends[i] = TStreamEnd<>::ViewOf(input);
      continue;
    }
    result = app.OpenOutput(int(i), list.ends[i].Owner(), formatOf(i));
    if (result != 0) app.AddOpenError("Cannot open output!", unit, result, __LINE__);
  }
  if (result == 0) loop(list.Streams());
  const int writeFailure = list.Close();
  if (writeFailure >= 0) result = app.AddStreamFailure(app.outputs[size_t(writeFailure)], ecFileWrite, result);
  if (input && input->ReadFailed()) result = app.AddStreamFailure(app.inputs[0], ecFileRead, result);
  return result;
}
