#include "tools/common/ToolHelp.h"

#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"

std::string OutputChannelsHelp() { return "-co out_channels  number of output channels"; }

std::string OneToOneUsageHead(const std::string &name, uint32_t inKinds, uint32_t outKinds,
                              uint32_t generalFlags, const std::string &synopsis) {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  usage += "  " + InputSynopsis(0, inKinds) + "\n";
  usage += "  " + OutputSynopsis(0, outKinds) + "\n";
  usage += "  [options]\n";
  if (!synopsis.empty()) usage += "  " + synopsis + "\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, inKinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  usage += "\n";
  usage += "options:" + GeneralOptionsHelp(sep, generalFlags) + "\n";
  return usage;
}

std::string OffsetGainUsage() {
  return " " + OffsetHelp() + "\n" +
         "                     (offset is applied before gain adjustment!)\n" +
         " " + GainHelp() + "\n";
}

std::string DefaultsUsage(std::initializer_list<std::string> lines) {
  std::string usage = "default:\n";
  for (const std::string &line : lines) usage += "  " + line + "\n";
  return usage + "\n";
}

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
