/*
 * Runs INDEXON on a small table and checks its result code, the index file left on disk and the
 * aliases still open. The fixture makes the table anew for each test, a Holder keeps a file open
 * to force the refusals, and a test clock records the pauses, so the retries can be counted. The
 * tags built are read back by walking the table in their order.
 */
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"

using namespace rt::literals;
using storage_testing::countPauses;
using storage_testing::Holder;
using storage_testing::makeTable;

namespace {

class Indexon : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    makeTable(table() + ".dbf", {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 8, 2}},
              {{"Mak", 1}, {"Łąka"_852, 2}, {"Lis", 3}, {"azyl", 4}, {"Zorza", 5}, {"Lato", 6}});
  }
  // Without an extension, because INDEXON appends ".dbf" and ".cdx" itself.
  std::string table() const { return dir.file("kontr"); }

  // A failed open gives an empty list, so a caller expecting six names also catches a tag that
  // cannot be opened.
  std::vector<std::string> namesInOrder(const std::string& tag) {
    std::vector<std::string> out;
    if (!OTWORZ(dir.path(), "kontr", "k", tag)) return out;
    for (db::area().goTop(); !db::area().eof(); db::area().skip())
      out.push_back(rt::trimRight(db::area().get("nazwa").text()));
    ZAMKNIJ("k");
    return out;
  }
};

}  // namespace

TEST_F(Indexon, BuildsEveryTagInListOrderWithPolishKeyOrder) {
  EXPECT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "upper(nazwa)"}, {"NAZW", "nazwa"}}, rt::Value(1)));
  EXPECT_TRUE(db::aliases().empty());
  ASSERT_TRUE(OTWORZ(dir.path(), "kontr", "k", "NAZ"));
  EXPECT_EQ((std::vector<std::string>{"NAZ", "NAZW"}), db::area().tagNames());
  ZAMKNIJ("k");
  // Sorted by raw bytes, "Łąka" would come last, since Ł is 0x9D in code page 852, above "z".
  // Lower-case "azyl" still follows every capital.
  EXPECT_EQ((std::vector<std::string>{"Lato", "Lis", std::string("Łąka"_852), "Mak", "Zorza", "azyl"}),
            namesInOrder("NAZW"));
}

TEST_F(Indexon, MissingDataFileLeavesAnyIndexFileAlone) {
  ASSERT_TRUE(rt::writeWholeFile(dir.file("brak.cdx"), "old index"));
  EXPECT_EQ(kIndexFailed, INDEXON(dir.file("brak"), {{"A", "a"}}));
  EXPECT_TRUE(rt::fileExists(dir.file("brak.cdx")));
  // The check for the data file comes before the first try to open it, so nothing is waited for.
  EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(Indexon, TableHeldElsewhereKeepsItsOldIndex) {
  ASSERT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "nazwa"}}));
  Holder holder(dir, "shared", table() + ".dbf");
  ASSERT_TRUE(holder.holding());
  EXPECT_EQ(kIndexFailed, INDEXON(table(), {{"NAZ", "nazwa"}}));
  // openExclusive pauses between tries but not after the last, so n failed tries give n-1 pauses.
  EXPECT_EQ(10, countPauses(clock, 5));
  holder.release();
  EXPECT_EQ(6u, namesInOrder("NAZ").size());
}

// A stray index file of a table that does not flag one: the table opens, the file resists.
TEST_F(Indexon, OldIndexFileThatCannotBeDeletedGivesTwo) {
  ASSERT_TRUE(rt::writeWholeFile(table() + ".cdx", "stray"));
  struct Case {
    bool velmarch;
    int pausesOfTen;
  };
  for (const Case c : {Case{false, 20}, Case{true, 0}}) {
    if (c.velmarch) {
      storage::Settings s;
      s.oldIndexDelete = {10, 0};
      useSettings(s);
    }
    Holder holder(dir, "file", table() + ".cdx");
    ASSERT_TRUE(holder.holding());
    // A clock for each case keeps the first case's pauses out of the second's count.
    rt::TestClock local;
    {
      rt::ClockScope cs(local);
      EXPECT_EQ(kIndexNotDeletable, INDEXON(table(), {{"NAZ", "nazwa"}}));
    }
    EXPECT_EQ(c.pausesOfTen, countPauses(local, 10));
    EXPECT_TRUE(db::aliases().empty());
  }
}

TEST_F(Indexon, IndexFileHeldWithItsTableGivesTwoAndStays) {
  ASSERT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "nazwa"}}));
  std::string before;
  ASSERT_TRUE(rt::readWholeFile(table() + ".cdx", before));
  {
    Holder holder(dir, "file", table() + ".cdx");
    ASSERT_TRUE(holder.holding());
    // The failed open names the .cdx file, which turns kIndexFailed into kIndexNotDeletable before
    // any deletion is tried.
    EXPECT_EQ(kIndexNotDeletable, INDEXON(table(), {{"NAZ", "nazwa"}}));
  }
  std::string after;
  ASSERT_TRUE(rt::readWholeFile(table() + ".cdx", after));
  EXPECT_EQ(before, after);
}

TEST_F(Indexon, EmptyTagListLeavesNoIndexFile) {
  ASSERT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "nazwa"}}));
  EXPECT_EQ(kIndexDone, INDEXON(table(), {}));
  EXPECT_FALSE(rt::fileExists(table() + ".cdx"));
  EXPECT_TRUE(OTWORZ(dir.path(), "kontr", "k"));
}

TEST_F(Indexon, BadKeyFailsAfterTwentyTriesAndKeepsTheTableUnderTheNextWorkAlias) {
  makeTable(dir.file("inna.dbf"), {{"X", 'C', 1, 0}}, {{"a"}});
  // Takes the first work alias: INDEXON closes this area and goes on to "roboczy0".
  ASSERT_TRUE(OTWORZ(dir.path(), "inna", "roboczy"));
  EXPECT_EQ(kIndexFailed, INDEXON(table(), {{"NAZ", "nazwa"}, {"ZLY", "nie_ma_pola+1"}}));
  EXPECT_EQ(20, countPauses(clock, 10));
  EXPECT_EQ(nullptr, db::find("roboczy"));
  ASSERT_NE(nullptr, db::find("roboczy0"));
  // The first tag was built before the second failed, and that return skips ZAMKNIJ.
  EXPECT_EQ((std::vector<std::string>{"NAZ"}), db::find("roboczy0")->tagNames());
  CLOSEALL();
}

TEST_F(Indexon, DamagedIndexFileIsRebuilt) {
  ASSERT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "nazwa"}}));
  // The table now fails to open, so INDEXON must delete the index file first and then open again.
  ASSERT_TRUE(rt::writeWholeFile(table() + ".cdx", std::string(1024, '\x55')));
  EXPECT_EQ(kIndexDone, INDEXON(table(), {{"NAZ", "nazwa"}}));
  EXPECT_EQ(6u, namesInOrder("NAZ").size());
}
