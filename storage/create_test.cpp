/*
 * Exercises table creation, export and import against real files in a temporary folder. The
 * fixture's clock records the pauses asked for, so a test can tell an immediate success from a run
 * through all the retries. A Holder keeps a file in use to force the failing paths, and must be
 * released before the test reads that file itself. Imports and exports start from a selected work
 * area, and the tests check that the same one is selected afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"

using storage_testing::countPauses;
using storage_testing::Holder;
using storage_testing::makeTable;
using storage_testing::rowsOf;
using storage_testing::structureOf;

namespace {

using Create = storage_testing::TablesTest;

const db::Structure kTwoFields = {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}};

}  // namespace

// With no old file the delete loop ends at its first check and the first creation succeeds, so not
// a single pause is due.
TEST_F(Create, LbcreateMakesANewTableWithoutWaiting) {
  EXPECT_TRUE(LBCREATE(dir.file("nowa.dbf"), kTwoFields));
  EXPECT_TRUE(clock.pauses().empty());
  const auto s = structureOf(dir.file("nowa.dbf"));
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ("KWOTA", s[1].name);
  EXPECT_EQ(12, s[1].len);
  EXPECT_TRUE(db::aliases().empty());
}

// The plain delete cannot remove a read-only file; LBCREATE has to clear the attributes and delete
// again. The old content is no table, so reading two fields back proves the replacement.
TEST_F(Create, LbcreateReplacesAReadOnlyHiddenOldFile) {
  ASSERT_TRUE(rt::writeWholeFile(dir.file("stara.dbf"), "old"));
  SetFileAttributesA(dir.file("stara.dbf").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(LBCREATE(dir.file("stara.dbf"), kTwoFields));
  EXPECT_EQ(2u, structureOf(dir.file("stara.dbf")).size());
}

TEST_F(Create, LbcreateOverAFileHeldElsewhereFailsAndLeavesIt) {
  ASSERT_TRUE(rt::writeWholeFile(dir.file("held.dbf"), "old"));
  Holder holder(dir, "file", dir.file("held.dbf"));
  ASSERT_TRUE(holder.holding());
  EXPECT_FALSE(LBCREATE(dir.file("held.dbf"), kTwoFields));
  EXPECT_EQ(30, countPauses(clock, 10));  // 10 delete passes of two pauses, 10 creations
  holder.release();
  std::string content;
  rt::readWholeFile(dir.file("held.dbf"), content);
  EXPECT_EQ("old", content);
}

TEST_F(Create, DbfCreateReadsTheTextFormAndKeepsFilesOutsideTheTable) {
  // A folder with a point in its name must not lend the memo file its name.
  const std::string folder = dir.file("Dane.2025\\");
  ASSERT_TRUE(MKDIR(folder));
  ASSERT_TRUE(rt::writeWholeFile(dir.file("Dane.fpt"), "somebody's memo"));
  ASSERT_TRUE(rt::writeWholeFile(folder + "tab.fpt", "stale memo"));
  // The text after the last \x04 is an unfinished record and is dropped, so bez makes no fourth
  // field. The blank before bez also ends the escape: b is a hex digit and would be read as part
  // of it.
  DBF_CREATE(folder + "tab.dbf", "  nazwa | C | 10 | 0 \x04 kwota|N|12|2\x04uwagi|M|10|0\x04 bez|C|5|0");
  const auto s = structureOf(folder + "tab.dbf");
  ASSERT_EQ(3u, s.size());
  EXPECT_EQ("NAZWA", s[0].name);
  EXPECT_EQ(10, s[0].len);
  EXPECT_EQ('N', s[1].type);
  EXPECT_EQ(2, s[1].dec);
  EXPECT_EQ('M', s[2].type);
  EXPECT_TRUE(rt::fileExists(dir.file("Dane.fpt")));
  std::string memo;
  rt::readWholeFile(folder + "tab.fpt", memo);
  // The table has a memo field, so a new tab.fpt may well exist; only the stale content must be
  // gone.
  EXPECT_NE("stale memo", memo);
}

TEST_F(Create, DbfCreateLeavesAFailingCreationToTheCaller) {
  // The repeated field name makes the creation fail, and DBF_CREATE traps nothing. The literal is
  // split after \x04 because the a that follows is a hex digit and would join the escape.
  EXPECT_NE(nullptr, rt::trapped([&] { DBF_CREATE(dir.file("zly.dbf"), "a|C|10|0\x04" "a|C|10|0\x04"); }));
}

TEST_F(Create, ExportujWritesTheVisibleRecordsAndTheAskedFields) {
  // Record 2 is marked deleted and hidden, so the export holds two records and "trzy" becomes the
  // second.
  makeTable(dir.file("src.dbf"), kTwoFields, {{"jeden", 1}, {"dwa", 2}, {"trzy", 3}}, {2});
  ASSERT_TRUE(OTWORZ(dir.path(), "src", "s"));
  EXPECT_TRUE(EXPORTUJ(dir.file("all.dbf")));
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_TRUE(EXPORTUJ(dir.file("names.dbf"), {"NAZWA"}));
  EXPECT_EQ("S", db::area().alias());
  ZAMKNIJ("s");
  const auto all = rowsOf(dir.file("all.dbf"));
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(3, all[1].values[1].num());
  EXPECT_EQ(1u, structureOf(dir.file("names.dbf")).size());
}

TEST_F(Create, ExportujGivesUpWhenTheOldTargetStays) {
  makeTable(dir.file("src.dbf"), kTwoFields, {{"jeden", 1}});
  ASSERT_TRUE(rt::writeWholeFile(dir.file("out.dbf"), "old"));
  Holder holder(dir, "file", dir.file("out.dbf"));
  ASSERT_TRUE(holder.holding());
  ASSERT_TRUE(OTWORZ(dir.path(), "src", "s"));
  EXPECT_FALSE(EXPORTUJ(dir.file("out.dbf")));
  // The pauses all come from waiting for the old data file to go; the export itself is not
  // reached.
  EXPECT_EQ(10, countPauses(clock, 10));
}

TEST_F(Create, AppendallImportsByNameAndReselectsTheCaller) {
  makeTable(dir.file("src.dbf"), kTwoFields, {{"jeden", 1}, {"dwa", 2}});
  makeTable(dir.file("dst.dbf"), {{"KWOTA", 'N', 12, 2}, {"INNE", 'C', 3, 0}}, {{9, "x"}});
  makeTable(dir.file("old.dbf"), kTwoFields, {{"stare", 7}});
  // An unrelated table already sits under the alias the import uses; APPENDALL has to close it
  // before it can open the source.
  ASSERT_TRUE(db::use(dir.file("old.dbf"), "apendix", true, true));
  ASSERT_TRUE(OTWORZ(dir.path(), "dst", "d"));
  EXPECT_TRUE(APPENDALL(dir.file("src.dbf")));
  EXPECT_EQ("D", db::area().alias());
  EXPECT_EQ(nullptr, db::find("apendix"));
  ZAMKNIJ("d");
  const auto rows = rowsOf(dir.file("dst.dbf"));
  ASSERT_EQ(3u, rows.size());
  // Only KWOTA exists in both tables. It is second in the source and first in the target, so the 2
  // of "dwa" arrives in values[0] of the third record.
  EXPECT_EQ(2, rows[2].values[0].num());
}

TEST_F(Create, AppendallRefusesWithoutATargetOrASource) {
  makeTable(dir.file("src.dbf"), kTwoFields, {{"jeden", 1}});
  // The first refusal comes from having no selected area, the second from a source that does not
  // exist; neither gets as far as opening apendix.
  db::selectNone();
  EXPECT_FALSE(APPENDALL(dir.file("src.dbf")));
  ASSERT_TRUE(OTWORZ(dir.path(), "src", "s"));
  EXPECT_FALSE(APPENDALL(dir.file("brak.dbf")));
  EXPECT_EQ(nullptr, db::find("apendix"));
}

TEST_F(Create, AppendallDoesNotRepeatAnImportThatBroughtRecordsIn) {
  // The second record does not fit the target: the import fails after the first.
  makeTable(dir.file("src.dbf"), {{"NAZWA", 'C', 10, 0}}, {{"krotki"}, {"za dlugi"}});
  // The field takes 6 characters: "krotki" just fits, while "za dlugi" has 8. The record count has
  // then grown from 1 to 2, which is what stops a further attempt.
  makeTable(dir.file("dst.dbf"), {{"NAZWA", 'C', 6, 0}}, {{"stary"}});
  ASSERT_TRUE(OTWORZ(dir.path(), "dst", "d"));
  EXPECT_FALSE(APPENDALL(dir.file("src.dbf")));
  EXPECT_EQ("D", db::area().alias());
  ZAMKNIJ("d");
  // The record before the one that did not fit came in once: no second import.
  const auto rows = rowsOf(dir.file("dst.dbf"));
  ASSERT_EQ(rows.size(), 2u) << "an import repeated after a partial one adds its records again";
  EXPECT_EQ(rows[0].values[0], rt::Value("stary"));
  EXPECT_EQ(rows[1].values[0], rt::Value("krotki"));
}
