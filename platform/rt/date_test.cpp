/*
 * Checks the date's text forms under several formats and epochs, then its day arithmetic. The text
 * tests change the shared settings, so the fixture resets them before and after each one.
 */
#include "platform/rt/date.h"

#include <gtest/gtest.h>

#include "platform/rt/settings.h"

namespace {

class DateText : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::resetSettings();
    rt::settings().century = true;
    rt::settings().dateFormat = "yyyy.mm.dd";
  }
  void TearDown() override { rt::resetSettings(); }
};

TEST_F(DateText, RoundTripInTheRunFormat) {
  rt::Date d = rt::ctod("2025.03.31");
  EXPECT_EQ(d, rt::Date::fromYmd(2025, 3, 31));
  EXPECT_EQ(rt::dtoc(d), "2025.03.31");
}

TEST_F(DateText, ImpossibleOrEmptyTextGivesTheEmptyDate) {
  // These fail at different points: too few numbers in "2025.03", month 0 in "2025.00.10", and a
  // 29 February in a common year.
  for (const char* s : {"2025.02.29", "2024.13.01", "2025.00.10", "    .  .  ", "", "2025.03", "abc",
                        "2025.04.31"})
    EXPECT_TRUE(rt::ctod(s).empty()) << s;
  EXPECT_FALSE(rt::ctod("2024.02.29").empty());
  EXPECT_EQ(rt::dtoc(rt::Date{}), "    .  .  ");
}

TEST_F(DateText, EightDigitFormIndependentOfSettings) {
  rt::settings().dateFormat = "mm/dd/yy";
  EXPECT_EQ(rt::stod("20250331"), rt::Date::fromYmd(2025, 3, 31));
  EXPECT_EQ(rt::dtos(rt::Date::fromYmd(2025, 3, 1)), "20250301");
  EXPECT_EQ(rt::dtos(rt::Date{}), "        ");
  // The first two have the wrong length, the third is 30 February, the last has no digits.
  for (const char* s : {"2025033", "2025-03-31", "20250230", "        "})
    EXPECT_TRUE(rt::stod(s).empty()) << s;
}

TEST_F(DateText, TwoDigitYearsFollowTheEpoch) {
  rt::settings().dateFormat = "yy.mm.dd";
  // Epoch 1900 puts every two-digit year in the 1900s; with 1950 below, 25 lies under the pivot 50
  // and moves on a century.
  EXPECT_EQ(rt::ctod("25.03.31").year(), 1925);
  rt::settings().epoch = 1950;
  EXPECT_EQ(rt::ctod("25.03.31").year(), 2025);
  EXPECT_EQ(rt::ctod("75.03.31").year(), 1975);
}

TEST(DateArithmetic, DaysAndWeekdays) {
  rt::Date d = rt::Date::fromYmd(2024, 2, 28);
  EXPECT_EQ(d + 1, rt::Date::fromYmd(2024, 2, 29));
  EXPECT_EQ(d + 2, rt::Date::fromYmd(2024, 3, 1));
  EXPECT_EQ(rt::Date::fromYmd(2026, 1, 1) - rt::Date::fromYmd(2025, 1, 1), 365);
  EXPECT_EQ(rt::Date::fromYmd(2025, 3, 30).dayOfWeek(), 1);  // a Sunday
  EXPECT_EQ(rt::Date::fromYmd(2025, 3, 29).dayOfWeek(), 7);  // a Saturday
  EXPECT_TRUE((rt::Date{} + 5).empty());
  EXPECT_EQ(rt::Date{}.dayOfWeek(), 0);
}

}  // namespace
