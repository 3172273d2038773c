/*
 * Builds usage text that several tools share: the output channel option line and the head of a
 * many-to-one usage.
 */
#include "tools/common/ToolHelp.h"

#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"

std::string OutputChannelsHelp() { return "-co out_channels  number of output channels"; }

std::string ManyToOneUsageHead(const std::string &name, uint32_t kinds, uint32_t generalFlags) {
  // The second input's synopsis drops the standard-stream kind, so only the first input may read
  // standard input.
  return UsageHead(name,
                   {InputSynopsis(1, kinds), InputSynopsis(2, kinds & ~uint32_t(skStdio)), "...",
                    OutputSynopsis(0, kinds), "[options]"},
                   kinds, kinds, generalFlags);
}
