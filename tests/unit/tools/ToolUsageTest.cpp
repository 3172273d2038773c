// Every framework tool, built as its main builds it: its option table and
// its usage text say the same, and the texts that are golden stay so.

#include "framework/StreamCmdApp.h"
#include "framework/StreamSpec.h"
#include "framework/StreamUsage.h"
#include "rateconv/SnRateConv/SnRateConv.h"
#include "tests/support/Lines.h"
#include "tests/support/TempDir.h"
#include "tools/SnAutoGain/SnAutoGain.h"
#include "tools/SnBlend/SnBlend.h"
#include "tools/SnBranch/SnBranch.h"
#include "tools/SnBundle/SnBundle.h"
#include "tools/SnChain/SnChain.h"
#include "tools/SnChanMap/SnChanMap.h"
#include "tools/SnCompare/SnCompare.h"
#include "tools/SnDifEq/SnDifEq.h"
#include "tools/SnDistrib/SnDistrib.h"
#include "tools/SnDownmix/SnDownmix.h"
#include "tools/SnExcerpt/SnExcerpt.h"
#include "tools/SnGainMap/SnGainMap.h"
#include "tools/SnMeasure/SnMeasure.h"
#include "tools/SnOffsetBal/SnOffsetBal.h"
#include "tools/SnOverload/SnOverload.h"
#include "tools/SnPassThru/SnPassThru.h"
#include "tools/SnPeakFit/SnPeakFit.h"
#include "tools/SnQuadrature/SnQuadrature.h"
#include "tools/SnShave/SnShave.h"
#include "tools/SnShaveHead/SnShaveHead.h"
#include "tools/SnSincRate/SnSincRate.h"
#include "tools/SnSquash/SnSquash.h"
#include "tools/SnSynth/SnSynth.h"
#include "tools/SnUnbundle/SnUnbundle.h"
#include "tools/SnWiden/SnWiden.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using TMake = std::unique_ptr<TStreamCmdApp> (*)();
template <class T>
std::unique_ptr<TStreamCmdApp> Make() {
  return std::make_unique<T>();
}

struct TToolCase {
  const char *name;
  TMake make;
};

const TToolCase kTools[] = {
    {"SnAutoGain", Make<TSnAutoGain>},     {"SnBlend", Make<TSnBlend>},
    {"SnBranch", Make<TSnBranch>},         {"SnBundle", Make<TSnBundle>},
    {"SnChain", Make<TSnChain>},           {"SnChanMap", Make<TSnChanMap>},
    {"SnCompare", Make<TSnCompare>},       {"SnDifEq", Make<TSnDifEq>},
    {"SnDistrib", Make<TSnDistrib>},       {"SnDownmix", Make<TSnDownmix>},
    {"SnExcerpt", Make<TSnExcerpt>},       {"SnGainMap", Make<TSnGainMap>},
    {"SnMeasure", Make<TSnMeasure>},       {"SnOffsetBal", Make<TSnOffsetBal>},
    {"SnOverload", Make<TSnOverload>},     {"SnPassThru", Make<TSnPassThru>},
    {"SnPeakFit", Make<TSnPeakFit>},       {"SnQuadrature", Make<TSnQuadrature>},
    {"SnRateConv", Make<TSnRateConv>},     {"SnShave", Make<TSnShave>},
    {"SnShaveHead", Make<TSnShaveHead>},   {"SnSincRate", Make<TSnSincRate>},
    {"SnSquash", Make<TSnSquash>},         {"SnSynth", Make<TSnSynth>},
    {"SnUnbundle", Make<TSnUnbundle>},     {"SnWiden", Make<TSnWiden>},
};

std::vector<std::string> SplitNames(const char *names) {
  std::vector<std::string> out;
  std::string all(names);
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t bar = all.find('|', pos);
    if (bar == std::string::npos) bar = all.size();
    out.push_back(all.substr(pos, bar - pos));
    pos = bar + 1;
  }
  return out;
}

// The option lines the frame itself writes into a usage: the stream lines of
// every kind, the general options, and the offset, gain and null-output lines.
std::set<std::string> FrameOptionLines() {
  std::set<std::string> lines;
  const std::string text = InputOptionsHelp("\n ", skAnyInput) + OutputOptionsHelp("\n ", skAnyOutput) +
                           GeneralOptionsHelp("\n ", ghAll) + "\n " + OffsetHelp() + "\n " +
                           GainHelp() + "\n " + NullOutputHelp();
  for (const std::string &line : SplitLines(text))
    if (line.rfind(" -", 0) == 0) lines.insert(line);
  return lines;
}

bool IsOptionLine(const std::string &line) { return line.rfind(" -", 0) == 0; }

}  // namespace

TEST(ToolUsage, EveryToolIsListed) {
  std::set<std::string> names;
  for (const TToolCase &tool : kTools) {
    EXPECT_EQ(tool.make()->name, tool.name);
    names.insert(tool.name);
  }
  EXPECT_EQ(names.size(), 26u);
}

// Each option of a tool's table shows its lines in the tool's usage, under
// its own name; each option line of the usage belongs to the tool's table
// or to the frame.
TEST(ToolUsage, TableAndUsageAgree) {
  TTempHome home;
  const std::set<std::string> frameLines = FrameOptionLines();
  // "-rect" is "-square" under another name: it shares that line and the
  // usage names only "-square".
  const std::set<std::string> unnamedAliases = {"-rect"};
  size_t options = 0;
  for (const TToolCase &c : kTools) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TStreamCmdApp> tool = c.make();
    const std::string usage = tool->UsageText();
    const std::vector<TOption> table = tool->ToolOptions();
    std::set<std::string> tableLines;
    for (const TOption &option : table) {
      ++options;
      const std::string lines = OptionLines({&option, 1});
      ASSERT_FALSE(lines.empty()) << option.Names() << " has no usage line";
      EXPECT_NE(usage.find("\n" + lines), std::string::npos) << lines;
      const std::vector<std::string> split = SplitLines(lines);
      tableLines.insert(split.front());
      const std::string token = split.front().substr(1, split.front().find(' ', 1) - 1);
      for (std::string name : SplitNames(option.Names())) {
        if (unnamedAliases.count(name)) continue;
        EXPECT_NE(token.find(name.substr(1)), std::string::npos)
            << name << " is not named by " << split.front();
      }
    }
    for (const std::string &line : SplitLines(usage)) {
      if (!IsOptionLine(line)) continue;
      EXPECT_TRUE(tableLines.count(line) || frameLines.count(line))
          << "not in the table: " << line;
    }
  }
  EXPECT_GT(options, 60u);
}

// An option whose lines repeat the option's before it (an alias) shows
// them once; continuation lines keep their own blanks after the indent.
TEST(ToolUsage, OptionLinesOfATable) {
  int a = 0, b = 0;
  const TOption table[] = {
      TOption::Flag("-one", a).Help("-one              first\n                   more"),
      TOption::Flag("-uno", b).Help("-one              first\n                   more"),
      TOption::Flag("-two", b).Help("-two              second"),
      TOption::Flag("-hidden", b),
  };
  EXPECT_EQ(OptionLines(table),
            " -one              first\n"
            "                    more\n"
            " -two              second\n");
}

// The concatenator's own text, line by line as its layout gives it.
TEST(ToolUsage, ConcatenatorText) {
  TTempHome home;
  TSnChain tool;
  const char *expected =
      "\n"
      "SnChain \\\n"
      "  -i:dev index1|-i:wav file1|-i:pipe name1|-stdin\n"
      "  -i:dev index2|-i:wav file2|-i:pipe name2\n"
      "  ...\n"
      "  -o:dev index|-o:wav file|-o:pipe name|-stdout\n"
      "  [options]\n"
      "\n"
      "input:\n"
      " -i:dev index      index of a valid audio device (record)\n"
      " -i:wav  file      wave input file\n"
      " -i:flac file      flac input file\n"
      " -i:pipe name      named-pipe input\n"
      " -stdin            standard input pipeline\n"
      "output:\n"
      " -o:dev index      index of a valid audio device (play)\n"
      " -o:wav  file      wave output file\n"
      " -o:pipe name      named-pipe output\n"
      " -stdout           standard output pipeline\n"
      "\n"
      "options:\n"
      " -overwrite        overwrite existing output files\n"
      "\n";
  EXPECT_EQ(tool.UsageText(), expected);
}

// Own option blocks as their layouts give them: a line that continues an
// option's explanation carries its own blanks after the one-blank indent,
// and the mixer's own lines stand apart from the general ones.
TEST(ToolUsage, OwnOptionBlocks) {
  TTempHome home;
  const struct {
    const char *name;
    const char *block;
  } cases[] = {
      {"SnSquash",
       " -reflevel [dB] r  reference level for compressor/expander, (0..1)\n"
       "                     use -reflevel dB r for reference level in dB\n"
       " -compress|expand  use compressor/expander\n"
       "                     with threshold level 1 [dB] and slope 1\n"
       "                     with threshold level 2 [dB] and slope 2\n"
       "                     ...\n"
       "\ndefault:\n"},
      {"SnAutoGain",
       " -reflevel [dB] r  reference level for automatic gain controller, (0..1)\n"
       "                     use -reflevel dB r for reference level in dB\n"
       "\ndefault:\n"},
      {"SnOffsetBal",
       "\n -avg w:a:r        avg-detector parameters:\n"
       "                     w = avg-window   [ms]\n"
       "                     a = attack  time [ms]\n"
       "                     r = release time [ms]\n"
       "\ndefault:\n"},
      {"SnBlend",
       " -help             list all available devices\n"
       "\n"
       " -a [dB] a1[:a2..] gain [for each channel], use -a dB a1[:a2..] for gain in dB\n"
       " -start  m         skip first m seconds\n"
       " -length n         copy n seconds of sound\n"
       "\ndefault:\n"},
  };
  for (const auto &c : cases) {
    const TToolCase *tool = nullptr;
    for (const TToolCase &t : kTools)
      if (std::string(t.name) == c.name) tool = &t;
    ASSERT_NE(tool, nullptr) << c.name;
    EXPECT_NE(tool->make()->UsageText().find(c.block), std::string::npos) << c.name << " lacks:\n" << c.block;
  }
}
