/*
 * Checks rt's number functions against written-out expectations. Many cases use values that binary
 * floating point holds slightly off, such as 2.675, or results that just fit or just overflow
 * their width. The table loops put the input in the failure message, so the failing row can be
 * told.
 */
#include "platform/rt/num.h"

#include <gtest/gtest.h>

namespace {

// Both str tables use this type: the second unnamed namespace below reopens this one, so the name
// is still in reach.
struct StrCase {
  double n;
  int width, dec;
  const char* expected;
};

TEST(Str, WidthDecimalsRoundingAndOverflow) {
  const StrCase cases[] = {
      {123, 10, 0, "       123"},
      {2.675, 6, 2, "  2.68"},     // decimal halves round away from zero despite binary noise
      {1.005, 5, 2, " 1.01"},
      {-2.5, 4, 0, "  -3"},
      {2.5, 4, 0, "   3"},
      {0.5, 6, 2, "  0.50"},
      {-0.004, 6, 2, "  0.00"},    // no negative zero
      {12345, 4, 0, "****"},       // overflow fills the width
      {-999.5, 4, 0, "****"},      // rounding pushes it over
      {99.999, 6, 2, "100.00"},
      {1234567.891, 12, 2, "  1234567.89"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rt::str(c.n, c.width, c.dec), c.expected) << c.n << " " << c.width << "," << c.dec;
}

TEST(Str, DefaultsToTenWide) {
  EXPECT_EQ(rt::str(42), "        42");
  EXPECT_EQ(rt::str(7, 3), "  7");
}

TEST(StrZero, ZerosAfterTheSign) {
  EXPECT_EQ(rt::strZero(5, 4), "0005");
  EXPECT_EQ(rt::strZero(-5, 4), "-005");
  EXPECT_EQ(rt::strZero(3.5, 6, 2), "003.50");
  EXPECT_EQ(rt::strZero(123456, 3), "***");
}

TEST(FitNumber, RefusesWhatDoesNotFit) {
  EXPECT_EQ(rt::fitNumber(12.345, 6, 2).value(), " 12.35");
  // Every digit the double holds, the noise below them still ignored.
  EXPECT_EQ(rt::fitNumber(123456789012.3456, 17, 4).value(), "123456789012.3456");
  EXPECT_EQ(rt::str(-98765432109.8765, 18, 4), " -98765432109.8765");
  EXPECT_EQ(rt::fitNumber(2.675, 5, 2).value(), " 2.68");
  // 1.15 * 100 comes out a hair under 115 in binary, yet must not print as 114.99.
  EXPECT_EQ(rt::fitNumber(1.15 * 100, 6, 2).value(), "115.00");
  EXPECT_EQ(rt::fitNumber(0.1 + 0.2, 4, 2).value(), "0.30");
  // 1000 needs four places, and -10 needs three because the sign takes one.
  EXPECT_FALSE(rt::fitNumber(1000, 3, 0).has_value());
  EXPECT_FALSE(rt::fitNumber(-10, 2, 0).has_value());
}

TEST(Val, ReadsTheLeadingNumber) {
  // Reading stops at a second point or at a blank after a digit; a sign alone is no number and
  // gives 0.
  struct { const char* s; double v; } cases[] = {
      {"12abc", 12}, {"  -1.5", -1.5}, {"", 0}, {"abc", 0}, {"3.14.15", 3.14},
      {"+7", 7}, {"025.01", 25.01}, {" 1 2", 1}, {"-", 0}, {".5", 0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(rt::val(c.s), c.v) << c.s;
}

TEST(RoundHalfAway, DecimalAndNegativePlaces) {
  EXPECT_DOUBLE_EQ(rt::roundHalfAway(2.345, 2), 2.35);
  EXPECT_DOUBLE_EQ(rt::roundHalfAway(-2.345, 2), -2.35);
  // Minus two places means hundreds: 1250 is 12.5 hundreds, a half, so it goes to 13 hundreds.
  EXPECT_DOUBLE_EQ(rt::roundHalfAway(1250, -2), 1300);
  EXPECT_DOUBLE_EQ(rt::roundHalfAway(0.1 + 0.2, 1), 0.3);
}

TEST(NumberText, ShortestPlainForm) {
  EXPECT_EQ(rt::numberText(5), "5");
  EXPECT_EQ(rt::numberText(-1.25), "-1.25");
  EXPECT_EQ(rt::numberText(0.1 + 0.2), "0.3");
}

}  // namespace

namespace {

// Numbers that take the quick path and numbers next to a half, where binary
// noise must not tip the rounding, side by side.
TEST(Str, RoundingNextToHalvesAndFarFromThem) {
  // 1e13 + 0.5 is held exactly, so it is a true half and goes up; 1.0049 and 1.0051 lie on either
  // side of the half at 1.005.
  const StrCase cases[] = {
      {1.115, 6, 2, "  1.12"},   {8.345, 6, 2, "  8.35"},   {0.045, 5, 2, " 0.05"},
      {1.0049, 5, 2, " 1.00"},   {1.0051, 5, 2, " 1.01"},   {-2.345, 6, 2, " -2.35"},
      {123456.785, 10, 2, " 123456.79"},                    {1e13 + 0.5, 15, 0, " 10000000000001"},
      {7.0, 5, 2, " 7.00"},      {-7.25, 6, 1, "  -7.3"},   {0.0049999, 5, 2, " 0.00"},
      {99.995, 6, 2, "100.00"},  {-0.0001, 6, 2, "  0.00"}, {12.5, 3, 0, " 13"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rt::str(c.n, c.width, c.dec), c.expected) << c.n << " " << c.width << "," << c.dec;
}

}  // namespace
