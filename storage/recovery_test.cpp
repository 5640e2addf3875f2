// Restructures failing or crashing at every step. A clean run counts the
// changes a restructure makes to the disk; then, for each of them, it runs
// again on a fresh copy of the table with that change failing, or with every
// change from it on stopped as in a killed process. Afterwards the toolkit's
// next open finds the old table whole or the new one complete, never a half,
// and the restructure run once more leaves the new table and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/osfile.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"

using storage_testing::Holder;
using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;
using storage_testing::structureOf;
using testing_support::FaultyFiles;

namespace {

const db::Structure kOld = {{"NAZWA", 'C', 8, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}};
// A table of another structure that takes its place.
const db::Structure kNew = {{"NAZWA", 'C', 8, 0}, {"KWOTA", 'N', 8, 2}, {"UWAGI", 'M', 10, 0}, {"NOWE", 'N', 5, 0}};

class Recovery : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    rt::settings().deletedHidden = false;  // every record carried, its flag too
    makeTable(seed.file("ks_kor.dbf"), kOld,
              {{"jeden", 1.5, "memo jeden"}, {"dwa", 2, ""}, {"trzy", 3, "memo trzy"}, {"cztery", 4, "memo cztery"}},
              {3});
    oldRows = rowsOf(seed.file("ks_kor.dbf"));
  }

  std::string table() const { return dir.file("ks_kor.dbf"); }

  void fresh() {
    db::closeAll();
    for (const auto& e : rt::directory(dir.path() + "*.*")) rt::fileErase(dir.file(e.name));
    for (const char* f : {"ks_kor.dbf", "ks_kor.fpt"}) ASSERT_TRUE(rt::fileCopy(seed.file(f), dir.file(f)));
  }

  std::vector<std::string> filesLeft() const {
    std::vector<std::string> names;
    for (const auto& e : rt::directory(dir.file("*.*"))) names.push_back(rt::lower(e.name));
    std::sort(names.begin(), names.end());
    return names;
  }

  // The table as the toolkit's next open finds it: the old one whole, or the new one complete.
  void expectOldOrNew(const db::Structure& newStructure, const std::vector<Row>& newRows) {
    ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "chk")) << "the toolkit cannot open the table";
    ZAMKNIJ("chk");
    const db::Structure s = structureOf(table());
    const bool isNew = s.size() == newStructure.size() && s[0].len == newStructure[0].len;
    const bool isOld = s.size() == kOld.size() && s[0].len == kOld[0].len;
    ASSERT_TRUE(isOld || isNew) << s.size() << " fields";
    const auto rows = rowsOf(table());
    const auto& want = isNew ? newRows : oldRows;
    ASSERT_EQ(rows.size(), want.size()) << (isNew ? "new" : "old");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].values, want[i].values) << "record " << i + 1;
      EXPECT_EQ(rows[i].deleted, want[i].deleted) << "record " << i + 1;
    }
  }

  // restructure must bring the seed table to newStructure with newRows; it
  // does, then again at every step failing and crashing.
  void atEveryStep(const std::function<bool()>& restructure, const db::Structure& newStructure,
                   const std::vector<Row>& newRows) {
    FaultyFiles faults;
    fresh();
    {
      rt::FileSystemScope scope(faults);
      bool done = false;
      ASSERT_EQ(nullptr, rt::trapped([&] { done = restructure(); }));
      ASSERT_TRUE(done);
    }
    const int steps = faults.changes();
    expectOldOrNew(newStructure, newRows);
    ASSERT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
    testing_support::atEveryChange(
        faults, steps, [&] { fresh(); },
        [&] {
          rt::trapped([&] { restructure(); });
          rt::trapped([] { db::closeAll(); });
          db::closeAll();
        },
        [&](const std::string& what, bool) {
          SCOPED_TRACE(what);
          expectOldOrNew(newStructure, newRows);
          // The toolkit's next run of the same restructure ends in the new table alone.
          bool done = false;
          EXPECT_EQ(nullptr, rt::trapped([&] { done = restructure(); }));
          EXPECT_TRUE(done);
          EXPECT_EQ(structureOf(table()).size(), newStructure.size());
          EXPECT_EQ(rowsOf(table()).size(), newRows.size());
          EXPECT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
          return !HasFailure();
        });
  }

  // op after prepare() in a clean run, then again at every change of it
  // failing and crashing, check() after each.
  void atEveryChangeOf(const std::function<void()>& prepare, const std::function<bool()>& op,
                       const std::function<void()>& check) {
    FaultyFiles faults;
    prepare();
    {
      rt::FileSystemScope scope(faults);
      ASSERT_TRUE(op());
    }
    testing_support::atEveryChange(
        faults, faults.changes(), prepare,
        [&] {
          rt::trapped([&] { op(); });
          rt::trapped([] { db::closeAll(); });
          db::closeAll();
        },
        [&](const std::string& what, bool) {
          SCOPED_TRACE(what);
          check();
          return !HasFailure();
        });
  }

  testing_support::TempDir seed;
  std::vector<Row> oldRows;
};

TEST_F(Recovery, DodajPoleAtEveryStep) {
  db::Structure s = kOld;
  s.push_back({"NOWE", 'N', 5, 0});
  const rt::Value seven(7);
  std::vector<Row> rows = oldRows;
  for (auto& r : rows) r.values.push_back(seven);
  const rt::Array start(1, seven);
  atEveryStep([&] { return DODAJ_POLE({{"NOWE", 'N', 5, 0}}, start, dir.path(), "ks_kor.dbf"); }, s, rows);
}

TEST_F(Recovery, ZmienDlPolaAtEveryStep) {
  db::Structure s = kOld;
  s[0].len = 20;
  atEveryStep([&] { return ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 20}}, true); }, s, oldRows);
}

// Killed after the old data file went aside: the next open puts the new
// table in place (it was complete), the next restructure finds nothing to do.
TEST_F(Recovery, AnInterruptedSwapIsFinishedByTheNextOpen) {
  fresh();
  FaultyFiles faults;
  {
    rt::FileSystemScope scope(faults);
    ASSERT_TRUE(ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 20}}, true));
  }
  int renames = 0, crashAt = 0;
  for (std::size_t i = 0; i < faults.journal().size() && !crashAt; ++i)
    if (faults.journal()[i].rfind("rename", 0) == 0 && ++renames == 2) crashAt = static_cast<int>(i) + 1;
  ASSERT_GT(crashAt, 0);
  fresh();
  {
    rt::FileSystemScope scope(faults);
    faults.crashAt(crashAt);  // the old data file is aside, its memo file not yet
    rt::trapped([&] { ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 20}}, true); });
  }
  EXPECT_FALSE(rt::fileExists(table()));
  ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
  EXPECT_EQ(20, db::area().structure()[0].len);
  ZAMKNIJ("k");
  EXPECT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
  EXPECT_EQ(rowsOf(table()).size(), 4u);
}

// A template copy (with its memo file, over a table with an index) failing or
// crashing at every change: the next copy, before any open, ends in the
// template's table alone, without the old index and without its staged pair.
TEST_F(Recovery, CopyTableAtEveryStep) {
  testing_support::TempDir templates;
  makeTable(templates.file("ks_kor.dbf"), kNew, {{"wzor", 9, "memo wzoru", 1}});
  const std::size_t newRows = rowsOf(templates.file("ks_kor.dbf")).size();
  const auto copy = [&] { return COPY_TABLE(templates.file("ks_kor.dbf"), table()); };
  atEveryChangeOf(
      [&] {
        fresh();
        ASSERT_EQ(INDEXON(dir.file("ks_kor"), {{"naz", "nazwa"}}), kIndexDone);
      },
      copy,
      [&] {
        // The next copy is the first to come to the table (no open before it).
        EXPECT_TRUE(copy());
        EXPECT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
        EXPECT_EQ(structureOf(table()).size(), kNew.size());
        EXPECT_EQ(rowsOf(table()).size(), newRows);
      });
}

// A work table moved over a table, crashing at every change: the next open
// finds the old table or the new one, and never the new one with the work
// table still beside it.
TEST_F(Recovery, MoveTableAtEveryStep) {
  testing_support::TempDir work;
  const auto prepare = [&] {
    fresh();
    makeTable(work.file("ks_kor.dbf"), kNew, {{"praca", 5, "memo pracy", 2}});
  };
  prepare();
  const std::vector<Row> newRows = rowsOf(work.file("ks_kor.dbf"));
  atEveryChangeOf(
      prepare, [&] { return MOVE_TABLE(work.file("ks_kor.dbf"), table()); },
      [&] {
        expectOldOrNew(kNew, newRows);
        EXPECT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
        // The old table may still have its work table coming (the caller moves it again).
        if (structureOf(table()).size() == kNew.size()) {
          EXPECT_FALSE(rt::fileExists(work.file("ks_kor.dbf")));
        }
      });
}

// A restructure of a table another user holds says so, naming the table.
TEST_F(Recovery, ARestructureOfAHeldTableNamesIt) {
  fresh();
  Holder holder(dir, "exclusive", table());
  ASSERT_TRUE(holder.holding());
  rt::ErrorPtr err = rt::trapped([&] { DODAJ_POLE({{"NOWE", 'N', 5, 0}}, std::nullopt, dir.path(), "ks_kor.dbf"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrNoAlias);
  EXPECT_EQ(err->osCode, 32);
  EXPECT_NE(err->description.find("ks_kor.dbf"), std::string::npos) << err->description;
  EXPECT_NE(err->description.find("in use"), std::string::npos) << err->description;
}

// An append killed half-way leaves an index that may not match: the next
// exclusive open rebuilds it, and so does the toolkit's rebuild, with every record.
TEST_F(Recovery, AnIndexLeftBehindByAKilledAppendIsRebuilt) {
  fresh();
  ASSERT_EQ(INDEXON(dir.file("ks_kor"), {{"naz", "nazwa"}, {"kw", "str(kwota,8,2)"}}), kIndexDone);
  std::size_t committed = 4;
  auto appendThirty = [&] {
    ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
    for (int i = 0; i < 30; ++i) {
      REK_ADD();
      db::area().put("NAZWA", rt::Value("n" + std::to_string(i)));
      if (i % 10 == 9) {
        db::area().commit();
        committed = 5 + static_cast<std::size_t>(i);
      }
    }
    ZAMKNIJ("k");
  };
  testing_support::TempDir indexed;
  for (const char* f : {"ks_kor.dbf", "ks_kor.fpt", "ks_kor.cdx"}) ASSERT_TRUE(rt::fileCopy(dir.file(f), indexed.file(f)));
  FaultyFiles faults;
  {
    rt::FileSystemScope scope(faults);
    rt::trapped(appendThirty);
  }
  const int steps = faults.changes();
  for (const char* f : {"ks_kor.dbf", "ks_kor.fpt", "ks_kor.cdx"}) ASSERT_TRUE(rt::fileCopy(indexed.file(f), dir.file(f)));
  {
    rt::FileSystemScope scope(faults);
    faults.crashAt(steps / 2);  // between two commits
    committed = 4;
    rt::trapped(appendThirty);
    rt::trapped([] { db::closeAll(); });
    db::closeAll();
  }
  // The index may not match: the open rebuilds it from the tags it holds and goes on.
  ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
  ZAMKNIJ("k");
  ASSERT_EQ(INDEXON(dir.file("ks_kor"), {{"naz", "nazwa"}, {"kw", "str(kwota,8,2)"}}), kIndexDone);
  const std::size_t kept = rowsOf(table()).size();
  EXPECT_GE(kept, committed);
  ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k", "naz"));
  std::size_t walked = 0;
  for (db::area().goTop(); !db::area().eof(); db::area().skip()) ++walked;
  EXPECT_EQ(walked, kept);
}

// Every file of a flat folder with its bytes.
std::map<std::string, std::string> bytesIn(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : rt::directory(folder + "*.*", "HS")) rt::readWholeFile(folder + e.name, out[rt::lower(e.name)]);
  return out;
}

// The table of folder is the old one or the new one, whole, and alone.
void expectWholeAndAlone(const std::string& folder, const std::vector<Row>& oldRows, const db::Structure& newStructure,
                         std::size_t newRows) {
  ASSERT_TRUE(OTWORZ(folder, "ks_kor.dbf", "chk")) << "the toolkit cannot open the table";
  ZAMKNIJ("chk");
  const db::Structure st = structureOf(folder + "ks_kor.dbf");
  const auto rows = rowsOf(folder + "ks_kor.dbf");
  if (st.size() == newStructure.size() && st[0].len == newStructure[0].len) {
    EXPECT_EQ(newRows, rows.size()) << "new";
  } else {
    ASSERT_EQ(kOld.size(), st.size());
    ASSERT_EQ(oldRows.size(), rows.size()) << "old";
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(oldRows[i].values, rows[i].values) << i + 1;
  }
  std::vector<std::string> names;
  for (const auto& e : rt::directory(folder + "*.*", "HS")) names.push_back(rt::lower(e.name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}), names);
}

// A restructure killed at any change and finished through another path to
// its folder: a copy of the folder elsewhere (the journal names the table's
// files relative to its folder), and, where the test prefix maps two drive
// letters to one folder, the same folder by the other letter. The copy ends
// whole and alone; the first place stays exactly as the kill left it.
TEST_F(Recovery, AKilledRestructureIsFinishedInTheFolderItIsFoundIn) {
  testing_support::TempDir templates;
  makeTable(templates.file("ks_kor.dbf"), kNew, {{"wzor", 9, "memo wzoru", 1}});
  struct Case {
    const char* what;
    std::function<bool(const std::string& folder)> op;
    db::Structure newStructure;
    std::size_t newRows;
  };
  db::Structure wider = kOld;
  wider[0].len = 20;
  const Case cases[] = {
      {"COPY_TABLE", [&](const std::string& f) { return COPY_TABLE(templates.file("ks_kor.dbf"), f + "ks_kor.dbf"); },
       kNew, 1},
      {"ZMIEN_DL_POLA", [&](const std::string& f) { return ZMIEN_DL_POLA(f, "ks_kor.dbf", {{1, 20}}, true); }, wider,
       oldRows.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultyFiles faults;
    fresh();
    {
      rt::FileSystemScope scope(faults);
      ASSERT_TRUE(c.op(dir.path()));
    }
    const int changes = faults.changes();
    for (int k = 1; k <= changes; ++k) {
      fresh();
      {
        rt::FileSystemScope scope(faults);
        faults.crashAt(k);
        rt::trapped([&] { c.op(dir.path()); });
        rt::trapped([] { db::closeAll(); });
        db::closeAll();
      }
      SCOPED_TRACE("a crash at change " + std::to_string(k));
      const auto killed = bytesIn(dir.path());
      testing_support::TempDir elsewhere;
      for (const auto& [name, bytes] : killed) ASSERT_TRUE(rt::writeWholeFile(elsewhere.file(name), bytes));
      expectWholeAndAlone(elsewhere.path(), oldRows, c.newStructure, c.newRows);
      EXPECT_EQ(killed, bytesIn(dir.path())) << "the first place was touched";
      if (HasFailure()) return;
    }
  }

  if (!rt::folderExists("X:\\") || !rt::folderExists("Y:\\")) GTEST_SKIP() << "no second drive letter here";
  const std::string share = "qor_rs_" + std::to_string(rt::processId()) + "\\";
  const std::string onX = "X:\\" + share, onY = "Y:\\" + share;
  struct Gone {
    std::string path;
    ~Gone() { testing_support::removeTree(path); }
  } gone{onX};
  ASSERT_TRUE(rt::makeFolder(onX));
  FaultyFiles faults;
  int renames = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " killed on X:, finished on Y:");
    // Killed right after its second rename: inside the swap.
    fresh();
    faults.reset();
    {
      rt::FileSystemScope scope(faults);
      ASSERT_TRUE(c.op(dir.path()));
    }
    int at = 0;
    renames = 0;
    for (std::size_t i = 0; i < faults.journal().size() && !at; ++i)
      if (faults.journal()[i].rfind("rename", 0) == 0 && ++renames == 2) at = static_cast<int>(i) + 2;
    ASSERT_GT(at, 0);
    for (const auto& e : rt::directory(onX + "*.*", "HS")) rt::fileErase(onX + e.name);
    for (const char* f : {"ks_kor.dbf", "ks_kor.fpt"}) ASSERT_TRUE(rt::fileCopy(seed.file(f), onX + f));
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(at);
      rt::trapped([&] { c.op(onX); });
      rt::trapped([] { db::closeAll(); });
      db::closeAll();
    }
    ASSERT_TRUE(rt::fileExists(onY + "ks_kor.dbf.~rs"));
    expectWholeAndAlone(onY, oldRows, c.newStructure, c.newRows);
  }
}

// The journal's first write cut short (after one byte, half-way, before its
// last byte): the restructure changed nothing, and the table's next open
// removes that journal and touches nothing else.
TEST_F(Recovery, AJournalCutShortInItsFirstWriteMeansNothingChanged) {
  for (const long keep : {1L, 20L, -1L}) {
    SCOPED_TRACE("cut after " + std::to_string(keep) + " bytes");
    fresh();
    FaultyFiles faults;
    {
      rt::FileSystemScope scope(faults);
      faults.tearAt(1, keep, ".~rs");
      rt::trapped([&] { ZMIEN_DL_POLA(dir.path(), "ks_kor.dbf", {{1, 20}}, true); });
      ASSERT_TRUE(faults.crashed());
      rt::trapped([] { db::closeAll(); });
      db::closeAll();
    }
    auto want = bytesIn(seed.path());
    auto got = bytesIn(dir.path());
    ASSERT_EQ(1u, got.erase("ks_kor.dbf.~rs"));
    ASSERT_EQ(want, got);
    ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
    ZAMKNIJ("k");
    EXPECT_EQ(want, bytesIn(dir.path()));
  }
}

// A journal whose first section was cut short beside an original an earlier
// swap had set aside under the journal's names (the table's own files
// missing): the next open puts the original back before the journal goes.
TEST_F(Recovery, ATornJournalBesideAnOriginalSetAsidePutsItBack) {
  const std::string torn = rt::sealedRecord("work=xks_kor.dbf\n").substr(0, 10);
  const struct {
    const char* what;
    std::vector<std::string> aside;
  } cases[] = {
      {"the data file aside", {"ks_kor.dbf"}},
      {"the memo file aside", {"ks_kor.fpt"}},
      {"both aside", {"ks_kor.dbf", "ks_kor.fpt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    for (const std::string& f : c.aside) ASSERT_EQ(0, rt::fileRename(dir.file(f), dir.file(f + ".old")));
    ASSERT_TRUE(rt::writeWholeFile(dir.file("ks_kor.dbf.~rs"), torn));
    ASSERT_TRUE(OTWORZ(dir.path(), "ks_kor.dbf", "k"));
    ZAMKNIJ("k");
    EXPECT_EQ(filesLeft(), (std::vector<std::string>{"ks_kor.dbf", "ks_kor.fpt"}));
    expectOldOrNew(kOld, oldRows);
    const auto rows = rowsOf(table());
    ASSERT_EQ(oldRows.size(), rows.size());
    EXPECT_EQ("memo jeden", rows[0].values[2].text());
  }
}

// A table journal trusted only whole: one that is not whole records from its
// start to a tail cut short, or that names a file outside the table's folder
// (a work file of the program's temp\ aside), makes the table's next open a
// runtime error naming the journal, and nothing is touched.
TEST_F(Recovery, ADamagedTableJournalFailsTheOpenNamingItAndTouchesNothing) {
  const std::string journal = dir.file("ks_kor.dbf.~rs");
  const std::string work = rt::sealedRecord("work=xks_kor.dbf\n");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a whole section after one cut short", work.substr(0, 10) + rt::sealedRecord("new=xks_kor.dbf\n")},
      {"a new table in another folder", work + rt::sealedRecord("new=..\\xks_kor.dbf\n")},
      {"a work table on another drive", rt::sealedRecord("work=C:\\Dane\\xks_kor.dbf\n")},
      {"a dropped file outside", work + rt::sealedRecord("new=xks_kor.dbf\ndrop=\\\\srv\\dane\\ks_kor.cdx\n")},
      {"a new table in temp\\", work + rt::sealedRecord("new=<temp>\\xks_kor.dbf\n")},
      {"a line no restructure writes", work + rt::sealedRecord("erase=ks_kor.dbf\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    makeTable(dir.file("xks_kor.dbf"), kNew, {{"nowy", 1, "memo", 1}});
    ASSERT_TRUE(rt::writeWholeFile(journal, c.text));
    const auto before = bytesIn(dir.path());
    bool opened = true;
    const rt::ErrorPtr err = rt::trapped([&] { opened = OTWORZ(dir.path(), "ks_kor.dbf", "k"); });
    db::closeAll();
    ASSERT_NE(nullptr, err);
    EXPECT_EQ(rt::lower(journal), rt::lower(err->filename));
    EXPECT_NE(std::string::npos, err->description.find("Damaged table journal")) << err->description;
    EXPECT_EQ(before, bytesIn(dir.path()));
  }
}

// velmarch's work table in the program folder's ..\temp\ is named from the
// program folder: a killed restructure's next open removes it when it runs
// from that program folder, and leaves it alone from anywhere else (and the
// other folder's temp\ file of the same name with it).
TEST_F(Recovery, AWorkTableInTheProgramsTempIsRemovedOnlyByThatProgram) {
  const std::string baza = dir.file("baza\\"), qor = dir.file("qor\\");
  testing_support::TempDir other;
  for (const std::string& f : {baza, qor, qor + "install", qor + "temp", other.file("install"), other.file("temp")})
    ASSERT_TRUE(MKDIR(f));
  const std::string cwd = rt::currentFolder();
  struct Back {
    std::string to;
    ~Back() { rt::changeFolder(to); }
  } back{cwd};
  useSettings(rt::PlaceSettings{true});  // velmarch runs in install\ of the program folder
  storage::Settings s;
  s.lengthChangeWorksInTemp = true;
  useSettings(s);
  const auto widen = [&] { return ZMIEN_DL_POLA(baza, "ks_kor.dbf", {{1, 20}}, true); };
  const auto tableOnly = [&] {
    for (const auto& e : rt::directory(baza + "*.*", "HS")) rt::fileErase(baza + e.name);
    for (const auto& e : rt::directory(qor + "temp\\*.*", "HS")) rt::fileErase(qor + "temp\\" + e.name);
    for (const char* f : {"ks_kor.dbf", "ks_kor.fpt"}) ASSERT_TRUE(rt::fileCopy(seed.file(f), baza + f));
  };
  FaultyFiles faults;
  tableOnly();
  ASSERT_TRUE(rt::changeFolder(qor + "install"));
  {
    rt::FileSystemScope scope(faults);
    ASSERT_TRUE(widen());
  }
  // Killed once its work table in temp\ is written and flushed.
  int at = 0;
  for (std::size_t i = 0; i < faults.journal().size() && !at; ++i)
    if (faults.journal()[i] == "flush ..\\temp\\ks_kor.dbf") at = static_cast<int>(i) + 2;
  ASSERT_GT(at, 0);
  for (const bool same : {false, true}) {
    SCOPED_TRACE(same ? "opened from its program folder" : "opened from another program folder");
    tableOnly();
    ASSERT_TRUE(rt::changeFolder(qor + "install"));
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(at);
      rt::trapped(widen);
      rt::trapped([] { db::closeAll(); });
      db::closeAll();
    }
    std::string journal;
    ASSERT_TRUE(rt::readWholeFile(baza + "ks_kor.dbf.~rs", journal));
    EXPECT_EQ(0u, journal.find("work=<temp>\\ks_kor.dbf\n")) << journal;
    ASSERT_TRUE(rt::fileExists(qor + "temp\\ks_kor.dbf"));
    // The other program folder's temp\ holds a file of the same name, its own.
    ASSERT_TRUE(rt::writeWholeFile(other.file("temp\\ks_kor.dbf"), "inny program"));
    ASSERT_TRUE(rt::changeFolder(same ? qor + "install" : other.file("install")));
    ASSERT_TRUE(OTWORZ(baza, "ks_kor.dbf", "k"));
    ZAMKNIJ("k");
    EXPECT_FALSE(rt::fileExists(baza + "ks_kor.dbf.~rs"));
    EXPECT_EQ(!same, rt::fileExists(qor + "temp\\ks_kor.dbf"));
    std::string theirs;
    EXPECT_TRUE(rt::readWholeFile(other.file("temp\\ks_kor.dbf"), theirs));
    EXPECT_EQ("inny program", theirs);
    EXPECT_EQ(kOld.size(), structureOf(baza + "ks_kor.dbf").size());
    EXPECT_EQ(8, structureOf(baza + "ks_kor.dbf")[0].len);
  }
}

}  // namespace
