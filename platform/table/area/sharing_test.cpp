// Sharing between two processes: exclusive opens keep the other out, record
// locks are refused to the other, and appends from both keep every record.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/rt/text.h"
#include "platform/table/table_testing.h"

using table_testing::raised;
using testing_support::Process;
using testing_support::testProgram;
using testing_support::waitForFile;

namespace {

// Each test starts a second process running table_peer and steers it through small files: the peer
// writes its report to one, and the test creates another to let it go on. Waiting for these files,
// rather than sleeping a fixed time, fixes the order of opens and locks between the two processes.
class Sharing : public table_testing::TableTest {
 protected:
  // Leaves a closed table whose NR runs from 1 to records. The close matters: the table was opened
  // here without asking for sharing, and the tests go on to open it from two processes. With 0 the
  // table is created but stays empty.
  std::string table(int records) {
    const std::string path = file("wsp.dbf");
    db::createTable(path, {{"NR", 'N', 8, 0}, {"NAZWA", 'C', 10, 0}});
    EXPECT_TRUE(db::use(path, "wsp"));
    for (int i = 1; i <= records; ++i) {
      EXPECT_TRUE(db::area().append());
      db::area().put("NR", rt::Value(i));
    }
    db::closeAll();
    return path;
  }
  void appendFromBoth(bool indexed);
  // The other process's report; under load the file can show before its text does.
  std::string readText(const std::string& p) {
    // Tries up to 250 times, 20 ms apart, so about 5 seconds. If the text never comes the result
    // is empty, and the caller's comparison fails instead of hanging.
    std::string s;
    for (int i = 0; i < 250 && (!rt::readWholeFile(p, s) || s.empty()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return s;
  }
};

TEST_F(Sharing, AnExclusiveOpenAdmitsNobodyElse) {
  const std::string path = table(3);
  const std::string ready = file("ready"), release = file("release");
  Process peer(testProgram("table_peer"), "exclusive \"" + path + "\" \"" + ready + "\" \"" + release + "\"");
  ASSERT_TRUE(waitForFile(ready));
  ASSERT_EQ(readText(ready), "ok");
  // Asking for a shared open does not help against an exclusive holder, so both modes must fail
  // alike, and neither may leave a work area behind under the alias.
  for (bool shared : {true, false}) {
    auto err = raised([&] { db::use(path, "wsp", shared); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->osCode, 32);
    EXPECT_TRUE(err->canRetry);
    EXPECT_EQ(db::find("wsp"), nullptr);
  }
  EXPECT_NE(rt::fileErase(path), 0);
  // The peer must have ended before the last open, or that open could still meet its exclusive
  // hold.
  rt::writeWholeFile(release, "x");
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_TRUE(db::use(path, "wsp", true));
}

TEST_F(Sharing, ASharedOpenRefusesAnExclusiveOneAndDeletion) {
  const std::string path = table(1);
  ASSERT_TRUE(db::use(path, "wsp", true));
  const std::string ready = file("ready"), release = file("release");
  Process peer(testProgram("table_peer"), "exclusive \"" + path + "\" \"" + ready + "\" \"" + release + "\"");
  ASSERT_TRUE(waitForFile(ready));
  // Here the roles are swapped: this process already holds the table shared, so the peer's
  // exclusive open is the one that fails.
  EXPECT_EQ(readText(ready), "fail");
  EXPECT_NE(rt::fileErase(path), 0);
  rt::writeWholeFile(release, "x");
  EXPECT_EQ(peer.wait(), 0);
}

TEST_F(Sharing, ARecordLockedByOneProcessIsRefusedToTheOther) {
  const std::string path = table(3);
  const std::string ready = file("ready"), release = file("release");
  Process peer(testProgram("table_peer"), "lockrec \"" + path + "\" 2 \"" + ready + "\" \"" + release + "\"");
  ASSERT_TRUE(waitForFile(ready));
  ASSERT_EQ(readText(ready), "ok");
  ASSERT_TRUE(db::use(path, "wsp", true));
  auto& a = db::area();
  a.go(2);
  EXPECT_FALSE(a.lockRecord());
  // One record held elsewhere is enough to refuse a lock on the whole file.
  EXPECT_FALSE(a.lockFile());
  // The locked record stays readable (locks lie past the data).
  EXPECT_EQ(a.get("NR").num(), 2);
  a.go(3);
  EXPECT_TRUE(a.lockRecord());
  a.unlock();
  rt::writeWholeFile(release, "x");
  EXPECT_EQ(peer.wait(), 0);
  // The record pointer was left on 3, so it has to move back before record 2, free now that the
  // peer has ended, can be locked.
  a.go(2);
  EXPECT_TRUE(a.lockRecord());
}

// Both processes append the same number of records to one shared table, and the sums of NR then
// show whether any was lost, doubled or left blank. With indexed set, the index is built first
// under an exclusive open, and the final walk follows it instead of the record order.
void Sharing::appendFromBoth(bool indexed) {
  const std::string path = table(0);
  if (indexed) {
    ASSERT_TRUE(db::use(path, "wsp"));
    db::area().createOrder("", "NR", "NR");
    db::closeAll();
  }
  const int each = 300;
  const std::string ready = file("ready"), start = file("start");
  ASSERT_TRUE(db::use(path, "wsp", true));
  Process peer(testProgram("table_peer"),
               "append \"" + path + "\" " + std::to_string(each) + " \"" + ready + "\" \"" + start + "\"");
  rt::writeWholeFile(start, "x");
  auto& a = db::area();
  for (int i = 1; i <= each; ++i) {
    int tries = 0;
    // A refused append is expected while the peer is appending. It must set netErr, and it is
    // simply tried again; the bound turns a lock that is never released into a failure.
    while (!a.append()) {
      EXPECT_TRUE(a.netErr());
      ASSERT_LT(++tries, 20000000);  // the other process holds the header only briefly
      std::this_thread::yield();
    }
    a.put("NR", rt::Value(i));
    a.put("NAZWA", rt::Value("OWN"));
    a.unlock();
  }
  // In this mode the ready file carries the peer's closing report, written after its appends,
  // hence the much longer wait.
  ASSERT_TRUE(waitForFile(ready, harness::startWaitMs() + 40000));
  EXPECT_EQ(peer.wait(), 0);
  EXPECT_EQ(readText(ready).substr(0, 4), "done") << readText(ready);
  EXPECT_EQ(a.recCount(), static_cast<std::uint32_t>(2 * each));
  if (indexed) {
    ASSERT_TRUE(a.setOrder("NR"));
  }
  // The peer's numbers lie above 100000, so 100001 adds 1 to theirs while 1 adds 1 to own. With
  // 300 appends each, both sums must come to 300 * 301 / 2 = 45150.
  long long own = 0, theirs = 0, previous = -1;
  int blank = 0, seen = 0;
  for (a.goTop(); !a.eof(); a.skip(), ++seen) {
    const auto n = static_cast<long long>(a.get("NR").num());
    if (n == 0) ++blank;
    if (indexed) {
      // Strictly rising keys also rule out a record that the index lists twice.
      EXPECT_LT(previous, n);
    }
    previous = n;
    (n > 100000 ? theirs : own) += n > 100000 ? n - 100000 : n;
  }
  EXPECT_EQ(seen, 2 * each);
  EXPECT_EQ(blank, 0);
  EXPECT_EQ(own, each * (each + 1) / 2);
  EXPECT_EQ(theirs, each * (each + 1) / 2);
}

TEST_F(Sharing, AppendsFromTwoProcessesKeepEveryRecord) { appendFromBoth(false); }

TEST_F(Sharing, AppendsFromTwoProcessesKeepTheSharedIndexWhole) { appendFromBoth(true); }

// A writer's mark beside the index says nothing while the writer lives; once
// it was killed, the index may not match its table: a shared open while
// another user has the table open says which table needs a rebuild; the
// next open that has the table alone rebuilds the index and goes on.
TEST_F(Sharing, AKilledWritersIndexIsRebuiltByTheNextOpenThatHasTheTableAlone) {
  const std::string path = table(3);
  ASSERT_TRUE(db::use(path, "wsp"));
  db::area().createOrder("", "NR", "NR");
  db::closeAll();
  const std::string ready = file("ready"), release = file("release");
  Process writer(testProgram("table_peer"), "appendhold \"" + path + "\" 5 \"" + ready + "\" \"" + release + "\"");
  ASSERT_TRUE(waitForFile(ready));
  ASSERT_EQ(readText(ready), "done");
  ASSERT_TRUE(db::use(path, "wsp", true));
  EXPECT_EQ(db::area().recCount(), 8u);
  // This process lets go before the reader opens, so that after the kill the reader alone keeps
  // the table in use.
  db::closeAll();
  const std::string ready2 = file("ready2"), release2 = file("release2");
  Process reader(testProgram("table_peer"), "shared \"" + path + "\" \"" + ready2 + "\" \"" + release2 + "\"");
  ASSERT_TRUE(waitForFile(ready2));
  ASSERT_EQ(readText(ready2), "ok");
  writer.kill();
  // Waiting for the killed process to be gone makes sure its mark no longer belongs to a living
  // writer when the table is opened next.
  writer.wait();
  auto err = raised([&] { db::use(path, "wsp", true); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  EXPECT_NE(err->filename.find("wsp.cdx"), std::string::npos);
  EXPECT_NE(err->description.find("wsp.dbf"), std::string::npos) << err->description;
  EXPECT_NE(err->description.find("rebuilt"), std::string::npos) << err->description;
  rt::writeWholeFile(release2, "go");
  EXPECT_EQ(reader.wait(), 0);
  ASSERT_TRUE(db::use(path, "wsp", true));
  // Dropping the four characters of ".dbf" gives the index's name, and no mark may remain beside
  // it after the rebuild.
  EXPECT_TRUE(rt::directory(path.substr(0, path.size() - 4) + ".cdx.~wr*").empty());
  auto& a = db::area();
  ASSERT_TRUE(a.setOrder("NR"));
  std::vector<int> nr;
  for (a.goTop(); !a.eof(); a.skip()) nr.push_back(static_cast<int>(a.get("NR").num()));
  // The 3 records made here and the 5 of the killed writer must all be reached through the rebuilt
  // index.
  EXPECT_EQ(nr.size(), 8u);
  EXPECT_TRUE(std::is_sorted(nr.begin(), nr.end()));
}

TEST_F(Sharing, AProgramEndingWithItsTableOpenLosesNoAppends) {
  const std::string path = table(2);
  const std::string ready = file("ready");
  Process peer(testProgram("table_peer"), "noclose \"" + path + "\" 5000 \"" + ready + "\" x");
  EXPECT_EQ(peer.wait(), 0);
  ASSERT_TRUE(db::use(path, "wsp"));
  // The 2 records from the setup plus the peer's 5000. No order is set, so the bottom is the last
  // record appended, whose NR shows that its contents were written too.
  EXPECT_EQ(db::area().recCount(), 5002u);
  db::area().goBottom();
  EXPECT_EQ(db::area().get("NR").num(), 5000);
}

}  // namespace
