#pragma once
// Builders of the tools' usage texts: synopsis and option lines follow the
// tool's stream-kind masks and general-option flags, so a tool shows only
// what it supports. Option lines start with the separator the tool passes
// ("\n " everywhere), which puts each on a new line indented by one blank.

#include "framework/CmdOptions.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which general option lines GeneralOptionsHelp writes, in this order.
enum TGeneralHelp : uint32_t {
  ghOverwrite = 0x1,
  ghSampleRate = 0x2,
  ghChannels = 0x4,
  ghInputBits = 0x8,
  ghOutputBits = 0x10,
  ghChannelMask = 0x20,
  ghDither = 0x40,
  ghVuMeter = 0x80,
  ghDeviceList = 0x100,
};
constexpr uint32_t ghAll = ghOverwrite | ghSampleRate | ghChannels | ghInputBits | ghOutputBits |
                           ghChannelMask | ghDither | ghVuMeter | ghDeviceList;

// The head of a tool's usage: the tool's name, the `synopsis` lines, an
// empty line and the input and output option lines of the kinds; with
// `generalFlags` (TGeneralHelp flags) also an empty line and those general
// options, up to and including the line end of the last one.
std::string UsageHead(const std::string &name, const std::vector<std::string> &synopsis, uint32_t inKinds,
                      uint32_t outKinds, std::optional<uint32_t> generalFlags);

// The head of a one-to-one tool's usage: the tool's name, the input and
// output synopses, the `synopsis` lines (the tool's own, with "[options]"
// where it stands among them), the input and output option lines and the
// general options of `generalFlags` (TGeneralHelp), up to and including the
// line end of the last general option.
std::string OneToOneUsageHead(const std::string &name, uint32_t inKinds, uint32_t outKinds,
                              uint32_t generalFlags,
                              std::initializer_list<std::string> synopsis = {"[options]"});
// The usage lines of a tool's options (TOption::Help), in table order: each
// line indented by one blank and ended by a line end. An option whose lines
// are those of the option before it (an alias) adds none.
std::string OptionLines(std::span<const TOption> table);
// The offset and gain lines with the note between them, each indented by one
// blank and ended by a line end.
std::string OffsetGainUsage();
// "default:" and each line indented by two blanks, then an empty line.
std::string DefaultsUsage(std::initializer_list<std::string> lines);

std::string Spaces(int n);
// Input (output) forms of the mask joined by "|"; an index of 1 or more is
// appended to every form but "-stdin" ("-stdout").
std::string InputSynopsis(int index, uint32_t inKindMask);
std::string OutputSynopsis(int index, uint32_t outKindMask);
std::string OverwriteSynopsis();

std::string InputOptionsHelp(const std::string &separator, uint32_t inKindMask);
std::string OutputOptionsHelp(const std::string &separator, uint32_t outKindMask);
std::string GeneralOptionsHelp(const std::string &separator, uint32_t flags);
std::string DitherHelp(const std::string &separator);

std::string OverwriteHelp();
std::string SampleRateHelp();
std::string ChannelsHelp();
std::string InputBitsHelp();
std::string OutputBitsHelp();
std::string ChannelMaskHelp();
std::string VuMeterHelp();
std::string DeviceListHelp();
std::string GainHelp();
std::string OffsetHelp();
std::string NullOutputHelp();

// The settings file's values as they stand when the text is built.
std::string DefaultSampleRateLine();
std::string DefaultBitDepthLine();
std::string DefaultChannelsLine();
std::string DefaultChannelMaskLine();
std::string DefaultGainLine();
std::string DefaultOffsetLine();
