// Writes and flushes the disk refuses, on the file seam: a change that
// reports failure leaves the table, its memos and every tag as they were; one
// that reports success is there after the close; the error names the file
// (and the record it belongs to). Each run is checked by a fresh exclusive
// open that reads every record, walks every tag and seeks every record's key.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rt/num.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/table/table_testing.h"
#include "testsupport/file_faults.h"

using table_testing::raised;
using testing_support::FaultyFiles;

namespace {

const db::Structure kFields = {{"NR", 'N', 8, 0}, {"NAZWA", 'C', 20, 0}, {"OPIS", 'M', 10, 0}};

std::string nameOf(int i) { return "konto " + std::to_string(i); }
// Three blocks of 64 bytes: a shorter text would fit them again.
std::string memoOf(int i) { return "opis " + std::to_string(i) + ":" + std::string(150, static_cast<char>('a' + i % 26)); }

// An error the disk's refusal caused: it names its file, and the text holds what.
void expectNamed(const rt::ErrorPtr& err, const std::string& what) {
  ASSERT_TRUE(err);
  const std::string name = err->filename.substr(err->filename.find_last_of('\\') + 1);
  EXPECT_FALSE(name.empty()) << err->description;
  EXPECT_NE(err->description.find(name), std::string::npos) << err->description;
  EXPECT_NE(rt::upper(err->description).find(rt::upper(what)), std::string::npos) << err->description;
}

class Refused : public table_testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    table = work.file("konta.dbf");
    const std::string seedTable = seed.file("konta.dbf");
    db::createTable(seedTable, kFields);
    ASSERT_TRUE(db::use(seedTable, "k", false));
    db::area().createOrder("", "NR", "NR");
    db::area().createOrder("", "NAZWA", "UPPER(NAZWA)");
    for (int i = 1; i <= 20; ++i) append(i, true);
    db::closeAll();
  }

  static void append(int i, bool memo) {
    auto& a = db::area();
    if (!a.append()) throw std::runtime_error("append refused");
    a.put("NR", rt::Value(i));
    a.put("NAZWA", rt::Value(nameOf(i)));
    if (memo) a.put("OPIS", rt::Value(memoOf(i)));
  }

  void fresh() {
    for (const auto& e : rt::directory(work.path() + "*.*")) rt::fileErase(work.file(e.name.c_str()));
    for (const char* f : {"konta.dbf", "konta.fpt", "konta.cdx"})
      ASSERT_TRUE(rt::fileCopy(seed.file(f), work.file(f)));
  }

  // Opens the table and changes record 5's name and memo, not yet left.
  void changeRecord5(bool shared, const std::string& memo) {
    db::use(table, "k", shared);
    auto& a = db::area();
    a.go(5);
    if (shared) {
      ASSERT_TRUE(a.lockRecord());
    }
    a.put("NAZWA", rt::Value(std::string("zmienione")));
    a.put("OPIS", rt::Value(memo));
  }

  bool marked() const { return !rt::directory(work.file("konta.cdx.~wr*")).empty(); }

  // What a fresh exclusive open reads (it rebuilds an index a mark says may
  // not match): every record with its memo, every tag walked, every record's
  // key sought in every tag. No mark is left after it.
  std::vector<std::string> readBack() {
    std::vector<std::string> out;
    auto err = raised([&] {
      db::use(table, "k", false);
      auto& a = db::area();
      const auto n = a.recCount();
      out.push_back("count " + std::to_string(n));
      a.setOrder("");
      for (std::uint32_t i = 1; i <= n; ++i) {
        a.go(i);
        out.push_back(std::to_string(i) + (a.deleted() ? "*" : " ") + rt::str(a.get("NR").num(), 8, 0) + "|" +
                      a.get("NAZWA").text() + "|" + a.get("OPIS").text());
      }
      for (const std::string& tag : a.tagNames()) {
        a.setOrder(tag);
        std::string line = "walk " + tag + ":";
        for (a.goTop(); !a.eof(); a.skip()) line += " " + std::to_string(a.recNo());
        out.push_back(line);
      }
      for (std::uint32_t i = 1; i <= n; ++i) {
        a.setOrder("");
        a.go(i);
        const rt::Value nr = a.get("NR");
        const rt::Value name(rt::upper(a.get("NAZWA").text()));
        std::string line = "seek " + std::to_string(i) + ":";
        for (const auto& [tag, key] : {std::pair<const char*, rt::Value>{"NR", nr}, {"NAZWA", name}}) {
          a.setOrder(tag);
          line += std::string(" ") + (a.seek(key) ? "found " : "") + std::to_string(a.recNo());
        }
        out.push_back(line);
      }
      a.close();
    });
    EXPECT_FALSE(err) << err->description;
    EXPECT_FALSE(marked());
    return out;
  }

  testing_support::TempDir seed, work;
  std::string table;
  rt::ErrorPtr leaving, closing;  // the errors of leaving the changed record, and of the close
};

// Record 5 takes a new name and a shorter memo (one that fits its old
// blocks), then the record is left and the table closed, with each write of
// that refused once, or every write from it on.
TEST_F(Refused, AMemoChangeLosesNothingWhenALaterWriteIsRefused) {
  for (const bool shared : {false, true}) {
    auto change = [&](FaultyFiles& faults, const std::function<void()>& arm) {
      changeRecord5(shared, "krotko");
      if (HasFatalFailure()) return;
      auto& a = db::area();
      faults.reset();
      arm();
      leaving = raised([&] { a.go(1); });
      closing = raised([&] { db::closeAll(); });
      db::closeAll();
    };
    fresh();
    const auto before = readBack();
    FaultyFiles faults;
    {
      rt::FileSystemScope scope(faults);
      change(faults, [] {});
    }
    const int writes = faults.changes();
    ASSERT_FALSE(leaving || closing);
    const auto after = readBack();
    ASSERT_NE(before, after);
    for (const bool always : {false, true})
      for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") + (always ? ", every write refused from " : ", refused once: ") +
                     "change " + std::to_string(n) + " of " + std::to_string(writes));
        fresh();
        {
          rt::FileSystemScope scope(faults);
          change(faults, [&] {
            if (always)
              faults.alsoFailFrom(n, FaultyFiles::kAnyChange, "");
            else
              faults.failAt(n);
          });
        }
        const auto got = readBack();
        if (leaving) {
          expectNamed(leaving, "record 5");
          // A shared change writes its record before its keys; a disk that
          // refuses the keys and then the old record too keeps the change whole.
          if (shared && always)
            EXPECT_TRUE(got == before || got == after);
          else
            EXPECT_EQ(got, before);
        } else if (!closing) {
          EXPECT_EQ(got, after);
        } else {
          expectNamed(closing, "");
          EXPECT_TRUE(got == before || got == after);
        }
        if (HasFailure()) return;
      }
  }
}

// Exclusive appends: the 1 MB tail's write refused at the append that finds
// it full; the memo of the record being left refused at the next append.
// The failed append adds nothing; what reported success is in the table.
TEST_F(Refused, AFailedExclusiveAppendLeavesTheTableAsBefore) {
  struct Case {
    const char* what;
    int last;          // records appended
    bool memos;
    const char* file;  // whose first write is refused
    int failing;       // the record left at the failing append (0: the append that finds the tail full)
    bool always;
    const char* named;
    bool retry;        // the failed record is appended again
  } cases[] = {
      {"the tail's write refused", 30000, false, "konta.dbf", 0, false, "records 21 to", true},
      {"the left record's memo refused, appended again", 25, true, "konta.fpt", 25, false, "record 25", true},
      {"the left record's memo refused, given up", 25, true, "konta.fpt", 25, false, "record 25", false},
      {"every memo refused from the left record's on", 25, true, "konta.fpt", 25, true, "record 25", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same appends without faults: the table as it must read.
    fresh();
    ASSERT_TRUE(db::use(table, "k", false));
    for (int i = 21; i <= c.last; ++i)
      if (c.retry || i != c.failing) append(i, c.memos);
    db::closeAll();
    const auto expected = readBack();

    fresh();
    FaultyFiles faults;
    rt::ErrorPtr failed;
    {
      rt::FileSystemScope scope(faults);
      ASSERT_TRUE(db::use(table, "k", false));
      auto& a = db::area();
      auto arm = [&] {
        faults.reset();
        if (c.always)
          faults.alsoFailFrom(1, FaultyFiles::kWrite, c.file);
        else
          faults.alsoFailAt(1, FaultyFiles::kWrite, c.file);
      };
      if (!c.failing) arm();
      for (int i = 21; i <= c.last; ++i) {
        auto count = a.recCount();
        if (auto err = raised([&] { append(i, c.memos); })) {
          failed = err;
          EXPECT_EQ(a.recCount(), count);
          if (c.retry) append(i, c.memos);
        }
        if (i == c.failing) {
          // Leaving it: the next append writes its memo.
          arm();
          count = a.recCount();
          failed = raised([&] { a.append(); });
          ASSERT_TRUE(failed);
          EXPECT_EQ(a.recCount(), count - 1);
          if (c.retry) append(i, c.memos);
        }
      }
      EXPECT_FALSE(raised([&] { a.commit(); }));
      db::closeAll();
    }
    expectNamed(failed, c.named);
    EXPECT_EQ(readBack(), expected);
  }
}

// A refused flush of the table, its memo file or its index at a commit fails
// the commit naming the file, and the mark stays: the next open rebuilds the
// index and reads the change, which the system took.
TEST_F(Refused, ARefusedFlushFailsTheCommitAndTheMarkStays) {
  for (const bool shared : {false, true})
    for (const char* file : {"konta.dbf", "konta.fpt", "konta.cdx"}) {
      SCOPED_TRACE(std::string(shared ? "shared, " : "exclusive, ") + file);
      auto change = [&] { changeRecord5(shared, "inny opis"); };
      fresh();
      change();
      db::area().commit();
      db::closeAll();
      const auto after = readBack();
      fresh();
      FaultyFiles faults;
      {
        rt::FileSystemScope scope(faults);
        change();
        faults.reset();
        faults.alsoFailAt(1, FaultyFiles::kFlush, file);
        const auto err = raised([&] { db::area().commit(); });
        expectNamed(err, file);
        db::closeAll();
      }
      EXPECT_TRUE(marked());
      EXPECT_EQ(readBack(), after);
    }
}

}  // namespace
