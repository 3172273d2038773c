// Usage builders, byte for byte.

#include "FrameTestSupport.h"
#include "framework/StreamUsage.h"
#include "rateconv/SnRateConv/SnRateConv.h"
#include "tests/support/Lines.h"

#include <gtest/gtest.h>


namespace {

// Separator written before every help line: a newline and a one-space indent, which is why each
// expected option line starts with "\n ".
const std::string kSep = "\n ";

}  // namespace

// Synopsis strings per stream-kind mask: index 0 adds no digit to the placeholder, and any other
// index is appended to it, as with "file2" and "index1".
TEST(Usage, Synopses) {
  struct Case {
    int index;
    uint32_t mask;
    const char *in, *out;
  };
  // Kinds without a synopsis entry, such as skNull and skFlac, are dropped. So skNull | skFlac
  // gives empty strings, just as a zero mask does.
  const Case cases[] = {
      {0, 255, "-i:dev index|-i:wav file|-i:raw file|-i:tab file|-i:pipe name|-stdin",
       "-o:dev index|-o:wav file|-o:raw file|-o:tab file|-o:pipe name|-stdout"},
      {2, skWav | skStdio | skNull | skFlac, "-i:wav file2|-stdin", "-o:wav file2|-stdout"},
      {1, skDevice | skPipe, "-i:dev index1|-i:pipe name1", "-o:dev index1|-o:pipe name1"},
      {0, skNull | skFlac, "", ""},
      {0, 0, "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(InputSynopsis(c.index, c.mask), c.in);
    EXPECT_EQ(OutputSynopsis(c.index, c.mask), c.out);
  }
  EXPECT_EQ(OverwriteSynopsis(), "[-overwrite]");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(0), "");
}

// General option help is chosen by mask bits, one fixed line per bit, each joined after the given
// separator.
TEST(Usage, OptionLines) {
  // 0x21 sets bits 0 and 5, which here give the overwrite line and the channel-mask line, in that
  // order.
  EXPECT_EQ(GeneralOptionsHelp(kSep, 0x21),
            "\n -overwrite        overwrite existing output files"
            "\n -cmask mask       forced output channel mask (xHHHH for hexa)");
  EXPECT_EQ(GeneralOptionsHelp(kSep, 0), "");
  // Bits above the low nine select nothing: 0xFE00 yields "" and 0x1FF matches 0xFFFF.
  EXPECT_EQ(GeneralOptionsHelp(kSep, 0xFE00), "");
  EXPECT_EQ(GeneralOptionsHelp(kSep, 0x1FF), GeneralOptionsHelp(kSep, 0xFFFF));
  // The full general help, split into lines, gives 1 + 6 + 5 + 2 = 14 entries.
  EXPECT_EQ(SplitLines(GeneralOptionsHelp(kSep, 0xFFFF)).size(), 1u + 6 + 5 + 2);
  // The dither flag on its own yields exactly the multi-line dither block.
  EXPECT_EQ(GeneralOptionsHelp(kSep, ghDither), DitherHelp(kSep));
  // Flac has an input help line even though it has no synopsis entry. Null contributes no input
  // line.
  EXPECT_EQ(InputOptionsHelp(kSep, skFlac | skNull), "\n -i:flac file      flac input file");
  // Neither flac nor null has an output help line, so this mask yields nothing.
  EXPECT_EQ(OutputOptionsHelp(kSep, skFlac | skNull), "");
  // Any separator is used verbatim. With "|" the two lines join into one string, and no newline
  // appears.
  EXPECT_EQ(OutputOptionsHelp("|", skRaw | skTab),
            "|-o:raw  file      raw output file|-o:tab  file      tab-separated output file");
  // Option text starts at column 18 on every fixed line.
  for (const std::string &line :
       {OverwriteHelp(), SampleRateHelp(), ChannelsHelp(), InputBitsHelp(), OutputBitsHelp(),
        ChannelMaskHelp(), VuMeterHelp(), DeviceListHelp(), OffsetHelp(), NullOutputHelp()}) {
    // The size check guards index 18. Index 17 being a space and index 18 not being one puts the
    // text exactly at column 18.
    ASSERT_GT(line.size(), 18u) << line;
    EXPECT_EQ(line[17], ' ') << line;
    EXPECT_NE(line[18], ' ') << line;
  }
}

TEST(Usage, FrameDefaultText) {
  TStreamCmdApp plain;
  // A frame with no stream kinds still prints the tool line, two blank synopsis lines of two
  // spaces each, and the overwrite synopsis.
  EXPECT_EQ(plain.UsageText(), "\nWAV \\\n  \n  \n  [-overwrite]");
}

TEST(Usage, DefaultLinesFollowTheSettingsFile) {
  // Before Sonitra.ini exists in the temporary home, the built-in defaults 44100, 16 and 2 appear.
  TTempHome home;
  EXPECT_EQ(DefaultSampleRateLine(), "sample_rate      is 44100");
  EXPECT_EQ(DefaultBitDepthLine(), "bit_depth        is 16");
  EXPECT_EQ(DefaultChannelsLine(), "num_channels     is 2");
  // The settings file is read again on each call, so values written later show at once. A negative
  // bit depth such as -32 is printed as given.
  home.Write("Sonitra.ini", "[Default]\nSampleRate=48000\nBitDepth=-32\nNumberChannels=6\n");
  EXPECT_EQ(DefaultSampleRateLine(), "sample_rate      is 48000");
  EXPECT_EQ(DefaultBitDepthLine(), "bit_depth        is -32");
  EXPECT_EQ(DefaultChannelsLine(), "num_channels     is 6");
  EXPECT_EQ(DefaultChannelMaskLine(), "channel_mask     as input file");
  EXPECT_EQ(DefaultGainLine(), "gain             is 1.0 (= 0 dB)");
  EXPECT_EQ(DefaultOffsetLine(), "offset           is 0");
}

TEST(Usage, RateConverterText) {
  TTempHome home;
  // The rate from the settings file, 96000, reaches the "default:" block of the full usage text.
  home.Write("Sonitra.ini", "[Default]\nSampleRate=96000\n");
  TSnRateConv tool;
  const char *expected =
      "\n"
      "SnRateConv \\\n"
      "  -i:dev index|-i:wav file|-i:raw file|-i:tab file|-i:pipe name|-stdin\n"
      "  -o:dev index|-o:wav file|-o:raw file|-o:tab file|-o:pipe name|-stdout\n"
      "  -sro output_sample_rate\n"
      "  [options]\n"
      "\n"
      "input:\n"
      " -i:dev index      index of a valid audio device (record)\n"
      " -i:wav  file      wave input file\n"
      " -i:raw  file      raw input file\n"
      " -i:tab  file      tab-separated input file\n"
      " -i:flac file      flac input file\n"
      " -i:pipe name      named-pipe input\n"
      " -stdin            standard input pipeline\n"
      "output:\n"
      " -o:dev index      index of a valid audio device (play)\n"
      " -o:wav  file      wave output file\n"
      " -o:raw  file      raw output file\n"
      " -o:tab  file      tab-separated output file\n"
      " -o:pipe name      named-pipe output\n"
      " -stdout           standard output pipeline\n"
      "\n"
      "options:\n"
      " -overwrite        overwrite existing output files\n"
      " -sr sample_rate   sample rate        (if not defined by input)\n"
      " -c  channels      number of channels (if not defined by input)\n"
      " -bi bit_depth     input  bit-depth   (if not defined by input)\n"
      " -bo bit_depth     output bit-depth   (8,16,24,32,F32(=float),F64(=double))\n"
      " -cmask mask       forced output channel mask (xHHHH for hexa)\n"
      " -dither t:p:n     add dither to output (wav|raw|tab with fixed bit-depth only)\n"
      "                   dither parameters:\n"
      "                     t = type: standard,triangular,ath,ath_less\n"
      "                     p = p.d.f.: rectangular,triangular,Gaussian\n"
      "                     n = noise amplitude (0..1)\n"
      " -vumeter:title    open VU-meter window with (optional) title\n"
      " -help             list all available devices\n"
      "\n"
      " -dc y1[:y2...]    DC offset in sample-levels [for each channel]\n"
      "                     (offset is applied before gain adjustment!)\n"
      " -a [dB] a1[:a2..] gain [for each channel], use -a dB a1[:a2..] for gain in dB\n"
      " -sro output_rate  converted output sample rate\n"
      "\n"
      "default:\n"
      "  sample_rate      is 96000\n"
      "  bit_depth        is 16\n"
      "  num_channels     is 2\n"
      "  channel_mask     as input file\n"
      "  offset           is 0\n"
      "  gain             is 1.0 (= 0 dB)\n"
      "\n";
  // The whole text is compared as one string, so any change of spacing or order in a builder fails
  // here.
  EXPECT_EQ(tool.UsageText(), expected);
  EXPECT_EQ(tool.name, "SnRateConv");
  EXPECT_EQ(tool.version, "1.2");
  EXPECT_EQ(tool.description, "WAVE sample rate converter (Tovasi)");
  EXPECT_EQ(tool.inKinds, skAnyInput);
  EXPECT_EQ(tool.outKinds, skAnyOutput);
  EXPECT_EQ(tool.topology, tpOneToOne);
}

TEST(Usage, RateConverterOption) {
  TTempHome home;
  TSnRateConv tool;
  // "-SRO" in capitals is accepted as the option. The trailing "-sro" lacks a value, and parsing
  // still returns 0.
  TArgs args{"-SRO", "48000", "a.wav", "b.wav", "-sro"};
  tool.LoadDefaults();
  EXPECT_EQ(tool.ParseArguments(args.argc(), args.argv(), tool.inKinds, tool.outKinds), 0);
  EXPECT_EQ(tool.outputSampleRate, 48000u);  // a last "-sro" without value changes nothing
  // The two file names become the two stream specs; the option arguments add none.
  EXPECT_EQ(tool.specs.size(), 2u);

  TSnRateConv negative;
  TArgs bad{"-sro", "-8000", "a.wav", "b.wav"};
  negative.LoadDefaults();
  // A negative rate fails parsing with 1 and records exactly one error. The output rate keeps its
  // loaded value, 0.
  EXPECT_EQ(negative.ParseArguments(bad.argc(), bad.argv(), negative.inKinds, negative.outKinds), 1);
  ASSERT_EQ(negative.errors.size(), 1u);
  EXPECT_EQ(negative.errors[0].message, "Invalid sample rate: -8000");
  EXPECT_EQ(negative.outputSampleRate, 0u);

  // A rate not wholly a number is refused, never read as 48 Hz or as "keep".
  for (const char *value : {"48k", "abc"}) {
    // A fresh tool for each value keeps the error list at one entry for each check.
    TSnRateConv partial;
    TArgs text{"-sro", value, "a.wav", "b.wav"};
    partial.LoadDefaults();
    EXPECT_EQ(partial.ParseArguments(text.argc(), text.argv(), partial.inKinds, partial.outKinds), 1);
    ASSERT_EQ(partial.errors.size(), 1u);
    EXPECT_EQ(partial.errors[0].message, std::string("Invalid sample rate: ") + value);
  }
}
