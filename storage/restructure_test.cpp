/*
 * Exercises the calls that add or widen table fields and that read or write whole records, against
 * real table files in a test folder. Tests that use the shared fixture table run one call on it,
 * then read structure, rows and folder listing back from disk, so they check what was stored and
 * not only the returned flag. Two things steer the results: the global deletedHidden setting,
 * which decides whether the flagged record survives a rebuild, and files held open to force
 * failures.
 */
#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"

using namespace rt::literals;
using storage_testing::Holder;
using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;
using storage_testing::structureOf;

namespace {

// A firm table with a memo: four records, the third flagged deleted.
class Restructure : public storage_testing::TablesTest {
 protected:
  // Record 3 is the probe for deleted handling: a rebuild that keeps it yields four rows with
  // "cztery" at index 3, one that drops it yields three with "cztery" at index 2. The memos show
  // whether the .fpt still matches the rebuilt .dbf.
  void SetUp() override {
    TablesTest::SetUp();
    makeTable(table(), {{"NAZWA", 'C', 8, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}},
              {{"jeden", 1.5, "memo jeden"}, {"dwa", 2, ""}, {"trzy", 3, "memo trzy"}, {"cztery", 4, "memo cztery"}},
              {3});
  }
  std::string table() const { return dir.file("ks_kor.dbf"); }
  std::string bytesOf(const std::string& path) const {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
  // Only the table's own files: no work file is left behind.
  std::vector<std::string> filesLeft() const {
    // Lower-cased and sorted, so the comparison depends on neither listing order nor the case in
    // which a name was stored.
    std::vector<std::string> names;
    for (const auto& e : rt::directory(dir.file("*.*"))) names.push_back(rt::lower(e.name));
    std::sort(names.begin(), names.end());
    return names;
  }
  // The "*" folds the deleted flag into the text, so one vector comparison checks values, record
  // order and flags together.
  static std::vector<std::string> firstColumn(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.values[0].text() + (r.deleted ? "*" : ""));
    return out;
  }
};

}  // namespace

TEST_F(Restructure, DodajPoleWithNothingMissingChangesNothing) {
  const std::string before = bytesOf(table());
  // The firm steps spell names in lower or mixed case: they still count as present.
  EXPECT_TRUE(DODAJ_POLE({{"nazwa", 'C', 8, 0}, {"Kwota", 'N', 8, 2}}, std::nullopt, dir.path(), "ks_kor.dbf",
                         {{1, 40}}));
  EXPECT_EQ(before, bytesOf(table()));
  // The requested length 40 reached only the structure in memory: with no field missing,
  // DODAJ_POLE returns before it creates a table.
  EXPECT_EQ(8, structureOf(table())[0].len);
}

TEST_F(Restructure, DodajPoleAddsWithStartValuesWidensAndKeepsEveryRecordAndMemo) {
  rt::settings().deletedHidden = false;
  // Start values pair with the requested list by index, not with the fields really added. NAZWA
  // exists and is skipped, so 4.1234 at index 1 goes to F_KURS at position 3 + 1 = 4; the nil
  // entries set no start value.
  EXPECT_TRUE(DODAJ_POLE({{"NAZWA", 'C', 8, 0}, {"F_KURS", 'N', 10, 4}, {"f_opis", 'C', 5, 0}},
                         rt::Array{rt::Value(), 4.1234, rt::Value()}, dir.path(), "KS_KOR.DBF", {{1, 40}}));
  // DODAJ_POLE leaves this setting as the caller had it, so the test puts it back itself.
  rt::settings().deletedHidden = true;
  const auto s = structureOf(table());
  ASSERT_EQ(5u, s.size());
  EXPECT_EQ(40, s[0].len);
  EXPECT_EQ("F_KURS", s[3].name);
  EXPECT_EQ("F_OPIS", s[4].name);
  const auto rows = rowsOf(table());
  EXPECT_EQ((std::vector<std::string>{"jeden", "dwa", "trzy*", "cztery"}), firstColumn(rows));
  EXPECT_EQ("memo cztery", rows[3].values[2].text());
  EXPECT_EQ(1.5, rows[0].values[1].num());
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(4.1234, r.values[3].num());
  EXPECT_EQ((std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}), filesLeft());
  ASSERT_EQ(1u, rt::directory(table()).size());
  EXPECT_EQ("ks_kor.dbf", rt::directory(table())[0].name);
}

TEST_F(Restructure, DodajPoleWithDeletedHiddenPacksTheTable) {
  EXPECT_TRUE(DODAJ_POLE({{"NOWE", 'L', 1, 0}}, std::nullopt, dir.path(), "ks_kor.dbf"));
  // rowsOf also reports flagged records, so the absence of "trzy*" means the record is gone from
  // the file, not merely hidden.
  EXPECT_EQ((std::vector<std::string>{"jeden", "dwa", "cztery"}), firstColumn(rowsOf(table())));
}

TEST_F(Restructure, DodajPoleThatFailsLateKeepsTheOldTable) {
  // Something holds the new work table's name, or the name the old table would be moved aside to.
  for (const std::string& blocked : {dir.file("xks_kor.dbf"), table() + ".old"}) {
    ASSERT_TRUE(rt::writeWholeFile(blocked, "x"));
    // The held file has to exist first, and it is released before DEL_FILE so that the next round
    // meets only its own obstacle.
    Holder holder(dir, "file", blocked);
    ASSERT_TRUE(holder.holding());
    EXPECT_FALSE(DODAJ_POLE({{"NOWE", 'L', 1, 0}}, std::nullopt, dir.path(), "ks_kor.dbf")) << blocked;
    holder.release();
    EXPECT_EQ(3u, structureOf(table()).size());
    const auto rows = rowsOf(table());
    EXPECT_EQ(4u, rows.size());
    EXPECT_EQ("memo jeden", rows[0].values[2].text());
    EXPECT_TRUE(db::aliases().empty());
    DEL_FILE(blocked);
  }
}

TEST_F(Restructure, DodajPoleWritesAPolishUpperCaseNameBackInLowerCase) {
  // File names are 1250 text; lowering their bytes as 852 would name another file.
  const std::string upperName = rt::oemToAnsi("ŹRÓDŁO.DBF"_852), lowerName = rt::oemToAnsi("źródło.dbf"_852);
  makeTable(dir.file(upperName), {{"NAZWA", 'C', 8, 0}}, {{"jeden"}});
  bool added = false;
  EXPECT_EQ(nullptr, rt::trapped([&] {
              added = DODAJ_POLE({{"NOWE", 'N', 3, 0}}, std::nullopt, dir.path(), upperName);
            }));
  EXPECT_TRUE(added);
  const auto listed = rt::directory(dir.file("*" + rt::oemToAnsi("ło.dbf"_852)));
  ASSERT_EQ(1u, listed.size());
  // The name is taken from a folder listing because opening by path ignores case on Windows and
  // could not tell the two spellings apart.
  EXPECT_EQ(lowerName, listed[0].name);
  EXPECT_EQ(2u, structureOf(dir.file(lowerName)).size());
}

TEST_F(Restructure, DodajPoleOfAMissingTableIsTheCallersError) {
  // DODAJ_POLE makes no existence check of its own, so a missing table surfaces as a raised error,
  // where ZMIEN_DL_POLA returns false and DODAJ_POLA returns true.
  EXPECT_NE(nullptr, rt::trapped([&] { DODAJ_POLE({{"A", 'C', 1, 0}}, std::nullopt, dir.path(), "brak.dbf"); }));
}

TEST_F(Restructure, ZmienDlPolaWidensAndCarriesMemos) {
  // Set to the opposite on purpose: without the fourth argument ZMIEN_DL_POLA hides deleted
  // records itself, so "trzy" is dropped all the same, and on exit the setting is true whatever it
  // was before.
  rt::settings().deletedHidden = false;
  EXPECT_TRUE(ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 30}, {2, 12}}));
  EXPECT_TRUE(rt::settings().deletedHidden);
  const auto s = structureOf(table());
  EXPECT_EQ(30, s[0].len);
  EXPECT_EQ(12, s[1].len);
  const auto rows = rowsOf(table());
  EXPECT_EQ((std::vector<std::string>{"jeden", "dwa", "cztery"}), firstColumn(rows));
  EXPECT_EQ("memo jeden", rows[0].values[2].text());
  EXPECT_EQ("memo cztery", rows[2].values[2].text());
  EXPECT_EQ((std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}), filesLeft());
}

TEST_F(Restructure, ZmienDlPolaKeepsDeletedRecordsOnlyWhenAsked) {
  EXPECT_TRUE(ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 30}}, true));
  EXPECT_EQ((std::vector<std::string>{"jeden", "dwa", "trzy*", "cztery"}), firstColumn(rowsOf(table())));
  EXPECT_TRUE(rt::settings().deletedHidden);
}

TEST_F(Restructure, ZmienDlPolaWithUnchangedLengthsRewritesNothing) {
  const std::string before = bytesOf(table());
  rt::settings().deletedHidden = false;
  // NAZWA is already 8 long, so no work table is built; the early return still passes through the
  // guard that hides deleted records again.
  EXPECT_TRUE(ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 8}}));
  EXPECT_TRUE(rt::settings().deletedHidden);
  EXPECT_EQ(before, bytesOf(table()));
  EXPECT_FALSE(ZMIEN_DL_POLA(dir.path(), "brak.dbf", {{1, 8}}));
}

TEST_F(Restructure, ZmienDlPolaInVelmarchWorksInTheTempFolderBesideInstall) {
  ASSERT_TRUE(MKDIR(dir.file("install")));
  ASSERT_TRUE(MKDIR(dir.file("temp")));
  const std::string before = rt::currentFolder();
  // The work path is relative, "..\temp\" plus the table name, so it reaches the temp folder made
  // above only while install is the current folder. The result is kept in a variable so that the
  // folder is changed back before the checks.
  ASSERT_TRUE(rt::changeFolder(dir.file("install")));
  useSettings(rt::PlaceSettings{true});  // velmarch runs in install\ of the program folder
  storage::Settings s;
  s.lengthChangeWorksInTemp = true;
  useSettings(s);
  const bool ok = ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 20}});
  rt::changeFolder(before);
  EXPECT_TRUE(ok);
  EXPECT_EQ(20, structureOf(table())[0].len);
  EXPECT_EQ("memo cztery", rowsOf(table())[2].values[2].text());
  EXPECT_TRUE(rt::directory(dir.file("temp\\*.*")).empty());
}

TEST_F(Restructure, DodajPolaAddsByNameAndKeepsTheCopyOfTheOldRecords) {
  EXPECT_TRUE(DODAJ_POLA(dir.path(), "ks_kor.dbf", {{"nazwa", 'C', 8, 0}, {"NOWE", 'N', 3, 0}}));
  // after the old copy's deletion, and before the new table is opened
  EXPECT_EQ((std::vector<int>{10, 50}), clock.pauses());
  const auto s = structureOf(table());
  ASSERT_EQ(4u, s.size());
  EXPECT_EQ("NOWE", s[3].name);
  const auto rows = rowsOf(table());
  // Deleted records come through although the setting hides them, because DODAJ_POLA shows them
  // for both the copy and the import.
  EXPECT_EQ((std::vector<std::string>{"jeden", "dwa", "trzy*", "cztery"}), firstColumn(rows));
  EXPECT_EQ("memo trzy", rows[2].values[2].text());
  EXPECT_TRUE(rt::fileExists(dir.file("stary.dbf")));
  EXPECT_TRUE(rt::settings().deletedHidden);
  EXPECT_TRUE(DODAJ_POLA(dir.path(), "brak.dbf", {{"NOWE", 'N', 3, 0}}));
}

TEST_F(Restructure, DodajPolaThatCannotCreateTheNewTableKeepsTheOldOne) {
  ASSERT_TRUE(rt::writeWholeFile(dir.file("xks_kor.dbf"), "x"));
  Holder holder(dir, "file", dir.file("xks_kor.dbf"));
  ASSERT_TRUE(holder.holding());
  // The swap is attempted only after a successful import, so a failure to make the work table
  // leaves the original untouched.
  EXPECT_FALSE(DODAJ_POLA(dir.path(), "ks_kor.dbf", {{"NOWE", 'N', 3, 0}}));
  holder.release();
  EXPECT_EQ(3u, structureOf(table()).size());
  EXPECT_EQ(4u, rowsOf(table()).size());
}

TEST_F(Restructure, WezRekordOfTheBlankRecordKeepsThePosition) {
  ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor", "k"));
  db::area().go(4);
  // Any value other than nil asks for the blank record: the call goes to record 4 + 1 = 5, reads
  // it and returns to 4.
  const rt::Array blank = WEZ_REKORD(true);
  ASSERT_EQ(3u, blank.size());
  EXPECT_EQ("", rt::trimRight(blank[0].text()));
  EXPECT_TRUE(blank[1].isNumber());
  EXPECT_EQ(0, blank[1].num());
  EXPECT_EQ(4u, db::area().recNo());
  EXPECT_EQ("cztery", rt::trimRight(WEZ_REKORD()[0].text()));
}

TEST_F(Restructure, PutRekordStopsAtTheFieldCountAndTheLimit) {
  ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor", "k"));
  // Five values meet three fields, so min(5, 3) = 3 are written and the rest ignored; the write
  // lands on record 1, where the table stands after opening.
  PUT_REKORD({"a", 10, "m", "extra", 99});
  db::area().go(2);
  // The limit gives min(3, 3, 2) = 2, so "n" is not written and the memo of record 2 stays empty.
  PUT_REKORD({"b", 20, "n"}, 2);
  ZAMKNIJ("k");
  const auto rows = rowsOf(table());
  EXPECT_EQ((rt::Array{"a", 10, "m"}), rows[0].values);
  EXPECT_EQ((rt::Array{"b", 20, ""}), rows[1].values);
}

TEST_F(Restructure, SaPolaComparesNamesWithoutCase) {
  EXPECT_TRUE(SA_POLA(dir.path(), "ks_kor.dbf", {"nazwa", "Uwagi"}));
  // An empty list of names is satisfied by any table that can be opened.
  EXPECT_TRUE(SA_POLA(dir.path(), "ks_kor.dbf", {}));
  EXPECT_FALSE(SA_POLA(dir.path(), "ks_kor.dbf", {"NAZWA", "BRAK"}));
  // A table that does not exist counts as having the fields, since SA_POLA answers before it tries
  // to open anything.
  EXPECT_TRUE(SA_POLA(dir.path(), "brak.dbf", {"BRAK"}));
  EXPECT_TRUE(db::aliases().empty());
}
