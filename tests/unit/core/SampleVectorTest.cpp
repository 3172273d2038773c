#include "framework/core/SampleVector.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

// The vector's storage comes from new[]; counting those allocations shows
// how a list grows while it is parsed.
namespace {
size_t arrayAllocations = 0;
}
void *operator new[](std::size_t size) {
  ++arrayAllocations;
  return ::operator new(size);
}
void operator delete[](void *p) noexcept { ::operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { ::operator delete(p); }

namespace {
std::vector<double> Values(const TSampleVector &v) {
  return std::vector<double>(v.data, v.data + v.count);
}
TSampleVector Make(std::initializer_list<double> values) {
  TSampleVector v;
  v.Resize(uint32_t(values.size()));
  uint32_t i = 0;
  for (double x : values) v[i++] = x;
  return v;
}
}

TEST(SampleVector, ReadBeyondCountIsZeroAndWritesAreLost) {
  TSampleVector v = Make({1, 2});
  v.At(2) = 7.0;
  EXPECT_EQ(v.At(2), 0.0);
  EXPECT_EQ(v.Count(), 2u);
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2}));
}

TEST(SampleVector, ShortListsRepeatTheirLastElement) {
  TSampleVector f = Make({1, 1, 1, 1});
  f.Multiply(Make({2}));
  EXPECT_EQ(Values(f), (std::vector<double>{2, 2, 2, 2}));
  f = Make({1, 1, 1, 1});
  f.Multiply(Make({2, 3}));
  EXPECT_EQ(Values(f), (std::vector<double>{2, 3, 3, 3}));
  f.Multiply(TSampleVector());
  EXPECT_EQ(Values(f), (std::vector<double>{2, 3, 3, 3}));
  f.Add(Make({5}));
  EXPECT_EQ(Values(f), (std::vector<double>{7, 8, 8, 8}));
}

TEST(SampleVector, ResizeAssignSubtract) {
  TSampleVector v = Make({1, 2});
  v.Resize(4);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  v.Assign(TSampleVector());
  EXPECT_EQ(v.Count(), 0u);
  TSampleVector three = Make({1, 2, 3});
  three.Subtract(Make({1, 1}));
  EXPECT_EQ(Values(three), (std::vector<double>{1, 2, 3}));
  three.Subtract(Make({1, 1, 1}));
  EXPECT_EQ(Values(three), (std::vector<double>{0, 1, 2}));
}

TEST(SampleVector, ParseList) {
  struct Case { const char *text; char sep; std::vector<double> list; };
  const Case cases[] = {
      {"1:2:3", ':', {1, 2, 3}}, {"1 : 2", ':', {1, 2}}, {"1:2:", ':', {1, 2}},
      {"1::2", ':', {1}},        {"1,2", ':', {1}},      {"", ':', {}},
      {"x", ':', {}},            {"1:2", 0, {1}},        {"1 2 3", 0, {1, 2, 3}},
      {"-1.5e1:+2", ':', {-15, 2}}, {"inf:1", ':', {}},  {"0x10", ':', {0}},
  };
  for (const Case &c : cases) {
    TSampleVector v = Make({9, 9, 9, 9});
    TSampleVector::ParseList(c.text, c.sep, v);
    EXPECT_EQ(Values(v), c.list) << c.text;
  }
}

// A list of tens of thousands of values ("-a" for every channel of a
// long file) is parsed in time that grows with its length: its storage is
// not reallocated for every value, which costs time and address-space
// churn that grow with the square of the length.
TEST(SampleVector, ParseListOfManyValuesAllocatesOnce) {
  constexpr uint32_t n = 30000;
  std::string text;
  for (uint32_t i = 0; i < n; ++i) text += std::to_string(i % 7) + (i + 1 < n ? ":" : "");
  TSampleVector v;
  const size_t before = arrayAllocations;
  TSampleVector::ParseList(text.c_str(), ':', v);
  EXPECT_LE(arrayAllocations - before, 1u);
  ASSERT_EQ(v.Count(), n);
  for (uint32_t i = 0; i < n; i += 997) EXPECT_EQ(v[i], double(i % 7)) << i;
  EXPECT_EQ(v[n - 1], double((n - 1) % 7));
}

TEST(SampleVector, ParseNumber) {
  struct Case { const char *text; int32_t value; };
  const Case cases[] = {{"x3F", 63}, {"b101", 5},  {"o17", 15}, {"-x10", -16},
                        {"42", 42},  {"0x10", 0},  {"xG", 0},   {"  -b11", -3},
                        {"B11", 3},  {"99999999999", 2147483647}, {"-99999999999", -2147483647}};
  for (const Case &c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

TEST(SampleVector, ParseTimeSecondsAndUnits) {
  struct Case { const char *text; double seconds; };
  const Case cases[] = {{"90", 90},         {"1:30", 90},          {"1:0:0", 3600},
                        {"1:0:0:0", 86400}, {"5:1:0:0:0", 86400}, {"0.5", 0.5},
                        {"", 0},            {"1::30", 1},          {"0:0:0:0:1", 1}};
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(ParseTimeSeconds(c.text), c.seconds) << c.text;
  // Only a text that is wholly a time is one; ParseTimeSeconds would read
  // the refused ones up to their first stray character.
  // Fields before the last four are part of the time, and ignored.
  for (const char *text : {"90", "1:30", "0.5", ".5", "5.", "1:0:0:0", "01:02.250", "5:1:0:0:0",
                           "0:0:0:0:1"})
    EXPECT_TRUE(IsWholeTime(text)) << text;
  for (const char *text : {"1m30s", "", "1::30", ":30", "1:", "5:1:0:0:", "-1", "+1", " 1", "1 ",
                           "1e3", "1.2.3", ".", "0x10", "inf"})
    EXPECT_FALSE(IsWholeTime(text)) << text;
  EXPECT_EQ(IsSampleUnit("SMPL"), 1);
  EXPECT_EQ(IsSampleUnit("samples"), 1);
  EXPECT_EQ(IsSampleUnit("sec"), 0);
}

TEST(SampleVector, DepthScaling) {
  struct Case { int16_t in, out; int diff; uint32_t factor; };
  const Case cases[] = {{16, 24, 8, 256},  {24, 16, -8, 256},        {8, 16, 8, 256},
                        {16, -32, -15, 32768}, {-32, 32, 31, 2147483648u}, {-32, -64, 0, 1},
                        {16, 16, 0, 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(DepthDifference(c.in, c.out), c.diff) << c.in << "->" << c.out;
    EXPECT_EQ(DepthScaleFactor(c.in, c.out), c.factor) << c.in << "->" << c.out;
  }
  TSampleVector f = Make({1, -2});
  ScaleFrameDepth(-8, 256, f);
  EXPECT_EQ(Values(f), (std::vector<double>{1.0 / 256, -2.0 / 256}));
}

TEST(SampleVector, CopiesAndElementwiseArithmetic) {
  TSampleVector empty;
  TSampleVector copy(empty);
  EXPECT_EQ(copy.Count(), 0u);
  EXPECT_EQ(copy.Data(), nullptr);

  TSampleVector small = Make({1});
  small.Assign(Make({1, 2, 3}));  // grows to the source's count
  EXPECT_EQ(Values(small), (std::vector<double>{1, 2, 3}));
  small.Assign(Make({4}));        // shrinks, storage kept
  EXPECT_EQ(Values(small), (std::vector<double>{4}));
  small.Assign(small);
  EXPECT_EQ(Values(small), (std::vector<double>{4}));

  TSampleVector v = Make({2, -4});
  EXPECT_EQ(Values(v.ScaledCopy(0.5)), (std::vector<double>{1, -2}));
  EXPECT_EQ(Values(v.DividedCopy(4)), (std::vector<double>{0.5, -1}));
  EXPECT_EQ(Values(v), (std::vector<double>{2, -4}));
  v.Scale(3);
  EXPECT_EQ(Values(v), (std::vector<double>{6, -12}));
  v.Divide(2);
  EXPECT_EQ(Values(v), (std::vector<double>{3, -6}));
  v.Zero();
  EXPECT_EQ(Values(v), (std::vector<double>{0, 0}));
}

TEST(SampleVector, DepthFactorNeverShiftsPastBit31) {
  // Depths outside the valid set never reach a frame loop, but the factor
  // stays a defined power of two for them too.
  EXPECT_EQ(DepthScaleFactor(-64, 32), 2147483648u);
  EXPECT_EQ(DepthScaleFactor(0, 40), 2147483648u);
  EXPECT_EQ(DepthScaleFactor(1, 32), 2147483648u);
  EXPECT_EQ(DepthDifference(0, 0), 0);
}
