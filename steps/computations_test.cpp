// The de minimis aid equivalent, the years of employment and the client
// display name, by their worked examples and at their edges.
#include "steps/computations.h"

#include <cmath>
#include <limits>

#include "steps/payroll_testing.h"

namespace steps_testing::payroll {
namespace {

// Checks the three business computations against hand-worked figures and at the limits where they
// refuse input or fail. The aid equivalent is tested with plain numbers. The other two read open
// work areas, so their fixtures first write small tables to the firm directory and open them under
// the aliases the functions look for, pa and kli. Those tests also compare the selected area, the
// record numbers and, for pa, the controlling order after the call, since callers rely on finding
// them unchanged.
rt::Date ymd(int y, int m, int d) { return rt::Date::fromYmd(y, m, d); }

// Comparisons such as x < 1 are false for this value, so a lower limit alone would let it through;
// the tests below expect it to be refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- OBLICZ_DE_MINIMIS ---------------------------------------------------------

TEST(DeMinimis, WorkedExamples) {
  // The figure fits a rate of 2.43 per cent: the full payment is worth 10000 / 1.0243 = 9762.76
  // today, four yearly instalments of 2500 together 9420.816, and the difference is 341.944. With
  // the flat margin in the next check the rate becomes 5.83 per cent. The grid column is passed
  // before the row.
  EXPECT_NEAR(steps::OBLICZ_DE_MINIMIS(10000, 25, 100, ymd(2016, 1, 1), 1, 1, false), 341.944, 0.0005);
  EXPECT_NEAR(steps::OBLICZ_DE_MINIMIS(10000, 25, 100, ymd(2016, 1, 1), 1, 1, true), 752.527, 0.0005);
  EXPECT_NEAR(steps::OBLICZ_DE_MINIMIS(1000, 30, 50, ymd(2009, 3, 15), 2, 3, false), 43.523, 0.0005);
}

// With v = 1 / (1 + rate), the expected value is 1000v rounded to grosze, less 500v and 500v². For
// the last case the rate is 1.83 + 0.60 = 2.43 per cent: 976.28 - 488.138 - 476.558 = 11.584.
TEST(DeMinimis, ReferenceRateInForceOnTheDate) {
  // Two instalments of 500 at a margin of 60 basis points: the result depends on the rate alone.
  struct Case {
    rt::Date date;
    double expected;  // for the rate of that date
  } const cases[] = {
      {ymd(2008, 7, 1), 30.6415},    // 6.42
      {ymd(2009, 3, 15), 32.0001},   // 6.78, the row of 2009-01-01
      {ymd(2009, 6, 1), 23.2045},    // 4.53, from its first day
      {ymd(2020, 5, 5), 11.5839},    // 1.83, the newest row
  };
  for (const Case& c : cases)
    EXPECT_NEAR(steps::OBLICZ_DE_MINIMIS(1000, 50, 100, c.date, 1, 1, false), c.expected, 0.0005) << rt::dtos(c.date);
}

TEST(DeMinimis, Instalments) {
  // Three instalments of 300 make 900; a fourth would pass 1000, so only the remaining 100 is left
  // for it.
  EXPECT_EQ(steps::deMinimisInstalments(1000, 30), (std::vector<double>{300, 300, 300, 100}));
  // The instalment is rounded to 333.33, so three of them leave 0.01 and a fourth, tiny one
  // follows. It is the result of subtractions, hence the tolerance in its check.
  const std::vector<double> thirds = steps::deMinimisInstalments(1000, 33.333);
  ASSERT_EQ(thirds.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(thirds[static_cast<std::size_t>(i)], 333.33);
  EXPECT_NEAR(thirds[3], 0.01, 1e-9);
  EXPECT_EQ(steps::deMinimisInstalments(1000, 150), (std::vector<double>{1000}));
  EXPECT_TRUE(steps::deMinimisInstalments(50, 1).empty());  // instalments of 0.50
  EXPECT_TRUE(steps::deMinimisInstalments(kNaN, 25).empty());
  EXPECT_TRUE(steps::deMinimisInstalments(1000, kNaN).empty());
  EXPECT_TRUE(steps::deMinimisInstalments(kInf, 25).empty());
}

TEST(DeMinimis, RefusalsAtTheirEdges) {
  const rt::Date d = ymd(2016, 1, 1);
  // Nearly every row spoils one value of an otherwise accepted set, so that a single rule decides.
  // An amount of 9.99 at 25 per cent, for example, still gives an instalment above 1 and fails by
  // the amount alone. The calls pass false for the flat margin because the row and column are
  // checked only then.
  struct Case {
    const char* what;
    double amount, instalment, percent;
    rt::Date date;
    double column, row;
  } const refused[] = {
      {"date before July 2008", 10000, 25, 100, ymd(2008, 6, 30), 1, 1},
      {"empty date", 10000, 25, 100, rt::Date{}, 1, 1},
      {"amount below 10", 9.99, 25, 100, d, 1, 1},
      {"instalment percentage below 1", 10000, 0.5, 100, d, 1, 1},
      {"percentage below 1", 10000, 25, 0.5, d, 1, 1},
      {"instalment below 1", 50, 1, 100, d, 1, 1},
      {"column 0", 10000, 25, 100, d, 0, 1},
      {"column 4", 10000, 25, 100, d, 4, 1},
      {"row 6", 10000, 25, 100, d, 1, 6},
      {"row not whole", 10000, 25, 100, d, 1, 1.5},
      // An amount or share that is no number would never be paid off.
      {"amount not a number", kNaN, 25, 100, d, 1, 1},
      {"amount infinite", kInf, 25, 100, d, 1, 1},
      {"instalment percentage not a number", 10000, kNaN, 100, d, 1, 1},
      {"instalment percentage infinite", 10000, kInf, 100, d, 1, 1},
      {"percentage not a number", 10000, 25, kNaN, d, 1, 1},
      {"percentage infinite", 10000, 25, kInf, d, 1, 1},
      {"row not a number", 10000, 25, 100, d, 1, kNaN},
  };
  for (const Case& c : refused)
    EXPECT_EQ(steps::OBLICZ_DE_MINIMIS(c.amount, c.instalment, c.percent, c.date, c.column, c.row, false), 0)
        << c.what;
  // The lower limit itself is accepted: 9.76 for the full payment less two discounted instalments
  // of 5, together 9.647, leaves 0.113.
  EXPECT_NEAR(steps::OBLICZ_DE_MINIMIS(10, 50, 100, d, 1, 1, false), 0.113, 0.0005);  // 10 is computed
  // An amount near the largest number overflows on the way: a number still comes back.
  const double huge = steps::OBLICZ_DE_MINIMIS(1e308, 100, 100, d, 1, 1, false);
  EXPECT_TRUE(std::isfinite(huge) && huge >= 0) << huge;
}

// An instalment of 150 per cent is cut to the whole amount, so both sides discount the same 1000
// over one period. Only the full payment is rounded to grosze, which can leave at most half a
// grosz, and a negative difference comes back as 0.
TEST(DeMinimis, OneInstalmentGivesAtMostTheRoundingOfTheFullPayment) {
  const double r = steps::OBLICZ_DE_MINIMIS(1000, 150, 100, ymd(2016, 1, 1), 5, 3, false);
  EXPECT_GE(r, 0);
  EXPECT_LE(r, 0.005);
}

// Column 0 and row 99 would be refused with the grid margin, so an equal result shows that they
// are not looked at.
TEST(DeMinimis, FlatMarginIgnoresTheGridArguments) {
  const double flat = steps::OBLICZ_DE_MINIMIS(10000, 25, 100, ymd(2016, 1, 1), 1, 1, true);
  EXPECT_EQ(steps::OBLICZ_DE_MINIMIS(10000, 25, 100, ymd(2016, 1, 1), 0, 99, true), flat);
  EXPECT_EQ(steps::OBLICZ_DE_MINIMIS(10000, 25, 100, ymd(2016, 1, 1), 3, 5, true), flat);
}

// --- USTAL_ZATRUDNIENIE -----------------------------------------------------------

class EmploymentYears : public FirmTest {
 protected:
  void SetUp() override {
    FirmTest::SetUp();
    const rt::Value open{rt::Date{}};
    // The second period of E2 is stored before its first, so the years come out right only when
    // the rows are read in the order of the ppp tag and not of the record numbers.
    const std::vector<rt::Array> periods{
        {"E1", "1", day(2019, 3, 1), open},
        {"E2", "2", day(2018, 7, 1), day(2019, 12, 31)},
        {"E2", "1", day(2018, 1, 1), day(2018, 6, 30)},
        {"E3", "1", day(2015, 1, 1), day(2016, 12, 31)},
        {"E3", "2", day(2020, 1, 1), open},
        {"E4", "1", day(2027, 1, 1), open},
        {"E5", "1", day(2010, 5, 1), open},
        {"E6", "1", day(2020, 1, 1), day(2020, 12, 31)},
        {"E6", "2", day(2020, 1, 1), day(2020, 12, 31)},
        {"E7", "1", day(2000, 1, 1), day(2020, 12, 31)},
        {"E7", "2", day(2005, 1, 1), day(2006, 12, 31)},
        {"E8", "1", rt::Value(rt::Date{}), day(2020, 12, 31)},
    };
    std::vector<rt::Array> rows;
    // The size is read before the row is added, so the identifiers run from P1 to P12 and match
    // the record numbers.
    for (const auto& p : periods) rows.push_back({"P" + std::to_string(rows.size() + 1), p[0], p[1], p[2], p[3]});
    table("p_pa", {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"SORT", 'C', 3, 0}, {"P5", 'D', 8, 0},
                   {"P6", 'D', 8, 0}},
          rows);
    ASSERT_EQ(INDEXON(firm + "p_pa", {{"lpp", "lpp"}, {"ppp", "lpp_p+sort"}}), kIndexDone);
    // Three records, so that record 2 is neither the first nor the last and a pointer moved to
    // either end is noticed.
    table("other", {{"NAZWA", 'C', 10, 0}}, {{"a"}, {"b"}, {"c"}});
  }
  // Opens pa under the lpp tag although the function walks by ppp, and parks it on record 4, so
  // that a missing restore of order or record shows up in the tests.
  void openPa() {
    ASSERT_TRUE(OTWORZ(firm, "p_pa.dbf", "pa", "lpp"));
    db::area().go(4);
  }
  // Pads to the width of LPP_P, since the function compares the whole field exactly.
  static std::string id(std::string_view lpp) { return rt::padRight(lpp, 10); }
  static std::vector<int> years(int from, int to) {
    std::vector<int> out;
    for (int y = from; y <= to; ++y) out.push_back(y);
    return out;
  }
};

// For E7 the period starting in 2005 cuts the first one, which ran to 2020, to the end of 2004;
// the two then adjoin and join up to 2006, and the years 2007 to 2020 are lost. For E6 the second,
// equal period cuts the first to the day before its own start, so 2020 appears once.
TEST_F(EmploymentYears, YearsOfTheNormalisedPeriods) {
  openPa();
  struct Case {
    const char* lpp;
    const char* lastYear;
    std::vector<int> expected;
  } const cases[] = {
      {"E1", "2025", years(2019, 2025)},                    // open end: up to the last year
      {"E2", "2025", {2018, 2019}},                         // adjoining periods joined
      {"E3", "2022", {2015, 2016, 2020, 2021, 2022}},       // the gap stays out
      {"E4", "2025", {}},                                   // starts after the last year
      {"E5", "2025", years(2010, 2025)},
      {"E6", "2025", {2020}},                               // the same period twice
      {"E7", "2025", years(2000, 2006)},                    // the later start cuts the longer period
      {"E8", "2025", {}},                                   // no start date
      {"E9", "2025", {}},                                   // no periods
      {"E1", "abc", {}},                                    // no year: 0
  };
  for (const Case& c : cases) EXPECT_EQ(steps::USTAL_ZATRUDNIENIE(id(c.lpp), c.lastYear), c.expected) << c.lpp;
  // A short identifier finds the rows by the seek but equals none of them exactly.
  EXPECT_TRUE(steps::USTAL_ZATRUDNIENIE("E1", "2025").empty());
}

TEST_F(EmploymentYears, SelectedAreaRecordAndOrderAreGivenBack) {
  openPa();
  ASSERT_TRUE(OTWORZ(firm, "other.dbf", "oth"));
  db::area().go(2);
  // A seek that finds nothing leaves the pointer off any matching row, so the return to record 4
  // has to work on that path as well.
  for (const char* lpp : {"E3", "E9"}) {  // found and not found
    steps::USTAL_ZATRUDNIENIE(id(lpp), "2025");
    ASSERT_NE(db::current(), nullptr);
    EXPECT_EQ(db::current()->alias(), "OTH");
    EXPECT_EQ(db::current()->recNo(), 2u);
    EXPECT_EQ(rt::lower(db::find("pa")->order()), "lpp");
    EXPECT_EQ(db::find("pa")->recNo(), 4u);
  }
}

// A runtime error in the middle of the walk (periods without p6, read at the
// employee's first dated period, the second row) still gives both areas back.
TEST_F(EmploymentYears, AnErrorMidWalkStillGivesTheAreasBack) {
  // The first row of E1 has an empty start and is passed over without reading p6, so the error
  // comes only after the walk has already moved through pa.
  table("p_pb", {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"SORT", 'C', 3, 0}, {"P5", 'D', 8, 0}},
        {{"P1", "E1", "1", rt::Value(rt::Date{})}, {"P2", "E1", "2", day(2019, 3, 1)}, {"P3", "E2", "1", day(2018, 1, 1)}});
  ASSERT_EQ(INDEXON(firm + "p_pb", {{"lpp", "lpp"}, {"ppp", "lpp_p+sort"}}), kIndexDone);
  // The function goes by the alias, so a differently named file can stand in for p_pa.
  ASSERT_TRUE(OTWORZ(firm, "p_pb.dbf", "pa", "lpp"));
  // Record 3 belongs to E2 and is not on the path of the walk for E1, so finding it again proves a
  // real restore.
  db::area().go(3);
  ASSERT_TRUE(OTWORZ(firm, "other.dbf", "oth"));
  db::area().go(2);
  const rt::ErrorPtr err = rt::trapped([] { steps::USTAL_ZATRUDNIENIE(id("E1"), "2025"); });
  ASSERT_NE(err, nullptr);
  ASSERT_NE(db::current(), nullptr);
  EXPECT_EQ(db::current()->alias(), "OTH");
  EXPECT_EQ(db::current()->recNo(), 2u);
  EXPECT_EQ(rt::lower(db::find("pa")->order()), "lpp");
  EXPECT_EQ(db::find("pa")->recNo(), 3u);
}

TEST_F(EmploymentYears, WithNoAreaSelectedPaStaysSelected) {
  openPa();
  // openPa() leaves pa selected, so the selection has to be dropped explicitly. The function then
  // has no area to return to, but still puts back the record and order of pa.
  db::selectNone();
  EXPECT_EQ(steps::USTAL_ZATRUDNIENIE(id("E2"), "2025"), (std::vector<int>{2018, 2019}));
  ASSERT_NE(db::current(), nullptr);
  EXPECT_EQ(db::current()->alias(), "PA");
  EXPECT_EQ(db::current()->recNo(), 4u);
  EXPECT_EQ(rt::lower(db::current()->order()), "lpp");
}

// The set-up writes the table but openPa() is not called here; the function does not open the file
// itself.
TEST_F(EmploymentYears, WithoutThePeriodsAreaItIsARuntimeError) {
  const rt::ErrorPtr err = rt::trapped([] { steps::USTAL_ZATRUDNIENIE(id("E1"), "2025"); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrNoAlias);
}

// --- KLI_NAZWA ---------------------------------------------------------------------

class ClientName : public FirmTest {
 protected:
  // Opens the clients as kli on the given record.
  void clients(const std::vector<rt::Array>& rows, std::uint32_t at = 1) {
    table("klient", {{"NAZWA_SK", 'C', 40, 0}, {"NAZWA_PL", 'C', 120, 0}}, rows);
    ASSERT_TRUE(OTWORZ(firm, "klient.dbf", "kli"));
    db::area().go(at);
  }
};

TEST_F(ClientName, FullNameWhenClearlyLonger) {
  // The full name wins from 6 extra characters on: ABC has 3, so 9 are enough and 8 are not.
  // Lengths are taken after trimming the ends but before inner blanks are reduced, so the 9
  // characters of "A   B   C" beat AB although only 5 remain in the result.
  struct Case {
    const char* shortName;
    std::string fullName;
    std::string expected;
  } const cases[] = {
      {"ABC", "ABCDEFGHI", "ABCDEFGHI"},                     // 6 longer
      {"ABC", "ABCDEFGH", "ABC"},                            // 5 longer
      {"", "ABCDE", ""},                                     // 80 blanks
      {"", "ABCDEF", "ABCDEF"},
      {"  Firma  ", "  Firma   Nowak  i   syn ", "Firma Nowak i syn"},
      {"AB", "A   B   C", "A B C"},                          // the runs count in the comparison
      {"Jan   Kowalski", "Jan", "Jan Kowalski"},
      {"K", std::string(100, 'x'), std::string(80, 'x')},    // cut to 80
  };
  std::vector<rt::Array> rows;
  for (const Case& c : cases) rows.push_back({c.shortName, c.fullName});
  clients(rows);
  db::WorkArea& kli = *db::find("kli");
  // Record numbers start at 1 and array positions at 0, hence n - 1 for the expected name.
  for (std::uint32_t n = 1; n <= std::size(cases); ++n) {
    kli.go(n);
    const std::string name = steps::KLI_NAZWA();
    EXPECT_EQ(name, rt::padRight(cases[n - 1].expected, 80)) << n;
    EXPECT_EQ(kli.recNo(), n);
  }
}

// The table opened last is the selected one, so the name must come from kli by its alias. Record 1
// would give A, so the result also shows that the current record 2 was read.
TEST_F(ClientName, ReadsKliWithoutSelectingIt) {
  clients({{"A", "Alfa"}, {"B", "Beta Gamma Delta"}}, 2);
  table("other", {{"NAZWA", 'C', 10, 0}}, {{"a"}});
  ASSERT_TRUE(OTWORZ(firm, "other.dbf", "oth"));
  EXPECT_EQ(rt::trimRight(steps::KLI_NAZWA()), "Beta Gamma Delta");
  EXPECT_EQ(db::current()->alias(), "OTH");
  EXPECT_EQ(db::find("kli")->recNo(), 2u);
}

TEST_F(ClientName, WithoutKliItIsARuntimeError) {
  const rt::ErrorPtr err = rt::trapped([] { steps::KLI_NAZWA(); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrNoAlias);
}

}  // namespace
}  // namespace steps_testing::payroll
