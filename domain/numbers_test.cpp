/*
 * Checks the integer-part, rounding and hours.minutes helpers against literal values, many of them
 * chosen next to a tolerance or a carry. Results that carry decimals are compared within one
 * shared margin. The cases hold no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "domain/domain.h"

namespace {

// Far smaller than a hundredth, so one wrong minute fails, yet wide enough for the binary error of
// decimal fractions.
constexpr double kEps = 1e-9;

struct Case {
  double in;
  double out;
};

TEST(C_INT, ForgivesBinaryErrorJustBelowAWholeNumber) {
  // 2.99999995 is 5e-8 short of 3 and counts as 3, while 2.9999998 is 2e-7 short, beyond the 1e-7
  // tolerance, and stays 2.
  const Case cases[] = {{7, 7},           {2.5, 2},          {-2.5, -2},        {2.99999995, 3},
                        {-2.99999995, -3}, {2.9999998, 2},    {0.5, 0},          {0.29 * 100, 29},
                        {-0.29 * 100, -29}, {1e15 + 0.5, 1e15}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(C_INT(c.in), c.out) << c.in;
}

TEST(ROUND2, HalvesAwayFromZeroDespiteBinaryRepresentation) {
  EXPECT_EQ(ROUND2(0), 0);
  EXPECT_NEAR(ROUND2(2.675), 2.68, kEps);
  EXPECT_NEAR(ROUND2(-2.675), -2.68, kEps);
  EXPECT_NEAR(ROUND2(1.005), 1.01, kEps);
  EXPECT_NEAR(ROUND2(-1.005), -1.01, kEps);
  EXPECT_EQ(ROUND2(2.5, 0), 3);
  EXPECT_EQ(ROUND2(-2.5, 0), -3);
  // A negative nDec rounds left of the decimal point; 1250 is a tie at the hundreds and moves away
  // from zero to 1300.
  EXPECT_EQ(ROUND2(1234.5, -2), 1200);
  EXPECT_EQ(ROUND2(1250, -2), 1300);
}

TEST(ROUND_WGORE, RoundsUpButKeepsValuesAlreadyOnAMultiple) {
  EXPECT_NEAR(ROUND_WGORE(1.231), 1.24, kEps);
  EXPECT_NEAR(ROUND_WGORE(1.23), 1.23, kEps);  // 1.23 * 100 is not exactly 123
  EXPECT_NEAR(ROUND_WGORE(1.2300000001), 1.24, kEps);
  // Up means towards plus infinity: -123.9 is cut to -123, which is already the larger value.
  EXPECT_NEAR(ROUND_WGORE(-1.239), -1.23, kEps);
  EXPECT_EQ(ROUND_WGORE(2.5, 0), 3);
  EXPECT_EQ(ROUND_WGORE(2.01, 0), 3);
  EXPECT_EQ(ROUND_WGORE(2, 0), 2);
  // The sum times ten exceeds 3 by about 4e-16, less than the 1e-12 nudge, so it is not raised to
  // 0.4.
  EXPECT_NEAR(ROUND_WGORE(0.1 + 0.2, 1), 0.3, kEps);
  EXPECT_EQ(ROUND_WGORE(1.5, -1), 2);  // nDec below 1 rounds to whole numbers
}

TEST(ONLY_NUM, KeepsDigitsInOrder) {
  EXPECT_EQ(ONLY_NUM(" 12-3a4/5 "), "12345");
  EXPECT_EQ(ONLY_NUM("-1.5e3"), "153");
  EXPECT_EQ(ONLY_NUM(""), "");
  EXPECT_EQ(ONLY_NUM("abc"), "");
}

TEST(SL, ShortTextOfWholeNumbers) {
  EXPECT_EQ(SL(0), "0");
  EXPECT_EQ(SL(9), "9");
  EXPECT_EQ(SL(10), "10");
  EXPECT_EQ(SL(12345), "12345");
  EXPECT_EQ(SL(1234567), "1234567");  // wider than five places: no stars
}

TEST(G1_PLUS_G2, SumsCarryMinutesIntoHours) {
  EXPECT_NEAR(G1_PLUS_G2(1.45, 0.30), 2.15, kEps);
  EXPECT_NEAR(G1_PLUS_G2(0.59, 0.01), 1.00, kEps);
  EXPECT_NEAR(G1_PLUS_G2(8.00, 7.45, 0.15), 16.00, kEps);
  // -90 and 15 minutes make -75; both the hour and the remaining 15 minutes keep the minus sign.
  EXPECT_NEAR(G1_PLUS_G2(-1.30, 0.15), -1.15, kEps);
  EXPECT_EQ(G1_PLUS_G2(), 0);
  EXPECT_NEAR(G1_PLUS_G2(1.75), 2.15, kEps);
  const std::vector<double> week = {7.45, 8.15, 0.40, 0.20};
  EXPECT_NEAR(G1_PLUS_G2(std::span<const double>(week)), 17.00, kEps);
}

TEST(G1_MINUS_G2, DifferenceWithSign) {
  EXPECT_NEAR(G1_MINUS_G2(2.30, 1.15), 1.15, kEps);
  EXPECT_NEAR(G1_MINUS_G2(1.15, 2.30), -1.15, kEps);
  EXPECT_NEAR(G1_MINUS_G2(1.00, 0.01), 0.59, kEps);
  EXPECT_EQ(G1_MINUS_G2(3.20, 3.20), 0);
}

TEST(HoursMinutes, NormaliseAndConvert) {
  EXPECT_NEAR(G_NORM(1.75), 2.15, kEps);
  EXPECT_NEAR(G_NORM(0.60), 1.00, kEps);
  EXPECT_NEAR(G_NORM(1.45), 1.45, kEps);
  // 75.5 minutes lose their half minute and become one hour and 15 minutes.
  EXPECT_NEAR(G_NORM(1.755), 2.15, kEps);
  EXPECT_NEAR(G_TO_N(1.30), 1.5, kEps);
  EXPECT_NEAR(G_TO_N(1.20), 4.0 / 3, kEps);
  EXPECT_NEAR(G_TO_N(-1.30), -1.5, kEps);
  EXPECT_NEAR(G_TO_N(1.305), 1.5, kEps);
  EXPECT_NEAR(N_TO_G(1.5), 1.30, kEps);
  EXPECT_NEAR(N_TO_G(2.25), 2.15, kEps);
  EXPECT_NEAR(N_TO_G(-1.5), -1.30, kEps);
  EXPECT_NEAR(N_TO_G(1.999), 1.60, kEps);  // minutes are not carried
  EXPECT_NEAR(G_NORM(N_TO_G(1.999)), 2.00, kEps);
}

}  // namespace
