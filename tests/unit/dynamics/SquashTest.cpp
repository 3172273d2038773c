#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/SnSquash/SnSquash.h"

namespace {

double Db(double x) { return 20.0 * std::log10(x); }

// The tool's curve after its option check, for a level list and a mode.
struct TCurve {
  TSnSquash tool;
  int check = 0;
  TCurve(const char *list, bool compress) {
    tool.LoadDefaults();
    tool.compress = compress;
    if (list) TSampleVector::ParseList(list, ':', tool.levels);
    check = tool.CheckToolOptions();
  }
  // Gain in dB for an input `below` dB under the reference.
  double GainDb(double below) const {
    const double x = std::pow(10.0, -below / 20.0);
    return Db(LevelTransferCurve(tool.slopes, x, tool.thresholds) / x);
  }
};

TEST(SquashCurve, GainsAtLevels) {
  struct Case {
    const char *list;  // null: the default list
    bool compress;
    double below, gainDb;
  } cases[] = {
      // The default curve: unchanged down to -10 dB, half the fall from
      // there to -50 dB, then unchanged again 20 dB up; unchanged above
      // the reference.
      {nullptr, true, -3.5, 0},   // above the reference
      {nullptr, true, 0, 0},      // at the reference
      {nullptr, true, 6, 0},
      {nullptr, true, 10, 0},     // the first knee
      {nullptr, true, 20, 5},     // -20 dB in, -15 dB out
      {nullptr, true, 50, 20},    // the second knee
      {nullptr, true, 60, 20},    // below the last threshold slope 1 again
      {nullptr, true, 90, 20},
      {nullptr, false, 20, -10},  // expander: -30 dB out
      {nullptr, false, 50, -40},
      {nullptr, false, 70, -40},
      {"0:2", true, 20, 10},      // no leading segment
      {"-10:2:-50", true, 20, 5}, // odd count: last slope 1
      {"-10:-2", true, 20, 5},    // signs are ignored
      {"10:2", true, 20, 5},
      {"-10:2:-10:3", true, 20, 20 - 10 - 10.0 / 3},  // equal thresholds pass
  };
  for (const Case &c : cases) {
    TCurve curve(c.list, c.compress);
    ASSERT_EQ(curve.check, 0) << (c.list ? c.list : "default");
    EXPECT_NEAR(curve.GainDb(c.below), c.gainDb, 1e-9)
        << (c.list ? c.list : "default") << " at -" << c.below << " dB";
  }
}

// Without a level list the transfer is the identity.
TEST(SquashCurve, NoLevelsIsTheIdentity) {
  TSampleVector none;
  for (double x : {0.01, 0.5, 1.0, 1.5}) EXPECT_EQ(LevelTransferCurve(none, x, none), x);
}

TEST(SquashCurve, Refusals) {
  struct Case {
    const char *list;
    const char *message;
  } cases[] = {
      {"-50:2:-10:1", "Incorrect threshold levels - must be increasing sequence!"},
      {"-10:0", "Incorrect slope value - must be positive!"},
  };
  for (const Case &c : cases) {
    TCurve curve(c.list, true);
    EXPECT_EQ(curve.check, 1) << c.list;
    ASSERT_FALSE(curve.tool.errors.empty()) << c.list;
    EXPECT_EQ(curve.tool.errors.back().message, c.message);
    EXPECT_EQ(curve.tool.errors.back().code, 1);
  }
}

// "-compress" and "-expand" set the mode with their list; either as the last
// argument, without its list, changes nothing.
TEST(SquashOptions, ModeComesWithItsList) {
  struct Case {
    std::vector<std::string> args;
    bool compress;
    const char *levels;
  } cases[] = {
      {{"-expand", "-10:2"}, false, "-10:2"},
      {{"-expand", "-10:2", "-compress"}, false, "-10:2"},
      {{"-compress", "-20:3", "-expand"}, true, "-20:3"},
      {{"-expand"}, true, nullptr},
      {{"-expand", "-10:2", "-compress", "-20:3"}, true, "-20:3"},
  };
  for (const Case &c : cases) {
    TSnSquash tool;
    tool.LoadDefaults();
    const TSampleVector before = tool.levels;
    std::vector<std::string> strings{"SnSquash", "a.wav", "b.wav"};
    strings.insert(strings.end(), c.args.begin(), c.args.end());
    std::vector<char *> argv;
    for (std::string &a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(tool.ParseArguments(int(strings.size()), argv.data(), tool.inKinds, tool.outKinds), 0);
    EXPECT_EQ(tool.compress, c.compress) << strings.back();
    TSampleVector want = before;
    if (c.levels) TSampleVector::ParseList(c.levels, ':', want);
    ASSERT_EQ(tool.levels.Count(), want.Count()) << strings.back();
    for (uint32_t k = 0; k < want.Count(); ++k) EXPECT_EQ(tool.levels[k], want[k]);
  }
}

// The tool's one-logarithm gain against the curve's own quotient, over
// levels from the reference down to far below the last threshold, on
// segment boundaries and between them.
TEST(SquashCurve, FastGainMatchesCurve) {
  struct Case {
    const char *list;
    bool compress;
  } cases[] = {
      {nullptr, true},  {nullptr, false},       {"0:2", true},
      {"-10:2:-10:3", true}, {"-3:4:-20:0.25:-40:3:-60:1.5:-90", false},
      {"-1:8:-2:8:-3:8:-4", true},
  };
  for (const Case &c : cases) {
    TCurve curve(c.list, c.compress);
    ASSERT_EQ(curve.check, 0);
    const TLevelCurve fast(curve.tool.slopes, curve.tool.thresholds);
    std::vector<double> levels;
    for (double below = 0.0; below < 200.0; below += 0.0625) {
      for (double x : {std::pow(10.0, -below / 20.0), std::nextafter(std::pow(10.0, -below / 20.0), 0.0)}) {
        const double want = LevelTransferCurve(curve.tool.slopes, x, curve.tool.thresholds) / x;
        EXPECT_NEAR(fast.Gain(x), want, 1e-12 * want)
            << (c.list ? c.list : "default") << " at -" << below << " dB";
        levels.push_back(x);
      }
    }
    // Many at once, as the tool takes them, with the levels above the
    // reference among them: each the gain of its level alone.
    for (double x : {1.0, 3.0, 1e300}) levels.insert(levels.begin() + 5, x);
    std::vector<double> gains(levels.size());
    fast.Gains(levels.data(), gains.data(), levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
      ASSERT_EQ(gains[i], fast.Gain(levels[i])) << (c.list ? c.list : "default") << " at " << levels[i];
    EXPECT_EQ(fast.Gain(1.0), 1.0);
    EXPECT_EQ(fast.Gain(3.0), 1.0);
  }
  const TSampleVector none;
  EXPECT_EQ(TLevelCurve(none, none).Gain(0.01), 1.0);
}

}  // namespace
