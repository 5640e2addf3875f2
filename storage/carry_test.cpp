/*
 * Runs the record-carrying functions on small tables built in temporary folders, then reads the
 * resulting files back from disk. Each test lays out an old table, and a template where one is
 * needed, makes the call and compares structure, values and deletion marks. Several also check
 * what the call leaves behind, such as work files or open aliases. The fixture adds a way to run a
 * call from inside the test's own folder.
 */
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"

using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;
using storage_testing::structureOf;
using testing_support::TempDir;

namespace {

class Carry : public storage_testing::TablesTest {
 protected:
  // Runs fn with the current folder in dir (ZMIEN_ID's work files go there).
  template <class F>
  void inDir(F&& fn) {
    // The current folder belongs to the whole process, so it is put back after fn. A failed
    // ASSERT_TRUE leaves only this helper: fn is skipped, the failure is recorded and the calling
    // test goes on.
    const std::string before = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(dir.path()));
    fn();
    rt::changeFolder(before);
  }
};

}  // namespace

// The field names differ on purpose (A, B against X, Y), so only pairing by position can bring
// "s2" and 12 across.
TEST_F(Carry, AppendfromMarksTheTargetDeletedAndAppendsByPosition) {
  makeTable(dir.file("cel.dbf"), {{"A", 'C', 5, 0}, {"B", 'N', 3, 0}}, {{"t1", 1}, {"t2", 2}, {"t3", 3}});
  makeTable(dir.file("zrodlo.dbf"), {{"X", 'C', 5, 0}, {"Y", 'N', 3, 0}}, {{"s1", 11}, {"s2", 12}});
  EXPECT_TRUE(APPENDFROM(dir.path(), "cel.dbf", dir.path(), "zrodlo.dbf"));
  const auto rows = rowsOf(dir.file("cel.dbf"));
  ASSERT_EQ(5u, rows.size());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rows[i].deleted);
  EXPECT_FALSE(rows[4].deleted);
  EXPECT_EQ((rt::Array{"s2", 12}), rows[4].values);
  // The target opens before the missing source is noticed, so this also proves that the failing
  // path closes the target again.
  EXPECT_FALSE(APPENDFROM(dir.path(), "cel.dbf", dir.path(), "brak.dbf"));
  EXPECT_TRUE(db::aliases().empty());
}

// The live table lacks NIP, the template's last field; the first two fields line up by position,
// and the memo text has to follow its record through the work copy and the export.
TEST_F(Carry, PrzepiszKliRebuildsTheClientTableWithItsMemos) {
  TempDir tpl;
  makeTable(tpl.file("klient.dbf"), {{"NAZWA", 'C', 10, 0}, {"UWAGI", 'M', 10, 0}, {"NIP", 'C', 13, 0}}, {});
  ASSERT_TRUE(MKDIR(dir.file("klient")));
  const std::string live = dir.file("klient\\klient.dbf");
  makeTable(live, {{"NAZWA", 'C', 10, 0}, {"UWAGI", 'M', 10, 0}}, {{"Alfa", "notatka alfa"}, {"Beta", ""}});
  EXPECT_TRUE(PRZEPISZ_KLI(tpl.path(), dir.path()));
  const auto s = structureOf(live);
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ("NIP", s[2].name);
  const auto rows = rowsOf(live);
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("Alfa", rows[0].values[0].text());
  EXPECT_EQ("notatka alfa", rows[0].values[1].text());
  EXPECT_TRUE(rt::fileExists(dir.file("bak\\klient.dbf")));
  EXPECT_TRUE(rt::fileExists(dir.file("bak\\klient.fpt")));
}

TEST_F(Carry, PrzepiszOfAnEmptyTableTakesTheTemplateWithoutAWorkCopy) {
  TempDir tpl;
  makeTable(tpl.file("kursy.dbf"), {{"WALUTA", 'C', 3, 0}, {"KURS", 'N', 10, 4}}, {{"EUR", 4.3}});
  // The only record is marked deleted, so the table counts as empty and USD must not survive.
  makeTable(dir.file("kursy.dbf"), {{"WALUTA", 'C', 3, 0}}, {{"USD"}}, {1});
  EXPECT_TRUE(PRZEPISZ(tpl.path(), dir.path(), "kursy.dbf"));
  EXPECT_EQ(2u, structureOf(dir.file("kursy.dbf")).size());
  EXPECT_EQ("EUR", rowsOf(dir.file("kursy.dbf"))[0].values[0].text());
  // The bak folder is made before the table is examined, but no copy may be put in it.
  EXPECT_TRUE(rt::directory(dir.file("bak\\*.*")).empty());
}

// KOD and OPIS stand in opposite order in the two tables and NOWY has no source, so a carry by
// position would put the wrong values in place.
TEST_F(Carry, PrzepiszCarriesRecordsAndMemosByName) {
  TempDir tpl;
  makeTable(tpl.file("opisy.dbf"), {{"KOD", 'C', 4, 0}, {"NOWY", 'L', 1, 0}, {"OPIS", 'M', 10, 0}}, {});
  makeTable(dir.file("opisy.dbf"), {{"OPIS", 'M', 10, 0}, {"KOD", 'C', 4, 0}},
            {{"pierwszy opis", "K1"}, {"drugi opis", "K2"}});
  EXPECT_TRUE(PRZEPISZ(tpl.path(), dir.path(), "opisy.dbf"));
  const auto rows = rowsOf(dir.file("opisy.dbf"));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ("K2", rows[1].values[0].text());
  EXPECT_EQ("drugi opis", rows[1].values[2].text());
  EXPECT_FALSE(rt::fileExists(dir.file("bak\\opisy.dbf")));
}

TEST_F(Carry, IdPrzepiszTurnsIdNumbersIntoTenDigitTexts) {
  TempDir tpl, work;
  const db::Structure fresh = {{"ID_KON", 'C', 10, 0}, {"ID", 'C', 10, 0}, {"NAZWA", 'C', 6, 0}};
  makeTable(tpl.file("dok.dbf"), fresh, {});
  // The rows cover a plain id, zero, a negative and a fraction. The 0.4 is above the threshold yet
  // rounds to zero, hence the expected "0000000000" and not a blank.
  makeTable(dir.file("dok.dbf"), {{"ID_KON", 'N', 10, 0}, {"ID", 'N', 10, 1}, {"NAZWA", 'C', 6, 0}},
            {{12, 12, "a"}, {0, 0, "b"}, {-5, -5, "c"}, {7, 0.4, "d"}});
  struct Case {
    IdNames ids;
    std::vector<std::string> idKon, id;
  };
  // Both forms of ids must give the same result: the list matches "id" regardless of case, and the
  // text "ID_KON" contains ID.
  const std::vector<Case> cases = {
      {std::vector<std::string>{"ID_KON", "id"}, {"0000000012", "", "", "0000000007"},
       {"0000000012", "", "", "0000000000"}},
      // As a text, a name that is only part of a listed one counts too.
      {std::string("ID_KON"), {"0000000012", "", "", "0000000007"}, {"0000000012", "", "", "0000000000"}},
  };
  for (const Case& c : cases) {
    TempDir table;
    // The call replaces the table it works on, so each case starts from its own copy of the
    // numeric original.
    ASSERT_TRUE(FCOPY(dir.file("dok.dbf"), table.file("dok.dbf")));
    EXPECT_TRUE(ID_PRZEPISZ(tpl.path(), table.path(), work.path(), "dok", c.ids));
    const auto rows = rowsOf(table.file("dok.dbf"));
    ASSERT_EQ(4u, rows.size());
    for (std::size_t r = 0; r < 4; ++r) {
      EXPECT_EQ(c.idKon[r], rows[r].values[0].text()) << r;
      EXPECT_EQ(c.id[r], rows[r].values[1].text()) << r;
      EXPECT_EQ(std::string(1, static_cast<char>('a' + r)), rows[r].values[2].text());
    }
    EXPECT_FALSE(rt::fileExists(work.file("dok.dbf")));
  }
}

TEST_F(Carry, ZmienIdOfAMissingTableTouchesNoWorkFile) {
  // The planted file bears one of ZMIEN_ID's work names; it survives only if the missing table is
  // noticed before the work files are cleared.
  ASSERT_TRUE(rt::writeWholeFile(dir.file("part_a.dbf"), "someone's"));
  inDir([&] { EXPECT_FALSE(ZMIEN_ID(dir.path(), "brak.dbf", {"ID"})); });
  EXPECT_TRUE(rt::fileExists(dir.file("part_a.dbf")));
}

TEST_F(Carry, ZmienIdKeepsEveryOtherFieldRecordAndMemo) {
  // The table lives apart from the current folder, so the work file check at the end looks only at
  // what ZMIEN_ID put in its working place.
  TempDir tables;
  const std::string t = tables.file("fk.dbf");
  makeTable(t, {{"NR", 'N', 5, 0}, {"ID_F", 'N', 10, 0}, {"OPIS", 'M', 10, 0}, {"DATA", 'D', 8, 0}},
            {{1, 100, "m1", rt::Date::fromYmd(2025, 1, 2)},
             {2, 0, "", rt::Date()},
             {3, 7, "m3", rt::Date::fromYmd(2025, 3, 31)}});
  inDir([&] { EXPECT_TRUE(ZMIEN_ID(tables.path(), "fk.dbf", {"ID_F"})); });
  const auto s = structureOf(t);
  ASSERT_EQ(4u, s.size());
  EXPECT_EQ('C', s[1].type);
  EXPECT_EQ(10, s[1].len);
  const auto rows = rowsOf(t);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ("0000000007", rows[2].values[1].text());
  EXPECT_EQ("", rows[1].values[1].text());
  EXPECT_EQ(3, rows[2].values[0].num());
  EXPECT_EQ("m3", rows[2].values[2].text());
  EXPECT_EQ(rt::Date::fromYmd(2025, 3, 31), rows[2].values[3].date());
  // The memo field goes to part_b and on to the new table, so their .fpt files have to vanish
  // along with the .dbf files.
  for (const char* f : {"part_a.dbf", "part_b.dbf", "nowy.dbf", "part_b.fpt", "nowy.fpt"})
    EXPECT_FALSE(rt::fileExists(dir.file(f))) << f;
}

TEST_F(Carry, ZmienIdKeepsDeletionFlagsWhileDeletedRecordsAreShown) {
  struct Case {
    db::Structure structure;
    std::vector<rt::Array> rows;
  };
  // The first case has id fields only and takes the loop that adds blank records by hand; the
  // second has another field and goes through the import. Both must keep the mark on record 2.
  for (const Case& c : {Case{{{"ID_K", 'N', 10, 0}}, {{5}, {6}}},
                        Case{{{"ID_K", 'N', 10, 0}, {"NAZWA", 'C', 5, 0}}, {{5, "a"}, {6, "b"}}}}) {
    TempDir tables;
    const std::string t = tables.file("fk.dbf");
    makeTable(t, c.structure, c.rows, {2});
    // With deleted records shown, the export carries record 2 too. The setting is shared, so it is
    // put back before the results are read.
    rt::settings().deletedHidden = false;
    inDir([&] { EXPECT_TRUE(ZMIEN_ID(tables.path(), "fk.dbf", {"ID_K"})); });
    rt::settings().deletedHidden = true;
    const auto rows = rowsOf(t);
    ASSERT_EQ(2u, rows.size()) << c.structure.size();
    EXPECT_EQ("0000000006", rows[1].values[0].text());
    EXPECT_FALSE(rows[0].deleted);
    EXPECT_TRUE(rows[1].deleted) << c.structure.size();
  }
}
