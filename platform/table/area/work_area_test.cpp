// Work areas without indexes: aliases, navigation over deleted records and
// filters, the blank record past the last, changes, pack and zap, export and
// import with field lists and deletion flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/table_sample.h"
#include "platform/table/table_testing.h"
#include "platform/table/testing.h"

using namespace rt::literals;
using table_testing::raised;
using testing_support::copyFixture;

namespace {

// Tests that call numbered get a closed table back and open it again under an alias and mode of
// their own, so the records they check have been through the file.
class WorkAreas : public table_testing::TableTest {
 protected:
  // A table of n records: NR = 1..n, NAZWA "R<n>", records in dels deleted.
  std::string numbered(const char* name, int n, std::vector<int> dels = {}) {
    const std::string path = file(name);
    db::createTable(path, {{"NR", 'N', 5, 0}, {"NAZWA", 'C', 10, 0}, {"OPIS", 'M', 10, 0}});
    // The alias is free again once the area closes, so one test can call this twice; a second use
    // under an alias still open is an error.
    EXPECT_TRUE(db::use(path, "tmp"));
    auto& a = db::area();
    for (int i = 1; i <= n; ++i) {
      EXPECT_TRUE(a.append());
      a.put("NR", rt::Value(i));
      a.put("NAZWA", rt::Value("R" + std::to_string(i)));
      // Only odd records get a memo, so record 3 reads "memo 3" while 2, 4 and 6 read empty. The
      // pack, rollback, copy and append tests count on this split.
      if (i % 2) a.put("OPIS", rt::Value("memo " + std::to_string(i)));
      if (std::find(dels.begin(), dels.end(), i) != dels.end()) a.deleteRecord();
    }
    // The table has to be closed here: use refuses a table already open in this program unless
    // both opens are shared, and many tests reopen it exclusively.
    a.close();
    return path;
  }
  std::vector<int> walk(db::WorkArea& a) {
    std::vector<int> out;
    // Visits what navigation lets through under the current filter and deletedHidden setting, and
    // leaves the area at eof, so callers must reposition before reading a record.
    for (a.goTop(); !a.eof(); a.skip()) out.push_back(static_cast<int>(a.recNo()));
    return out;
  }
};

using V = std::vector<int>;

TEST_F(WorkAreas, AliasesIgnoreLetterCaseAndKeepTheirOrder) {
  const std::string p1 = numbered("a.dbf", 2), p2 = numbered("b.dbf", 3);
  ASSERT_TRUE(db::use(p1, "Ins"));
  ASSERT_TRUE(db::use(p2, "wer"));
  // Aliases are stored in upper case and listed in the order the areas were opened; the last one
  // opened is the selected one.
  EXPECT_EQ(db::aliases(), (std::vector<std::string>{"INS", "WER"}));
  EXPECT_EQ(db::current()->alias(), "WER");
  ASSERT_TRUE(db::select("ins"));
  EXPECT_EQ(db::area().recCount(), 2u);
  EXPECT_EQ(db::find("WER")->recCount(), 3u);  // without selecting it
  EXPECT_FALSE(db::select("nic"));
  // The alias is checked before the table, so this fails because INS is taken, whatever the state
  // of p2.
  auto err = raised([&] { db::use(p2, "INS"); });
  ASSERT_TRUE(err);
  // INS is still the selected area, since the failed select of "nic" changed nothing. Closing it
  // leaves no selection at all: current does not fall back to WER.
  db::find("ins")->close();
  EXPECT_EQ(db::aliases(), std::vector<std::string>{"WER"});
  EXPECT_EQ(db::current(), nullptr);
  db::closeAll();
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(WorkAreas, NavigationPassesOverDeletedRecordsWhileTheRunHidesThem) {
  const std::string path = numbered("nav.dbf", 5, {1, 3, 5});
  rt::settings().deletedHidden = true;
  ASSERT_TRUE(db::use(path, "nav"));
  auto& a = db::area();
  EXPECT_EQ(walk(a), (V{2, 4}));
  a.goTop();
  EXPECT_EQ(a.recNo(), 2u);
  // Record 1 is deleted and hidden, so there is nothing visible before record 2: bof is set and
  // the area stays on 2 instead of landing on 1.
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  EXPECT_EQ(a.recNo(), 2u);
  a.goBottom();
  EXPECT_EQ(a.recNo(), 4u);
  // From record 4 the skip passes over deleted record 5 and reaches the end, where the record
  // number is the count plus one, 5 + 1 = 6.
  a.skip();
  EXPECT_TRUE(a.eof());
  EXPECT_EQ(a.recNo(), 6u);
  // The blank record past the last.
  EXPECT_EQ(a.get("NAZWA").text(), std::string(10, ' '));
  EXPECT_EQ(a.get("NR").num(), 0);
  EXPECT_EQ(a.get("OPIS").text(), "");
  // Going back from the blank record also obeys the hiding: it lands on 4, the last visible
  // record, not on 5.
  a.skip(-1);
  EXPECT_EQ(a.recNo(), 4u);
  a.go(3);  // going to a record by number does not pass over it
  EXPECT_EQ(a.recNo(), 3u);
  EXPECT_TRUE(a.deleted());
  rt::settings().deletedHidden = false;
  EXPECT_EQ(walk(a), (V{1, 2, 3, 4, 5}));
  a.go(99);
  EXPECT_TRUE(a.eof());
  // The condition reads whichever record the area stands on. The blank record's NR is 0 and would
  // satisfy it, so the walk must end by eof and not by the filter.
  a.setFilter([&] { return static_cast<int>(a.get("NR").num()) % 2 == 0; });
  EXPECT_EQ(walk(a), (V{2, 4}));
  a.clearFilter();
  // Character fields come back padded to their width, here 10, so the literal needs its eight
  // trailing blanks to match.
  EXPECT_TRUE(a.locate([&] { return a.get("NAZWA").text() == "R4        "; }));
  EXPECT_EQ(a.recNo(), 4u);
  EXPECT_FALSE(a.locate([&] { return false; }));
  EXPECT_TRUE(a.eof());
  int sum = 0;
  // The second function chooses the records the first one runs on: NR above 2 gives 3 + 4 + 5 =
  // 12.
  a.evalAll([&] { sum += static_cast<int>(a.get("NR").num()); }, [&] { return a.get("NR").num() > 2; });
  EXPECT_EQ(sum, 12);
}

TEST_F(WorkAreas, AnEmptyTableIsAtBothEnds) {
  const std::string path = numbered("empty.dbf", 0);
  ASSERT_TRUE(db::use(path, "e"));
  auto& a = db::area();
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
  // With no records, the blank record past the last is number 0 + 1 = 1.
  EXPECT_EQ(a.recNo(), 1u);
  a.skip(-1);
  EXPECT_TRUE(a.bof());
  auto err = raised([&] { a.put("NR", rt::Value(1)); });
  ASSERT_TRUE(err);  // no record to change
}

TEST_F(WorkAreas, RollbackDropsTheUnsavedChangeAndCommitKeepsTheFileConsistent) {
  const std::string path = numbered("rb.dbf", 3);
  ASSERT_TRUE(db::use(path, "rb"));
  auto& a = db::area();
  a.go(2);
  a.put("NAZWA", rt::Value("ZMIANA"));
  a.put("OPIS", rt::Value("nowy"));
  // Both the character field and the memo go back: record 2 is even, so its memo was empty before
  // the change.
  a.rollback();
  EXPECT_EQ(rt::trimRight(a.get("NAZWA").text()), "R2");
  EXPECT_EQ(a.get("OPIS").text(), "");
  // Leaving the record and returning shows that the dropped change was not still waiting to be
  // written on the move.
  a.skip();
  a.go(2);
  EXPECT_EQ(rt::trimRight(a.get("NAZWA").text()), "R2");
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.append());
  a.commit();
  a.close();
  std::string s;
  ASSERT_TRUE(rt::readWholeFile(path, s));
  std::uint32_t n;
  // The DBF header keeps its record count in four bytes from offset 4, low byte first, so this
  // plain copy expects a little-endian machine. It must read 3 + 10 = 13.
  std::memcpy(&n, s.data() + 4, 4);
  EXPECT_EQ(n, 13u);
  // The file is exactly the header, 13 records and one end-of-file byte; a longer or shorter file
  // would mean the count and the data disagree.
  EXPECT_EQ(s.size(), db::sample::headerLen(s) + 13 * db::sample::recordLen(s) + 1);
}

TEST_F(WorkAreas, PackRemovesFlaggedRecordsAndZapEmptiesTheTable) {
  const std::string path = numbered("pk.dbf", 6, {2, 5});
  ASSERT_TRUE(db::use(path, "pk"));
  auto& a = db::area();
  // Record 6 was never flagged, so recalling it changes nothing. With 1 flagged below besides 2
  // and 5, pack must keep 3, 4 and 6, in that order.
  a.go(6);
  a.recall();
  a.go(1);
  a.deleteRecord();
  a.pack();
  EXPECT_EQ(a.recCount(), 3u);
  std::vector<std::string> names, memos;
  for (a.goTop(); !a.eof(); a.skip()) {
    names.push_back(rt::trimRight(a.get("NAZWA").text()));
    memos.push_back(a.get("OPIS").text());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"R3", "R4", "R6"}));
  EXPECT_EQ(memos, (std::vector<std::string>{"memo 3", "", ""}));
  a.zap();
  EXPECT_EQ(a.recCount(), 0u);
  EXPECT_TRUE(a.eof());
  a.close();
  std::string s;
  ASSERT_TRUE(rt::readWholeFile(path, s));
  // An emptied table is a 32-byte header, three field descriptors of 32 bytes, a terminator and
  // the end-of-file byte: 130 bytes.
  EXPECT_EQ(s.size(), static_cast<std::size_t>(32 + 3 * 32 + 1 + 1));
}

TEST_F(WorkAreas, PackAndZapNeedExclusiveUse) {
  const std::string path = numbered("sh.dbf", 2, {1});
  ASSERT_TRUE(db::use(path, "sh", true));
  auto err = raised([&] { db::area().pack(); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrShared);
  err = raised([&] { db::area().zap(); });
  ASSERT_TRUE(err);
  // Record 1 is flagged as deleted, so a pack that had done any work before refusing would show
  // here as a count of 1.
  EXPECT_EQ(db::area().recCount(), 2u);
}

TEST_F(WorkAreas, SharedTablesChangeOnlyLockedRecordsAndReadOnlyOnesNothing) {
  const std::string path = numbered("lk.dbf", 2);
  ASSERT_TRUE(db::use(path, "lk", true));
  auto& a = db::area();
  a.go(1);
  auto err = raised([&] { a.put("NR", rt::Value(9)); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrLock);
  ASSERT_TRUE(a.lockRecord());
  EXPECT_FALSE(raised([&] { a.put("NR", rt::Value(9)); }));
  a.unlock();
  ASSERT_TRUE(a.append());  // the appended record is ours
  EXPECT_FALSE(raised([&] { a.put("NR", rt::Value(3)); }));
  a.close();
  ASSERT_TRUE(db::use(path, "ro", true, true));
  EXPECT_TRUE(db::area().readOnly());
  // The 9 written under the record lock reached the file, while the earlier unlocked put of the
  // same value was refused.
  EXPECT_EQ(db::area().get("NR").num(), 9);
  err = raised([&] { db::area().put("NR", rt::Value(1)); });
  ASSERT_TRUE(err);
  EXPECT_TRUE(raised([&] { db::area().append(); }));
  // Two original records plus the one appended earlier; the refused append left no extra record.
  EXPECT_EQ(db::area().recCount(), 3u);
}

// A read-only open, shared or exclusive, of a table with its index (ours or
// a peer's) reads and closes without a write, and so without an error.
TEST_F(WorkAreas, AReadOnlyOpenClosesWithoutWritingAnything) {
  const std::string ours = numbered("ro.dbf", 30);
  ASSERT_TRUE(db::use(ours, "ro"));
  db::area().createOrder("", "NR", "NR");
  db::closeAll();
  for (const char* f : {"peer/small.dbf", "peer/small.fpt", "peer/small.cdx"}) copyFixture(f, dir);
  for (const std::string& path : {ours, file("small.dbf")}) {
    const std::string cdx = rt::withExtension(path, ".cdx");
    std::string before, after;
    // The index bytes are taken before the first read-only open and compared after both the
    // exclusive and the shared pass, so a write in either one shows.
    ASSERT_TRUE(rt::readWholeFile(cdx, before));
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(path + (shared ? " shared" : " exclusive"));
      ASSERT_TRUE(db::use(path, "ro", shared, true));
      auto& a = db::area();
      ASSERT_FALSE(a.tagNames().empty());
      a.setOrder(a.tagNames().front());
      // Walking in the tag's order makes the area read index pages as well as records, so the
      // close below follows real use of both.
      for (a.goTop(); !a.eof(); a.skip()) a.get(1);
      // Whatever would catch it later, an error reaches the handler first.
      int errors = 0;
      {
        rt::ErrorHandlerScope count([&](const rt::ErrorPtr&) {
          ++errors;
          return rt::Recovery::Default;
        });
        a.close();
      }
      EXPECT_EQ(errors, 0);
    }
    ASSERT_TRUE(rt::readWholeFile(cdx, after));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(before == after);
  }
}

TEST_F(WorkAreas, ATableOpenTwiceInOneRunSharesOneHandle) {
  const std::string path = numbered("two.dbf", 2);
  // Both opens must be shared: use joins a table already open in this program only when the open
  // one and the request are both shared.
  ASSERT_TRUE(db::use(path, "one", true));
  ASSERT_TRUE(db::use(path, "two", true));
  db::find("one")->go(1);
  ASSERT_TRUE(db::find("one")->lockRecord());
  db::find("one")->put("NR", rt::Value(7));
  db::find("one")->unlock();
  db::find("two")->go(1);
  EXPECT_EQ(db::find("two")->get("NR").num(), 7);
  // An exclusive open of a table this run has open is refused.
  bool ok = true;
  auto err = raised([&] { ok = db::use(path, "three", false); });
  ASSERT_TRUE(err);
  // 32 is the code use itself passes for a table already open in this program, so no second open
  // of the file is needed to get it.
  EXPECT_EQ(err->osCode, 32);
}

TEST_F(WorkAreas, CopyToCarriesTheChosenFieldsAndDeletionFlags) {
  const std::string path = numbered("src.dbf", 4, {2});
  ASSERT_TRUE(db::use(path, "src"));
  auto& a = db::area();
  a.copyTo(file("all.dbf"));
  a.copyTo(file("part.dbf"), {"nazwa"});
  // The setting decides which records copyTo takes: with deleted ones hidden, record 2 stays
  // behind and live.dbf gets 3 of the 4. It is switched back before the copies are examined.
  rt::settings().deletedHidden = true;
  a.copyTo(file("live.dbf"));
  rt::settings().deletedHidden = false;
  ASSERT_TRUE(db::use(file("all.dbf"), "all"));
  // This reference stays on "all" although later opens move the selection; in the same way the
  // source area a is still used at the end of the test.
  auto& b = db::area();
  EXPECT_EQ(b.recCount(), 4u);
  b.go(2);
  EXPECT_TRUE(b.deleted());
  b.go(3);
  EXPECT_EQ(b.get("OPIS").text(), "memo 3");
  ASSERT_TRUE(db::use(file("part.dbf"), "part"));
  EXPECT_EQ(db::area().fieldCount(), 1);
  EXPECT_EQ(db::area().fieldName(1), "NAZWA");
  EXPECT_EQ(db::area().recCount(), 4u);
  ASSERT_TRUE(db::use(file("live.dbf"), "live"));
  EXPECT_EQ(db::area().recCount(), 3u);
  auto err = raised([&] { a.copyTo(file("x.dbf"), {"NIEMA"}); });
  ASSERT_TRUE(err);
  // The unknown field has to be found before the target is created, otherwise an empty x.dbf would
  // be left behind.
  EXPECT_FALSE(rt::fileExists(file("x.dbf")));
}

TEST_F(WorkAreas, AppendFromMatchesFieldsByNameIntoAWiderStructure) {
  const std::string src = numbered("src.dbf", 3, {3});
  const std::string dst = file("dst.dbf");
  // The fields differ in order and width and NOWE has no counterpart in the source, so matching by
  // position would put values in the wrong fields.
  db::createTable(dst, {{"NAZWA", 'C', 30, 0}, {"NOWE", 'C', 5, 0}, {"NR", 'N', 10, 2}, {"OPIS", 'M', 10, 0}});
  // The source is open exclusively in this run: it is read through that open.
  ASSERT_TRUE(db::use(src, "src"));
  ASSERT_TRUE(db::use(dst, "dst"));
  auto& d = db::area();
  d.appendFrom(src);
  EXPECT_EQ(d.recCount(), 3u);
  d.go(1);
  EXPECT_EQ(rt::trimRight(d.get("NAZWA").text()), "R1");
  EXPECT_EQ(d.get("NR").num(), 1);
  EXPECT_EQ(d.get("OPIS").text(), "memo 1");
  d.go(3);
  EXPECT_TRUE(d.deleted());
  rt::settings().deletedHidden = true;
  d.appendFrom(src, {"NR"});
  // With deleted records hidden, source record 3 is passed over: 3 + 2 = 5, and record 5 is source
  // record 2. Only NR was listed, so its NAZWA stays blank.
  EXPECT_EQ(d.recCount(), 5u);
  d.go(5);
  EXPECT_EQ(d.get("NR").num(), 2);
  EXPECT_EQ(rt::trimRight(d.get("NAZWA").text()), "");
  auto err = raised([&] { d.appendFrom(src, {"NOWE"}); });
  ASSERT_TRUE(err);  // not in the source
  EXPECT_EQ(d.recCount(), 5u);
  // Text that would be cut is refused.
  const std::string narrow = file("narrow.dbf");
  // One character cannot hold "R1". What counts is the text without its padding, since the wider
  // 10-character source field went into 30 above without trouble.
  db::createTable(narrow, {{"NAZWA", 'C', 1, 0}});
  ASSERT_TRUE(db::use(narrow, "narrow"));
  err = raised([&] { db::area().appendFrom(src); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrDataWidth);
}

TEST_F(WorkAreas, PeerTableReadsAsItsWriterDumpedIt) {
  copyFixture("peer/small.dbf", dir);
  copyFixture("peer/small.fpt", dir);
  // The header flags a structural index that is not there: the table opens without it.
  ASSERT_TRUE(db::use(file("small.dbf"), "small"));
  auto& a = db::area();
  EXPECT_TRUE(a.tagNames().empty());
  const std::string dump = testing_support::fixturePath("peer/small.dump");
  std::ifstream in(dump.substr(2));
  ASSERT_TRUE(in) << "cannot read " << dump;
  // Turns pairs of hex digits into bytes, so "4142" becomes "AB"; an odd digit at the end is
  // ignored.
  auto unhex = [](const std::string& h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
  };
  std::string line;
  int records = 0;
  while (std::getline(in, line)) {
    if (line.rfind("REC ", 0) != 0) continue;
    std::istringstream ls(line.substr(4));
    int recno = 0;
    ls >> recno;
    // The field values are in hex, so neither this mark nor a "|" can come from the data itself.
    const bool deleted = line.find(" * ") != std::string::npos;
    std::vector<std::string> parts;
    std::string rest = line.substr(line.find('|') + 1);
    std::size_t at;
    // Cuts off one field per bar; the piece after the last bar is added below the loop. Trimming
    // touches the hex text only, so blanks that belong to a value survive.
    while ((at = rest.find('|')) != std::string::npos) {
      parts.push_back(rt::allTrim(rest.substr(0, at)));
      rest = rest.substr(at + 1);
    }
    parts.push_back(rt::allTrim(rest));
    // This has to stop the test, since the checks below index parts up to 5.
    ASSERT_EQ(parts.size(), 6u) << line;
    SCOPED_TRACE(recno);
    a.go(static_cast<std::uint32_t>(recno));
    EXPECT_EQ(a.deleted(), deleted);
    EXPECT_EQ(a.get("NAME").text(), unhex(parts[0]));
    EXPECT_EQ(a.get("KWOTA").num(), rt::val(unhex(parts[1])));
    EXPECT_EQ(a.get("ILE").num(), rt::val(unhex(parts[2])));
    EXPECT_EQ(rt::dtos(a.get("DATA").date()), unhex(parts[3]));
    EXPECT_EQ(a.get("OK").logical(), unhex(parts[4]) == ".T.");
    EXPECT_EQ(a.get("OPIS").text(), unhex(parts[5]));
    ++records;
  }
  // Guards against a dump in which no line matched, which would otherwise pass without comparing a
  // record.
  EXPECT_EQ(records, 12);
  EXPECT_EQ(a.recCount(), 12u);
}

TEST_F(WorkAreas, EnginesAreBuiltFromLoadedComponentsAndTheSeamMakesThemFail) {
  // The component and engine lists are static and shared by the whole process, so the test starts
  // from a clean state and restores it at the end.
  db::resetEnginesForTests();
  EXPECT_TRUE(db::loadComponent("DBFDRV"));
  EXPECT_TRUE(db::loadComponent("ntxdrv"));
  EXPECT_TRUE(db::buildEngine("DBFNTX", "DBFDRV", "NTXDRV"));
  db::failForTests("FOXDRV", true);
  EXPECT_FALSE(db::loadComponent("FOXDRV"));
  EXPECT_TRUE(db::loadComponent("CDXDRV"));
  EXPECT_TRUE(db::buildEngine("FOXCDX", "FOXDRV", "CDXDRV"));  // one of its components loaded
  // The reset also clears the failures set for tests, so FOXDRV has to be marked again.
  db::resetEnginesForTests();
  db::failForTests("FOXDRV", true);
  db::failForTests("CDXDRV", true);
  EXPECT_FALSE(db::loadComponent("FOXDRV"));
  EXPECT_FALSE(db::loadComponent("CDXDRV"));
  EXPECT_FALSE(db::buildEngine("FOXCDX", "FOXDRV", "CDXDRV"));  // neither loaded
  // Only an engine that was built can become the default, and the build just above failed.
  EXPECT_FALSE(db::setDefaultEngine("FOXCDX"));
  db::failForTests("CDXDRV", false);
  EXPECT_TRUE(db::loadComponent("CDXDRV"));
  db::failForTests("FOXDRV", false);
  EXPECT_TRUE(db::loadComponent("FOXDRV"));
  // An engine name can be made to fail by itself, even with both of its components loaded.
  db::failForTests("FOXCDX", true);
  EXPECT_FALSE(db::buildEngine("FOXCDX", "FOXDRV", "CDXDRV"));
  db::failForTests("FOXCDX", false);
  EXPECT_TRUE(db::buildEngine("FOXCDX", "FOXDRV", "CDXDRV"));
  EXPECT_TRUE(db::setDefaultEngine("FOXCDX"));
  EXPECT_EQ(db::defaultEngine(), "FOXCDX");
  EXPECT_FALSE(db::loadComponent("NIEMA"));
  // Without this, FOXCDX would stay the default engine for whatever runs next in this process.
  db::resetEnginesForTests();
}

}  // namespace
