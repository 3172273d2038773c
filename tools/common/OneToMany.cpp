#include "tools/common/OneToMany.h"

#include "framework/Stream.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"

std::string OneToManyUsageHead(const std::string &name, uint32_t kinds,
                               const std::string &outputSuffix) {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, kinds) + "\n";
  usage += "  " + OutputSynopsis(1, kinds) + outputSuffix + "\n";
  usage += "  " + OutputSynopsis(2, kinds & ~uint32_t(skStdio)) + outputSuffix + "\n";
  usage += "  ...\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, kinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, kinds) + "\n";
  return usage;
}

int TOutputList::Open(TStreamCmdApp &app, size_t i, uint32_t rate, int16_t depth,
                      uint16_t channels, uint32_t mask) {
  const int r = app.OpenOutput(int(i), streams[i], {.sampleRate = rate, .bitDepth = depth, .channels = channels, .channelMask = mask});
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
