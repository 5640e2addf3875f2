/*
 * Checks how tables are opened, closed, locked, copied, counted and packed, using small tables
 * made in the test's own folder. The fixture lays down a three-record table before each test, and
 * tests add further tables where they need them. A Holder keeps a table or a lock busy from
 * another process, which provokes the failures that the retry loops answer. Waiting goes to a test
 * clock that records each pause, so the number of attempts can be read from the pauses. Contents
 * are read back after the table is closed, to see what reached the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "testsupport/roads/damaged_tables.h"
#include "testsupport/roads/denied_writes.h"

using storage_testing::countPauses;
using storage_testing::Holder;
using storage_testing::makeTable;
using storage_testing::rowsOf;

namespace {

// The three years rise with the record numbers, so a test can tell from the current record whether
// a call moved it and which order is in force.
class Access : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    // An override replaces the base SetUp, so it has to be called by hand, and first, before the
    // table is made.
    TablesTest::SetUp();
    makeTable(dir.file("wersja.dbf"), {{"ROK", 'C', 4, 0}, {"NR", 'N', 5, 0}},
              {{"2024", 1}, {"2025", 2}, {"2026", 3}});
  }
};

}  // namespace

TEST_F(Access, OtworzCutsTheNameAtItsFirstPoint) {
  EXPECT_TRUE(OTWORZ(dir.path(), "wersja.dbf", "wer"));
  ASSERT_NE(nullptr, db::find("WER"));
  // OTWORZ opens for exclusive use; the alias is found in either case of letters.
  EXPECT_FALSE(db::find("wer")->shared());
  EXPECT_EQ(1u, db::area().recNo());
  ZAMKNIJ("wer");
  // No file of this name exists. The call succeeds only because everything after the first point
  // is dropped, which leads back to wersja.dbf.
  EXPECT_TRUE(OTWORZ(dir.path(), "wersja.old.dbf", "wer"));
}

TEST_F(Access, OtworzRefusesMissingOrTooShortFilesWithoutTrying) {
  // 66 bytes, one less than the smallest size accepted as a table.
  ASSERT_TRUE(rt::writeWholeFile(dir.file("short.dbf"), std::string(66, '\x03')));
  EXPECT_FALSE(OTWORZ(dir.path(), "short", "s"));
  EXPECT_FALSE(OTWORZ(dir.path(), "none", "n"));
  EXPECT_FALSE(S_OTWORZ(dir.path(), "short", "s"));
  EXPECT_EQ(nullptr, db::find("s"));
}

TEST_F(Access, OtworzWithATagNeedsTheIndexFile) {
  // The data file is there, but asking for a tag makes the index file a requirement as well.
  EXPECT_FALSE(OTWORZ(dir.path(), "wersja", "wer", "ROK"));
  ASSERT_EQ(kIndexDone, INDEXON(dir.file("wersja"), {{"ROKD", "descend(rok)"}, {"ROK", "rok"}}));
  ASSERT_TRUE(OTWORZ(dir.path(), "wersja", "wer", "ROKD"));
  EXPECT_EQ("ROKD", db::area().order());
  // 2026 is the third record in the file and the first in descending order, which shows that the
  // order was set before going to the top.
  EXPECT_EQ("2026", db::area().get("rok").text());
}

TEST_F(Access, OtworzOfAnOpenAliasSelectsItOnItsFirstRecordOrInVelmarchWhereItWas) {
  makeTable(dir.file("inna.dbf"), {{"X", 'C', 1, 0}}, {{"a"}});
  for (const bool velmarch : {false, true}) {
    if (velmarch) {
      storage::Settings s;
      s.reopenGoesTop = false;
      useSettings(s);
    }
    ASSERT_TRUE(OTWORZ(dir.path(), "wersja", "wer"));
    db::area().go(3);
    // Another table is opened in between, so that the next call has to change the selection.
    ASSERT_TRUE(OTWORZ(dir.path(), "inna", "other"));
    // Names the file inna under an alias that already belongs to wersja. The alias decides, and
    // inna is not opened a second time.
    EXPECT_TRUE(OTWORZ(dir.path(), "inna", "wer"));
    EXPECT_EQ("WER", db::area().alias());
    // Record 3 was current before. The default settings return to record 1, while reopenGoesTop
    // set to false leaves the record alone.
    EXPECT_EQ(velmarch ? 3u : 1u, db::area().recNo());
    CLOSEALL();
  }
}

TEST_F(Access, TableHeldByAnotherProcess) {
  struct Case {
    const char* mode;
    bool exclusiveOpens, sharedOpens;
  };
  for (const Case c : {Case{"excl", false, false}, Case{"shared", false, true}}) {
    Holder holder(dir, c.mode, dir.file("wersja.dbf"));
    ASSERT_TRUE(holder.holding()) << c.mode;
    EXPECT_EQ(c.exclusiveOpens, OTWORZ(dir.path(), "wersja", "wer")) << c.mode;
    EXPECT_TRUE(clock.pauses().empty());  // six attempts, none waits
    // Sharing works only beside a holder that shares too; the exclusive opens before and after
    // this line fail in both modes.
    EXPECT_EQ(c.sharedOpens, S_OTWORZ(dir.path(), "wersja", "wsh")) << c.mode;
    EXPECT_FALSE(USEEX(dir.file("wersja.dbf"), "wex"));
    CLOSEALL();
  }
}

// Why a table would not open is told for an open that reads, one that
// writes beside others and one that writes alone; asking changes nothing
// and leaves the selected area selected.
TEST_F(Access, TheFaultOfATableIsToldForTheOpenThatWouldBeMade) {
  using F = TableFault;
  const std::string table = dir.file("wersja.dbf");
  struct Case {
    const char* what;
    std::optional<roads::Damage> damage;
    const char* holder;  // how another program has it open: "" not at all
    bool denied;         // nothing below the folder may be changed
    // The expected answers for reading, for writing beside others and for writing alone. A table
    // open elsewhere in shared mode differs only in the last, since nothing but exclusive use
    // collides with it.
    F read, write, writeAlone;
  } cases[] = {
      {"a table", std::nullopt, "", false, F::kNone, F::kNone, F::kNone},
      {"missing", roads::Damage::Missing, "", false, F::kMissing, F::kMissing, F::kMissing},
      {"empty", roads::Damage::Empty, "", false, F::kEmpty, F::kEmpty, F::kEmpty},
      {"cut", roads::Damage::Cut, "", false, F::kDamaged, F::kDamaged, F::kDamaged},
      {"not a table", roads::Damage::NotATable, "", false, F::kDamaged, F::kDamaged, F::kDamaged},
      {"held alone by another program", std::nullopt, "excl", false, F::kHeld, F::kHeld, F::kHeld},
      {"open in another program", std::nullopt, "shared", false, F::kNone, F::kNone, F::kHeld},
      {"not to be written", std::nullopt, "", true, F::kNone, F::kWriteDenied, F::kWriteDenied},
  };
  makeTable(dir.file("inna.dbf"), {{"X", 'C', 1, 0}}, {{"a"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made afresh for each case, because the damage done in the case before would otherwise
    // remain.
    makeTable(table, {{"ROK", 'C', 4, 0}, {"NR", 'N', 5, 0}}, {{"2024", 1}, {"2025", 2}, {"2026", 3}});
    if (c.damage) roads::damage(table, *c.damage);
    std::string before;
    rt::readWholeFile(table, before);
    // Gives the probe a selection to disturb; it must be selected again after all three questions.
    ASSERT_TRUE(S_OTWORZ(dir.path(), "inna", "inna"));
    std::optional<Holder> holder;
    // Tests the first character, so the empty string means that no other program takes part.
    if (*c.holder) {
      holder.emplace(dir, c.holder, table);
      ASSERT_TRUE(holder->holding());
    }
    // Writing is denied only now, after the table has been made and inna opened. The scope refers
    // to the object in denied and is therefore declared after it, to be destroyed first.
    std::optional<roads::DeniedWrites> denied;
    std::optional<rt::FileSystemScope> deniedScope;
    if (c.denied) {
      denied.emplace(std::vector<std::string>{dir.path()});
      deniedScope.emplace(*denied);
    }
    EXPECT_EQ(TABLE_FAULT(table), c.read);
    EXPECT_EQ(TABLE_FAULT(table, true), c.write);
    EXPECT_EQ(TABLE_FAULT(table, true, true), c.writeAlone);
    EXPECT_EQ(db::area().alias(), "INNA");
    // Just inna is open: the alias used for probing is gone, even where the table was damaged or
    // held.
    EXPECT_EQ(db::aliases().size(), 1u);
    // The denial is lifted and the holder let go before the file is read again and the next case
    // rebuilds it.
    deniedScope.reset();
    holder.reset();
    ZAMKNIJ("inna");
    std::string after;
    rt::readWholeFile(table, after);
    EXPECT_EQ(after, before);
    // Asking about a missing table must not create one.
    EXPECT_EQ(rt::fileExists(table), c.read != F::kMissing);
  }
}

TEST_F(Access, CloseallSparesTheDatabaseLockAndTheFirmList) {
  makeTable(dir.file("install.dbf"), {{"NR", 'N', 3, 0}}, {{1}});
  makeTable(dir.file("nazwy.dbf"), {{"NR", 'N', 3, 0}}, {{1}});
  // Mixed case on purpose: the two spared aliases are recognised however they were written.
  ASSERT_TRUE(OTWORZ(dir.path(), "install", "Ins"));
  ASSERT_TRUE(USEEX(dir.file("nazwy.dbf"), "sEm"));
  ASSERT_TRUE(OTWORZ(dir.path(), "wersja", "wer"));
  CLOSEALL();
  EXPECT_NE(nullptr, db::find("ins"));
  EXPECT_NE(nullptr, db::find("sem"));
  EXPECT_EQ(nullptr, db::find("wer"));
  EXPECT_EQ(nullptr, db::current());
  // Neither an empty name nor an unknown one may raise an error or close a table.
  ZAMKNIJ("");
  ZAMKNIJ("nothing");
  EXPECT_NE(nullptr, db::find("ins"));
}

TEST_F(Access, RekLockAttemptsAreClampedAndPaused) {
  Holder holder(dir, "lock", dir.file("wersja.dbf"), 2);
  ASSERT_TRUE(holder.holding());
  ASSERT_TRUE(S_OTWORZ(dir.path(), "wersja", "wer"));
  db::area().go(2);
  struct Case {
    std::optional<int> tries;
    int attempts;
  };
  // Without a number the settings' 10 attempts apply. The others show the limits: 0 and -3 become
  // 1, and 50 becomes 20.
  for (const Case c : {Case{std::nullopt, 10}, Case{0, 1}, Case{50, 20}, Case{-3, 1}}) {
    // A new clock for each case, since pauses recorded for an earlier one would add to the count.
    rt::TestClock local;
    rt::ClockScope cs(local);
    EXPECT_FALSE(REK_LOCK(c.tries));
    // As many pauses as attempts, so the last failed attempt is followed by a wait too. The next
    // line shows that there were no pauses of another length.
    EXPECT_EQ(c.attempts, countPauses(local, 5));
    EXPECT_EQ(c.attempts, static_cast<int>(local.pauses().size()));
  }
  // The other process locks record 2 alone, so record 1 of the same table can still be locked.
  db::area().go(1);
  EXPECT_TRUE(REK_LOCK());
}

TEST_F(Access, RekAddRetriesWhileTheAppendLockIsHeldElsewhere) {
  Holder holder(dir, "flock", dir.file("wersja.dbf"));
  ASSERT_TRUE(holder.holding());
  ASSERT_TRUE(S_OTWORZ(dir.path(), "wersja", "wer"));

  EXPECT_FALSE(REK_ADD(1));  // one append, one tone, no pause
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_FALSE(REK_ADD(0));

  EXPECT_FALSE(REK_ADD(5));
  // Five attempts with a pause between each two; here the last failure is not followed by a wait.
  EXPECT_EQ(4, countPauses(clock, 1));

  // Esc while it waits: no further attempts after the next poll.
  static int polls = 0;
  // Static, so that the lambda can count without capturing anything; set back to zero before use.
  polls = 0;
  const rt::EscPoll previous = rt::setEscPoll([] { return ++polls == 3; });
  rt::TestClock escClock;
  {
    rt::ClockScope cs(escClock);
    EXPECT_FALSE(REK_ADD());
  }
  rt::setEscPoll(previous);
  EXPECT_EQ(3, polls);
  // Polls one and two are each followed by a pause, and the third reports Esc and ends the
  // waiting.
  EXPECT_EQ(2, countPauses(escClock, 1));

  // velmarch's: no event poll, fewer tries further apart.
  storage::Settings velmarch;
  velmarch.append = {100, 2};
  velmarch.appendBeepsAndPolls = false;
  useSettings(velmarch);
  rt::TestClock velClock;
  {
    rt::ClockScope cs(velClock);
    EXPECT_FALSE(REK_ADD());
  }
  // With these settings the last attempt is followed by a pause as well, so 100 attempts give 100
  // pauses.
  EXPECT_EQ(100, countPauses(velClock, 2));
  // None of the failed attempts left a record behind.
  EXPECT_EQ(3u, db::area().recCount());

  holder.release();
  EXPECT_TRUE(REK_ADD());
  EXPECT_EQ(4u, db::area().recNo());
}

TEST_F(Access, RecordCopiesByPosition) {
  makeTable(dir.file("piec.dbf"),
            {{"A", 'C', 3, 0}, {"B", 'C', 3, 0}, {"C", 'C', 3, 0}, {"D", 'C', 3, 0}, {"E", 'C', 3, 0}},
            {{"a1", "b1", "c1", "d1", "e1"}});
  ASSERT_TRUE(OTWORZ(dir.path(), "piec", "p"));
  const rt::Array before = WEZ_REK();
  ASSERT_EQ(5u, before.size());
  // Values come back at the full width of the field: "c1" in a field of three has a trailing
  // blank.
  EXPECT_EQ("c1 ", before[2].text());
  PUT_REK({"x", "y", "z"});
  ZAMKNIJ("p");
  const auto rows = rowsOf(dir.file("piec.dbf"));
  ASSERT_EQ(1u, rows.size());
  // The last two fields were given no value and keep their old ones.
  EXPECT_EQ((rt::Array{"x", "y", "z", "d1", "e1"}), rows[0].values);
}

TEST_F(Access, GetLppRaisesTheCounterAndKeepsTheCallersArea) {
  makeTable(dir.file("lic.dbf"), {{"NR", 'N', 10, 0}}, {{1}, {2}, {41}});
  ASSERT_TRUE(OTWORZ(dir.path(), "lic", "lic"));
  ASSERT_TRUE(OTWORZ(dir.path(), "wersja", "wer"));
  EXPECT_EQ(42, GET_LPP(3));
  // The counter's table was used in between, yet the caller finds its own area selected.
  EXPECT_EQ("WER", db::area().alias());
  CLOSEALL();
  // Read from the closed file, so the new number was stored and not just returned.
  EXPECT_EQ(42, rowsOf(dir.file("lic.dbf"))[2].values[0].num());
}

TEST_F(Access, PackujRemovesFlaggedRecordsOrGivesUpAfterSixAttempts) {
  makeTable(dir.file("del.dbf"), {{"X", 'N', 2, 0}}, {{1}, {2}, {3}}, {2});
  ASSERT_TRUE(S_OTWORZ(dir.path(), "del", "d"));  // shared: the pack cannot run
  PACKUJ();
  // Five pauses stand for six attempts, as nothing is waited for after the last.
  EXPECT_EQ(5, countPauses(clock, 20));
  ZAMKNIJ("d");
  // The record flagged as deleted is still in the file, because the pack did not run.
  EXPECT_EQ(3u, rowsOf(dir.file("del.dbf")).size());

  ASSERT_TRUE(OTWORZ(dir.path(), "del", "d"));
  PACKUJ();
  ZAMKNIJ("d");
  const auto rows = rowsOf(dir.file("del.dbf"));
  ASSERT_EQ(2u, rows.size());
  // Once the flagged second record is gone, the old third one moves up to its place.
  EXPECT_EQ(3, rows[1].values[0].num());
}
