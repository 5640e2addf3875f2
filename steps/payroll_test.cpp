// Payroll steps on small firm folders: employment periods, calendar, formula
// identifiers, bills, widenings, the components table, absence sums, data fields.
#include "steps/payroll_testing.h"

namespace steps_testing::payroll {
namespace {

// Supplies the tables that the employment step reads: employees, their periods and their
// contracts. Tests give short rows and the helpers add the identifiers, so expected values can
// follow the order in which the rows were stored.
class PayrollSteps : public FirmTest {
 protected:
  // Rows {lpp_p, sort, p5, p6}; the record identifier is the row number.
  void periods(const std::vector<rt::Array>& rows, int fieldCount = 5) {
    std::vector<rt::Array> full;
    // The size before the insertion gives the number, so the first row becomes P1 and the second
    // P2.
    for (const auto& r : rows) full.push_back({"P" + std::to_string(full.size() + 1), r[0], r[1], r[2], r[3]});
    table("p_pa",
          padded({{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"SORT", 'C', 3, 0}, {"P5", 'D', 8, 0},
                      {"P6", 'D', 8, 0}},
                     fieldCount),
          full);
  }
  void employees(const std::vector<std::string>& ids) {
    std::vector<rt::Array> rows;
    for (const auto& id : ids) rows.push_back({rt::Value(id), rt::Value("Kowalski")});
    table("p_p", {{"LPP", 'C', 10, 0}, {"P7", 'C', 30, 0}}, rows);
  }
  void contracts(const std::vector<rt::Array>& rows) {
    table("p_um", {{"LPP", 'C', 10, 0}, {"LPP_UP", 'C', 10, 0}, {"IFT", 'C', 2, 0}, {"IFT2", 'C', 1, 0}}, rows);
  }
  // Reads the dates in stored order, not in the order of the index. A blank date comes out of dtos
  // as eight spaces, which is what the expected lists hold for a period still open.
  std::vector<std::string> ends() {
    std::vector<std::string> out;
    for (const auto& v : column("p_pa", "p6")) out.push_back(rt::dtos(v.date()));
    return out;
  }
};

// The step walks the periods employee by employee in the order of sort. For E1 the end 31 March
// 2024 is found first and closes the period begun on 1 January, but not the one begun on 1 May.
// The end does not pass to the next employee: it would otherwise close E3's first period, which
// began in 2020.
TEST_F(PayrollSteps, OpenPeriodsTakeTheRunningEndDate) {
  employees({"E1", "E2", "E3"});
  const rt::Value open{rt::Date{}};
  periods({
      {"E1", "2", day(2024, 1, 1), open},             // before the dated one's end: closed by it
      {"E1", "1", day(2023, 1, 1), day(2024, 3, 31)},  // stored second, walked first
      {"E1", "3", day(2024, 5, 1), open},             // starts after the running end: stays open
      {"E3", "1", day(2020, 1, 1), open},             // nothing ran before it: stays open
      {"E3", "2", day(2021, 1, 1), day(2021, 6, 30)},
      {"E3", "3", day(2021, 3, 1), open},
      {"E9", "1", day(2019, 1, 1), day(2030, 1, 1)},  // no such employee: never visited
      {"E9", "2", day(2020, 1, 1), open},
  });
  // The table has to exist even without rows, because the same step also works on the contracts.
  contracts({});
  ASSERT_EQ(failure(steps::I_25_01_009), "");
  // The second value was there from the start; the first was copied from it. E9's open period
  // stays blank although the end before it is in 2030, since the walk starts from the employees
  // table.
  EXPECT_EQ(ends(), (std::vector<std::string>{"20240331", "20240331", "        ", "        ", "20210630", "20210630",
                                              "20300101", "        "}));
  EXPECT_EQ(tags("p_pa"), "lpp=lpp,ppp=lpp_p+sort");
  EXPECT_EQ(stamp(), stampOf("009"));
  expectSecondRunChangesNothing(steps::I_25_01_009);
}

// A code field two characters wide holds 9 as "9 ", and that must not count as 99. Where the code
// matches, the second code is set to 1 if it is blank; one that is already there, such as the 2 of
// U2, is kept.
TEST_F(PayrollSteps, SecondCodeOfNinetyNineIsFilledOnlyOnAnExactMatch) {
  employees({});
  periods({});
  contracts({{"U1", "A", "99", ""}, {"U2", "A", "99", "2"}, {"U3", "A", "98", ""}, {"U4", "A", "9", ""}});
  // typ2 is three wide: its "99" reads "99 " and is not exactly "99".
  table("p_ift", {{"TYP1", 'C', 2, 0}, {"T1", 'C', 1, 0}, {"TYP2", 'C', 3, 0}, {"T2", 'C', 1, 0},
                  {"TYP3", 'C', 2, 0}, {"T3", 'C', 1, 0}},
        {{"99", "", "99", "", "99", "3"}, {"", "", "", "", "99", ""}});
  ASSERT_EQ(failure(steps::I_25_01_009), "");
  EXPECT_EQ(column("p_um", "ift2"), (std::vector<rt::Value>{"1", "2", "", ""}));
  const std::vector<Row> ift = rows("p_ift");
  // The three pairs of a record are judged separately: t1 is filled, t2 is not because typ2 is
  // wider, and t3 keeps its 3. In the second record t3 is blank and gets the 1.
  EXPECT_EQ(ift[0].values, (rt::Array{"99", "1", "99", "", "99", "3"}));
  EXPECT_EQ(ift[1].values, (rt::Array{"", "", "", "", "99", "1"}));
  EXPECT_EQ(tags("p_um"), "lpp=lpp,prc=lpp_up");
  expectSecondRunChangesNothing(steps::I_25_01_009);
}

TEST_F(PayrollSteps, WithoutTheCodeTableTheStepGoesOnAndCreatesNone) {
  employees({"E1"});
  periods({{"E1", "1", day(2024, 1, 1), rt::Value(rt::Date{})}});
  // The contract shows that the work on p_um does not depend on the code table being there.
  contracts({{"U1", "A", "99", ""}});
  ASSERT_EQ(failure(steps::I_25_01_009), "");
  EXPECT_FALSE(exists("p_ift.dbf"));
  EXPECT_EQ(column("p_um", "ift2")[0].text(), "1");
  EXPECT_EQ(stamp(), stampOf("009"));
}

class CalendarStep : public FirmTest {
 protected:
  // Months run downwards, so the place of a record and its month disagree. A step that searched
  // for December, or followed the index, would hit another record than one that goes to record 12.
  void calendar(int months) {
    std::vector<rt::Array> rows;
    for (int m = months; m >= 1; --m) rows.push_back({"K1", m, 21, "6,7,"});  // stored from December down
    table("p_cals", {{"LPP_K", 'C', 10, 0}, {"MC", 'N', 2, 0}, {"DR", 'N', 2, 0}, {"DW", 'C', 40, 0}}, rows);
  }
};

// With 13 rows the months are stored from 13 down to 1, so record 12 holds month 2. In index order
// the twelfth would be month 12, which is stored second; the check on the month below rules that
// out.
TEST_F(CalendarStep, TwelfthRecordIsWrittenWhateverItsMonth) {
  calendar(13);
  ASSERT_EQ(failure(steps::I_25_01_010), "");
  const std::vector<Row> r = rows("p_cals");
  for (std::size_t i = 0; i < r.size(); ++i) {
    const bool twelfth = i == 11;
    // Both values are written together: the count goes from 21 to 20 and the list of days is
    // replaced, not extended.
    EXPECT_EQ(r[i].values[2].num(), twelfth ? 20 : 21) << i;
    EXPECT_EQ(r[i].values[3].text(), twelfth ? "6,7,13,14,20,21,24,25,26,27,28," : "6,7,") << i;
  }
  EXPECT_EQ(r[11].values[1].num(), 2);  // the record's own month is no test
  EXPECT_EQ(tags("p_cals"), "lpp=lpp_k+strzero(mc,2,0)");
  expectSecondRunChangesNothing(steps::I_25_01_010);
}

// Eleven records have no twelfth. The step must neither fail nor fall back on the last one, and it
// still stamps its version.
TEST_F(CalendarStep, ShortCalendarIsLeftUnwritten) {
  calendar(11);
  const std::string before = dump(false);
  ASSERT_EQ(failure(steps::I_25_01_010), "");
  // The step has built an index that was not there before. Deleting it makes the two dumps
  // comparable, and the assertion shows that it had been built.
  ASSERT_TRUE(DEL_FILE(firm + "p_cals.cdx"));
  EXPECT_EQ(dump(false), before);
  EXPECT_EQ(stamp(), stampOf("010"));
}

// Builds tables in which just the places of the eight formula fields matter. Field names follow
// their places, so a table starting at 16 has F16 to F23.
class FormulaStep : public FirmTest {
 protected:
  // Formula fields at first..first+7 with the given widths; filler fields before.
  void formulas(const std::string& name, int first, const std::vector<int>& widths,
                const std::vector<rt::Array>& texts) {
    db::Structure s = padded({}, first - 1);
    for (std::size_t i = 0; i < widths.size(); ++i) s.push_back({"F" + std::to_string(first + i), 'C', widths[i], 0});
    std::vector<rt::Array> rows;
    for (const auto& t : texts) {
      // The blanks stand for the fillers in front, so that the given texts land from field first
      // onwards.
      rt::Array r(static_cast<std::size_t>(first - 1), rt::Value(""));
      r.insert(r.end(), t.begin(), t.end());
      rows.push_back(r);
    }
    table(name, s, rows);
  }
  // Here row counts from 0, while first is a field number counted from 1.
  rt::Array formulaValues(const std::string& name, int first, std::size_t row = 0) {
    const rt::Array v = rows(name)[row].values;
    return rt::Array(v.begin() + first - 1, v.end());
  }
};

TEST_F(FormulaStep, IdentifiersAreRenamedInUpperCaseOnlyWhereTheyOccur) {
  // The prefix has 8 characters and the ones 22, which fills the 30. M_STAZ(B) is two longer than
  // MC_STAZ, so the result would need 32.
  const std::string nearlyFull = "MC_STAZ+" + std::string(22, '1');  // 30 of 30: two more do not fit
  // The fourth field is 9 wide on purpose: rok_staz has 8 characters and R_STAZ(B) has 9, which
  // just fits and must be accepted.
  formulas("p_skld", 16, {30, 30, 30, 9, 30, 30, 30, 30},
           {{"mc_staz*2", "placa*0.2", nearlyFull, "rok_staz", "ROK_STAZ+MC_STAZ", "Mc_Staz", "stawka", ""}});
  formulas("p_sklm", 7, {30, 30, 30, 30, 30, 30, 30, 30},
           {{"", "rok_staz*mc_staz", "x", "y", "z", "rok_staz", "", "premia"}});
  ASSERT_EQ(failure(steps::I_25_01_017), "");
  // The first four formula fields take the form with brackets and the last four the short one,
  // RSTAZB and MSTAZB. The search ignores case. Formulas without either identifier keep their
  // lower-case letters, so placa*0.2 is unchanged.
  EXPECT_EQ(formulaValues("p_skld", 16), (rt::Array{"M_STAZ(B)*2", "placa*0.2", nearlyFull, "R_STAZ(B)",
                                                    "RSTAZB+MSTAZB", "MSTAZB", "stawka", ""}));
  EXPECT_EQ(formulaValues("p_sklm", 7),
            (rt::Array{"", "R_STAZ(B)*M_STAZ(B)", "x", "y", "z", "RSTAZB", "", "premia"}));
  // The formula that would not fit is kept whole and named in the firm's report.
  ASSERT_EQ(steps::context().terr.size(), 1u);
  const std::string& line = steps::context().terr[0];
  // The report counts fields from 1: the third formula of a table that starts at 16 is field 18.
  EXPECT_NE(line.find("p_skld.dbf, rekord 1, pole 18"), std::string::npos) << line;
  EXPECT_EQ(stamp(), stampOf("017"));
  expectSecondRunChangesNothing(steps::I_25_01_017);
}

// Seven widths from 16 reach field 22, so the eighth formula has no field. The step must stop with
// an error and leave the old stamp, so that the firm still counts as not updated.
TEST_F(FormulaStep, MissingFormulaFieldFailsTheStep) {
  formulas("p_skld", 16, {30, 30, 30, 30, 30, 30, 30}, {{"", "", "", "", "", "", ""}});  // no field 23
  formulas("p_sklm", 7, {30, 30, 30, 30, 30, 30, 30, 30}, {{"", "", "", "", "", "", "", ""}});
  ASSERT_NE(run(steps::I_25_01_017), nullptr);
  EXPECT_EQ(stamp(), stampOf("000"));
}

class BillSteps : public FirmTest {
 protected:
  // The seven fields here and the eight added below are also the order of the values in the test
  // rows; a field put in between would shift those rows.
  db::Structure base() {
    return {{"LPP", 'C', 10, 0},     {"LPP_UP", 'C', 10, 0}, {"IM", 'C', 10, 0},      {"KWOTA", 'N', 12, 2},
            {"ROR", 'N', 12, 2},     {"GOTOWKA", 'N', 12, 2}, {"FP", 'N', 12, 2}};
  }
  // The state after the payout step: the same eight fields, in the order the rows rely on, bring
  // the table to 15 before any fillers.
  db::Structure withPayoutFields() {
    db::Structure s = base();
    s.insert(s.end(), {{"KOSZTY", 'N', 12, 2},
                       {"PODATEK", 'N', 12, 2},
                       {"WYPLATA", 'N', 12, 2},
                       {"IS_K", 'C', 1, 0},
                       {"IS_P", 'C', 1, 0},
                       {"IS_R", 'C', 1, 0},
                       {"ZUS52", 'N', 12, 2},
                       {"IS_Z52", 'C', 1, 0}});
    return s;
  }
  // The named fields of one row, as text.
  std::string row(std::size_t n, const std::vector<std::string>& names) {
    // Looks fields up by name, so it works for the made-up structures and for those the step has
    // extended alike. n counts from 0.
    std::string out;
    for (const auto& name : names) out += name + "=" + rt::textForm(column("p_us", name)[n]) + " ";
    return out;
  }
};

// The payout is the amount less both deductions: 100.50 - 9.05 - 12 = 79.45. It goes to ror when
// is_r is T and to gotowka otherwise, and the other of the two becomes 0. The old values 1, 2, 4,
// 5 and 7 are unlike any result, so a field left over would show.
TEST_F(BillSteps, FlatRateBillIsRecomputed) {
  // kwota, ror, gotowka, fp; koszty, podatek, wyplata, is_k, is_p, is_r, zus52, is_z52
  const rt::Array transfer{"B1", "U1", "Jan", 100.50, 5, 7, 3, 1, 2, 4, "T", "T", "T", 0, "N"};
  const rt::Array cash{"B2", "U1", "Jan", 100.50, 0, 7, 3, 1, 2, 4, "T", "T", "N", 0, "N"};
  const rt::Array other{"B3", "U1", "Jan", 50, 5, 7, 3, 1, 2, 4, "T", "N", "T", 6, "N"};
  // 22 fields are below the step's limit of 24, while zus52 and is_z52 are already among them.
  table("p_us", padded(withPayoutFields(), 22), {transfer, cash, other});
  ASSERT_EQ(failure(steps::I_25_01_024), "");
  const std::vector<std::string> names{"zus52", "podatek", "wyplata", "ror", "gotowka", "fp", "koszty", "is_z52", "is_k"};
  EXPECT_EQ(row(0, names), "zus52=9.05 podatek=12 wyplata=79.45 ror=79.45 gotowka=0 fp=0 koszty=0 is_z52=T is_k=N ");
  EXPECT_EQ(row(1, names), "zus52=9.05 podatek=12 wyplata=79.45 ror=0 gotowka=79.45 fp=0 koszty=0 is_z52=T is_k=N ");
  // Not flat rate: only wyplata, is_k and koszty change.
  EXPECT_EQ(row(2, names), "zus52=6 podatek=2 wyplata=50 ror=5 gotowka=7 fp=3 koszty=0 is_z52=N is_k=N ");
  EXPECT_EQ(tags("p_us"), "lpp=lpp,pim=im,lpp_up=lpp_up");
  EXPECT_EQ(stamp(), stampOf("024"));
  // The repeat must give the same sums: the calculation starts from kwota, which it does not
  // change, and not from the former payout.
  expectSecondRunChangesNothing(steps::I_25_01_024);
}

// Runs both steps on one table, the second on what the first left. 14 fields and the eight new
// ones make 22.
TEST_F(BillSteps, PayoutFieldsThenRecomputationInRunOrder) {
  // ror has two decimals, so 0.001 is stored as 0.00. The second bill therefore counts as not
  // transferred and gets is_r N, while the 5 of the first gives T.
  table("p_us", padded(base(), 14), {{"B1", "U1", "Jan", 100.50, 5, 0, 0}, {"B2", "U1", "Ewa", 80, 0.001, 0, 0}});
  ASSERT_EQ(failure(steps::I_25_01_021), "");
  const db::Structure after021 = structure("p_us");
  ASSERT_EQ(after021.size(), 22u);
  EXPECT_EQ(row(0, {"wyplata", "is_k", "is_z52", "is_p", "is_r"}), "wyplata=100.5 is_k=N is_z52=N is_p=N is_r=T ");
  EXPECT_EQ(row(1, {"wyplata", "is_r"}), "wyplata=80 is_r=N ");
  EXPECT_EQ(tags("p_us"), "lpp=lpp,pim=im,lpp_up=lpp_up");
  expectSecondRunChangesNothing(steps::I_25_01_021);

  // 22 fields are below 24, yet zus52 and is_z52 are there: nothing is added twice.
  ASSERT_EQ(failure(steps::I_25_01_024), "");
  EXPECT_EQ(structure("p_us").size(), 22u);
  // is_p is N after the payout step, so the bill is not recomputed as flat rate: the payout
  // remains the whole amount and ror its 5.
  EXPECT_EQ(row(0, {"wyplata", "koszty", "is_k", "ror", "zus52"}), "wyplata=100.5 koszty=0 is_k=N ror=5 zus52=0 ");
  EXPECT_EQ(stamp(), stampOf("024"));
  expectSecondRunChangesNothing(steps::I_25_01_024);
}

// 24 fields reach the limits of both steps. The row holds a payout of 4 for an amount of 100.50,
// which either calculation would have replaced.
TEST_F(BillSteps, TableWithAllFieldsOnlyGetsItsTags) {
  table("p_us", padded(withPayoutFields(), 24), {{"B1", "U1", "Jan", 100.50, 5, 7, 3, 1, 2, 4, "T", "T", "T", 0, "N"}});
  const std::string before = dump(false);
  ASSERT_EQ(failure(steps::I_25_01_021), "");
  ASSERT_EQ(failure(steps::I_25_01_024), "");
  EXPECT_EQ(tags("p_us"), "lpp=lpp,pim=im,lpp_up=lpp_up");
  // The new index would otherwise be the one difference between the dumps.
  ASSERT_TRUE(DEL_FILE(firm + "p_us.cdx"));
  EXPECT_EQ(dump(false), before);
}

// Both tables have a guard field whose width decides whether quite different fields are widened,
// so the helpers take just that width and keep the rest fixed.
class WideningSteps : public FirmTest {
 protected:
  // r1 is the width of the guard field. The four fields that get widened stand at 16 to 19 and
  // start at 100.
  void formulaTable(int r1) {
    db::Structure s{{"R1", 'C', r1, 0}};
    s = padded(s, 15);
    for (int i = 16; i <= 19; ++i) s.push_back({"F" + std::to_string(i), 'C', 100, 0});
    std::vector<rt::Array> rows;
    for (const char* t : {"a", "b", "c"}) {
      rt::Array r{rt::Value(t)};
      r.resize(15, rt::Value(""));
      // The last text fills its 100 characters completely, so a cut during the copying would show
      // in the comparison.
      r.insert(r.end(), {t, t, t, std::string(100, 'z')});
      rows.push_back(r);
    }
    table("p_skld", s, rows, {2});
  }
  // The guard is pimp, while the field that grows is opis at place 5, from 150 to 200.
  void settingsTable(int pimp) {
    db::Structure s{{"LPP", 'C', 10, 0}, {"PIMP", 'C', pimp, 0}, {"X3", 'C', 1, 0}, {"X4", 'C', 1, 0},
                    {"OPIS", 'C', 150, 0}};
    table("p_fcfg", s, {{"A", "p", "", "", "opis a"}, {"B", "q", "", "", "opis b"}}, {1});
  }
  // from and to are field numbers counted from 1, both included. The structure must reach as far
  // as to, as nothing here checks it.
  std::vector<int> widths(const std::string& name, int from, int to) {
    std::vector<int> out;
    const db::Structure s = structure(name);
    for (int i = from; i <= to; ++i) out.push_back(s[static_cast<std::size_t>(i - 1)].len);
    return out;
  }
};

// 159 is the last width below the guard. Unlike the rebuilds that drop such rows, this widening
// must keep the second row with its mark and its place.
TEST_F(WideningSteps, FormulaFieldsAreWidenedWithDeletedRowsKept) {
  formulaTable(159);
  ASSERT_EQ(failure(steps::I_25_01_031), "");
  EXPECT_EQ(widths("p_skld", 16, 19), (std::vector<int>{165, 165, 165, 165}));
  const std::vector<Row> r = rows("p_skld");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(r[1].deleted);
  EXPECT_EQ(r[1].values[0].text(), "b");
  EXPECT_EQ(r[2].values[18].text(), std::string(100, 'z'));
  EXPECT_EQ(stamp(), stampOf("031"));
  expectSecondRunChangesNothing(steps::I_25_01_031);
}

TEST_F(WideningSteps, SettingsFieldIsWidenedBelow180WithDeletedRowsKept) {
  settingsTable(179);
  ASSERT_EQ(failure(steps::I_25_01_036), "");
  EXPECT_EQ(widths("p_fcfg", 5, 5), (std::vector<int>{200}));
  const std::vector<Row> r = rows("p_fcfg");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_TRUE(r[0].deleted);
  EXPECT_EQ(r[0].values[4].text(), "opis a");
  EXPECT_EQ(stamp(), stampOf("036"));
  expectSecondRunChangesNothing(steps::I_25_01_036);
}

// 160 and 180 are the first widths that need nothing, one above those of the two tests before.
// Together they fix both limits.
TEST_F(WideningSteps, TablesWhoseGuardFieldIsWideEnoughAreLeftAlone) {
  formulaTable(160);
  settingsTable(180);
  expectTablesUnchanged(steps::I_25_01_031);
  expectTablesUnchanged(steps::I_25_01_036);
}

class ComponentStep : public FirmTest {
 protected:
  // STARE is not in the templates and has to disappear, the second row is marked deleted and has
  // to be dropped, and przelew is N or blank and has to become T.
  void oldComponents() {
    table("p_alu",
          {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"TYP", 'C', 2, 0}, {"PRZELEW", 'C', 1, 0},
           {"STARE", 'C', 5, 0}, {"OPIS", 'M', 10, 0}},
          {{"A1", "E1", "01", "N", "x", "opis A1"}, {"A2", "E1", "02", "N", "y", "opis A2"},
           {"A3", "E2", "01", "", "z", "opis A3"}},
          {2});
  }
  // The count decides what the step does to p_pa: with 10 fields it adds three, with 68 it leaves
  // the structure alone.
  void employmentPeriods(int fieldCount) {
    table("p_pa", padded({{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"SORT", 'C', 3, 0}}, fieldCount),
          {{"P1", "E1", "1"}});
  }
};

// The firm's rows are poured into the structure of the template: fields are matched by name, so
// PRZELEW and OPIS arrive although their places changed, NOWE stays blank and STARE is lost. The
// memo texts must come along, which needs the .fpt file beside the table.
TEST_F(ComponentStep, ComponentsAreRebuiltOnTheTemplateWithTheirMemos) {
  templ("p_alu", {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"TYP", 'C', 2, 0}, {"NOWE", 'C', 8, 0},
                          {"PRZELEW", 'C', 1, 0}, {"OPIS", 'M', 10, 0}});
  oldComponents();
  employmentPeriods(10);
  ASSERT_EQ(failure(steps::I_25_01_038), "");

  const db::Structure s = structure("p_alu");
  std::vector<std::string> names;
  for (const auto& f : s) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"LPP", "LPP_P", "TYP", "NOWE", "PRZELEW", "OPIS"}));
  const std::vector<Row> r = rows("p_alu");
  // Three rows less the one marked deleted; A3 thereby moves up to second place.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].values, (rt::Array{"A1", "E1", "01", "", "T", "opis A1"}));
  EXPECT_EQ(r[1].values, (rt::Array{"A3", "E2", "01", "", "T", "opis A3"}));
  EXPECT_FALSE(r[1].deleted);
  // alu.dbf stays in the folder after the step, and the repeat must cope with finding it there.
  EXPECT_TRUE(exists("alu.dbf"));
  EXPECT_TRUE(exists("p_alu.fpt"));
  EXPECT_EQ(tags("p_alu"), "lpp=lpp,ppp=lpp_p+typ");

  const db::Structure pa = structure("p_pa");
  // 10 fields and three new ones make 13, which is checked before the last of them are read.
  ASSERT_EQ(pa.size(), 13u);
  EXPECT_EQ(pa[10].name, "REF_OD");
  EXPECT_EQ(pa[12].name, "REF_KW");
  EXPECT_EQ(pa[12].dec, 2);
  EXPECT_EQ(tags("p_pa"), "lpp=lpp,ppp=lpp_p+sort");
  EXPECT_EQ(stamp(), stampOf("038"));
  expectSecondRunChangesNothing(steps::I_25_01_038);
}

// A template with rows of its own: they stand in the table once, after the
// step and after it ran again (a run that failed after the replacement is
// repeated from the start), and a firm's row equal to one of them is not doubled.
TEST_F(ComponentStep, TemplateRowsStandOnceHoweverOftenTheStepRuns) {
  const db::Structure s{{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"TYP", 'C', 2, 0}, {"PRZELEW", 'C', 1, 0},
                        {"OPIS", 'M', 10, 0}};
  templ("p_alu", s, {{"T1", "", "01", "N", "z szablonu"}, {"T2", "", "02", "", ""}});
  // The firm's T1 has przelew T and the template's has N. The two are equal once the step has set
  // its T, which is the state a former run leaves behind.
  table("p_alu", s, {{"A1", "E1", "01", "N", "opis A1"}, {"T1", "", "01", "T", "z szablonu"}});
  employmentPeriods(68);
  ASSERT_EQ(failure(steps::I_25_01_038), "");
  const auto once = dump(false);
  // The template's rows come first, then those of the firm. T1 stands once although both tables
  // had it.
  EXPECT_EQ(column("p_alu", "lpp"), (std::vector<rt::Value>{"T1", "T2", "A1"}));
  EXPECT_EQ(column("p_alu", "przelew"), (std::vector<rt::Value>{"T", "T", "T"}));
  EXPECT_EQ(column("p_alu", "opis"), (std::vector<rt::Value>{"z szablonu", "", "opis A1"}));
  for (const Row& r : rows("p_alu")) EXPECT_FALSE(r.deleted);
  // This run starts from a table that already contains the template's rows, so adding them again
  // without a comparison would give five rows.
  ASSERT_EQ(failure(steps::I_25_01_038), "");
  EXPECT_EQ(dump(false), once);
}

TEST_F(ComponentStep, TemplateWithoutMemoLeavesNoForeignMemoFile) {
  templ("p_alu", {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"TYP", 'C', 2, 0}, {"PRZELEW", 'C', 1, 0}});
  oldComponents();
  // Without a memo field the table needs no .fpt. The file planted here must not survive or be
  // taken for the memo file of the new table.
  ASSERT_TRUE(rt::writeWholeFile(firm + "alu.fpt", "stray memo file"));
  employmentPeriods(68);
  ASSERT_EQ(failure(steps::I_25_01_038), "");
  EXPECT_FALSE(exists("p_alu.fpt"));
  EXPECT_FALSE(exists("alu.fpt"));
  EXPECT_EQ(column("p_alu", "przelew"), (std::vector<rt::Value>{"T", "T"}));
  EXPECT_EQ(structure("p_pa").size(), 68u);
  EXPECT_EQ(tags("p_pa"), "lpp=lpp,ppp=lpp_p+sort");
}

// The template has to be found before the old table is touched. If the order were turned round,
// the firm would be left without its components when the step fails.
TEST_F(ComponentStep, MissingTemplateKeepsTheOldTable) {
  oldComponents();
  employmentPeriods(10);
  const std::string before = dump(false);
  ASSERT_NE(run(steps::I_25_01_038), nullptr);
  EXPECT_EQ(dump(false), before);
  EXPECT_EQ(stamp(), stampOf("000"));
}

// The months in p_f receive sums taken from the absences in p_n. The helpers number both tables
// themselves, F1 and N1 onwards, so the tests can list the meaningful values alone.
class AbsenceStep : public FirmTest {
 protected:
  void months(const std::vector<rt::Array>& rows, int fieldCount = 3) {
    std::vector<rt::Array> full;
    for (const auto& r : rows) full.push_back({"F" + std::to_string(full.size() + 1), r[0], r[1]});
    table("p_f", padded({{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"MC", 'C', 2, 0}}, fieldCount), full);
  }
  // {lpp_p, od, rmc, tzus, dr, dk, godz, kwota}
  void absences(const std::vector<rt::Array>& rows) {
    std::vector<rt::Array> full;
    for (const auto& r : rows) {
      rt::Array v{"N" + std::to_string(full.size() + 1)};
      v.insert(v.end(), r.begin(), r.end());
      full.push_back(v);
    }
    table("p_n",
          {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"OD", 'D', 8, 0}, {"RMC", 'C', 6, 0}, {"TZUS", 'C', 5, 0},
           {"DR", 'N', 3, 0}, {"DK", 'N', 3, 0}, {"GODZ", 'N', 6, 2}, {"KWOTA", 'N', 10, 2}},
          full);
  }
  // The order in the text is dk, dr, hours, amount, while the rows below give dr before dk. row
  // counts from 0.
  std::string sums(std::size_t row) {
    std::string out;
    for (const char* f : {"swy_dk", "swy_dr", "swy_gn", "swy_wyn"}) out += rt::textForm(column("p_f", f)[row]) + " ";
    return out;
  }
};

// Hours are written as hours and minutes and summed as decimal hours: 4.45 and 8.30 are 4 h 45 min
// and 8 h 30 min, together 13 h 15 min, hence 13.25. In the same way 0.30 gives 0.5.
TEST_F(AbsenceStep, MarchSumsOfTheCodeIn2025) {
  months({{"E1", "03"}, {"E1", "04"}, {"E2", "03"}, {"E3", "03"}, {"E4", "03"}});
  absences({
      {"E1", day(2025, 3, 10), "202503", "SWY", 1, 1, 4.45, 150},
      {"E1", day(2025, 3, 3), "202503", "SWY", 1, 1, 8.30, 200},
      {"E1", day(2025, 3, 20), "202503", "CHO", 5, 5, 9.00, 900},  // another code
      {"E1", day(2024, 3, 3), "202403", "SWY", 1, 1, 8.00, 100},   // another year
      {"E2", day(2025, 3, 3), "202503", "CHO", 2, 2, 8.00, 100},   // other codes only
      {"E2", day(2025, 3, 4), "202503", "SWY", 1, 1, 0.00, 100},   // the code without hours
      {"E3", day(2025, 2, 25), "202503", "SWY", 1, 1, 1.00, 10},   // dated February: never visited
      {"E3", day(2025, 3, 5), "202504", "SWY", 1, 1, 1.00, 10},    // booked to April: ends the walk
      {"E3", day(2025, 3, 20), "202503", "SWY", 1, 1, 2.00, 20},
      {"E4", day(2025, 3, 1), "202503", "SWY", 3, 2, 0.30, 40},
  });
  ASSERT_EQ(failure(steps::I_25_01_040), "");
  EXPECT_EQ(sums(0), "2 2 13.25 350 ");
  EXPECT_EQ(sums(1), "0 0 0 0 ");
  // The entry with the right code but no hours adds nothing, neither its day nor its amount of
  // 100.
  EXPECT_EQ(sums(2), "0 0 0 0 ");
  // The walk goes by date and stops at 5 March, which is booked to another month, so the matching
  // entry of 20 March is not reached.
  EXPECT_EQ(sums(3), "0 0 0 0 ");
  // E4 has different values for the two day fields, 3 and 2, so mixing them up would be noticed.
  EXPECT_EQ(sums(4), "2 3 0.5 40 ");
  EXPECT_EQ(tags("p_n"), "lpp=lpp,lmc=lpp_p+dtos(od)");
  EXPECT_EQ(tags("p_f"), "lpp=lpp,lmc=mc+lpp_p");
  EXPECT_EQ(stamp(), stampOf("040"));
  expectSecondRunChangesNothing(steps::I_25_01_040);
}

// The absence in this test would give sums other than zero. Zeros in the month and no index for
// p_n show that the step did not go through the absences at all.
TEST_F(AbsenceStep, MonthTableWithTheFieldsOnlyGetsItsTags) {
  db::Structure s = padded({{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"MC", 'C', 2, 0},
                                {"SWY_DK", 'N', 10, 0}, {"SWY_DR", 'N', 10, 0}, {"SWY_GN", 'N', 10, 2},
                                {"SWY_WYN", 'N', 10, 2}},
                               236);
  table("p_f", s, {{"F1", "E1", "03", 0, 0, 0, 0}});
  absences({{"E1", day(2025, 3, 3), "202503", "SWY", 1, 1, 8.30, 200}});
  ASSERT_EQ(failure(steps::I_25_01_040), "");
  EXPECT_EQ(sums(0), "0 0 0 0 ");
  EXPECT_FALSE(exists("p_n.cdx"));
  EXPECT_EQ(tags("p_f"), "lpp=lpp,lmc=mc+lpp_p");
}

class DataFieldStep : public FirmTest {
 protected:
  // Each row sets just its identifier, so whatever else is found in the fields afterwards was put
  // there by the step.
  void data(int rowCount, int fieldCount = 3) {
    std::vector<rt::Array> rows;
    for (int i = 1; i <= rowCount; ++i) rows.push_back({"D" + std::to_string(i)});
    table("p_dat", padded({{"LPP", 'C', 10, 0}}, fieldCount), rows);
  }
};

// The three starting fields grow by 26, the two single ones and two groups of twelve, to 29. An
// empty table must get the fields without a row being created, and with three rows the second and
// third must keep blank values.
TEST_F(DataFieldStep, FirstRowOnlyIsSet) {
  for (int count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    data(count);
    ASSERT_EQ(failure(steps::I_25_01_046), "");
    const db::Structure s = structure("p_dat");
    ASSERT_EQ(s.size(), 29u);
    EXPECT_EQ(s[3].name, "PRPL");
    EXPECT_EQ(s[4].name, "LICZYC");
    EXPECT_EQ(s[5].name, "K01");
    EXPECT_EQ(s[16].name, "K12");
    EXPECT_EQ(s[17].name, "P01");
    EXPECT_EQ(s[28].name, "P12");
    const std::vector<Row> r = rows("p_dat");
    ASSERT_EQ(r.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].values[3].num(), i == 0 ? 0.3 : 0) << i;
      EXPECT_EQ(r[i].values[4].text(), i == 0 ? "NNNNNNNNNNNN" : "") << i;
      EXPECT_EQ(r[i].values[5].num(), 0) << i;
    }
    expectSecondRunChangesNothing(steps::I_25_01_046);
    // The table has to be closed before its file is deleted; the next round then starts without
    // it.
    db::closeAll();
    ASSERT_TRUE(DEL_FILE(firm + "p_dat.dbf"));
  }
}

TEST_F(DataFieldStep, TableWithTheFieldsIsLeftAlone) {
  // With 76 fields the table is past the step's limit although none of the new names is in it: the
  // count decides.
  data(2, 76);
  expectTablesUnchanged(steps::I_25_01_046);
}

}  // namespace
}  // namespace steps_testing::payroll
