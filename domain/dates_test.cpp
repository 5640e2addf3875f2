/*
 * Checks the month and date functions of the domain module against tables of inputs and expected
 * results. Month numbers count from roczek in rt::vars(), and the tables expect it to be 2025 when
 * a test body starts; the tests about the year overwrite it before they call. Most expected dates
 * go through d(), where "" stands for the empty date. Raised errors are caught with rt::trapped,
 * which gives null when nothing was raised.
 */
#include <gtest/gtest.h>

#include "domain/domain.h"
#include "domain/run_testing.h"
#include "platform/rt/error.h"

namespace {

using domain_testing::RunTest;
using rt::Value;

class Months : public RunTest {};

// A jump of 0 still normalises the month: 202513 becomes 202601 and 202500 becomes 202412. Going
// back 14 months from 202503 reaches 202412 after three and 202401 after the other eleven.
TEST_F(Months, PlusRmcCountsAcrossYearEnds) {
  struct {
    const char* rmc;
    int n;
    const char* out;
  } cases[] = {{"202501", 1, "202502"}, {"202512", 1, "202601"},  {"202501", -1, "202412"},
               {"202503", -14, "202401"}, {"202503", 0, "202503"}, {"202501", -13, "202312"},
               {"202506", 18, "202612"}, {"202513", 0, "202601"},  {"202500", 0, "202412"}};
  for (const auto& c : cases) EXPECT_EQ(PLUS_RMC(c.rmc, c.n), c.out) << c.rmc << " " << c.n;
  EXPECT_EQ(PLUS_RMC("202412"), "202501");
}

TEST_F(Months, LastDays) {
  EXPECT_EQ(R_LAST_DAY("202402"), d("2024.02.29"));
  EXPECT_EQ(R_LAST_DAY("202302"), d("2023.02.28"));
  EXPECT_EQ(R_LAST_DAY("202412"), d("2024.12.31"));

  // Month number 0 is December of the year before roczek, and "xy" gives that same date, while
  // blanks give the empty date. A text is read by its length, so the seven characters of "2025021"
  // fit no form and give the empty date.
  struct {
    Value x;
    const char* out;  // "" for the empty date
  } cases[] = {
      {Value(0), "2024.12.31"},          {Value(12), "2025.12.31"},       {Value(2), "2025.02.28"},
      {Value("02"), "2025.02.28"},       {Value("20240215"), "2024.02.29"}, {Value("20241231"), "2024.12.31"},
      {Value("202402"), "2024.02.29"},   {Value(""), ""},                   {Value("  "), ""},
      {Value("xy"), "2024.12.31"},       {Value("2025021"), ""},            {Value(d("2024.02.10")), "2024.02.29"},
      {Value(d("2025.12.05")), "2025.12.31"}, {Value(rt::Date{}), ""},     {Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LAST_DAY(c.x), d(c.out)) << rt::textForm(c.x);
}

TEST_F(Months, FirstDays) {
  // Two inputs part from LAST_DAY: a text of eight characters gives the empty date, and two blanks
  // count as month 0. Numbers run past the year on both sides, 13 being January 2026 and -11
  // January 2024.
  struct {
    Value x;
    const char* out;
  } cases[] = {
      {Value(1), "2025.01.01"},      {Value(12), "2025.12.01"},       {Value(13), "2026.01.01"},
      {Value(24), "2026.12.01"},     {Value(0), "2024.12.01"},        {Value(-1), "2024.11.01"},
      {Value(-11), "2024.01.01"},    {Value("202502"), "2025.02.01"}, {Value("20250215"), ""},
      {Value("xy"), "2024.12.01"},   {Value("  "), "2024.12.01"},     {Value(d("2025.03.31")), "2025.03.01"},
      {Value(rt::Date{}), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FIRST_DAY(c.x), d(c.out)) << rt::textForm(c.x);
}

TEST_F(Months, MaxDayAndMonthOfADate) {
  EXPECT_EQ(MAXDAY(Value("202402")), 29);
  EXPECT_EQ(MAXDAY(Value(2)), 28);
  EXPECT_EQ(MAXDAY(Value("")), 0);
  EXPECT_EQ(MAXDAY(Value("1234567")), 0);
  EXPECT_EQ(D_TORMC(d("2025.02.14")), "202502");
  // Six blanks keep the width of an ordinary yyyymm text.
  EXPECT_EQ(D_TORMC(rt::Date{}), "      ");
}

TEST_F(Months, YearIsReadAtEveryCall) {
  rt::vars().roczek = "2030";
  // Month 0 of 2030 falls in 2029 and month 13 in 2031, so a year remembered from an earlier call
  // would show up here.
  EXPECT_EQ(LAST_DAY(Value(0)), d("2029.12.31"));
  EXPECT_EQ(FIRST_DAY(Value(13)), d("2031.01.01"));
}

// A year that is not four digits would make "25.12.31" read as 1925 or no date.
TEST_F(Months, YearNotOfFourDigitsIsAnErrorNotAWrongDate) {
  // Too short, missing, four characters with a letter O among them, and too long: a check of the
  // length alone would let the third one through.
  for (const char* bad : {"25", "", "2O25", "20255"}) {
    rt::vars().roczek = bad;
    rt::Date got = d("2000.01.01");
    auto err = rt::trapped([&] { got = LAST_DAY(Value(12)); });
    // Stops the test on null, because the next checks dereference err.
    ASSERT_NE(err, nullptr) << bad;
    EXPECT_EQ(err->genCode, rt::kErrArg);
    EXPECT_NE(err->description.find(bad), std::string::npos);
    EXPECT_NE(rt::trapped([] { FIRST_DAY(Value(1)); }), nullptr) << bad;
    // A full eight-digit date needs roczek as well, since the latest accepted year is roczek + 3.
    EXPECT_NE(rt::trapped([] { IS_DATA(Value("20250101")); }), nullptr) << bad;
    EXPECT_NE(rt::trapped([] { NAPIS_TO_D("010125"); }), nullptr) << bad;
    EXPECT_NE(rt::trapped([] { RMC_TERMIN(Value(3), 10); }), nullptr) << bad;
  }
  // Forms that carry their own year do not need it.
  EXPECT_EQ(LAST_DAY(Value("202402")), d("2024.02.29"));
  EXPECT_EQ(FIRST_DAY(Value(d("2025.03.31"))), d("2025.03.01"));
}

TEST_F(Months, YearNotOfFourDigitsGivesTheEmptyDateWhenTheHandlerDefaults) {
  rt::vars().roczek = "25";
  // With Default the raising call returns to the date function instead of leaving it, so the
  // function itself has to hand back an empty date. The handler applies while scope lives.
  rt::ErrorHandlerScope scope([](const rt::ErrorPtr&) { return rt::Recovery::Default; });
  EXPECT_TRUE(LAST_DAY(Value(12)).empty());
  EXPECT_TRUE(RMC_TERMIN(Value(3), 10).empty());
}

class TypedDates : public RunTest {};

TEST_F(TypedDates, NapisToD) {
  // Six digits are tried with the year in front first: 15.05.25 is 25 May 2015, but 310125 would
  // be 2031, past 2028, and so falls back to 31 January 2025. 250231 is taken as year 25 and then
  // has no such day, so no second reading is tried. Seven digits lack one zero, in front for
  // 1052025 and before the last digit for 2025051.
  struct {
    const char* typed;
    const char* out;
  } cases[] = {
      {"31.12.99", "1999.12.31"}, {"15.05.25", "2015.05.25"}, {"310125", "2025.01.31"},
      {"250231", ""},             {"1.5.2025", ""},           {"01.05.2025", "2025.05.01"},
      {"1052025", "2025.05.01"},  {"2025051", "2025.05.01"},  {"12345", ""},
      {"123456789", ""},          {"  2025-05-01 ", "2025.05.01"}, {"28.02.50", "1950.02.28"},
      {"290150", "1950.01.29"},   {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NAPIS_TO_D(c.typed), d(c.out)) << c.typed;
}

TEST_F(TypedDates, IsDataWindowFollowsTheYear) {
  EXPECT_TRUE(IS_DATA(Value("19491231")).empty());
  EXPECT_EQ(IS_DATA(Value("19500101")), d("1950.01.01"));
  // Read with the year in front this would be year 3112, outside the window, so the day-first
  // reading applies. 2028 is the last year allowed for roczek 2025.
  EXPECT_EQ(IS_DATA(Value("31122028")), d("2028.12.31"));
  EXPECT_EQ(IS_DATA(Value("20250430")), d("2025.04.30"));
  EXPECT_TRUE(IS_DATA(Value("20250431")).empty());  // accepted reading, no such day
  EXPECT_TRUE(IS_DATA(Value("2025043")).empty());
  EXPECT_EQ(IS_DATA(Value(d("2025.04.30"))), d("2025.04.30"));
  // The window now ends in 2027, which refuses the text accepted above.
  rt::vars().roczek = "2024";
  EXPECT_TRUE(IS_DATA(Value("31122028")).empty());
  // The number has the digits of a valid date, yet only texts and dates are accepted.
  auto err = rt::trapped([] { IS_DATA(Value(20250101)); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrDataType);
}

TEST_F(TypedDates, ResultDoesNotDependOnTheDateFormat) {
  rt::settings().dateFormat = "dd/mm/yyyy";
  // The expected dates are built from numbers, so they cannot shift along with the changed date
  // format.
  EXPECT_EQ(NAPIS_TO_D("31.12.99"), rt::Date::fromYmd(1999, 12, 31));
  EXPECT_EQ(IS_DATA(Value("01052025")), rt::Date::fromYmd(2025, 5, 1));
}

}  // namespace
