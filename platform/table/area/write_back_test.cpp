// Changed records of an exclusive table wait in the record cache and reach
// the file together: when their block leaves the cache for another, before
// anything reads the file past the cache, and when the changes are written.
#include <gtest/gtest.h>

#include "platform/rt/osfile.h"
#include "platform/table/table_testing.h"
#include "testsupport/file_faults.h"

using table_testing::raised;
using testing_support::FaultyFiles;

namespace {

class WriteBack : public table_testing::TableTest {
 protected:
  // A table of n records, NR = 1..n; records of 101 bytes, 40 to a cache block.
  std::string numbered(int n) {
    const std::string path = file("t.dbf");
    db::createTable(path, {{"NR", 'N', 8, 0}, {"NAZWA", 'C', 92, 0}});
    EXPECT_TRUE(db::use(path, "t"));
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(db::area().append());
      db::area().put("NR", rt::Value(i));
    }
    db::closeAll();
    return path;
  }
  // The table of 40 records, open, grown to 2000 after its cache was sized for the 40.
  std::string grown() {
    const std::string path = numbered(40);
    EXPECT_TRUE(db::use(path, "t"));
    auto& a = db::area();
    a.get(1);  // the first read sizes the cache
    for (int i = 41; i <= 2000; ++i) {
      EXPECT_TRUE(a.append());
      a.put("NR", rt::Value(i));
    }
    a.commit();
    return path;
  }
  static std::string nameOf(int nr) { return "nazwa " + std::to_string(nr); }
  // Every record's name as the file holds it, read by a fresh open.
  void expectNames(const std::string& path, int n) {
    db::closeAll();
    ASSERT_TRUE(db::use(path, "t"));
    auto& a = db::area();
    ASSERT_EQ(static_cast<std::uint32_t>(n), a.recCount());
    for (int i = 1; i <= n; ++i) {
      a.go(static_cast<std::uint32_t>(i));
      ASSERT_EQ(nameOf(i), rt::trimRight(a.get("NAZWA").text())) << "record " << i;
    }
    db::closeAll();
  }
};

}  // namespace

TEST_F(WriteBack, ChangesReachTheFileWhenTheirBlocksLeaveTheCacheAndAtTheClose) {
  // The cache is sized at the first read for the 40 records; the records
  // appended after it share its slots, so the walk below pushes changed
  // blocks out of the cache again and again.
  const std::string path = grown();
  auto& a = db::area();
  for (a.goTop(); !a.eof(); a.skip()) a.put("NAZWA", rt::Value(nameOf(static_cast<int>(a.get("NR").num()))));
  // A second walk reads back what the first one changed, from the cache or the file.
  for (a.goTop(); !a.eof(); a.skip())
    ASSERT_EQ(nameOf(static_cast<int>(a.recNo())), rt::trimRight(a.get("NAZWA").text())) << a.recNo();
  a.close();
  expectNames(path, 2000);
}

TEST_F(WriteBack, AFailedWriteOfTheChangesIsTheErrorOfTheCommitOrOfTheClose) {
  const std::string path = numbered(100);
  FaultyFiles faults;
  {
    rt::FileSystemScope scope(faults);  // the table's files are opened under it
    ASSERT_TRUE(db::use(path, "t"));
    auto& a = db::area();
    for (a.goTop(); !a.eof(); a.skip()) a.put("NAZWA", rt::Value(nameOf(static_cast<int>(a.recNo()))));
    faults.failAt(1, FaultyFiles::kWrite);
    EXPECT_NE(nullptr, raised([&] { a.commit(); }));
    // The changes stay in the cache; the next commit writes them.
    faults.reset();
    EXPECT_EQ(nullptr, raised([&] { a.commit(); }));
    for (a.goTop(); !a.eof(); a.skip()) a.put("NAZWA", rt::Value(nameOf(static_cast<int>(a.recNo()))));
    // At the close of the table's last area the failure still reaches the caller.
    faults.failAt(1, FaultyFiles::kWrite);
    EXPECT_NE(nullptr, raised([&] { a.close(); }));
    EXPECT_EQ(nullptr, db::find("t"));
  }
  expectNames(path, 100);
}

TEST_F(WriteBack, AReadAheadOverAChangedBlockKeepsTheChange) {
  const std::string path = grown();
  auto& a = db::area();
  // Record 801 opens block 20 alone; 721 then 761 (blocks 18, 19) read on in
  // one call over block 20, which the cache holds changed.
  a.go(801);
  a.put("NAZWA", rt::Value(std::string("zmieniony")));
  a.go(721);
  a.get(1);
  a.go(761);
  a.get(1);
  a.go(801);
  EXPECT_EQ("zmieniony", rt::trimRight(a.get("NAZWA").text()));
  a.close();
  ASSERT_TRUE(db::use(path, "t"));
  db::area().go(801);
  EXPECT_EQ("zmieniony", rt::trimRight(db::area().get("NAZWA").text()));
}
