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
// The open outputs, where an entry may be the duplex input, closed by its
// owner.
class TOutputList {
public:
  explicit TOutputList(size_t count) : streams(count, nullptr), owned(count, false) {}
  ~TOutputList() { Close(); }
  TOutputList(const TOutputList &) = delete;
  TOutputList &operator=(const TOutputList &) = delete;

  // Opens output i of the app; a failed open leaves nothing open. Returns
  // the factory's code.
  int Open(TStreamCmdApp &app, size_t i, const TStreamFormat &format);
  void Share(size_t i, TAStream *input) { streams[i] = input; }
  // Closes and deletes the owned outputs; true when one of them failed to
  // write.
  bool Close();

  std::vector<TAStream *> streams;

private:
  std::vector<bool> owned;
};

int TOutputList::Open(TStreamCmdApp &app, size_t i, const TStreamFormat &format) {
  const int r = app.OpenOutput(int(i), streams[i], format);
  owned[i] = streams[i] != nullptr;
  if (r != 0 && streams[i]) {
    streams[i]->Close();
    delete streams[i];
    streams[i] = nullptr;
    owned[i] = false;
  }
  return r;
}

bool TOutputList::Close() {
  bool failed = false;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (owned[i] && streams[i]) {
      streams[i]->Close();
      failed |= streams[i]->WriteFailed();
      delete streams[i];
    }
    streams[i] = nullptr;
    owned[i] = false;
  }
  return failed;
}
}  // namespace

int RunOutputs(TStreamCmdApp &app, const char *unit, TAStream *input,
               const std::function<TStreamFormat(size_t)> &formatOf,
               const std::function<void(const std::vector<TAStream *> &)> &loop) {
  const TStreamSpec &in = app.inputs[0];
  TOutputList list(app.outputs.size());
  int result = 0;
  for (size_t i = 0; i < app.outputs.size() && result == 0; ++i) {
    const TStreamSpec &out = app.outputs[i];
    if (in.kind == skDevice && out.kind == skDevice && out.name == in.name) {
      list.Share(i, input);
      continue;
    }
    result = list.Open(app, i, formatOf(i));
    if (result != 0) app.AddError("Cannot open output!", unit, result, __LINE__);
  }
  if (result == 0) loop(list.streams);
  if (list.Close() && result == 0) {
    app.AddError(nullptr, unit, ecFileWrite, __LINE__);
    result = ecFileWrite;
  }
  return result;
}
