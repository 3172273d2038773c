/*
 * Tests the mixer-matrix formats through temporary FILE streams. Text matrices are converted into
 * the written form, which ReadMtxMatrix reads back, and the fixed SQ matrices are written and read
 * the same way. Helpers put text into a rewound temporary file or collect everything a writer put
 * into one, so each writer and reader runs on real stream calls. Cases cover counts, the hex
 * block's exact bits, titles, cut-off files and malformed counts or values.
 */
#include "utilities/SnGridText/GridText.h"
#include "utilities/common/MixerMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {
// An in-memory FILE holding `text`, for the reader.
struct TextFile {
  // The text is written and the stream rewound, so reads start at its first byte; the destructor
  // closes the stream.
  explicit TextFile(const std::string &text) {
    file = std::tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
  }
  ~TextFile() { std::fclose(file); }
  FILE *file;
};

// Runs `write` on a temporary file and returns what it wrote.
template <typename F> std::string Written(F write) {
  // Everything the writer put out is read back byte by byte after a rewind, until EOF.
  FILE *f = std::tmpfile();
  write(f);
  std::rewind(f);
  std::string text;
  int c;
  while ((c = std::fgetc(f)) != EOF) text.push_back(char(c));
  std::fclose(f);
  return text;
}

std::string Capture(int (*make)(FILE *)) { return Written(make); }

std::string Write(const char *title, const TMixerMatrix &m) {
  return Written([&](FILE *f) { WriteMtxFile(title, m, f); });
}

// The conversion result is stored only when a place for it is given.
std::string Convert(const std::string &input, int *result = nullptr) {
  TextFile in(input);
  return Written([&](FILE *f) {
    int r = ConvertTextMatrix(in.file, f);
    if (result) *result = r;
  });
}

// Copies the bits so that -0.0 and 0.0 are told apart, which == on doubles would not do.
uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

std::vector<double> Values(const double *a, int64_t n) { return std::vector<double>(a, a + n); }

void ExpectMatrix(const TMixerMatrix &m, int inputs, int outputs, const std::vector<double> &re,
                  const std::vector<double> &im) {
  EXPECT_EQ(m.inputs, inputs);
  EXPECT_EQ(m.outputs, outputs);
  EXPECT_EQ(Values(m.re.get(), m.Elements()), re);
  EXPECT_EQ(Values(m.im.get(), m.Elements()), im);
}

// Two inputs and four outputs, then the eight re values and the eight im values, row by row.
const char *kUsageExample =
    "2  4\n\n0.5    0.5\n0.5   -0.5\n1.0    0\n0      1.0\n\n1.0    0\n0     -1.0\n0      0\n0      0\n";
}

TEST(Mtx, UsageExampleConvertsAndReadsBack) {
  int result = -1;
  std::string text = Convert(kUsageExample, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text.substr(0, 43), "#BINARY.01\n\n;Channel mixer matrix\n;--------");
  EXPECT_NE(text.find("\n2                             ; number of colums = input channels\n"
                      "4                             ; number of rows  = output channels\n\n"
                      "+5.0000000000000000E-001      ; re[0][0]\n"),
            std::string::npos);
  // Values are indexed [row][column] with one column per input, so im[1][1] is element 1*2+1 = 3,
  // the -1.0 of the im list.
  EXPECT_NE(text.find("-1.0000000000000000E+000      ; im[1][1]\n"), std::string::npos);
  EXPECT_NE(text.find("\n;-----------------------------------------------------------\n\n#0002\n#0004\n"
                      "#3FE0000000000000\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 19), "#0000000000000000\n\n");

  TextFile file(text);
  TMixerMatrix m;
  ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
  ExpectMatrix(m, 2, 4, {0.5, 0.5, 0.5, -0.5, 1, 0, 0, 1}, {1, 0, 0, -1, 0, 0, 0, 0});
  ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
  EXPECT_EQ(m.Elements(), 0) << "the end of the file gives an empty matrix";
}

TEST(Mtx, HexBlockGivesTheWrittenBitsAndSeveralMatricesFollowEachOther) {
  TMixerMatrix a, b;
  a.Resize(3, 2);
  // Negative zero, a subnormal and the largest double must come back with the same bits.
  const double odd[] = {0.1, -0.0, 1e-310, std::numeric_limits<double>::max(), -1.0 / 3.0, 6.02214076e23};
  for (int k = 0; k < 6; ++k) {
    a.re[k] = odd[k];
    a.im[k] = -odd[5 - k];
  }
  b.Resize(1, 1);
  b.re[0] = std::sqrt(2.0);
  // Two written matrices back to back, one with a two-line title and one with none; each read
  // takes the next.
  TextFile file(Write("two\nlines", a) + Write(nullptr, b));
  TMixerMatrix m;
  ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
  ASSERT_EQ(m.Elements(), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Bits(m.re[k]), Bits(a.re[k])) << k;
    EXPECT_EQ(Bits(m.im[k]), Bits(a.im[k])) << k;
  }
  ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
  ASSERT_EQ(m.Elements(), 1);
  EXPECT_EQ(Bits(m.re[0]), Bits(std::sqrt(2.0)));
  // A copy gets its own re storage with equal values.
  TMixerMatrix copy = m;
  EXPECT_NE(copy.re.get(), m.re.get());
  EXPECT_EQ(copy.re[0], m.re[0]);
}

TEST(Mtx, EveryCutOfAWrittenFileIsRefused) {
  TMixerMatrix m;
  m.Resize(2, 3);
  for (int k = 0; k < 6; ++k) {
    m.re[k] = 1.0 / (k + 1);
    m.im[k] = -k - 0.5;
  }
  const std::string text = Write(nullptr, m);
  // The last value ends before the final line feed and the empty line.
  const size_t complete = text.size() - 1;
  // Every prefix from 1 byte up to one short of complete is refused with 0.
  for (size_t cut = 1; cut < complete; ++cut) {
    TextFile file(text.substr(0, cut));
    TMixerMatrix got;
    EXPECT_EQ(ReadMtxMatrix(file.file, got), 0) << "cut after " << cut << " bytes";
  }
  TextFile file(text.substr(0, complete));
  TMixerMatrix got;
  ASSERT_EQ(ReadMtxMatrix(file.file, got), 1);
  EXPECT_EQ(Values(got.im.get(), 6), Values(m.im.get(), 6));
}

TEST(Mtx, TitleLinesGetCommentMarks) {
  TMixerMatrix m;
  std::string text = Write("SQ\n;kept\n\nlast\n", m);
  // Each title line gets ';' in front unless it already starts with one, an empty line stays
  // empty, and a final line feed adds no line.
  EXPECT_EQ(text.substr(0, 34), "#BINARY.01\n\n;SQ\n;kept\n\n;last\n;----");
}

TEST(Mtx, TextConversionCases) {
  struct Case {
    const char *input;
    int result;
    int inputs, outputs;
    std::vector<double> re, im;
  };
  // The converter returns 0 on success and 1 on failure, the opposite of the reader; values
  // missing from the text stay zero, as in the first two cases.
  const Case cases[] = {
      {"1 1", 0, 1, 1, {0}, {0}},
      {"2 1 0.25\n-1e2", 0, 2, 1, {0.25, -100}, {0, 0}},
      {"1 2 1 2 3 x 5", 0, 1, 2, {1, 2}, {3, 0}},  // reading stops at the first non-number
      {"two four\n1 2", 1, 0, 0, {}, {}},
      {"3", 1, 0, 0, {}, {}},
      {"70000 1", 1, 0, 0, {}, {}},
      {"2048 2048", 1, 0, 0, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    int result = -1;
    std::string text = Convert(c.input, &result);
    EXPECT_EQ(result, c.result);
    // A refused conversion writes nothing, so there is no matrix to read back.
    if (c.result != 0) {
      EXPECT_EQ(text, "") << "nothing is written";
      continue;
    }
    TextFile file(text);
    TMixerMatrix m;
    ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
    ExpectMatrix(m, c.inputs, c.outputs, c.re, c.im);
  }
}

TEST(Mtx, ReaderCases) {
  struct Case {
    const char *what;
    const char *text;
    int result;
    int inputs, outputs;
    std::vector<double> re, im;
  };
  // The reader returns 1 with decimal values cut short, but 0 once a hex block is cut or fails to
  // parse, keeping what was read so far; a negative count is stored as 0 and gives an empty
  // matrix.
  const Case cases[] = {
      {"hand-written decimal with CR LF and comments", "; m\r\n2\r\n1 ; outputs\r\n#ignored\r\n0.5\r\n  0.25 ; c\r\n\r\n1\r\n",
       1, 2, 1, {0.5, 0.25}, {1, 0}},
      {"decimal values cut short stay zero", "1\n2\n0.5\n", 1, 1, 2, {0.5, 0}, {0, 0}},
      {"hex block cut short", "#BINARY.01\n#0001\n#0002\n#3FF0000000000000\n", 0, 1, 2, {1, 0}, {0, 0}},
      {"cut before the hex block", "#BINARY.01\n\n;Channel mixer matrix\n2   ; number\n", 0, 0, 0, {}, {}},
      {"lower-case binary after blanks", "#   binary\n#1\n#1\n#4000000000000000\n#0\n", 1, 1, 1, {2}, {0}},
      {"zero outputs is empty", "#BINARY.01\n#0002\n#0000\n#3FF0000000000000\n", 1, 2, 0, {}, {}},
      {"negative decimal count is empty", "-3\n2\n", 1, 0, 2, {}, {}},
      {"negative hex count is empty", "#BINARY.01\n#FFFFFFFE\n#0002\n", 1, 0, 2, {}, {}},
      {"hex value that does not parse", "#BINARY.01\n#0001\n#0001\n#xyz\n", 0, 1, 1, {0}, {0}},
      {"hex count that does not parse", "#BINARY.01\n#zz\n", 0, 0, 0, {}, {}},
      {"count beyond a channel field", "#BINARY.01\n#10000\n#0001\n", 0, 65536, 0, {}, {}},
      {"product beyond the bound", "#BINARY.01\n#FFFF\n#FFFF\n", 0, 65535, 0, {}, {}},
      {"empty file", "", 1, 0, 0, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TextFile file(c.text);
    TMixerMatrix m;
    EXPECT_EQ(ReadMtxMatrix(file.file, m), c.result);
    ExpectMatrix(m, c.inputs, c.outputs, c.re, c.im);
  }
}

TEST(Mtx, FixedMatrices) {
  // s is sqrt(2)/2 and k is 1/(sqrt(2)+1), about 0.414.
  const double s = std::sqrt(2.0) * 0.5, k = 1.0 / (std::sqrt(2.0) + 1.0);
  const double p = std::sqrt(2.0) * 0.286068 * 0.5, q = std::sqrt(2.0) * 0.713632 * 0.5;
  struct Case {
    int (*make)(FILE *);
    const char *title;
    int inputs, outputs;
    std::vector<double> re, im;
  };
  const Case cases[] = {
      {MakeSqEncodeMatrix, ";SQ-encoding matrix\n", 4, 2,
       {k, 0, 0, s * k, 0, k, -s * k, 0}, {0, 0, -s * k, 0, 0, 0, 0, s * k}},
      {MakeSqDecodeMatrix, ";SQ-decoding matrix (basic)\n", 2, 4, {1, 0, 0, 1, 0, -s, s, 0}, {0, 0, 0, 0, s, 0, 0, -s}},
      {MakeSqDecodeMatrix1040, ";SQ-decoding matrix (10-40)\n", 2, 4,
       {0.76814, 0.0750384, 0.0750384, 0.76814, p, -q, q, -p}, {0, 0, 0, 0, q, -p, p, -q}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    std::string text = Capture(c.make);
    // The title starts at offset 12, after the 10 characters of #BINARY.01 and two line feeds.
    EXPECT_EQ(text.substr(12, std::strlen(c.title)), c.title);
    TextFile file(text);
    TMixerMatrix m;
    ASSERT_EQ(ReadMtxMatrix(file.file, m), 1);
    ExpectMatrix(m, c.inputs, c.outputs, c.re, c.im);
  }
}
