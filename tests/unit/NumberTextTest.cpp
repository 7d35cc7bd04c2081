/*
 * Checks the conversions between numbers and text, together with the rounding, tick and
 * character-count helpers. These are free functions without shared state, so each test is a table
 * or list of inputs with exact results, chosen mostly at the edges where a rule changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Caption.h"
#include "core/NumberText.h"
#include "core/Rounding.h"
#include "core/Ticks.h"
#include "core/Utf8.h"

namespace lumark {
namespace {

// A number that is not negative gets a blank where the minus would stand, and the zero before the
// point is dropped, so 0.5 becomes a blank and ".5". More than 15 digits before the point, or a
// value as small as 0.00001, switches to the exponent form.
TEST(NumStr, WritesNumbersWithSignPlaceAndNoLeadingZero) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {-0.0, " 0"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {-3, "-3"},
      {12, " 12"},
      {1.25, " 1.25"},
      {100.16, " 100.16"},
      {123456789012345, " 123456789012345"},
      {0.1 + 0.2, " .3"},  // 15 significant digits hide the binary residue
      {1234567890123456, " 1.23456789012346E+15"},
      {0.0001, " .0001"},
      {0.00001, " 1E-05"},
      {4723, " 4723"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumStr(c.value), c.text) << c.value;
}

TEST(NumStr, WritesTruthValues) {
  EXPECT_EQ(NumStr(true), "True");
  EXPECT_EQ(NumStr(false), "False");
}

// Reading stops at the first character that cannot continue the number, and what came before
// counts. Blanks and tabs are skipped even inside it, so "1 2" is 12. An exponent mark without
// digits is ignored, and a comma ends the number.
TEST(NumVal, ReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},    {"abc", 0},  {"7ms", 7},       {" 5", 5},     {"1 2", 12},      {"\t-\t3 .5", -3.5},
      {"+4", 4},  {".5", 0.5}, {"-.25x", -0.25}, {"1e3", 1000}, {"2.5E-1", 0.25}, {"7e", 7},
      {"7e+", 7}, {"1,5", 1},  {"-", 0},         {".", 0},      {"--1", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(NumVal(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumVal, HugeExponentsStayFinite) {
  EXPECT_EQ(NumVal("1e999"), std::numeric_limits<double>::max());
  EXPECT_EQ(NumVal("-1e999"), -std::numeric_limits<double>::max());
  EXPECT_EQ(NumVal("1e-999"), 0.0);
}

TEST(StrT, PadsToTheWidthWithoutCutting) {
  EXPECT_EQ(StrT(7, 4), "   7");
  EXPECT_EQ(StrT(12345, 4), "12345");
  EXPECT_EQ(StrT(-5, 4), "  -5");
  EXPECT_EQ(StrT(0, 0), "0");
  EXPECT_EQ(StrT(-2147483647 - 1, 4), "-2147483648");
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  const struct {
    double value;
    int32_t rounded;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-1.016, -1}, {121.95, 122}, {2.46, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(RoundToInt32(c.value), c.rounded) << c.value;
}

// A plain cast of these values to int32_t would be undefined behaviour, so the limits are returned
// instead, and NaN gives 0.
TEST(Rounding, SaturatesOutsideTheRange) {
  EXPECT_EQ(RoundToInt32(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToInt32(-1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(RoundToInt32(std::numeric_limits<double>::infinity()), std::numeric_limits<int32_t>::max());
}

TEST(Caption, ProductNameTwoBlanksAndVersion) {
  EXPECT_EQ(ProgramCaption(4, 3, 0), "Лумарк  4.3.0");
  EXPECT_EQ(ProgramCaption(10, 12, 7), "Лумарк  10.12.7");
}

TEST(Ticks, ElapsedIsTheAbsoluteWrappedDifference) {
  EXPECT_EQ(ElapsedMs(1500, 1000), 500);
  EXPECT_EQ(ElapsedMs(1000, 1500), 500);
  // The ticks are -2147483549 and 2147483547. Their difference, -4294967096, becomes 200 once 2^32
  // is added.
  EXPECT_EQ(ElapsedMs(-2147483647 - 1 + 99, 2147483647 - 100), 200);  // across the wrap
  // The wrapped difference is -2147483648, whose absolute value does not fit in 32 bits, so the
  // largest int32_t is expected.
  EXPECT_EQ(ElapsedMs(0, -2147483647 - 1), 2147483647);
}

TEST(Utf8, CountsCharactersNotBytes) {
  EXPECT_EQ(CharCount("Лумарк"), 6u);
  EXPECT_EQ(CharCount("a\rб"), 3u);
  EXPECT_EQ(CharCount(""), 0u);
}

}  // namespace
}  // namespace lumark
