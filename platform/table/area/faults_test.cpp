// Failures and crashes at every step of the engine's changes. A run counts
// the changes a piece of work makes to the disk; then, for each of them, the
// work runs again on a fresh copy with that change failing, or with every
// change from it on stopped as in a killed process. After each run a fresh
// open finds the table whole, with every committed record and every tag in
// step with it, the index rebuilt by that open where a change of it was
// interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/rt/date.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/table/cdx.h"
#include "platform/table/table_testing.h"
#include "testsupport/file_faults.h"

using table_testing::raised;
using testing_support::FaultyFiles;

namespace {

const db::Structure kFields = {{"NR", 'N', 8, 0}, {"NAZWA", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"OPIS", 'M', 10, 0}};

struct TagSpec {
  const char* name;
  const char* key;
};
const TagSpec kTags[] = {{"NR", "NR"}, {"NAZWA", "UPPER(NAZWA)"}, {"NADA", "NAZWA+DTOS(DATA)"}};

// Record i's values: names in scattered order, so every tag's order differs.
std::string nameOf(int i) { return "n" + std::to_string((i * 7919) % 1000 + 1000); }
rt::Date dateOf(int i) { return rt::Date::fromYmd(2024, 1, 1) + (i * 37) % 400; }
std::string memoOf(int i) { return i % 3 ? "memo " + std::to_string(i) : ""; }

// The key a tag holds for the record of values nr, in a form that sorts as the tag does.
std::string keyOf(const std::string& tag, int nr) {
  if (nr == 0) return tag == "NR" ? db::cdx::numberKey(0) : db::cdx::charKey("", 28);  // a blank record
  if (tag == "NR") return db::cdx::numberKey(nr);
  if (tag == "NAZWA") return db::cdx::charKey(rt::upper(nameOf(nr)), 20);
  if (tag == "NADA") return db::cdx::charKey(nameOf(nr) + rt::dtos(dateOf(nr)), 28);
  if (tag == "KROT") return db::cdx::charKey(nameOf(nr).substr(0, 5), 5);
  ADD_FAILURE() << "unknown tag " << tag;
  return {};
}

db::cdx::KeyType typeOf(const std::string& tag) {
  return tag == "NR" ? db::cdx::KeyType::Numeric : db::cdx::KeyType::Character;
}

class Faults : public table_testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    table = work.file("t.dbf");
    const std::string seedTable = seed.file("t.dbf");
    db::createTable(seedTable, kFields);
    ASSERT_TRUE(db::use(seedTable, "t", false));
    for (const auto& t : kTags) db::area().createOrder("", t.name, t.key);
    fill(1, 40);
    db::closeAll();
  }

  static void fill(int from, int to, const std::function<void(int)>& after = {}) {
    auto& a = db::area();
    for (int i = from; i <= to; ++i) {
      if (!a.append()) throw std::runtime_error("append refused");
      write(i);
      if (after) after(i);
    }
  }
  // The values of nr into the current record.
  static void write(int nr) {
    auto& a = db::area();
    a.put("NR", rt::Value(nr));
    a.put("NAZWA", rt::Value(nameOf(nr)));
    a.put("DATA", rt::Value(dateOf(nr)));
    a.put("OPIS", rt::Value(memoOf(nr)));
  }

  // The seed table in the work folder again, nothing else there.
  void fresh() {
    for (const auto& e : rt::directory(work.path() + "*.*")) rt::fileErase(work.file(e.name.c_str()));
    for (const char* f : {"t.dbf", "t.fpt", "t.cdx"}) ASSERT_TRUE(rt::fileCopy(seed.file(f), work.file(f)));
  }

  // Runs work with the file system counting; then for each change it made,
  // again on a fresh copy with that change failing and with a crash there.
  // shared: an append there is written at once, its values when the record
  // is left; a failure between leaves the record blank, as it was appended.
  void atEveryStep(const std::function<void()>& step, int expectedAtLeast, bool shared = false) {
    FaultyFiles faults;
    fresh();
    {
      rt::FileSystemScope scope(faults);
      committed = 0;
      ASSERT_FALSE(raised(step));
      db::closeAll();
    }
    const int steps = faults.changes();
    ASSERT_GE(steps, 3);
    expectSound(expectedAtLeast, false, "the clean run");
    testing_support::atEveryChange(
        faults, steps, [&] { fresh(); },
        [&] {
          committed = 0;
          raised(step);
          raised([] { db::closeAll(); });  // a killed process's files close without its writes
          db::closeAll();
        },
        [&](const std::string& what, bool crash) {
          expectSound(40 + committed, crash || shared, what);
          return !HasFailure();
        });
  }

  // A fresh open reads every tag in step with the records (after a rebuild
  // when it says the index may not match), and records 1..n at least. With
  // blankTail, records past those may be blank: their append came, their
  // values did not.
  void expectSound(int atLeast, bool blankTail, const std::string& what) {
    SCOPED_TRACE(what);
    // An index a change was interrupted in is rebuilt by this exclusive open.
    auto err = raised([&] { db::use(table, "t", false); });
    ASSERT_FALSE(err) << err->description;
    auto& a = db::area();
    const int n = static_cast<int>(a.recCount());
    EXPECT_GE(n, atLeast);
    // Each record whole: the values of its own number, or of that number + 1000 (a change).
    std::vector<int> nr(static_cast<std::size_t>(n) + 1);
    a.setOrder("");
    for (int i = 1; i <= n; ++i) {
      a.go(static_cast<std::uint32_t>(i));
      const int v = static_cast<int>(a.get("NR").num());
      if (blankTail && i > atLeast && v == 0) {
        ASSERT_TRUE(rt::isBlank(a.get("NAZWA").text()) && a.get("OPIS").text().empty()) << "record " << i;
        nr[static_cast<std::size_t>(i)] = 0;
        continue;
      }
      ASSERT_TRUE(v == i || v == i + 1000) << "record " << i << " has NR " << v;
      ASSERT_EQ(rt::trimRight(a.get("NAZWA").text()), nameOf(v)) << "record " << i;
      ASSERT_EQ(a.get("DATA").date(), dateOf(v)) << "record " << i;
      ASSERT_EQ(a.get("OPIS").text(), memoOf(v)) << "record " << i;
      nr[static_cast<std::size_t>(i)] = v;
    }
    for (const std::string& tag : a.tagNames()) {
      ASSERT_TRUE(a.setOrder(tag));
      std::vector<int> seen;
      for (a.goTop(); !a.eof(); a.skip()) seen.push_back(static_cast<int>(a.recNo()));
      ASSERT_EQ(static_cast<int>(seen.size()), n) << "tag " << tag;
      for (std::size_t j = 1; j < seen.size(); ++j) {
        const int c = db::cdx::compareKeys(typeOf(tag), keyOf(tag, nr[static_cast<std::size_t>(seen[j - 1])]),
                                           keyOf(tag, nr[static_cast<std::size_t>(seen[j])]));
        ASSERT_TRUE(c < 0 || (c == 0 && seen[j - 1] < seen[j])) << "tag " << tag << " at " << j;
      }
      std::sort(seen.begin(), seen.end());
      for (int i = 1; i <= n; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i - 1)], i) << "tag " << tag;
    }
    db::closeAll();
    EXPECT_TRUE(rt::directory(work.file("t.cdx.~wr*")).empty());
  }

  testing_support::TempDir seed, work;
  std::string table;
  int committed = 0;  // records past the seed's 40 that a commit returned for
};

TEST_F(Faults, AnExclusiveAppendWithOpenTags) {
  atEveryStep(
      [&] {
        db::use(table, "t", false);
        fill(41, 56, [&](int i) {
          if (i % 5 == 0) {
            db::area().commit();
            committed = i - 40;
          }
        });
        db::area().close();
      },
      56);
}

TEST_F(Faults, ASharedAppendWithOpenTags) {
  atEveryStep(
      [&] {
        db::use(table, "t", true);
        fill(41, 45, [&](int i) {
          db::area().unlock();
          committed = i - 40;  // a shared append is written when the record is left
        });
        db::area().close();
      },
      45, true);
}

TEST_F(Faults, ChangesOfRecordsWithOpenTags) {
  atEveryStep(
      [&] {
        db::use(table, "t", false);
        auto& a = db::area();
        // Every key of these records moves in every tag.
        for (int i : {5, 17, 33, 2}) {
          a.go(static_cast<std::uint32_t>(i));
          write(i + 1000);
        }
        a.close();
      },
      40);
}

TEST_F(Faults, AnIndexBuild) {
  atEveryStep(
      [&] {
        db::use(table, "t", false);
        db::area().createOrder("", "NR", "NR");  // an existing tag rebuilt
        db::area().createOrder("", "KROT", "LEFT(NAZWA,5)");
        db::area().close();
      },
      40);
}

}  // namespace
