#include "tools/common/ToolHelp.h"

#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"

std::string OutputChannelsHelp() { return "-co out_channels  number of output channels"; }

std::string ManyToOneUsageHead(const std::string &name, uint32_t kinds, uint32_t generalFlags) {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(1, kinds) + "\n";
  usage += "  " + InputSynopsis(2, kinds & ~uint32_t(skStdio)) + "\n";
  usage += "  ...\n";
  usage += "  " + OutputSynopsis(0, kinds) + "\n";
  usage += "  [options]\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, kinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, kinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, generalFlags) + "\n";
  return usage;
}
