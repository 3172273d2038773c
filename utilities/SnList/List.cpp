/*
 * Builds the SnList report for each WAVE file named on the command line, as a label-and-value
 * block or as a tab-separated table row. RunList collects the options and expands each non-option
 * argument into paths. It hands each path to one TListRun, which reads the header, optionally
 * measures statistics and picks the printer. The printers only format what they are given: a null
 * format means not a WAVE file, and a null statistics pointer leaves the statistics out. All
 * output goes to standard output, and Finish turns its failure into exit code 1.
 */
#include "utilities/SnList/List.h"

#include "framework/core/Numbers.h"

#include <cstdio>
#include <memory>

namespace {
// Printed when no file is given, and after the extra help line.
const char *const kUsage =
    "SnList version 3.2 (build: Mar 29 2016) - WAVE file info lister\n\n"
    "SnList  [-options] file1.wav [file2.wav ...]\n\n"
    "options\n"
    " -help          display help\n"
    " -tab           list in table format\n"
    " -noheader      suppress header printing\n"
    " -stat          calculate wave statistics\n"
    " -film          set up frame rate to 23.976 fps (default)\n"
    " -pal           set up frame rate to 25 fps\n"
    " -ntsc          set up frame rate to 29.97 fps\n"
    " -fps:N         set up frame rate to N fps\n"
    "\n";

// The printers resolve the extensible tag only with the full 22-byte
// extension.
uint16_t PrintedFormat(const TWaveFormat &format) { return format.Resolved(22); }

// True only for PCM and IEEE float, the formats for which length, time code and statistics are
// printed.
bool IsPcmOrFloat(uint16_t resolved) { return resolved == kWaveFormatPcm || resolved == kWaveFormatFloat; }

// The extensible tag shows as "0xFFFE", followed by the PCM or float code when the full extension
// resolves to one; any other tag prints as its decimal number.
std::string FormatType(const TWaveFormat &format) {
  switch (format.FormatTag()) {
  case kWaveFormatPcm: return "1 (PCM)";
  case kWaveFormatFloat: return "3 (IEEE_FLOAT)";
  case kWaveFormatExtensible: {
    uint16_t resolved = PrintedFormat(format);
    if (resolved == kWaveFormatPcm) return "0xFFFE - 1 (PCM)";
    if (resolved == kWaveFormatFloat) return "0xFFFE - 3 (IEEE_FLOAT)";
    return "0xFFFE";
  }
  default: return SnFormat("%u", unsigned(format.FormatTag()));
  }
}

// Each line starts with a newline and pads its label to 25 columns, so a block ends without a
// newline and the caller appends one.
std::string Line(const char *label, const std::string &value) { return SnFormat("\n%-25s%s", label, value.c_str()); }
std::string Line(const char *label, unsigned value) { return SnFormat("\n%-25s%u", label, value); }
}

// The first three fields are read little-endian and the last eight bytes are printed in stored
// order, the usual GUID text form.
std::string FormatGuid(const uint8_t *g) {
  return SnFormat("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", SnGetLE32(g), unsigned(SnGetLE16(g + 4)),
                  unsigned(SnGetLE16(g + 6)), g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

// Without a format only the name and "not wav-file" appear. The sample count is printed whenever
// WaveSampleCount succeeds, but length, time code and statistics appear only for PCM or float.
std::string PrintListFormat(const std::string &name, const TWaveStatistics *stats, uint64_t dataSize, double rate,
                            const TWaveFormat *format) {
  std::string out = SnFormat("%-25s%s", "File name", name.c_str());
  if (!format) {
    out += Line("Format type", "not wav-file");
    return out + "\n";
  }
  const TWaveFormat &f = *format;
  out += Line("Format type", FormatType(f));
  out += Line("Channels", f.Channels());
  out += Line("Samples per second", f.SamplesPerSec());
  out += Line("Avg. bytes per second", f.AvgBytesPerSec());
  out += Line("Block align", f.BlockAlign());
  out += Line("Bits per sample", f.BitsPerSample());
  // Each extension field shows only when the extension reaches it: more than 1 byte gives the
  // 2-byte valid bits, more than 5 the 4-byte channel mask, and more than 21 the 16-byte GUID.
  const unsigned extension = f.ExtensionSize();
  // The same 2-byte field is labelled as samples per block when bits per sample is 0.
  if (extension > 1) out += Line(f.BitsPerSample() != 0 ? "Valid bits per sample" : "Samples per block", f.ValidBits());
  if (extension > 5) out += SnFormat("\n%-25s%u (x%08X)", "Channel mask", f.ChannelMask(), f.ChannelMask());
  if (extension > 21) out += Line("GUID", FormatGuid(f.SubFormat()));
  // A header with 0 channels or less than a byte per sample has no sample
  // count or length; the rest of the block still shows.
  double samples;
  if (WaveSampleCount(f, dataSize, samples)) out += Line("Number of samples", SnFormat("%.0lf", samples));
  const uint16_t resolved = PrintedFormat(f);
  if (!IsPcmOrFloat(resolved)) return out + "\n";
  TSoundLength length = WaveSoundLength(f, dataSize);
  if (length.valid) {
    out += Line("Sound length", FormatSoundLength(length));
    out += Line(TimeCodeLabel(rate).c_str(), FormatTimeCode(length, rate));
  }
  if (stats) {
    // Each width fits the widest value of its depth. At 16 bits the widest is -32768, six
    // characters, for " %+6ld"; at 24 bits -8388608 takes eight, and at 32 bits -2147483648 takes
    // eleven.
    const char *integerField = f.BitsPerSample() <= 8    ? " %+4ld"
                               : f.BitsPerSample() <= 16 ? " %+6ld"
                               : f.BitsPerSample() <= 24 ? " %+8ld"
                                                         : " %+11ld";
    const char *labels[4] = {"Minimum value", "Maximum value", "Average value", "Effective value"};
    // One row per measure and one column per channel; PCM values pass through TruncatedValue as
    // integers, and float values show eight significant digits.
    for (int row = 0; row < 4; ++row) {
      out += SnFormat("\n%-24s", labels[row]);
      for (int c = 0; c < stats->count; ++c) {
        const TChannelStats &s = stats->channel[c];
        double v = row == 0 ? s.minimum : row == 1 ? s.maximum : row == 2 ? s.average : s.effective;
        out += resolved == kWaveFormatPcm ? SnFormat(integerField, TruncatedValue(v)) : SnFormat(" %+15.8lg", v);
      }
    }
  }
  return out + "\n";
}

// Empty fields still get their tab, so rows line up under the header. The header has per-channel
// statistics columns only when statistics are given.
std::string PrintTableFormat(const TWaveStatistics *stats, uint64_t dataSize, bool header, double rate,
                             const std::string &name, const TWaveFormat *format) {
  std::string out;
  if (header) {
    out += "File name";
    for (const char *column : {"Format type", "Channels", "Samples per second", "Avg. bytes per second", "Block align",
                               "Bits per sample", "Valid bits per sample", "Channel mask", "GUID", "Number of samples",
                               "Sound length"})
      out += SnFormat("\t%s", column);
    out += "\t" + TimeCodeLabel(rate);
    if (stats)
      for (int n = 1; n <= stats->count; ++n) out += SnFormat("\tMin %u\tMax %u\tAvg %u\tEff %u", n, n, n, n);
    out += "\n";
  }
  out += name;
  // A file that is not a wave file ends its row right after the name.
  if (!format) return out + "\tnot wav-file\n";
  const TWaveFormat &f = *format;
  out += "\t" + FormatType(f);
  for (unsigned v : {unsigned(f.Channels()), f.SamplesPerSec(), f.AvgBytesPerSec(), unsigned(f.BlockAlign()),
                     unsigned(f.BitsPerSample())})
    out += SnFormat("\t%u", v);
  const unsigned extension = f.ExtensionSize();
  out += "\t";
  if (extension > 1) out += SnFormat("%u", unsigned(f.ValidBits()));
  out += "\t";
  if (extension > 5) out += SnFormat("%u", f.ChannelMask());
  out += "\t";
  if (extension > 21) out += FormatGuid(f.SubFormat());
  double samples;
  out += "\t";
  if (WaveSampleCount(f, dataSize, samples)) out += SnFormat("%.0lf", samples);
  const uint16_t resolved = PrintedFormat(f);
  // For PCM or float without a valid length, two empty fields keep the columns in place.
  if (IsPcmOrFloat(resolved)) {
    TSoundLength length = WaveSoundLength(f, dataSize);
    if (length.valid) out += "\t" + FormatSoundLength(length) + "\t" + FormatTimeCode(length, rate);
    else out += "\t\t";
  }
  if (stats) {
    for (int c = 0; c < stats->count; ++c) {
      const TChannelStats &s = stats->channel[c];
      for (double v : {s.minimum, s.maximum, s.average, s.effective})
        out += resolved == kWaveFormatPcm ? SnFormat("\t%ld", TruncatedValue(v)) : SnFormat("\t%.8lg", v);
    }
  }
  return out + "\n";
}

namespace {
// One object serves the whole run; tablesStarted lets the table header appear only before the
// first row.
struct TListRun {
  TOptionList options;
  int tablesStarted = 0;
  TWaveStatistics stats;  // one pass at a time; reused from file to file

  std::string ListWaveFile(const std::string &path, const std::string &name) {
    const double rate = options.SelectFrameRate();
    TWaveFormat format;
    uint64_t dataSize = 0;
    // Only a return of 1 from ReadWaveHeader counts as a wave file; anything else reports "not
    // wav-file".
    const bool isWave = ReadWaveHeader(path, format, dataSize) == 1;
    const TWaveStatistics *measured = nullptr;
    // Statistics are measured only with -stat and only for a wave file, and they are shown only
    // when ComputeWaveStatistics returns 1.
    if (options.HasOption("stat") && isWave && ComputeWaveStatistics(path, stats) == 1) measured = &stats;
    const TWaveFormat *block = isWave ? &format : nullptr;
    if (options.HasOption("tab")) {
      bool header = false;
      // With -noheader no row gets a header; otherwise only the first table row of the run does.
      if (!options.HasOption("noheader")) header = tablesStarted++ == 0;
      return PrintTableFormat(measured, dataSize, header, rate, name, block);
    }
    // Each block gets an empty line after it to separate the files in a listing.
    return PrintListFormat(name, measured, dataSize, rate, block) + "\n";
  }
};

// Writes the raw bytes; a failure shows up only in Finish.
void Out(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The listing is the program's only result: losing it is an error.
int Finish() {
  // The flush makes a pending write error show before ferror is checked.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("***  File write error!\n", stderr);
    return 1;
  }
  return 0;
}
}

int RunList(int argc, char **argv) {
  if (argc < 2) {
    Out(kUsage);
    return Finish();
  }
  auto run = std::make_unique<TListRun>();
  run->options.CollectOptions(argc, argv);
  // Help is printed in addition to the listing: files named with it are still listed.
  if (run->options.HasOption("h") || run->options.HasOption("help")) {
    Out("SnList displays technical information about wav-file.\n\n");
    Out(kUsage);
  }
  for (int k = 1; k < argc; ++k) {
    // Options were already collected; every other argument is a file pattern and may stand for
    // several files.
    if (argv[k][0] == '-') continue;
    for (const std::string &path : ExpandFilePattern(argv[k])) Out(run->ListWaveFile(path, DisplayName(path)));
  }
  return Finish();
}
