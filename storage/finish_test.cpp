// A table's copy cut short at every change (failing there, or stopped there
// as in a killed process), then one look at the table as the first thing
// that comes to it: an existence test, an import from it, a copy or a move
// of it, a copy over it. Each finds the old table whole or the new one
// complete, never half of the swap, and leaves none of the swap's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"

using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;
using testing_support::FaultyFiles;

namespace {

const db::Structure kOld = {{"NAZWA", 'C', 8, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}};
const db::Structure kNew = {{"NAZWA", 'C', 8, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}, {"NOWE", 'N', 5, 0}};

// The values of the fields both structures have.
std::vector<rt::Array> common(const std::vector<Row>& rows) {
  std::vector<rt::Array> out;
  for (const Row& r : rows) out.emplace_back(r.values.begin(), r.values.begin() + 3);
  return out;
}

std::string bytesOf(const std::string& path) {
  std::string b;
  rt::readWholeFile(path, b);
  return b;
}

class Finish : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    rt::settings().deletedHidden = false;
    makeTable(seed.file("ks_kor.dbf"), kOld, {{"jeden", 1.5, "memo jeden"}, {"dwa", 2, "memo dwa"}});
    makeTable(templates.file("ks_kor.dbf"), kNew, {{"wzor", 9, "memo wzoru", 1}});
    makeTable(templates.file("inna.dbf"), {{"INNE", 'C', 4, 0}}, {{"inna"}});
    oldRows = common(rowsOf(seed.file("ks_kor.dbf")));
    newRows = common(rowsOf(templates.file("ks_kor.dbf")));
  }

  std::string table() const { return dir.file("ks_kor.dbf"); }

  void fresh() {
    db::closeAll();
    for (const testing_support::TempDir* d : {&dir, &other})
      for (const auto& e : rt::directory(d->path() + "*.*")) rt::fileErase(d->file(e.name));
    for (const char* f : {"ks_kor.dbf", "ks_kor.fpt"}) ASSERT_TRUE(rt::fileCopy(seed.file(f), dir.file(f)));
  }

  std::vector<std::string> filesLeft() const {
    std::vector<std::string> names;
    for (const auto& e : rt::directory(dir.file("*.*"))) names.push_back(rt::lower(e.name));
    std::sort(names.begin(), names.end());
    return names;
  }

  // The rows a look saw are the old table's or the new one's, whole.
  void expectOldOrNew(const std::vector<rt::Array>& seen) {
    EXPECT_TRUE(seen == oldRows || seen == newRows) << seen.size() << " rows";
  }

  testing_support::TempDir seed, templates, other;
  std::vector<rt::Array> oldRows, newRows;
};

const std::vector<std::string> kTable{"ks_kor.dbf", "ks_kor.fpt"};

TEST_F(Finish, EveryLookAtATableFinishesItsCopyCutShortFirst) {
  const std::string copy = other.file("kopia.dbf");
  struct Look {
    const char* name;
    std::function<void()> look;
    std::vector<std::string> left;  // the table's folder afterwards
  };
  const std::vector<Look> looks{
      {"an existence test",
       [&] {
         EXPECT_TRUE(TABLE_EXISTS(table()));
         expectOldOrNew(common(rowsOf(table())));
       },
       kTable},
      {"an import from it",
       [&] {
         makeTable(copy, kOld, {});
         ASSERT_TRUE(db::use(copy, "cel", false));
         EXPECT_TRUE(APPENDALL(table()));
         db::closeAll();
         expectOldOrNew(common(rowsOf(copy)));
       },
       kTable},
      {"a copy of it",
       [&] {
         EXPECT_TRUE(COPY_TABLE(table(), copy));
         expectOldOrNew(common(rowsOf(copy)));
       },
       kTable},
      {"a move of it",
       [&] {
         EXPECT_TRUE(MOVE_TABLE(table(), copy));
         expectOldOrNew(common(rowsOf(copy)));
       },
       {}},
      {"a file copy of it",
       [&] {
         EXPECT_TRUE(FCOPY(table(), copy));
         expectOldOrNew(common(rowsOf(table())));
         EXPECT_EQ(bytesOf(table()), bytesOf(copy));
       },
       kTable},
      {"a file copy over it",
       [&] {
         // The copy stays: no swap of the cut copy is put over it later.
         EXPECT_TRUE(FCOPY(templates.file("inna.dbf"), table()));
         EXPECT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
         db::closeAll();
         EXPECT_EQ(bytesOf(templates.file("inna.dbf")), bytesOf(table()));
       },
       kTable},
  };
  const auto cut = [&] { return COPY_TABLE(templates.file("ks_kor.dbf"), table()); };
  FaultyFiles faults;
  fresh();
  {
    rt::FileSystemScope scope(faults);
    ASSERT_TRUE(cut());
  }
  const int changes = faults.changes();
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    testing_support::atEveryChange(
        faults, changes, [&] { fresh(); },
        [&] {
          rt::trapped([&] { cut(); });
          db::closeAll();
        },
        [&](const std::string& what, bool) {
          SCOPED_TRACE(what);
          l.look();
          db::closeAll();
          EXPECT_EQ(l.left, filesLeft());
          return !HasFailure();
        });
  }
}

// A swap whose journal another restructure holds (running now, here in
// another work area of this process as anywhere else) is no table to pass
// over and none to read: the table counts as there, and an import, a copy or
// a move of it refuses, changing nothing, until the journal is free again.
TEST_F(Finish, ATableWhoseSwapCannotBeFinishedNowIsNeitherMissingNorRead) {
  fresh();
  FaultyFiles faults;
  {
    rt::FileSystemScope scope(faults);
    ASSERT_TRUE(COPY_TABLE(templates.file("ks_kor.dbf"), table()));
  }
  int aside = 0;
  for (std::size_t i = 0; i < faults.journal().size() && !aside; ++i)
    if (rt::lower(faults.journal()[i]).find("ks_kor.dbf.old") != std::string::npos)
      aside = static_cast<int>(i) + 2;  // the data file went aside, its memo file not yet
  ASSERT_GT(aside, 0);
  fresh();
  {
    rt::FileSystemScope scope(faults);
    faults.crashAt(aside);
    rt::trapped([&] { COPY_TABLE(templates.file("ks_kor.dbf"), table()); });
  }
  ASSERT_FALSE(rt::fileExists(table()));
  const std::string copy = other.file("kopia.dbf");
  {
    int err = 0;
    auto held = rt::openFile(table() + ".~rs", rt::FileAccess::ReadWrite, rt::FileSharing::Exclusive, &err);
    ASSERT_TRUE(held) << err;
    EXPECT_TRUE(TABLE_EXISTS(table()));
    makeTable(copy, kOld, {});
    ASSERT_TRUE(db::use(copy, "cel", false));
    EXPECT_FALSE(APPENDALL(table()));
    EXPECT_EQ(0u, db::area().recCount());
    db::closeAll();
    EXPECT_FALSE(COPY_TABLE(table(), other.file("druga.dbf")));
    EXPECT_FALSE(MOVE_TABLE(table(), other.file("druga.dbf")));
    EXPECT_FALSE(rt::fileExists(other.file("druga.dbf")));
  }
  EXPECT_TRUE(TABLE_EXISTS(table()));
  EXPECT_EQ(newRows, common(rowsOf(table())));
  EXPECT_EQ(kTable, filesLeft());
}

}  // namespace
