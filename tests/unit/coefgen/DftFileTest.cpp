/*
 * Tests the coefficient file format from both sides: SnFormatCoefficient's fixed-width text,
 * WriteDftSection's layout, and ReadDftFilter's parsing of written and hand-written files.
 * WriteDftSection's layout is a header, a commented decimal listing and a block of '#'-prefixed
 * hexadecimal lines. Most tests build text in memory, open it with fmemopen and read it through
 * ReadAll, which stops like the filter tool at a failed call or a record with na below 1. The
 * checks cover bit-exact round trips under LF and CR/LF, refusal of damaged or truncated input,
 * and cuts or one-byte damage at every position.
 */
#include "utilities/common/DftFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes na and nb from the vector sizes, so a record built here always has counts matching its
// data.
TFilterCoefs Make(std::vector<double> a, std::vector<double> b) {
  TFilterCoefs c;
  c.na = int32_t(a.size());
  c.a = a;
  c.nb = int32_t(b.size());
  c.b = b;
  return c;
}

// Reads every record of a text the way the filter tool does: until a call
// fails or gives na below 1. Returns the result of the last call.
int ReadAll(const std::string &text, std::vector<TFilterCoefs> &records) {
  // The cast only satisfies fmemopen's char * parameter; the stream is opened with "r" and only
  // read.
  FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  if (text.empty()) f = std::tmpfile();  // fmemopen refuses a zero size
  records.clear();
  int result;
  for (;;) {
    TFilterCoefs c;
    result = ReadDftFilter(f, c);
    // A call that succeeds with na 0 is the normal end, so a clean file leaves result at 1 while a
    // refused section leaves it at 0, the two outcomes the tests compare.
    if (!result || c.na < 1) break;
    records.push_back(c);
  }
  std::fclose(f);
  return result;
}

// Compares the stored bytes, so 0.0 and -0.0 differ and subnormal values must come back exactly.
bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Puts a carriage return before each newline, turning LF text into CR/LF.
std::string ToCrLf(const std::string &text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

}  // namespace

// Each value has a sign, 17 significant digits, an upper-case E, a signed three-digit exponent and
// two trailing blanks, 26 characters in all, even for 1e-300 and zero.
TEST(DftFile, ValuesHaveThreeExponentDigitsIn26Columns) {
  EXPECT_EQ(SnFormatCoefficient(1.0), "+1.0000000000000000E+000  ");
  EXPECT_EQ(SnFormatCoefficient(-4.6449081749576684e-10), "-4.6449081749576684E-010  ");
  EXPECT_EQ(SnFormatCoefficient(1e-300), "+1.0000000000000000E-300  ");
  EXPECT_EQ(SnFormatCoefficient(0.0), "+0.0000000000000000E+000  ");
}

// A null header gives the ';Digital filter' line, and the decimal part lists counts and values
// with ';' comments between dashed rules. After it the '#'-lines hold each count as four hex
// digits and each value as 16 hex digits.
TEST(DftFile, UnitySectionLayout) {
  std::string text;
  WriteDftSection(nullptr, Make({1.0}, {1.0}), text);
  const std::string dashes = ";-----------------------------------------------------------\n";
  EXPECT_EQ(text, "#BINARY.01\n\n;Digital filter\n" + dashes +
                      "1                             ; number of a-coefficients\n"
                      "+1.0000000000000000E+000      ; a[0]\n" +
                      dashes +
                      "1                             ; number of b-coefficients\n"
                      "+1.0000000000000000E+000      ; b[0]\n" +
                      dashes + "\n#0001\n#3FF0000000000000\n#0001\n#3FF0000000000000\n\n");
}

TEST(DftFile, HeaderLinesGetACommentMark) {
  std::string text;
  // A line without ';' gets one added, while lines already starting with ';' and empty lines are
  // copied unchanged.
  WriteDftSection(";Notch filter\nplain line\n\n;last\n", Make({1.0}, {1.0}), text);
  EXPECT_EQ(text.substr(0, text.find(";---")), "#BINARY.01\n\n;Notch filter\n;plain line\n\n;last\n");
  text.clear();
  // An empty header string falls back to the same default line as a null one.
  WriteDftSection("", Make({1.0}, {1.0}), text);
  EXPECT_EQ(text.substr(0, text.find(";---")), "#BINARY.01\n\n;Digital filter\n");
}

TEST(DftFile, RoundTripIsBitIdenticalWithLfAndCrLf) {
  // Values whose decimal text would not give the same doubles back.
  std::vector<TFilterCoefs> written = {
      Make({0.1, 1.0 / 3, -2.0 / 7, 1e-310, -0.0}, {1.0, -1.9644973536992183, std::nextafter(1.0, 2.0)}),
      Make({0.5, 0.5}, {}),
      Make({1.0}, {1.0})};
  std::string text;
  // Only the first section gets a header; later ones pass null.
  for (size_t i = 0; i < written.size(); ++i)
    WriteDftSection(i ? nullptr : ";Test\n", written[i], text);
  // A closing comment line after the last section must read as a clean end, not as a broken
  // section.
  text += ";End of file\n";

  // The same text is read as written and again with CR/LF endings, and both must give identical
  // bits.
  for (const std::string &variant : {text, ToCrLf(text)}) {
    std::vector<TFilterCoefs> read;
    ASSERT_EQ(ReadAll(variant, read), 1);
    ASSERT_EQ(read.size(), written.size());
    for (size_t s = 0; s < read.size(); ++s) {
      ASSERT_EQ(read[s].na, written[s].na);
      // The second section has nb 0, and it must come back as an empty b rather than be taken as
      // the end.
      ASSERT_EQ(read[s].nb, written[s].nb);
      for (int32_t i = 0; i < read[s].na; ++i) EXPECT_TRUE(SameBits(read[s].a[i], written[s].a[i]));
      for (int32_t i = 0; i < read[s].nb; ++i) EXPECT_TRUE(SameBits(read[s].b[i], written[s].b[i]));
    }
  }
}

TEST(DftFile, HandWrittenDecimalFiles) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::vector<double>> records;  // a, b, a, b, ...
  };
  // The decimal reader takes ';' as a comment anywhere and skips blanks and tabs around a value.
  // It reads a negative count as zero, reads records back to back with no separator, and accepts
  // CR/LF. A '#' line in the middle of decimal data is skipped.
  const Case cases[] = {
      {"commented", "; moving average\n2\n;a\n0.5\n0.5\n; b\n1\n1\n", {{0.5, 0.5}, {1}}},
      {"back to back", "2\n0.5\n0.5\n1\n1\n1\n1\n2\n1\n-0.5\n", {{0.5, 0.5}, {1}, {1}, {1, -0.5}}},
      {"comment after value", "1\n  0.25   ; a[0]\n1\n\t1 ; b[0]\n", {{0.25}, {1}}},
      {"negative count is 0", "-3\n1\n1\n", {{}, {1}}},
      {"hash lines inside data", "1\n#garbage\n2\n0\n", {{2}, {}}},
      {"crlf", "1\r\n3\r\n1\r\n1\r\n", {{3}, {1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FILE *f = fmemopen(const_cast<char *>(c.text.data()), c.text.size(), "r");
    // Each record takes two entries of the list, a then b, so r steps by 2.
    for (size_t r = 0; r < c.records.size(); r += 2) {
      TFilterCoefs coefs;
      ASSERT_EQ(ReadDftFilter(f, coefs), 1);
      EXPECT_EQ(coefs.a, c.records[r]);
      EXPECT_EQ(coefs.na, int32_t(c.records[r].size()));
      EXPECT_EQ(coefs.b, c.records[r + 1]);
      EXPECT_EQ(coefs.nb, int32_t(c.records[r + 1].size()));
    }
    // After the last record a further call still returns 1 but gives na 0, the end that ReadAll
    // stops on.
    TFilterCoefs end;
    EXPECT_EQ(ReadDftFilter(f, end), 1);
    EXPECT_EQ(end.na, 0);
    std::fclose(f);
  }
}

TEST(DftFile, HexModeSwitchesAndSkips) {
  // "#", blanks and a lower-case marker switch to hexadecimal; lines without
  // "#" are then ignored, and the decimal text never counts.
  std::string text = "#   binary\n1\n2\n#0001\nnot data\n#4000000000000000\n#0001\n#3FF0000000000000\n";
  std::vector<TFilterCoefs> read;
  ASSERT_EQ(ReadAll(text, read), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].a, std::vector<double>{2.0});
  EXPECT_EQ(read[0].b, std::vector<double>{1.0});
  // A marker without "#" works as well.
  ASSERT_EQ(ReadAll("BINARY\n#1\n#3FF0000000000000\n#0\n", read), 1);
  ASSERT_EQ(read.size(), 1u);
  // Counts in hex may be a single digit: '#1' gives one a value and '#0' an empty b.
  EXPECT_EQ(read[0].nb, 0);
}

TEST(DftFile, EmptyAndCommentOnlyFilesHaveNoSection) {
  std::vector<TFilterCoefs> read;
  // Neither an empty file nor one holding only comments and a marker is an error: the reader ends
  // with 1 and no record.
  EXPECT_EQ(ReadAll("", read), 1);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(ReadAll(";End of file\n\n#BINARY.01\n", read), 1);
  EXPECT_TRUE(read.empty());
}

TEST(DftFile, DamagedFilesAreRefused) {
  std::string good;
  WriteDftSection(";x\n", Make({0.25, 0.5, 0.25}, {1.0, -0.5}), good);
  // The hex block of this file starts at the a-count line '#0003', since a has three values; the
  // cut cases are placed relative to it.
  size_t hex = good.find("#0003");
  ASSERT_NE(hex, std::string::npos);
  // Each damaged variant replaces only the first occurrence of from in the good text.
  auto replace = [&](const std::string &from, const std::string &to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    const char *name;
    std::string text;
  };
  // Every case must make ReadAll return 0 and keep no record. The cases are truncation, a bad hex
  // digit, a marker inside the block, a value or count too wide, a count over the limit or
  // negative as 32 bits, and a zero b[0] in either mode.
  const Case cases[] = {
      {"cut inside the hex block", good.substr(0, hex + 30)},
      {"cut after the numerator", good.substr(0, good.find("#0002"))},
      {"cut in the decimal text of a plain file", "3\n0.25\n0.5\n"},
      {"value not hexadecimal", replace("#3FD0000000000000", "#3FD0zz")},
      {"marker inside the block", replace("#3FE0000000000000", "#BINARY.01")},
      {"value wider than 64 bits", replace("#3FD0000000000000", "#13FD0000000000000")},
      {"count beyond the limit", replace("#0003", "#00010001")},
      {"count negative as 32 bits", replace("#0003", "#FFFFFFFF")},
      {"count wider than 32 bits", replace("#0003", "#100000003")},
      {"decimal count beyond the limit", "2000000000\n1\n"},
      {"b[0] is zero", replace("#3FF0000000000000", "#0000000000000000")},
      {"decimal b[0] is zero", "1\n1\n2\n0\n1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TFilterCoefs> read;
    EXPECT_EQ(ReadAll(c.text, read), 0);
    EXPECT_TRUE(read.empty());
  }
  // The undamaged text still reads as one section, so each failure above comes from its damage
  // alone.
  std::vector<TFilterCoefs> read;
  EXPECT_EQ(ReadAll(good, read), 1);
  EXPECT_EQ(read.size(), 1u);
}

TEST(DftFile, LongLinesAreReadInPieces) {
  // A 1999-character piece of blanks, then the rest of the line on its own.
  std::string text = std::string(1999, ' ') + "1\n5\n1\n1\n";
  std::vector<TFilterCoefs> read;
  // The blanks must not be taken as a value and the count 1 must still be found, giving a = {5}.
  ASSERT_EQ(ReadAll(text, read), 1);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].a, std::vector<double>{5});
}

TEST(DftFile, EveryTruncationAndByteDamageIsHandled) {
  std::vector<TFilterCoefs> written = {Make({0.25, 0.5, 0.25}, {1.0, -0.5, 0.125}), Make({1.0}, {1.0})};
  std::string text;
  WriteDftSection(";two sections\n", written[0], text);
  WriteDftSection(nullptr, written[1], text);
  text += ";End of file\n";
  // Accepts any read whose records equal the first read.size() written sections in order,
  // including a read of none.
  auto isPrefix = [&](const std::vector<TFilterCoefs> &read) {
    if (read.size() > written.size()) return false;
    for (size_t s = 0; s < read.size(); ++s)
      if (read[s].a != written[s].a || read[s].b != written[s].b) return false;
    return true;
  };
  // Cut anywhere: what is read is always a prefix of what was written.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    std::vector<TFilterCoefs> read;
    // The result is ignored: a cut may end cleanly or be refused, and only the records kept are
    // judged.
    ReadAll(text.substr(0, cut), read);
    EXPECT_TRUE(isPrefix(read)) << "cut at " << cut;
  }
  // One damaged byte anywhere: never more than the limits allow, and a
  // recursive section never has b[0] = 0.
  for (size_t at = 0; at < text.size(); ++at) {
    // The five bytes are a letter, the '#' mark, a line break, a minus sign and a digit.
    for (char bad : {'Z', '#', '\n', '-', '9'}) {
      std::string damaged = text;
      damaged[at] = bad;
      std::vector<TFilterCoefs> read;
      ReadAll(damaged, read);
      for (const TFilterCoefs &c : read) {
        // Whatever survives must keep na within kDftMaxCoefficients and both counts equal to their
        // vector sizes.
        EXPECT_LE(c.na, kDftMaxCoefficients);
        EXPECT_EQ(size_t(c.na), c.a.size());
        EXPECT_EQ(size_t(c.nb), c.b.size());
        // A section with nb 0 has no b[0] to check.
        if (c.nb > 0) {
          EXPECT_NE(c.b[0], 0.0);
        }
      }
    }
  }
}
