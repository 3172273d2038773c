#pragma once
// Usage pieces that several tools share.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/StreamUsage.h"

// Every general option line.
constexpr uint32_t kAllGeneralHelp = ghOverwrite | ghSampleRate | ghChannels | ghInputBits |
                                     ghOutputBits | ghChannelMask | ghDither | ghVuMeter |
                                     ghDeviceList;

// "-co out_channels  number of output channels".
std::string OutputChannelsHelp();

// The head of a one-to-one tool's usage: the tool's name, the input and
// output synopses, "[options]", the input and output option lines and the
// general options of `generalFlags` (TGeneralHelp), up to and including the
// line end of the last general option. A tool's own `synopsis` line follows
// "[options]".
std::string OneToOneUsageHead(const std::string &name, uint32_t inKinds, uint32_t outKinds,
                              uint32_t generalFlags, const std::string &synopsis = "");
// The offset and gain lines with the note between them, each indented by one
// blank and ended by a line end.
std::string OffsetGainUsage();
// "default:" and each line indented by two blanks, then an empty line.
std::string DefaultsUsage(std::initializer_list<std::string> lines);

// The head of a many-to-one tool's usage: two numbered input synopses (the
// second without "-stdin"), "...", the output synopsis, "[options]", the
// input and output option lines and the general options of `generalFlags`,
// up to and including the line end of the last general option.
std::string ManyToOneUsageHead(const std::string &name, uint32_t kinds, uint32_t generalFlags);
