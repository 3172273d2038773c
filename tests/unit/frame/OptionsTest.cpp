// General and stream options, stream assignment and the command line.

#include "FrameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets its own home and app. Parse runs LoadDefaults first, so reusing app across cases
// starts each parse from the defaults.
class Options : public testing::Test {
protected:
  TTempHome home;  // no settings file unless a test writes one
  TTestApp app;
};

// Copies the count entries so a whole list can be compared with EXPECT_EQ.
std::vector<double> Values(const TSampleVector &v) {
  return std::vector<double>(v.data, v.data + v.count);
}

}  // namespace

TEST_F(Options, GainOffsetAndLastValueRules) {
  // "dB" makes -6 the decibel form of the single gain value, 10^(-6/20).
  EXPECT_EQ(app.Parse({"-a", "dB", "-6"}), 0);
  ASSERT_EQ(app.gain.count, 1u);
  EXPECT_NEAR(app.gain.Get(0), std::pow(10.0, -6.0 / 20.0), 1e-12);
  EXPECT_NEAR(app.gain.Get(0), 0.501, 1e-3);

  // ':' separates one value per entry. Each "-a" or "-dc" replaces its whole list.
  EXPECT_EQ(app.Parse({"-a", "0.5:2", "-dc", "1:-2", "-a", "3"}), 0);
  EXPECT_EQ(Values(app.gain), (std::vector<double>{3}));  // a second "-a" replaces the first
  EXPECT_EQ(Values(app.offset), (std::vector<double>{1, -2}));

  // A value is always the next argument, even one that looks like an option.
  EXPECT_EQ(app.Parse({"-a", "-h"}), 0);
  // "-h" was consumed as the gain value, gave no number, and raised no error; the list ends empty.
  EXPECT_EQ(app.gain.count, 0u);

  // An option at the very end is taken and changes nothing.
  for (const char *last : {"-sr", "-c", "-bi", "-bo", "-cmask", "-dc", "-a", "-dither"}) {
    EXPECT_EQ(app.Parse({"-sr", "48000", last}), 0) << last;
    EXPECT_EQ(app.sampleRate, 48000u) << last;
    EXPECT_EQ(app.channelMaskSet, 0) << last;
  }
  // A unit word with nothing after it leaves gain empty.
  EXPECT_EQ(app.Parse({"-a", "dB"}), 0);
  EXPECT_EQ(app.gain.count, 0u);
}

// Fields a case does not name come from LoadDefaults with no settings file: 44100 Hz, 16-bit
// input, output depth 0, 2 channels.
TEST_F(Options, Formats) {
  struct Case {
    std::initializer_list<std::string> args;
    uint32_t rate;
    int16_t depth, outDepth;
    uint16_t channels;
  };
  const Case cases[] = {
      {{"-SR", "48000", "-c", "6"}, 48000, 16, 0, 6},
      {{"-bi", "f32", "-bo", "F64"}, 44100, -32, -64, 2},
      {{"-bi", "24", "-bo", "8"}, 44100, 24, 8, 2},
      {{"-bi", "-64", "-bo", "0"}, 44100, -64, 0, 2},
      {{"-c", "1", "-c", "8191"}, 44100, 16, 0, 8191},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(app.Parse(c.args), 0);
    EXPECT_EQ(app.sampleRate, c.rate);
    EXPECT_EQ(app.bitDepth, c.depth);
    EXPECT_EQ(app.outputBitDepth, c.outDepth);
    EXPECT_EQ(app.channels, c.channels);
  }
}

// Each case uses a fresh app. Parse returns 1 with exactly one error of code 1, whose message ends
// with the value exactly as typed, even an empty one.
TEST_F(Options, FormatValuesNoStreamCanUseAreRefused) {
  struct Case {
    std::initializer_list<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{"-c", "0"}, "Invalid number of channels: 0"},
      {{"-c", "x"}, "Invalid number of channels: x"},
      {{"-c", "65536"}, "Invalid number of channels: 65536"},
      {{"-c", "65537"}, "Invalid number of channels: 65537"},  // would wrap to 1 in 16 bits
      {{"-c", "8192"}, "Invalid number of channels: 8192"},
      {{"-c", "-2"}, "Invalid number of channels: -2"},
      {{"-sr", "0"}, "Invalid sample rate: 0"},
      {{"-sr", "-44100"}, "Invalid sample rate: -44100"},
      {{"-sr", "fast"}, "Invalid sample rate: fast"},
      {{"-bi", "0"}, "Invalid bit depth: 0"},
      {{"-bi", "33"}, "Invalid bit depth: 33"},
      {{"-bo", "-16"}, "Invalid bit depth: -16"},
      // Not wholly a number: refused, never read as its leading digits or 0.
      {{"-bo", "F16"}, "Invalid bit depth: F16"},
      {{"-bi", "24bit"}, "Invalid bit depth: 24bit"},
      {{"-sr", "48k"}, "Invalid sample rate: 48k"},
      {{"-sr", "44100.5"}, "Invalid sample rate: 44100.5"},
      {{"-c", "2ch"}, "Invalid number of channels: 2ch"},
      {{"-c", ""}, "Invalid number of channels: "},
  };
  for (const Case &c : cases) {
    TTestApp fresh;
    EXPECT_EQ(fresh.Parse(c.args), 1) << c.message;
    ASSERT_EQ(fresh.errors.size(), 1u) << c.message;
    EXPECT_EQ(fresh.errors[0].message, c.message);
    EXPECT_EQ(fresh.errors[0].code, 1);
  }
  // Nothing after the refused value is examined.
  TTestApp fresh;
  // Parsing stops at the first refusal, so the unknown "-bogus" adds no second error.
  EXPECT_EQ(fresh.Parse({"-c", "0", "-bogus"}), 1);
  EXPECT_EQ(fresh.errors.size(), 1u);
}

TEST_F(Options, ChannelMask) {
  struct Case {
    const char *value;
    uint32_t mask;
  };
  // The whole 32-bit mask is kept: x8000 is the top-front-right speaker.
  const Case cases[] = {{"x3", 3},           {"0x3", 0},      {"3", 3},
                        {"x8000", 0x8000u},  {"x3F000", 0x3F000u}, {"b101", 5}};
  for (const Case &c : cases) {
    EXPECT_EQ(app.Parse({"-cmask", c.value}), 0);
    EXPECT_EQ(app.channelMaskSet, 1) << c.value;
    EXPECT_EQ(app.channelMask, c.mask) << c.value;
  }
}

// The dither value is type, distribution and amplitude, separated by ':'. An unknown type gives
// dtNone, an unknown distribution keeps dpRect, and names match regardless of case.
TEST_F(Options, Dither) {
  struct Case {
    const char *value;
    TDitherType type;
    TDitherPdf pdf;
    double amplitude;
  };
  // Without an amplitude field the value follows the distribution: here 0.7 rectangular, 0.9
  // triangular, 0.18 Gaussian.
  const Case cases[] = {
      {"tri:gauss", dtTriangular, dpGauss, 0.18}, {"ath:tri:0.3", dtAth, dpTri, 0.3},
      {"foo", dtNone, dpRect, 0.7},               {"STD", dtStandard, dpRect, 0.7},
      {"ath_less:rectangular", dtAthLess, dpRect, 0.7},
      {"athless:Gaussian:0.25", dtAthLess, dpGauss, 0.25},
      {"triangular:triangular", dtTriangular, dpTri, 0.9},
      {"std::0.5", dtStandard, dpRect, 0.7},  // empty field skipped: 0.5 is the distribution
      {"", dtNone, dpRect, 0.7},              {"std:xyz", dtStandard, dpRect, 0.7},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(app.Parse({"-dither", c.value}), 0);
    EXPECT_EQ(app.ditherType, c.type) << c.value;
    EXPECT_EQ(app.ditherPdf, c.pdf) << c.value;
    EXPECT_DOUBLE_EQ(app.ditherAmplitude, c.amplitude) << c.value;
  }
  // A parse without "-dither" brings back dtNone.
  EXPECT_EQ(app.Parse({"-timing"}), 0);
  EXPECT_EQ(app.timing, 1);
  EXPECT_EQ(app.ditherType, dtNone);  // LoadDefaults resets it
}

// "-vumeter:" options are left out of commandLine, which holds "Tool" and the other arguments
// joined by spaces.
TEST_F(Options, VuMeterAndCommandLine) {
  EXPECT_EQ(app.Parse({"-vumeter:Left", "a.wav"}), 0);
  EXPECT_EQ(app.vuMeter, 1);
  EXPECT_STREQ(app.vuMeterTitle, "Left");
  EXPECT_EQ(app.commandLine, "Tool a.wav");

  EXPECT_EQ(app.Parse({"-VUMETER", "-dc", "1"}), 0);
  EXPECT_EQ(app.vuMeter, 1);
  // Without a colon there is no title: null, not empty.
  EXPECT_EQ(app.vuMeterTitle, nullptr);
  EXPECT_EQ(app.commandLine, "Tool -dc 1");

  // A colon with nothing after it gives an empty title.
  EXPECT_EQ(app.Parse({"-vumeter:"}), 0);
  EXPECT_STREQ(app.vuMeterTitle, "");

  // A name that only begins with "-vumeter" is unknown. commandLine holds only the arguments
  // before the error.
  EXPECT_EQ(app.Parse({"a.wav", "-vumeterx"}), 1);
  EXPECT_EQ(app.LastError(), "Unknown parameter: -vumeterx");
  EXPECT_EQ(app.commandLine, "Tool a.wav");
}

TEST_F(Options, UnknownParameterStopsParsing) {
  EXPECT_EQ(app.Parse({"-x", "-c", "0"}), 1);
  ASSERT_EQ(app.errors.size(), 1u);
  EXPECT_EQ(app.errors[0].message, "Unknown parameter: -x");
  EXPECT_EQ(app.errors[0].code, 1);
  EXPECT_EQ(app.errors[0].line, 0);
  EXPECT_EQ(app.errors[0].file, "");
  // "/" is a path on this system, never an option.
  TTestApp paths;
  // ParseAndAssign also runs AssignStreams. With one-to-one topology the first bare name becomes
  // the input and the next the output, so "/o" is an output name.
  EXPECT_EQ(paths.ParseAndAssign({"/tmp/in.wav", "/o", "/tmp/out.wav"}), 0);
  ASSERT_EQ(paths.inputs.size(), 1u);
  EXPECT_EQ(paths.inputs[0].name, "/tmp/in.wav");
  EXPECT_EQ(paths.outputs[0].name, "/o");
}

TEST_F(Options, StreamSpecifications) {
  struct Case {
    std::initializer_list<std::string> args;
    uint32_t kind;
    TStreamDirection direction;
    const char *name;
  };
  // Device numbers are stored one less, as four digits: 1 gives 0000, 12 gives 0011. A value of 0
  // or a non-number gives the -1 form. A bare pipe name gets the prefix that the second pipe case
  // already carries.
  const Case cases[] = {
      {{"-i:dev", "1"}, skDevice, sdInput, "*dev:0000"},
      {{"-O:DEV", "12"}, skDevice, sdOutput, "*dev:0011"},
      {{"-i:dev", "0"}, skDevice, sdInput, "*dev:4294967295"},
      {{"-i:dev", "x"}, skDevice, sdInput, "*dev:4294967295"},
      {{"-i", "a.wav"}, skWav, sdInput, "a.wav"},
      {{"-o:wav", "b.wav"}, skWav, sdOutput, "b.wav"},
      {{"-i:raw", "r"}, skRaw, sdInput, "r"},
      {{"-o:raw", "r"}, skRaw, sdOutput, "r"},
      {{"-i:tab", "t"}, skTab, sdInput, "t"},
      {{"-o:tab", "t"}, skTab, sdOutput, "t"},
      {{"-i:flac", "f.flac"}, skFlac, sdInput, "f.flac"},
      {{"-i:pipe", "mix"}, skPipe, sdInput, "\\\\.\\pipe\\mix"},
      {{"-o:pipe", "\\\\.\\pipe\\x"}, skPipe, sdOutput, "\\\\.\\pipe\\x"},
      {{"-stdin"}, skStdio, sdInput, "*stdio"},
      {{"-stdout"}, skStdio, sdOutput, "*stdio"},
      {{"-"}, skStdio, sdAny, "*stdio"},
      {{"-NULL"}, skNull, sdOutput, ""},
      {{"-nul"}, skNull, sdOutput, ""},
      {{"plain.wav"}, skWav, sdAny, "plain.wav"},
      {{""}, skWav, sdAny, ""},
  };
  for (const Case &c : cases) {
    TTestApp fresh;
    EXPECT_EQ(fresh.Parse(c.args), 0);
    ASSERT_EQ(fresh.specs.size(), 1u) << *c.args.begin();
    EXPECT_EQ(fresh.specs[0].kind, c.kind) << *c.args.begin();
    EXPECT_EQ(fresh.specs[0].direction, c.direction) << *c.args.begin();
    EXPECT_EQ(fresh.specs[0].name, c.name) << *c.args.begin();
  }
  // "-overwrite" sets its flag and names no stream.
  EXPECT_EQ(app.Parse({"-overwrite"}), 0);
  EXPECT_EQ(app.overwrite, 1);
  EXPECT_TRUE(app.specs.empty());
}

TEST_F(Options, KindsOutsideTheMasks) {
  // WAVE and standard streams on one side only: bare names and "-" go there.
  TTestApp generator(0, skWav | skStdio);
  // When WAVE and stdio are in only one mask, bare names and "-" are given that side's direction.
  EXPECT_EQ(generator.Parse({"x.wav", "-"}), 0);
  ASSERT_EQ(generator.specs.size(), 2u);
  EXPECT_EQ(generator.specs[0].direction, sdOutput);
  EXPECT_EQ(generator.specs[1].direction, sdOutput);

  TTestApp reader(skWav | skStdio, skNull);
  EXPECT_EQ(reader.Parse({"x.wav", "-"}), 0);
  EXPECT_EQ(reader.specs[0].direction, sdInput);
  EXPECT_EQ(reader.specs[1].direction, sdInput);

  // A kind the tool does not take is refused like an unknown parameter,
  // naming the option and the tool; without its value (the last argument)
  // the option names no stream and is taken.
  TTestApp noRaw(skWav, skWav);
  EXPECT_EQ(noRaw.Parse({"x.wav", "-i:raw"}), 0);
  EXPECT_EQ(noRaw.specs.size(), 1u);

  // Neither mask holds WAVE: a bare name is unknown.
  TTestApp noWav(skRaw, skRaw);
  // With skWav in neither mask, a bare name is not a stream at all.
  EXPECT_EQ(noWav.Parse({"x.wav"}), 1);
  EXPECT_EQ(noWav.LastError(), "Unknown parameter: x.wav");
}

// A stream option outside the tool's masks ends parsing: one error (code 1)
// that names the option and the tool, and no stream named. The shapes of
// the suite's tools: one-to-one without devices, a generator, the
// many-to-one and one-to-many tools without raw and text files.
TEST_F(Options, StreamKindsTheToolDoesNotTakeAreRefused) {
  // Each case builds a tool from these masks and topology. The message must end with the refused
  // argument, exactly as typed.
  const uint16_t oneToOne = skAnyInput & ~skDevice, multi = skNull | skDevice | skStdio | skPipe | skWav | skFlac;
  struct Case {
    uint16_t in, out, topology;
    std::initializer_list<std::string> args;
    const char *option;
  };
  const Case cases[] = {
      {oneToOne, oneToOne, tpOneToOne, {"a.wav", "-i:dev", "1", "b.wav"}, "-i:dev"},
      {oneToOne, oneToOne, tpOneToOne, {"a.wav", "-o:dev", "2"}, "-o:dev"},
      {0, skAnyOutput, tpOneToOne, {"-i:wav", "a.wav", "b.wav"}, "-i:wav"},
      {0, skAnyOutput, tpOneToOne, {"-stdin", "b.wav"}, "-stdin"},
      {0, skWav, tpOneToOne, {"-", "b.wav"}, "-"},
      {skWav, skWav, tpOneToOne, {"a.wav", "-stdout"}, "-stdout"},
      {skWav, skWav, tpOneToOne, {"a.wav", "-NULL"}, "-NULL"},
      {multi, multi, tpManyToOne, {"-i:wav", "a.wav", "-i:raw", "b.raw", "-o", "c.wav"}, "-i:raw"},
      {multi, multi, tpManyToOne, {"a.wav", "-I:TAB", "b.txt", "c.wav"}, "-I:TAB"},
      {multi, multi, tpOneToMany, {"a.wav", "b.wav", "-o:raw", "c.raw"}, "-o:raw"},
      {multi, multi, tpOneToMany, {"a.wav", "-o:tab", "c.txt"}, "-o:tab"},
  };
  for (const Case &c : cases) {
    TTestApp tool(c.in, c.out, c.topology);
    EXPECT_EQ(tool.Parse(c.args), 1) << c.option;
    ASSERT_EQ(tool.errors.size(), 1u) << c.option;
    EXPECT_EQ(tool.errors[0].code, 1);
    EXPECT_EQ(tool.errors[0].message, std::string("Stream option not supported by Tool: ") + c.option);
    // No spec may carry the refused option as its name, so the option was not taken as a file.
    for (const TStreamSpec &s : tool.specs) EXPECT_NE(s.name, c.option) << c.option;
  }
}

TEST_F(Options, AssignStreamsByTopology) {
  struct Case {
    uint16_t topology;
    std::initializer_list<std::string> args;
    std::vector<std::string> inputs, outputs;
  };
  // One-to-one keeps the first input and first output, dropping extras. Many-to-one makes every
  // bare name but the last an input, or all of them when "-o" is given. One-to-many and topology 0
  // keep the first as input and the rest as outputs. "-" takes the side its position gives.
  const Case cases[] = {
      {tpOneToOne, {"a.wav", "b.wav"}, {"a.wav"}, {"b.wav"}},
      {tpOneToOne, {"a.wav", "b.wav", "c.wav"}, {"a.wav"}, {"b.wav"}},
      {tpOneToOne, {"-o", "o.wav", "-i", "i.wav", "-i", "j.wav"}, {"i.wav"}, {"o.wav"}},
      {tpManyToOne, {"a.wav", "b.wav", "c.wav"}, {"a.wav", "b.wav"}, {"c.wav"}},
      {tpManyToOne, {"-o", "out.wav", "a.wav", "b.wav"}, {"a.wav", "b.wav"}, {"out.wav"}},
      {tpOneToMany, {"a.wav", "b.wav", "c.wav"}, {"a.wav"}, {"b.wav", "c.wav"}},
      {0, {"a.wav", "b.wav", "c.wav"}, {"a.wav"}, {"b.wav", "c.wav"}},
      {tpOneToOne, {"-", "b.wav"}, {"*stdio"}, {"b.wav"}},
      {tpOneToOne, {"a.wav", "-"}, {"a.wav"}, {"*stdio"}},
  };
  // Lists the names of the specs, in order, for comparison.
  auto names = [](const TStreamSpecs &list) {
    std::vector<std::string> out;
    for (const TStreamSpec &s : list) out.push_back(s.name);
    return out;
  };
  for (const Case &c : cases) {
    TTestApp fresh(255, 255, c.topology);
    EXPECT_EQ(fresh.ParseAndAssign(c.args), 0);
    EXPECT_EQ(names(fresh.inputs), c.inputs) << "topology " << c.topology;
    EXPECT_EQ(names(fresh.outputs), c.outputs) << "topology " << c.topology;
  }
  // Without any stream named the lists stay as a tool left them.
  TTestApp keep;
  // An output added as a tool constructor would, before any stream is named.
  keep.AddOutput(TStreamSpec{skNull, sdOutput, "", 0});
  keep.AssignStreams(tpOneToOne);
  EXPECT_EQ(keep.outputs.size(), 1u);
}

TEST(DeviceSpecNames, RoundTrip) {
  struct Case {
    int index;
    const char *name;
  };
  // Names are padded to at least four digits, and 12345 is kept whole. -1 appears as its unsigned
  // 32-bit value and reads back as -1.
  const Case cases[] = {{0, "*dev:0000"}, {11, "*dev:0011"}, {12345, "*dev:12345"},
                        {-1, "*dev:4294967295"}};
  for (const Case &c : cases) {
    EXPECT_EQ(DeviceSpecName(c.index), c.name);
    EXPECT_EQ(DeviceIndexFromSpec(c.name), c.index) << c.name;
  }
  // Anything that is not "*dev:" followed by digits reads as -1.
  for (const char *other : {"*stdio", "", "*dev:", "dev:1", "a.wav"})
    EXPECT_EQ(DeviceIndexFromSpec(other), -1) << other;

  TStreamSpecs outs = {{skWav, sdOutput, "*dev:0001", 0}, {skDevice, sdOutput, "*dev:0002", 0}};
  // Returns 1 only when a device input shares its name with an output of kind skDevice. A matching
  // skWav output, or a non-device input, gives 0.
  EXPECT_EQ(IsDuplexDevice(outs, TStreamSpec{skDevice, sdInput, "*dev:0002", 0}), 1);
  EXPECT_EQ(IsDuplexDevice(outs, TStreamSpec{skDevice, sdInput, "*dev:0001", 0}), 0);
  EXPECT_EQ(IsDuplexDevice(outs, TStreamSpec{skWav, sdInput, "*dev:0002", 0}), 0);
}
