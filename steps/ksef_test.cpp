// The KSeF and document steps on small firm folders: added fields with their
// start values, templates that replace the firm's tables, the transfer
// template set aside, employees' notes carried over, the KSeF indexes.
#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "steps/step_testing.h"
#include "steps/steps.h"
#include "steps/testing.h"

using namespace steps_testing;
using namespace rt::literals;

namespace {

// Makes a comparable vector out of literals, so a whole tag list is checked at once, its order
// included.
std::vector<std::string> expected(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// --- OSS sales and ksef_p ----------------------------------------------------------------

TEST_F(FirmTest, OssSalesGetTheirKsefFieldsBelowFortyNineAndKsefPComesFromTheKit) {
  // The template's fields differ from those of the firm's own ksef_p below, so the structure alone
  // tells which of the two tables is there afterwards.
  templ("ksef_p", {{"NR_KSEF", 'C', 36, 0}, {"DATA", 'D', 8, 0}});
  struct Case {
    int before;
    std::size_t rowsAfter;  // a rebuild drops the row marked deleted
  };
  // With 47 fields the step adds two (47 + 2 = 49) and the rebuild drops deleted row 2, leaving 2
  // rows. With 49 nothing is added and all 3 rows stay, the deleted one too.
  for (const Case c : {Case{47, 2}, Case{49, 3}}) {
    SCOPED_TRACE(c.before);
    table("v_oss", padded({{"LPP", 'C', 10, 0}, {"D_DOST", 'D', 8, 0}, {"PCZK_KOD", 'C', 2, 0}, {"RMC", 'C', 6, 0}}, c.before),
          {{"0000000001", day(2025, 4, 1), "DE", "202504"}, {"0000000002"}, {"0000000003"}}, {2});
    // The firm's table has a field, a row and an index of its own; the checks at the end expect
    // none of the three to survive.
    table("ksef_p", {{"OLD", 'C', 5, 0}}, {{"own"}});
    oldIndex("ksef_p", "old");
    expectSameAfterSecondRun([&] { steps::I_25_01_043(firm, "", baza, "025.01.042"); });

    const Fields s = structure("v_oss");
    ASSERT_EQ(49u, s.size());
    // Only here are the last two fields the step's own; the table that starts with 49 ends in
    // whatever the test's own layout put there.
    if (c.before == 47) {
      EXPECT_EQ("NR_KSEF C36, KSEF_SERW C1, ", structureText(Fields(s.end() - 2, s.end())));
    }
    EXPECT_EQ(c.rowsAfter, rows("v_oss").size());
    if (c.before == 47) keepForPythonDbf(path("v_oss"), "ledger_v_oss");
    // Expected in both cases: the tags are built even when no field had to be added.
    EXPECT_EQ(expected({"LPP=lpp", "DAT=d_dost", "RMC=pczk_kod+rmc"}), tagsOf("v_oss"));
    EXPECT_EQ("NR_KSEF C36, DATA D8, ", structureText(structure("ksef_p")));
    EXPECT_TRUE(rows("ksef_p").empty());
    EXPECT_EQ(expected({"no index"}), tagsOf("ksef_p"));
    EXPECT_EQ("025.01.043|25.01|043", stamp());
  }
}

// --- mail dates, bank document links, the transfer template, notes ---------------------------

Fields rkDok(int total) {
  // The five named fields are the ones the three tags of rk_dok use in their keys; the rest only
  // brings the table to the field count a test needs.
  return padded({{"LPP", 'C', 10, 0},
                 {"LPP_RKL", 'C', 10, 0},
                 {"B_DATA", 'D', 8, 0},
                 {"STRONA", 'C', 1, 0},
                 {"L_STAN", 'C', 1, 0}},
                total);
}

// A note is found by modul + lpp. The 20 characters of LPP hold "F", four digits of the firm and
// ten of the record, 15 in all, after five spaces.
const Fields kUwagi = {{"MODUL", 'C', 10, 0}, {"LPP", 'C', 20, 0}, {"TRESC", 'M', 10, 0}};
// LPP is the record itself and LPP_P the record it points to, which is where its note is carried.
const Fields kPUp = {{"LPP", 'C', 10, 0}, {"LPP_P", 'C', 10, 0}, {"P13", 'C', 20, 0}};

// Starts each test from tables that still lack the step's new fields and from empty uwagi and
// p_up. A test then lays out again only the tables it is about and calls run().
class DocumentStep : public FirmTest {
 protected:
  void SetUp() override {
    FirmTest::SetUp();
    // Three fields short of the 82 the step leaves.
    table("v_data", padded({{"ROK", 'C', 4, 0}}, 79), {{"2025"}});
    // 26 fields, so the step adds its three and ends at 29; the three rows show that the start
    // values reach more than the first row.
    table("rk_dok", rkDok(26),
          {{"0000000001", "R1", day(2025, 1, 2), "W"}, {"0000000002", "R1", day(2025, 1, 3), "M"},
           {"0000000003", "R2", day(2025, 1, 4), "W"}});
    table("uwagi", kUwagi);
    table("p_up", kPUp);
    ASSERT_TRUE(rt::makeFolder(firm + "zest"));
  }
  // Passes the version of the step before this one; a completed run stamps 025.01.044.
  void run() { steps::I_25_01_044(firm, "", baza, "025.01.043"); }
  // An employee note's key: the module and "F" + firm + record, right-aligned in 20.
  static std::string employeeKey(const std::string& firmAndRecord) { return rt::padLeft("F" + firmAndRecord, 20); }
};

TEST_F(DocumentStep, AddsTheFieldsWithStartValuesAndRebuildsTheIndexes) {
  expectSameAfterSecondRun([&] { run(); });

  const Fields vData = structure("v_data");
  ASSERT_EQ(82u, vData.size());
  EXPECT_EQ("DATA0_ML D8, DATA1_ML D8, REPLY_ML D8, ", structureText(Fields(vData.end() - 3, vData.end())));

  const Fields rk = structure("rk_dok");
  ASSERT_EQ(29u, rk.size());
  EXPECT_EQ("R_TO_R C1, LPP_RACH C10, LPP_DOKP C10, ", structureText(Fields(rk.end() - 3, rk.end())));
  ASSERT_EQ(3u, rows("rk_dok").size());
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rt::Value("N"), value("rk_dok", r, "r_to_r"));
    EXPECT_EQ(rt::Value(""), value("rk_dok", r, "lpp_rach"));
    EXPECT_EQ(rt::Value(""), value("rk_dok", r, "lpp_dokp"));
  }
  // The last row still carries its own lpp, so the rebuild kept the rows in place while adding
  // fields.
  EXPECT_EQ(rt::Value("0000000003"), value("rk_dok", 3, "lpp"));
  // dtos turns a date into yyyymmdd text, which sorts in date order inside a character key; the
  // closing lpp gives rows of the same day a fixed order.
  EXPECT_EQ(expected({"LPP=lpp", "LPD=lpp_rkl+dtos(b_data)+lpp", "WND=lpp_rkl+strona+L_stan+dtos(b_data)+lpp"}),
            tagsOf("rk_dok"));
  EXPECT_EQ(expected({"LPP=modul+lpp"}), tagsOf("uwagi"));
  EXPECT_EQ("025.01.044|25.01|044", stamp());
  keepForPythonDbf(path("rk_dok"), "ledger_rk_dok");
}

// Row 2 of each table is marked deleted as a probe: a rebuild would drop it and leave one row. For
// rk_dok 27 fields are already enough to be left alone, though a table the step extends ends with
// 29.
TEST_F(DocumentStep, TablesAtTheirNewFieldCountsAreLeftAsTheyAre) {
  table("v_data", padded({{"ROK", 'C', 4, 0}}, 82), {{"2025"}, {"2024"}}, {2});
  table("rk_dok", rkDok(27), {{"0000000001", "R1"}, {"0000000002", "R1"}}, {2});
  run();
  EXPECT_EQ(82u, structure("v_data").size());
  EXPECT_EQ(2u, rows("v_data").size());
  EXPECT_EQ(27u, structure("rk_dok").size());
  EXPECT_EQ(2u, rows("rk_dok").size());
}

TEST_F(DocumentStep, TheTransferTemplateIsSetAsideWhenThereIsOne) {
  struct Case {
    bool present;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.present);
    // Each round must set its own start, since the files of the round before are still in the
    // folder.
    rt::fileErase(firm + "zest\\p_swp.rtf");
    // An older copy tells the cases apart: it is replaced when there is a template and must
    // survive when there is none.
    ASSERT_TRUE(rt::writeWholeFile(firm + "zest\\p_swp.rtf.bak", "older copy"));
    // A neighbour in the same folder, to show that the step touches p_swp.rtf alone.
    ASSERT_TRUE(rt::writeWholeFile(firm + "zest\\inny.rtf", "other"));
    if (c.present) {
      ASSERT_TRUE(rt::writeWholeFile(firm + "zest\\p_swp.rtf", "firm's own template"));
    }

    // The second run finds no template any more and must not harm the copy the first one made.
    expectSameAfterSecondRun([&] { run(); });

    std::string bak, other;
    EXPECT_FALSE(rt::fileExists(firm + "zest\\p_swp.rtf"));
    ASSERT_TRUE(rt::readWholeFile(firm + "zest\\p_swp.rtf.bak", bak));
    EXPECT_EQ(c.present ? "firm's own template" : "older copy", bak);
    ASSERT_TRUE(rt::readWholeFile(firm + "zest\\inny.rtf", other));
    EXPECT_EQ("other", other);
  }
}

// A template that could not be set aside stays, the firm's report says so,
// and the step goes on to its notes and its stamp: the only copy of the
// template stays when the copy beside it cannot be made, and a template that
// cannot be deleted after its copy stays beside the copy.
TEST_F(DocumentStep, ATransferTemplateThatCannotBeSetAsideStaysAndIsReported) {
  struct Case {
    const char* what;
    const char* held;      // the file another program holds
    // How the file is held: "file" on the copy makes copying fail, while "readable" on the
    // template still lets it be copied but not deleted.
    const char* mode;
    const char* bakAfter;  // p_swp.rtf.bak afterwards
    std::string_view line;
  };
  // In the first case the copy's target is held, so the older copy stays. In the second the copy
  // succeeds and only the deletion fails, so both files end with the firm's text.
  const Case cases[] = {
      {"the copy fails", "zest\\p_swp.rtf.bak", "file", "older copy",
       "Nie udało się skopiować pliku zest\\p_swp.rtf do zest\\p_swp.rtf.bak; plik pozostawiono bez zmian."_852},
      {"the deletion fails", "zest\\p_swp.rtf", "readable", "firm's own template",
       "Nie udało się usunąć pliku zest\\p_swp.rtf (jego kopia jest w zest\\p_swp.rtf.bak); usuń go ręcznie."_852},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rt::writeWholeFile(firm + "zest\\p_swp.rtf", "firm's own template"));
    ASSERT_TRUE(rt::writeWholeFile(firm + "zest\\p_swp.rtf.bak", "older copy"));
    // Laid out anew each round; otherwise the second round would find the note already carried and
    // the count of 2 would prove nothing.
    table("uwagi", kUwagi, {{" PRACOWNIK", employeeKey("00070000000012"), "T"}});
    table("p_up", kPUp, {{"0000000012", "0000000003"}});
    // The report belongs to the shared context, so it is emptied for the comparison with exactly
    // one line.
    steps::context().terr.clear();
    {
      // The holder lives only for this block, so the files are free again when they are read
      // below.
      storage_testing::Holder holder(dir, c.mode, firm + c.held);
      // Without a real hold the step would succeed and the case would test nothing.
      ASSERT_TRUE(holder.holding());
      ASSERT_EQ(nullptr, rt::trapped([&] { run(); }));
    }
    std::string kept, bak;
    ASSERT_TRUE(rt::readWholeFile(firm + "zest\\p_swp.rtf", kept));
    EXPECT_EQ("firm's own template", kept);
    ASSERT_TRUE(rt::readWholeFile(firm + "zest\\p_swp.rtf.bak", bak));
    EXPECT_EQ(c.bakAfter, bak);
    EXPECT_EQ(std::vector<std::string>{std::string(c.line)}, steps::context().terr);
    EXPECT_EQ(2u, rows("uwagi").size());  // the notes were carried all the same
    EXPECT_EQ("025.01.044|25.01|044", stamp());
  }
  // Leaves no report line behind for the tests that follow.
  steps::context().terr.clear();
}

// A row of uwagi as plain text, with equality, so that the whole table can be compared in one
// check.
struct Note {
  std::string modul, lpp, tresc;
  bool operator==(const Note&) const = default;
};

// Used by the test framework when a comparison fails; the quotes make the leading spaces of module
// and key visible.
std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{'" << n.modul << "', '" << n.lpp << "', '" << n.tresc << "'}";
}

TEST_F(DocumentStep, EmployeeNotesGoToTheRecordTheyPointToUnlessItHasTextOfItsOwn) {
  // The leading space is part of the value: nine letters right-aligned in the ten characters of
  // MODUL.
  const std::string module = " PRACOWNIK";
  // 0007 is the firm the step runs for here, so key("0000000012") gives five spaces and
  // "F00070000000012".
  const auto key = [](const char* record) { return employeeKey(std::string("0007") + record); };
  // The order matters: the expected result is built from this list by index, and an appended note
  // comes after its last row.
  const std::vector<Note> before = {{module, key("0000000012"), "T"},
                                    {module, key("0000000021"), "T2"},
                                    {module, key("0000000022"), "U"},
                                    {module, key("0000000031"), "T3"},
                                    {module, key("0000000032"), ""},
                                    {module, key("0000000041"), "T4"},
                                    {module, key("0000000051"), ""},
                                    {"KLIENT", key("0000000071"), "X"},
                                    {module, employeeKey("00080000000081"), "other firm"}};
  Rows notesBefore;
  for (const Note& n : before) notesBefore.push_back({n.modul, n.lpp, n.tresc});
  table("uwagi", kUwagi, notesBefore);
  table("p_up", kPUp,
        {{"0000000012", "0000000003"},   // no note there yet: appended
         {"0000000021", "0000000022"},   // the target has text: left alone
         {"0000000031", "0000000032"},   // the target is empty: filled
         {"0000000041", ""},             // points nowhere
         {"0000000051", "0000000052"},   // its own note is empty
         {"0000000061", "0000000062"},   // has no note
         {"0000000071", "0000000072"},   // a note of another module only
         {"0000000081", "0000000082"}}); // a note of another firm only

  // After the first run both targets have text, so the second run has nothing left to fill or
  // append.
  expectSameAfterSecondRun([&] { run(); });

  std::vector<Note> notes;
  for (const auto& r : rows("uwagi")) notes.push_back({r.values[0].text(), r.values[1].text(), r.values[2].text()});
  // The empty target is filled, the missing one appended; nothing else changes.
  std::vector<Note> want = before;
  // Index 4 is the note of record 0000000032, the only target that existed with empty text; it
  // takes "T3" from record 0000000031.
  want[4].tresc = "T3";
  // The key is spelled out instead of built with the helper, so a wrong padding in the helper
  // cannot hide the same mistake in the step.
  want.push_back({module, "     F00070000000003", "T"});
  EXPECT_EQ(want, notes);
  keepForPythonDbf(path("uwagi"), "ledger_uwagi");
}

TEST_F(DocumentStep, TheNoteKeyCarriesTheFirmNumberInFourDigits) {
  struct Case {
    int firm;
    const char* digits;  // empty: the number does not fit, the step fails
  };
  // Shorter numbers are filled with zeros, 123 becoming "0123". 9999 is the last that fits; 10000
  // needs five digits and would shift the key.
  for (const Case c : {Case{1, "0001"}, Case{123, "0123"}, Case{9999, "9999"}, Case{10000, ""}}) {
    SCOPED_TRACE(c.firm);
    // The step takes the firm number from this global variable, not from a parameter.
    rt::vars().num_fir = c.firm;
    // For 10000 no valid key exists, so "0000" merely gives the table its one row.
    const std::string fits = c.digits[0] ? c.digits : "0000";
    table("uwagi", kUwagi, {{" PRACOWNIK", employeeKey(fits + "0000000012"), "T"}});
    table("p_up", kPUp, {{"0000000012", "0000000003"}});
    const rt::ErrorPtr err = rt::trapped([&] { run(); });
    // A step that fails midway can leave its tables open, so they are closed before the rows are
    // read.
    db::closeAll();
    const auto notes = rows("uwagi");
    if (c.digits[0]) {
      EXPECT_FALSE(err);
      ASSERT_EQ(2u, notes.size());
      EXPECT_EQ(rt::Value(employeeKey(fits + "0000000003")), notes[1].values[1]);
    } else {
      ASSERT_TRUE(err);
      EXPECT_EQ(rt::kErrArg, err->genCode);
      // The failure comes before anything is appended.
      EXPECT_EQ(1u, notes.size());
    }
  }
}

TEST_F(DocumentStep, ANoteThatCannotBeAppendedFailsTheStep) {
  table("uwagi", kUwagi, {{" PRACOWNIK", employeeKey("00070000000012"), "T"}});
  table("p_up", kPUp, {{"0000000012", "0000000003"}});
  // Every append is refused, so the note for record 0000000003 cannot get a row.
  steps_testing::setAppendForTests([] { return false; });
  const rt::ErrorPtr err = rt::trapped([&] { run(); });
  // Reset before the first assertion: ASSERT_TRUE leaves the test at once, and the refusing hook
  // would stay on for later tests.
  steps_testing::setAppendForTests({});
  ASSERT_TRUE(err);
  EXPECT_EQ(rt::kErrAppendLock, err->genCode);
  db::closeAll();
  ASSERT_EQ(1u, rows("uwagi").size());
  // The source note keeps its key; writing without the new row would have overwritten it.
  EXPECT_EQ(rt::Value(employeeKey("00070000000012")), rows("uwagi")[0].values[1]);
  // The stamp is still the starting one, because a step that fails is not recorded as done.
  EXPECT_EQ("025.01.000|25.01|000", stamp());
}

// velmarch's copy: the same body, its own append retries, and the bak folder.
TEST_F(DocumentStep, VelmarchsFormCarriesTheNotesTheSameWay) {
  storage::Settings velmarch;
  velmarch.append = {100, 2};
  velmarch.appendBeepsAndPolls = false;
  useSettings(velmarch);
  table("uwagi", kUwagi, {{" PRACOWNIK", employeeKey("00070000000012"), "T"}});
  table("p_up", kPUp, {{"0000000012", "0000000003"}});
  // This entry point takes the template folder before the firm folder, the reverse of the step's
  // own order.
  steps::FirmStepEntry{"025.01.044", &steps::I_25_01_044}.velmarch(baza, firm, "025.01.043");
  EXPECT_TRUE(rt::folderExists(firm + "bak"));
  ASSERT_EQ(2u, rows("uwagi").size());
  EXPECT_EQ(rt::Value(employeeKey("00070000000003")), rows("uwagi")[1].values[1]);
  EXPECT_EQ("025.01.044|25.01|044", stamp());
}

// --- the KSeF tables, st_fn and the statistics ---------------------------------------------

class KsefStep : public FirmTest {
 protected:
  // Prepares both sides of the takeover, the eight templates and the firm's older tables, and then
  // the six sources that the statistics read.
  void SetUp() override {
    FirmTest::SetUp();
    const Fields invoices = {{"LPP", 'C', 10, 0}, {"DATA_P1", 'D', 8, 0}, {"IS_K", 'C', 1, 0},
                             {"NR_KSEF", 'C', 36, 0}, {"XML", 'M', 10, 0}};
    const Fields lines = {{"LPPF", 'C', 10, 0}, {"LP", 'N', 4, 0}, {"LPP", 'C', 10, 0}};
    templ("ksef_p", {{"NR", 'C', 10, 0}});
    // A row with a memo text shows after the run whether the memo file came along with the table.
    templ("ksef_bz", invoices, {{"Z1", day(2025, 1, 1), "K", "KSEF-Z", "<z>"_852}});
    templ("ksef_bza", lines);
    templ("ksef_bzb", {{"LPPF", 'C', 10, 0}, {"DEKRET", 'C', 10, 0}, {"KAS", 'C', 3, 0}});
    templ("ksef_dat", {{"DATA", 'D', 8, 0}});
    templ("ksef_bs", invoices, {{"S1", day(2025, 1, 2), "K", "KSEF-S", "<s>"_852}});
    templ("ksef_bsa", lines);
    Fields nip{{"NIP", 'C', 10, 0}};
    // Fourteen counters after NIP fill positions 2 to 15, exactly the range the totals run over;
    // their order is free, since rows are counted by field name and summed by position.
    for (const char* c : {"MRL", "TOW", "UBO", "PAL", "LEA", "PZU", "INN", "MTP", "MRU", "MTZ", "MAG", "STI", "STS",
                          "REZ"})
      nip.push_back({c, 'N', 6, 0});
    templ("ksef_nip", nip);

    // The firm's own KSeF tables, with rows and indexes of their own.
    table("ksef_p", {{"NR", 'C', 10, 0}}, {{"own"}});
    oldIndex("ksef_p", "nr");
    table("ksef_dat", {{"DATA", 'D', 8, 0}}, {{day(2024, 5, 5)}});
    oldIndex("ksef_dat", "dtos(data)");
    // Same fields as the template but another row and memo, so a mix of the new table with the old
    // memo file would show.
    table("ksef_bz", invoices, {{"OWN", day(2024, 1, 1), "", "", "firm's own memo"}});
    table("ksef_nip", nip, {{"9999999999"}});

    // Both lengths are below 80, so both fields have to grow.
    stFn(60, 60);
    // tk "S" with tm "B" counts as "pal". The tax id is valid: its weighted digits give 118, and
    // 118 mod 11 = 8, its last digit.
    table("ks_dok", {{"NIP", 'C', 20, 0}, {"TK", 'C', 1, 0}, {"TM", 'C', 1, 0}, {"TYPR", 'C', 1, 0},
                     {"P35", 'C', 1, 0}, {"KWOTA1", 'N', 12, 2}, {"KWOTA2", 'N', 12, 2}},
          {{"1234563218", "S", "B"}});
    // Empty, like the three tables after it, but needed: the statistics open every source, and one
    // that cannot be opened is a runtime error.
    table("ks_mag", {{"NIP", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"RODZAJ", 'C', 1, 0}});
    table("mtua", {{"NIP", 'C', 20, 0}, {"TYP", 'C', 1, 0}});
    table("ks_auto", {{"NIP_Z", 'C', 20, 0}, {"DATA_Z", 'D', 8, 0}});
    table("st_en", {{"NIP", 'C', 20, 0}, {"DATA_ZAK", 'D', 8, 0}});
  }
  // FIRMA and ADRES must sit at places 12 and 13, because the step widens by position. The eight
  // nulls skip fields 4 to 11, and the 2025 date makes the row count under "sti".
  void stFn(int firmaLen, int field13Len) {
    table("st_fn",
          layout(14, {{1, {"LPP", 'C', 10, 0}},
                      {2, {"DATA", 'D', 8, 0}},
                      {3, {"NIP", 'C', 20, 0}},
                      {12, {"FIRMA", 'C', firmaLen, 0}},
                      {13, {"ADRES", 'C', field13Len, 0}}}),
          {{"0000000001", day(2025, 3, 1), "526-025-02-74", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, "Firma"}});
  }
  void run() { steps::I_25_01_048(firm, "", baza, "025.01.046"); }
};

TEST_F(KsefStep, TakesOverTheKsefTemplatesWithTheirIndexesAndFillsTheStatistics) {
  // The statistics do not double on the second run, because ksef_nip is copied fresh from its
  // template before the counting.
  expectSameAfterSecondRun([&] { run(); });

  // These five templates have no rows, so any row found here would be the firm's old one.
  for (const char* t : {"ksef_p", "ksef_bza", "ksef_bzb", "ksef_dat", "ksef_bsa"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(structureText(storage_testing::structureOf(baza + "str\\" + t + ".dbf")), structureText(structure(t)));
    EXPECT_TRUE(rows(t).empty());
  }
  // The memo files came with their templates.
  ASSERT_EQ(1u, rows("ksef_bz").size());
  EXPECT_EQ(rt::Value("<z>"), value("ksef_bz", 1, "xml"));
  ASSERT_EQ(1u, rows("ksef_bs").size());
  EXPECT_EQ(rt::Value("<s>"), value("ksef_bs", 1, "xml"));

  // The step builds no tags for ksef_p and ksef_dat, and the index the firm had for each must not
  // outlive the table it belonged to.
  EXPECT_EQ(expected({"no index"}), tagsOf("ksef_p"));
  EXPECT_EQ(expected({"no index"}), tagsOf("ksef_dat"));
  const auto invoiceTags = expected({"DAT=data_p1", "LPP=lpp", "KKK=is_k", "KSEF=nr_ksef"});
  const auto lineTags = expected({"LPF=lppf+str(lp,4,0)", "LPP=lpp"});
  EXPECT_EQ(invoiceTags, tagsOf("ksef_bz"));
  EXPECT_EQ(lineTags, tagsOf("ksef_bza"));
  EXPECT_EQ(expected({"LPF=lppf+dekret+kas", "KAS=kas"}), tagsOf("ksef_bzb"));
  EXPECT_EQ(expected({"NIP=nip"}), tagsOf("ksef_nip"));
  EXPECT_EQ(invoiceTags, tagsOf("ksef_bs"));
  EXPECT_EQ(lineTags, tagsOf("ksef_bsa"));
  EXPECT_EQ(expected({"LPP=lpp", "DAT=data"}), tagsOf("st_fn"));

  // Indexes count from 0: 11 is field 12 and 12 is field 13.
  EXPECT_EQ(80, structure("st_fn")[11].len);
  EXPECT_EQ(80, structure("st_fn")[12].len);
  EXPECT_EQ(rt::Value("Firma"), value("st_fn", 1, "firma"));

  // The firm's old row of ksef_nip is gone; the totals row comes first.
  const auto nips = rows("ksef_nip");
  // The totals row and two tax ids, one from ks_dok and one from st_fn, where it is written with
  // hyphens.
  ASSERT_EQ(3u, nips.size());
  EXPECT_EQ(rt::Value("0000000000"), nips[0].values[0]);
  EXPECT_EQ(rt::Value("1234563218"), nips[1].values[0]);
  EXPECT_EQ(rt::Value("5260250274"), nips[2].values[0]);
  // Row 1 is the totals row: one "pal" from ks_dok and one "sti" from st_fn.
  EXPECT_EQ(rt::Value(1.0), value("ksef_nip", 1, "pal"));
  EXPECT_EQ(rt::Value(1.0), value("ksef_nip", 1, "sti"));

  EXPECT_EQ("025.01.048|25.01|048", stamp());
  keepForPythonDbf(path("ksef_bz"), "ledger_ksef_bz");
  keepForPythonDbf(path("st_fn"), "ledger_st_fn");
}

TEST_F(KsefStep, StFnWhoseFirmaIsAlreadyEightyKeepsItsLengths) {
  // Field 13 is left below 80 on purpose: the step looks at the length of firma alone, and at 80
  // it widens neither field.
  stFn(80, 50);
  run();
  EXPECT_EQ(80, structure("st_fn")[11].len);
  EXPECT_EQ(50, structure("st_fn")[12].len);
}

// A longer text thirteenth: firma grows, the thirteenth field keeps its
// length and its values, and the firm's report names it.
TEST_F(KsefStep, StFnsLongerThirteenthFieldIsNotShortened) {
  // The value fills all 100 characters, so any shortening would lose text and fail the comparison
  // below.
  table("st_fn",
        layout(14, {{1, {"LPP", 'C', 10, 0}},
                    {2, {"DATA", 'D', 8, 0}},
                    {3, {"NIP", 'C', 20, 0}},
                    {12, {"FIRMA", 'C', 60, 0}},
                    {13, {"ADRES", 'C', 100, 0}}}),
        {{"0000000001", day(2025, 3, 1), "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          "Firma", std::string(100, 'a')}});
  steps::context().terr.clear();
  run();
  const Fields s = structure("st_fn");
  EXPECT_EQ(80, s[11].len);
  EXPECT_EQ(100, s[12].len);
  EXPECT_EQ(rt::Value(std::string(100, 'a')), value("st_fn", 1, "adres"));
  EXPECT_EQ(std::vector<std::string>{std::string("Tabela st_fn.dbf, pole 13 (ADRES): pole ma 100 znaków, nie "
                                                 "zostało skrócone do 80."_852)},
            steps::context().terr);
  steps::context().terr.clear();
  // A field left at its length is only reported; the step still completes and sets its stamp.
  EXPECT_EQ("025.01.048|25.01|048", stamp());
}

}  // namespace
