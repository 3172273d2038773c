#pragma once
// Usage pieces that several tools share.

#include <cstdint>
#include <string>

#include "framework/StreamUsage.h"

// "-co out_channels  number of output channels".
std::string OutputChannelsHelp();

// The head of a many-to-one tool's usage: two numbered input synopses (the
// second without "-stdin"), "...", the output synopsis, "[options]", the
// input and output option lines and the general options of `generalFlags`,
// up to and including the line end of the last general option.
std::string ManyToOneUsageHead(const std::string &name, uint32_t kinds, uint32_t generalFlags);
