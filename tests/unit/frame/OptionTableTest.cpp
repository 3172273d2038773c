// The option table that tools declare their options with: every kind of
// value, the rules for names, missing values and refusals.

#include "FrameTestSupport.h"

#include "framework/CmdOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The values the two Flag entries store into mode. mNone means neither flag was given.
enum TMode { mNone, mSine, mSquare };

// A tool's option fields and its table, as a tool's ParseToolOption has them.
struct TToolFields {
  // Each field starts at a value the tests never parse into it (-1, 0, empty, null). A later check
  // against that value shows the option left the field alone.
  int32_t count = -1;
  int16_t depth = 0;
  double level = -1.0;
  double ratio = -1.0;
  TSampleVector levels;
  bool compress = false;
  double start = -1.0;
  double length = -1.0;
  bool inSamples = false;
  std::string file;
  const char *title = nullptr;
  TMode mode = mNone;
  int32_t custom = 0;
  std::vector<std::string> files;

  // Parses the whole vector; returns the refusal, or "" when every argument
  // was taken, or "unknown: ARG".
  std::string Parse(std::initializer_list<std::string> list) {
    // An extra word that "-b" accepts in place of a number. The test expects "f32" to store -32,
    // so the word is matched without regard to case.
    static constexpr TNumberWord kWords[] = {{"F32", -32}};
    // Each entry is bound by reference to a field of this object, and '|' separates alternative
    // names of one option ("-rect" sets mSquare). The table is rebuilt on every Parse call, but
    // the fields are not reset.
    const TOption table[] = {
        TOption::Integer("-n|-count", count, PositiveInteger, "Invalid count"),
        TOption::Integer("-b", depth, AnyInteger, "Invalid depth", kWords),
        TOption::Level("-level", level, PositiveReal, "Invalid level"),
        TOption::Real("-ratio", ratio, NonNegativeReal, "Invalid ratio"),
        TOption::List("-compress", levels).Also(compress, true),
        TOption::List("-gains", levels, ':', true),
        TOption::Time("-start", start),
        TOption::Duration("-length", length, inSamples, "Invalid length"),
        TOption::Text("-file", file),
        TOption::Text("-title:*", title),
        TOption::Flag("-sine", mode, mSine),
        TOption::Flag("-square|-rect", mode, mSquare),
        // "-pair a b": two values, the second optional.
        TOption::Custom<TToolFields>("-pair", *this,
                                     [](TToolFields &t, TOptionCursor &c) {
                                       // When Next returns null at the end of the vector, custom
                                       // is left unchanged.
                                       if (const char *a = c.Next()) t.custom = std::atoi(a);
                                       // Peek does not consume. A following argument starting with
                                       // '-' is left for the option loop. So "-pair 3 4" sets 7,
                                       // while "-pair 5 -sine" sets 5 and still reads "-sine".
                                       const char *b = c.Peek();
                                       if (b && *b != '-') t.custom += std::atoi(c.Next());
                                     }),
        // "-files a b ...": every value up to the next option.
        TOption::Custom<TToolFields>("-files", *this,
                                     [](TToolFields &t, TOptionCursor &c) {
                                       while (const char *f = c.NextValue()) t.files.push_back(f);
                                     }),
    };
    // The argument strings are kept in a member and replaced on the next call. The title field
    // holds a pointer that is read after Parse returns.
    args = std::make_unique<TArgs>(list);
    // Index 0 is the "Tool" name that TArgs inserts. Values an option consumes must advance i
    // through the cursor; otherwise "12" after "-COUNT" would come back as unknown.
    for (int i = 1; i < args->argc(); ++i) {
      TOptionCursor cursor(args->argc(), args->argv(), i);
      // The first argument that matches no entry ends the parse and is returned whole.
      if (!ParseOptionTable(table, cursor)) return std::string("unknown: ") + args->argv()[i];
      // A refused value ends the parse at once. Fields set by earlier arguments keep their values.
      if (!cursor.Refusal().empty()) return cursor.Refusal();
    }
    // Reached even when the last option had no value to take.
    return "";
  }
  std::unique_ptr<TArgs> args;
};

}  // namespace

// Names match regardless of case ("-COUNT", "-Title:"). A "dB" word before a level reads the
// number as decibels, so -6 becomes 10^(-6/20), about 0.501.
TEST(OptionTable, EveryKindTakesItsValues) {
  TToolFields t;
  EXPECT_EQ(t.Parse({"-COUNT", "12", "-b", "f32", "-level", "dB", "-6", "-ratio", "2.5e-1",
                     "-compress", "-10:2:-50:1", "-file", "-odd name", "-Title:Left", "-rect"}),
            "");
  EXPECT_EQ(t.count, 12);
  EXPECT_EQ(t.depth, -32);
  EXPECT_NEAR(t.level, std::pow(10.0, -6.0 / 20.0), 1e-12);
  EXPECT_DOUBLE_EQ(t.ratio, 0.25);
  // "-10:2:-50:1" is split on ':' into four values, stored as given.
  ASSERT_EQ(t.levels.count, 4u);
  EXPECT_EQ(t.levels[2], -50.0);
  EXPECT_TRUE(t.compress);
  EXPECT_EQ(t.file, "-odd name");  // a value is the next argument, whatever it looks like
  EXPECT_STREQ(t.title, "Left");
  EXPECT_EQ(t.mode, mSquare);

  // Same fields, second parse. "-gains" with "dB" converts each list value: 0 becomes 1 and -20
  // becomes 0.1. "-title:" with nothing after the colon yields an empty title, not null.
  EXPECT_EQ(t.Parse({"-gains", "dB", "0:-20", "-level", "0.5", "-title:", "-sine"}), "");
  ASSERT_EQ(t.levels.count, 2u);
  EXPECT_NEAR(t.levels[1], 0.1, 1e-12);
  EXPECT_EQ(t.level, 0.5);
  EXPECT_STREQ(t.title, "");
  EXPECT_EQ(t.mode, mSine);

  // Time forms and sample counts; a plain time knows no unit word.
  EXPECT_EQ(t.Parse({"-start", "1:02:03.5"}), "");
  // 1:02:03.5 is 3600 + 120 + 3.5 seconds.
  EXPECT_EQ(t.start, 3723.5);
  // "-start" is a plain time, so "smp" is taken as the time text and refused. The earlier 3723.5
  // stays.
  EXPECT_EQ(t.Parse({"-start", "smp", "4800"}), "Invalid time: smp");
  EXPECT_EQ(t.start, 3723.5);
  // A time is wholly a time: no text is read up to its first stray character.
  EXPECT_EQ(t.Parse({"-start", "1m30s"}), "Invalid time: 1m30s");
  // A bad time text is reported with the time message, not the option's own "Invalid length".
  EXPECT_EQ(t.Parse({"-length", "1:30x"}), "Invalid time: 1:30x");
  EXPECT_EQ(t.start, 3723.5);
  EXPECT_EQ(t.Parse({"-length", "1:30"}), "");
  // 1:30 is read as minutes and seconds, 90 seconds, and inSamples stays false.
  EXPECT_EQ(t.length, 90.0);
  EXPECT_FALSE(t.inSamples);
  // The "smp" word switches to a sample count, stored as given with inSamples set.
  EXPECT_EQ(t.Parse({"-length", "smp", "4800"}), "");
  EXPECT_EQ(t.length, 4800.0);
  EXPECT_TRUE(t.inSamples);

  EXPECT_EQ(t.Parse({"-pair", "3", "4", "-pair", "5", "-sine"}), "");
  // The first "-pair" set 7. The second sees "-sine" through Peek and stops at its single value,
  // overwriting custom with 5.
  EXPECT_EQ(t.custom, 5);
  EXPECT_EQ(t.mode, mSine);
}

TEST(OptionTable, ValueListsEndAtTheNextOption) {
  using TFiles = std::vector<std::string>;
  TToolFields t;
  // NextValue stops before "-sine", which is then parsed as an option. A second "-files" appends
  // to the list rather than replacing it.
  EXPECT_EQ(t.Parse({"-files", "a.dft", "b.dft", "-sine", "-files", "c.dft"}), "");
  EXPECT_EQ(t.files, (TFiles{"a.dft", "b.dft", "c.dft"}));
  EXPECT_EQ(t.mode, mSine);
  // "-files" followed directly by an option, or at the end, adds nothing and refuses nothing.
  EXPECT_EQ(t.Parse({"-files", "-rect", "-files"}), "");
  EXPECT_EQ(t.files, (TFiles{"a.dft", "b.dft", "c.dft"}));
  EXPECT_EQ(t.mode, mSquare);
}

TEST(OptionTable, MissingValuesChangeNothing) {
  for (const char *last : {"-n", "-b", "-level", "-ratio", "-compress", "-gains", "-start",
                           "-length", "-file"}) {
    TToolFields t;
    // A value-taking option as the only argument is accepted and sets nothing.
    EXPECT_EQ(t.Parse({last}), "") << last;
    EXPECT_EQ(t.count, -1) << last;
    EXPECT_EQ(t.level, -1.0) << last;
    EXPECT_EQ(t.ratio, -1.0) << last;
    EXPECT_EQ(t.levels.count, 0u) << last;
    EXPECT_FALSE(t.compress) << last;  // "Also" only with a value
    EXPECT_EQ(t.start, -1.0) << last;
    EXPECT_EQ(t.length, -1.0) << last;
    EXPECT_EQ(t.file, "") << last;
  }
  TToolFields t;
  // A unit word with no number after it leaves the value unchanged. "samples" still sets
  // inSamples, so the flag follows the word alone.
  EXPECT_EQ(t.Parse({"-level", "dB"}), "");
  EXPECT_EQ(t.level, -1.0);
  EXPECT_EQ(t.Parse({"-gains", "DB"}), "");
  EXPECT_EQ(t.levels.count, 0u);
  EXPECT_EQ(t.Parse({"-length", "samples"}), "");
  EXPECT_TRUE(t.inSamples);
  EXPECT_EQ(t.length, -1.0);
}

TEST(OptionTable, ValuesNotWhollyANumberOrOutOfRangeAreRefused) {
  struct Case {
    std::initializer_list<std::string> args;
    const char *result;
  };
  // Refused cases include 0 for a positive count, a fraction, hex text, and an empty string. A
  // number with a unit suffix is refused too. "-n2" is unknown because names must match whole.
  const Case cases[] = {
      {{"-n", "48k"}, "Invalid count: 48k"},
      {{"-n", "abc"}, "Invalid count: abc"},
      {{"-n", ""}, "Invalid count: "},
      {{"-n", "0"}, "Invalid count: 0"},
      {{"-n", "1.5"}, "Invalid count: 1.5"},
      {{"-n", "0x10"}, "Invalid count: 0x10"},
      {{"-b", "F16"}, "Invalid depth: F16"},
      {{"-level", "0"}, "Invalid level: 0"},
      {{"-level", "dB", "-6dB"}, "Invalid level: -6dB"},
      {{"-level", "1,5"}, "Invalid level: 1,5"},
      {{"-ratio", "inf"}, "Invalid ratio: inf"},
      {{"-ratio", "-1"}, "Invalid ratio: -1"},
      {{"-length", "smp", "10k"}, "Invalid length: 10k"},
      {{"-bogus"}, "unknown: -bogus"},
      {{"-n2"}, "unknown: -n2"},  // whole names only, unless the name ends in '*'
  };
  for (const Case &c : cases) {
    TToolFields t;
    EXPECT_EQ(t.Parse(c.args), c.result);
    // A refused value never leaves a partial result in the field.
    EXPECT_EQ(t.count, -1);
    EXPECT_EQ(t.level, -1.0);
  }
  // Saturation keeps the Windows long's range.
  TToolFields t;
  // An out-of-range count is not refused but clamped to INT32_MAX.
  EXPECT_EQ(t.Parse({"-n", "99999999999"}), "");
  EXPECT_EQ(t.count, INT32_MAX);
}
