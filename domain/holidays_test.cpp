#include <gtest/gtest.h>

#include "domain/domain.h"
#include "domain/run_testing.h"
#include "platform/rt/error.h"

namespace {

using rt::Value;

class WorkingDays : public domain_testing::RunTest {};

TEST_F(WorkingDays, OkDayKnowsWeekendsAndHolidays) {
  struct {
    const char* date;
    bool working;
  } cases[] = {
      {"2025.04.21", false},  // Easter Monday
      {"2025.06.19", false},  // Corpus Christi
      {"2025.06.08", false},  // Pentecost, a Sunday
      {"2025.01.06", false},  // Epiphany
      {"2025.05.02", true},   // the Friday between two holidays
      {"2025.05.03", false},  // Saturday and Constitution Day
      {"2025.11.11", false},
      {"2025.12.24", false},  // Christmas Eve, a holiday from 2025 on
      {"2026.12.24", false},
      {"2024.12.24", true},   // before the law changed
      {"2010.01.06", true},   // Epiphany counts from 2011
      {"2011.01.06", false},
      {"2024.04.01", false},  // Easter Monday after Easter on 2024.03.31
      {"2026.04.06", false},  // Easter 2026.04.05
      {"2025.04.18", true},   // Good Friday is a working day
      {"2049.04.19", false},  // Easter on April 18 (d 28, e 6, a above 10)
      {"2076.04.20", false},  // Easter on April 19 instead of 26
      {"2076.06.18", false},  // its Corpus Christi
      {"2076.06.25", true},
      {"", false},  // the empty date is no working day
  };
  for (const auto& c : cases) EXPECT_EQ(OK_DAY(d(c.date)), c.working) << c.date;
}

TEST_F(WorkingDays, DueDatesMoveOffWeekendsAndHolidays) {
  struct {
    Value month;
    std::optional<int> day;
    bool backwards;
    const char* out;
  } cases[] = {
      {Value("202505"), 3, false, "2025.05.05"},
      {Value("202505"), 3, true, "2025.05.02"},
      {Value("202512"), 25, false, "2025.12.29"},
      {Value("202512"), 25, true, "2025.12.23"},   // not onto Christmas Eve
      {Value("202412"), 25, true, "2024.12.24"},
      {Value("201001"), 6, false, "2010.01.06"},
      {Value("201101"), 6, false, "2011.01.07"},
      {Value("202504"), 20, false, "2025.04.22"},  // Easter Sunday, then Easter Monday
      {Value("202504"), 21, true, "2025.04.18"},
      {Value("202512"), 31, false, "2025.12.31"},
      {Value("202212"), 31, false, "2023.01.02"},  // Saturday across the year's end
      {Value("202301"), 1, true, "2022.12.30"},
      {Value(d("2025.11.01")), std::nullopt, false, "2025.11.03"},
      {Value(d("2025.11.01")), std::nullopt, true, "2025.10.31"},
      {Value(d("2025.11.01")), 20, false, "2025.11.03"},  // a date brings its own day
      {Value(0), 10, false, "2025.01.10"},
      {Value(-3), 10, false, "2025.01.10"},
      {Value(5), 5, false, "2025.05.05"},
      {Value(13), 10, false, "2026.01.12"},
      {Value("202502"), 30, false, ""},
      {Value("2025xx"), 3, false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RMC_TERMIN(c.month, c.day, c.backwards), d(c.out)) << rt::textForm(c.month) << " " << c.day.value_or(0)
                                                              << (c.backwards ? " back" : "");
}

// Every holiday of 2025 as a due day, with the working days on either side
// written out from the calendar.
TEST_F(WorkingDays, EachHolidayOf2025MovesTheDueDateBothWays) {
  struct {
    const char* month;
    int day;
    const char* forward;
    const char* backward;
  } cases[] = {
      {"202501", 1, "2025.01.02", "2024.12.31"},   // New Year, a Wednesday
      {"202501", 6, "2025.01.07", "2025.01.03"},   // Epiphany, a Monday
      {"202504", 20, "2025.04.22", "2025.04.18"},  // Easter Sunday
      {"202504", 21, "2025.04.22", "2025.04.18"},  // Easter Monday
      {"202505", 1, "2025.05.02", "2025.04.30"},
      {"202505", 3, "2025.05.05", "2025.05.02"},   // a Saturday
      {"202506", 8, "2025.06.09", "2025.06.06"},   // Pentecost
      {"202506", 19, "2025.06.20", "2025.06.18"},  // Corpus Christi
      {"202508", 15, "2025.08.18", "2025.08.14"},  // a Friday
      {"202511", 1, "2025.11.03", "2025.10.31"},
      {"202511", 11, "2025.11.12", "2025.11.10"},
      {"202512", 24, "2025.12.29", "2025.12.23"},  // Christmas Eve, Christmas and a weekend
      {"202512", 26, "2025.12.29", "2025.12.23"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RMC_TERMIN(Value(c.month), c.day, false), d(c.forward)) << c.month << " " << c.day;
    EXPECT_EQ(RMC_TERMIN(Value(c.month), c.day, true), d(c.backward)) << c.month << " " << c.day << " back";
  }
}

TEST_F(WorkingDays, MissingDayOrWrongTypeIsAnError) {
  auto err = rt::trapped([] { RMC_TERMIN(Value("202505")); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrArg);
  err = rt::trapped([] { RMC_TERMIN(Value(true), 3); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrDataType);
}

}  // namespace
