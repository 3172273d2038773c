/*
 * Builds usage text from static tables that pair one stream-kind bit with its text. A tool's kind
 * mask filters those tables into synopsis forms joined by "|" and into option lines. Each option
 * line is prefixed with the caller's separator. General options are chosen by TGeneralHelp flags
 * and come out in a fixed order. UsageHead and OneToOneUsageHead put these pieces together into
 * the head of a usage text. OptionLines, OffsetGainUsage and DefaultsUsage build the sections that
 * follow it.
 */
#include "framework/StreamUsage.h"

#include "framework/StreamSpec.h"
#include "framework/core/Defaults.h"
#include "framework/core/Numbers.h"

namespace {

// Each table is filtered by testing `kind` against a mask. Rows come out in table order, whatever
// order the mask's bits are in.
struct TKindText {
  uint32_t kind;
  const char *text;
};

// Example: index 2 with mask skWav|skStdio gives "-i:wav file2|-stdin". An index of 0 or below
// adds no suffix. A mask that matches no row gives an empty string.
std::string JoinForms(const TKindText *forms, size_t n, int index, uint32_t mask) {
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    if (!(mask & forms[k].kind)) continue;
    if (!out.empty()) out += "|";
    out += forms[k].text;
    if (index >= 1 && forms[k].kind != skStdio) out += std::to_string(index);
  }
  return out;
}

// The separator goes before each matching line, so the result starts with it and has none at the
// end. A mask that matches nothing gives an empty string.
std::string Lines(const TKindText *lines, size_t n, const std::string &separator, uint32_t mask) {
  std::string out;
  for (size_t k = 0; k < n; ++k)
    if (mask & lines[k].kind) out += separator + lines[k].text;
  return out;
}

const TKindText kInputForms[] = {
    {skDevice, "-i:dev index"}, {skWav, "-i:wav file"},   {skRaw, "-i:raw file"},
    {skTab, "-i:tab file"},     {skPipe, "-i:pipe name"}, {skStdio, "-stdin"},
};
const TKindText kOutputForms[] = {
    {skDevice, "-o:dev index"}, {skWav, "-o:wav file"},   {skRaw, "-o:raw file"},
    {skTab, "-o:tab file"},     {skPipe, "-o:pipe name"}, {skStdio, "-stdout"},
};
const TKindText kInputLines[] = {
    {skDevice, "-i:dev index      index of a valid audio device (record)"},
    {skWav, "-i:wav  file      wave input file"},
    {skRaw, "-i:raw  file      raw input file"},
    {skTab, "-i:tab  file      tab-separated input file"},
    {skFlac, "-i:flac file      flac input file"},
    {skPipe, "-i:pipe name      named-pipe input"},
    {skStdio, "-stdin            standard input pipeline"},
};
const TKindText kOutputLines[] = {
    {skDevice, "-o:dev index      index of a valid audio device (play)"},
    {skWav, "-o:wav  file      wave output file"},
    {skRaw, "-o:raw  file      raw output file"},
    {skTab, "-o:tab  file      tab-separated output file"},
    {skPipe, "-o:pipe name      named-pipe output"},
    {skStdio, "-stdout           standard output pipeline"},
};

// Takes the row count from the array type, so adding a table row needs no count to be updated.
template <size_t N>
constexpr size_t Count(const TKindText (&)[N]) { return N; }

}  // namespace

// A zero or negative n gives an empty string. Without that check, a negative int would turn into a
// huge size_t.
std::string Spaces(int n) { return std::string(n > 0 ? size_t(n) : 0, ' '); }

std::string InputSynopsis(int index, uint32_t inKindMask) {
  return JoinForms(kInputForms, Count(kInputForms), index, inKindMask);
}

std::string OutputSynopsis(int index, uint32_t outKindMask) {
  return JoinForms(kOutputForms, Count(kOutputForms), index, outKindMask);
}

std::string OverwriteSynopsis() { return "[-overwrite]"; }

std::string InputOptionsHelp(const std::string &separator, uint32_t inKindMask) {
  return Lines(kInputLines, Count(kInputLines), separator, inKindMask);
}

std::string OutputOptionsHelp(const std::string &separator, uint32_t outKindMask) {
  return Lines(kOutputLines, Count(kOutputLines), separator, outKindMask);
}

// The order of these tests fixes the output order, whatever the flag values are.
std::string GeneralOptionsHelp(const std::string &separator, uint32_t flags) {
  std::string out;
  if (flags & ghOverwrite) out += separator + OverwriteHelp();
  if (flags & ghSampleRate) out += separator + SampleRateHelp();
  if (flags & ghChannels) out += separator + ChannelsHelp();
  if (flags & ghInputBits) out += separator + InputBitsHelp();
  if (flags & ghOutputBits) out += separator + OutputBitsHelp();
  if (flags & ghChannelMask) out += separator + ChannelMaskHelp();
  // DitherHelp gets the separator itself because its text spans five lines and each one needs the
  // prefix.
  if (flags & ghDither) out += DitherHelp(separator);
  if (flags & ghVuMeter) out += separator + VuMeterHelp();
  if (flags & ghDeviceList) out += separator + DeviceListHelp();
  return out;
}

std::string DitherHelp(const std::string &separator) {
  return separator + "-dither t:p:n     add dither to output (wav|raw|tab with fixed bit-depth only)" +
         separator + "                  dither parameters:" +
         separator + "                    t = type: standard,triangular,ath,ath_less" +
         separator + "                    p = p.d.f.: rectangular,triangular,Gaussian" +
         separator + "                    n = noise amplitude (0..1)";
}

std::string OverwriteHelp() { return "-overwrite        overwrite existing output files"; }
std::string SampleRateHelp() { return "-sr sample_rate   sample rate        (if not defined by input)"; }
std::string ChannelsHelp() { return "-c  channels      number of channels (if not defined by input)"; }
std::string InputBitsHelp() { return "-bi bit_depth     input  bit-depth   (if not defined by input)"; }
std::string OutputBitsHelp() {
  return "-bo bit_depth     output bit-depth   (8,16,24,32,F32(=float),F64(=double))";
}
std::string ChannelMaskHelp() { return "-cmask mask       forced output channel mask (xHHHH for hexa)"; }
std::string VuMeterHelp() { return "-vumeter:title    open VU-meter window with (optional) title"; }
std::string DeviceListHelp() { return "-help             list all available devices"; }
std::string GainHelp() {
  return "-a [dB] a1[:a2..] gain [for each channel], use -a dB a1[:a2..] for gain in dB";
}
std::string OffsetHelp() { return "-dc y1[:y2...]    DC offset in sample-levels [for each channel]"; }
std::string NullOutputHelp() { return "-null             null-device output"; }

std::string DefaultSampleRateLine() {
  return SnFormat("sample_rate      is %u", unsigned(ReadSettingsDefaults().sampleRate));
}
std::string DefaultBitDepthLine() {
  return SnFormat("bit_depth        is %d", int(ReadSettingsDefaults().bitDepth));
}
std::string DefaultChannelsLine() {
  return SnFormat("num_channels     is %u", unsigned(ReadSettingsDefaults().channels));
}
std::string DefaultChannelMaskLine() { return "channel_mask     as input file"; }
std::string DefaultGainLine() { return "gain             is 1.0 (= 0 dB)"; }
std::string DefaultOffsetLine() { return "offset           is 0"; }

// The name line ends in " \" and each synopsis line is indented by two blanks. "input:" and
// "output:" are followed directly by their separator-led lines, so each option line sits on its
// own line, indented by one blank.
std::string UsageHead(const std::string &name, const std::vector<std::string> &synopsis, uint32_t inKinds,
                      uint32_t outKinds, std::optional<uint32_t> generalFlags) {
  const std::string sep = "\n ";
  std::string usage = "\n" + name + " \\\n";
  for (const std::string &line : synopsis) usage += "  " + line + "\n";
  usage += "\n";
  usage += "input:" + InputOptionsHelp(sep, inKinds) + "\n";
  usage += "output:" + OutputOptionsHelp(sep, outKinds) + "\n";
  // With no flags at all, the whole options section, heading included, is left out. Flags of 0
  // still print "options:" with no lines under it.
  if (generalFlags) usage += "\noptions:" + GeneralOptionsHelp(sep, *generalFlags) + "\n";
  return usage;
}

std::string OneToOneUsageHead(const std::string &name, uint32_t inKinds, uint32_t outKinds,
                              uint32_t generalFlags, std::initializer_list<std::string> synopsis) {
  // Index 0 makes the synopsis forms come out without a numeric suffix, as a one-to-one tool has a
  // single input and a single output.
  std::vector<std::string> all{InputSynopsis(0, inKinds), OutputSynopsis(0, outKinds)};
  all.insert(all.end(), synopsis.begin(), synopsis.end());
  return UsageHead(name, all, inKinds, outKinds, generalFlags);
}

// Only the previous option's text is compared, so aliases are merged only when they are adjacent
// in the table.
std::string OptionLines(std::span<const TOption> table) {
  std::string out;
  const std::string *previous = nullptr;
  for (const TOption &option : table) {
    const std::string &help = option.HelpLines();
    if (!help.empty() && !(previous && *previous == help)) {
      size_t pos = 0;
      // Splits the text at each '\n'. For example, "a\nb" gives " a\n b\n". A text ending in '\n'
      // also gives a final " \n", because pos then equals size and the loop runs once more on an
      // empty piece.
      while (pos <= help.size()) {
        size_t end = help.find('\n', pos);
        if (end == std::string::npos) end = help.size();
        out += " " + help.substr(pos, end - pos) + "\n";
        pos = end + 1;
      }
    }
    // This is updated even for skipped or empty entries. A run of equal texts therefore prints
    // once, but an empty entry between two equal texts makes the second one print again.
    previous = &help;
  }
  return out;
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
