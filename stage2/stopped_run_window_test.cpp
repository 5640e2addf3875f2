// velmarch's runs that stopped, and what the user meets next: the real
// program under Wine (velmarch_failing, the shipped run with a fault at a
// named part) in the install\ folder of a generated installation, the
// database on the prefix's mapped drive, its boxes answered from outside.
// A run ended from outside at each of its parts from the swap to its end,
// a second run of the same program folder, and endings that must not
// start QOR.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/db_testing.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "sample/program.h"
#include "sample/sample.h"
#include "stage2/install_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/driver.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/roads/user.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
using stage2_testing::readFile;

namespace {

constexpr const char* kKitBaza = "025.01.048";
const std::string kLockQuestion(std::string_view("Ktoś pracuje z bazą danych. Czy spróbować jeszcze raz?"_852));

class StoppedRun : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    failing = testing_support::testProgram("velmarch_failing");
    ASSERT_FALSE(failing.empty());
    const std::string drive = harness::mappedDrive();
    ASSERT_FALSE(drive.empty()) << "the test prefix maps X:";
    own = drive + "velstop" + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(MAKEDIR(own));
  }
  void TearDown() override {
    testing_support::removeTree(own);
    TablesTest::TearDown();
  }

  // An installation: the program folder at 25.01.020 with velmarch_failing in
  // install\ beside the kit, the database at the kit's version but
  // unfinished, its one firm a step behind: the run has its database work
  // (every part of it), and quickly.
  void install() {
    program = dir.file("Qor\\");
    kit = program + "install\\";
    base = own + "Moje dane\\";
    ASSERT_TRUE(MAKEDIR(kit));
    ASSERT_TRUE(MAKEDIR(base));
    sample::DatabaseSpec d;
    d.version = kKitBaza;
    d.ok = "N";
    d.qor = "25.01.045";
    sample::FirmEntry f;
    f.nr = 1;
    f.firm.version = "025.01.046";
    d.firms = {f};
    sample::writeDatabase(base, d);
    ASSERT_TRUE(db::use(base + "str\\nazwy.dbf", "st", false));
    ASSERT_TRUE(db::area().append());
    db::area().put("nazwa", rt::Value("KOMP1"));
    db::area().close();
    sample::ProgramFolderSpec p;
    p.cBaza = base;
    sample::writeProgramFolder(program, p);
    sample::writeKitDatabaseSide(kit);
    sample::writeKitProgramSide(kit);
    ASSERT_TRUE(programs.write(kit, program));
    ASSERT_TRUE(rt::fileCopy(failing, kit + "velmarch.exe"));
  }
  std::string road() const { return "/NKomp1 /B" + rt::strTran(base, " ", "#$") + " /H1"; }
  std::unique_ptr<harness::Process> start(std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
    harness::StartOptions o;
    o.folder = kit;
    o.environment = std::move(env);
    auto p = std::make_unique<harness::Process>(kit + "velmarch.exe", road(), o);
    EXPECT_TRUE(p->started()) << p->startError();
    return p;
  }

  // velmarch ended from outside as the part ends; false when it never got there.
  bool killedAt(const std::string& part) {
    const std::string held = dir.file("held" + std::to_string(++kills_) + ".txt");
    auto p = start({{"QOR_FAIL_AT", part}, {"QOR_FAIL_KIND", "hold"}, {"QOR_HOLD_FILE", held}});
    for (int waited = 0; waited < 180000 && !rt::fileExists(held) && p->running(); waited += 20) Sleep(20);
    const bool reached = rt::fileExists(held);
    p->kill();
    return reached;
  }

  // The program folder's qor.exe started as the user starts it, from the
  // folder: a program that runs (the stand-in records its start and ends
  // with 0). The old program or the kit's, told apart by their bytes.
  std::string qorAsTheUserStartsIt() {
    const std::string bytes = readFile(program + "qor.exe");
    const std::string which = bytes == programs.oldProgram ? "old" : bytes == programs.kitProgram ? "kit's" : "none";
    if (which == "none") return which;
    // Told apart from velmarch's own starts of QOR by its argument.
    const std::string mine = "/USER" + std::to_string(++userStarts_);
    harness::StartOptions o;
    o.folder = program;
    harness::Process qor(program + "qor.exe", mine, o);
    if (!qor.started() || qor.wait(30000) != 0) return which + ", not runnable";
    for (const harness::QorStart& s : harness::readQorStarts(program))
      if (s.commandLine == mine) return which;
    return which + ", started nothing";
  }

  // The next velmarch while another workstation works with the database:
  // its lock question (when the database still needs work) answered No.
  roads::RoadLog nextRunWhileTheLockIsHeld() {
    storage_testing::Holder holder(dir, "excl", base + "str\\nazwy.dbf");
    EXPECT_TRUE(holder.holding());
    roads::VelmarchRoad r;
    r.exe = kit + "velmarch.exe";
    r.folder = kit;
    r.arguments = road();
    r.answerToQuestions = IDNO;
    r.timeoutMs = 300000;
    return roads::velmarchRoad(r);
  }

  std::string failing, own, program, kit, base;
  testing_support::TempDir desktop, menu;
  harness::ShellFoldersScope folders{desktop.path(), menu.path()};
  stage2_testing::RegistryOf2025Scope registry;
  stage2_testing::StandInPrograms programs;

 private:
  int kills_ = 0;
  int userStarts_ = 0;
};

// Killed at each part from the swap to the end, the run leaves qor.exe to
// start: the old program until the kit's arrives with the kit's files. The
// runs follow one another on one installation, each the next run of the one
// killed before it and killed one part further, so every next run starts
// from what a kill left. Once (old program and its copy beside it, the
// database still to do) the next run, with another workstation in the
// database, is refused at the lock question and gives the program back as
// it found it; the last one ends as it should. About 80 s: a run of
// velmarch up to its part and a start of the stand-in per part, then two
// whole runs.
TEST_F(StoppedRun, AKillAtEveryPartFromTheSwapLeavesAProgramToStart) {
  struct Case {
    const char* part;
    const char* left;  // the program the kill leaves
  } cases[] = {
      {"program copied", "old"},  {"swap", "old"},           {"checks", "old"},         {"window", "old"},
      {"lock", "old"},            {"references", "old"},     {"structure steps", "old"}, {"firm steps", "old"},
      {"firms", "old"},           {"shared tables", "old"},  {"stamp", "old"},          {"database", "old"},
      {"zip kit", "old"},         {"folders", "old"},        {"old files", "old"},      {"kit files", "kit's"},
      {"program steps", "kit's"}, {"records", "kit's"},      {"program files", "kit's"}, {"report", "kit's"},
      {"old copy", "kit's"},      {"speed", "kit's"},        {"main", "kit's"},         {"exit procedure", "kit's"},
  };
  install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    ASSERT_TRUE(killedAt(c.part)) << "the run never reached its part";
    EXPECT_EQ(qorAsTheUserStartsIt(), c.left);
    if (std::string_view(c.part) == "firms") {
      const roads::RoadLog refused = nextRunWhileTheLockIsHeld();
      const roads::Seen* question = refused.window("Błąd!"_852);
      EXPECT_TRUE(question && question->shows(kLockQuestion)) << roads::describe(refused);
      EXPECT_EQ(refused.exitCode, 1) << roads::describe(refused);
      EXPECT_FALSE(rt::fileExists(program + "qor.bak")) << roads::describe(refused);
      EXPECT_EQ(qorAsTheUserStartsIt(), "old");
    }
  }
  const roads::RoadLog last = nextRunWhileTheLockIsHeld();
  EXPECT_EQ(last.window("Błąd!"_852), nullptr) << "nothing left to do in the database: " << roads::describe(last);
  EXPECT_EQ(last.exitCode, 0) << roads::describe(last);
  EXPECT_FALSE(rt::fileExists(program + "qor.bak")) << roads::describe(last);
  EXPECT_EQ(qorAsTheUserStartsIt(), "kit's");
}

// One run per program folder: a second velmarch while the first waits at
// the lock question refuses before it changes anything, says why and starts
// no QOR, also when an error follows its refusal (here at the end of its
// run). The first then ends as it would have, and a run killed while it
// waits does not block the next. Four runs of velmarch.
TEST_F(StoppedRun, ASecondRunOfTheFolderRefusesWhileTheFirstWaits) {
  install();
  storage_testing::Holder holder(dir, "excl", base + "str\\nazwy.dbf");
  ASSERT_TRUE(holder.holding());
  auto first = start();
  harness::Driver d(first->pid());
  d.timeoutMs = 120000;
  harness::Hwnd question = d.waitWindowShowing(kLockQuestion);
  ASSERT_NE(question, nullptr);
  const std::string copy = readFile(program + "qor.bak");
  ASSERT_TRUE(copy == programs.oldProgram) << "the first run's copy";

  auto second = start({{"QOR_FAIL_AT", std::string("main")}});
  harness::Driver d2(second->pid());
  d2.timeoutMs = 60000;
  harness::Hwnd refusal = d2.waitWindowShowing("Trwa już aktualizacja programu w katalogu "_852);
  ASSERT_NE(refusal, nullptr);
  const std::vector<std::string> texts = d2.texts(refusal);
  EXPECT_EQ(d2.title(refusal), "Błąd!"_852);
  const std::string folder = rt::ansiToOem(rt::fullPath(program));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return rt::upper(t) == rt::upper(std::string("Trwa już aktualizacja programu w katalogu "_852) + folder +
                                     "\r\n" + std::string("Poczekaj na jej zakończenie i spróbuj jeszcze raz."_852));
  })) << (texts.empty() ? "" : rt::oemToUtf8(texts[0]));
  EXPECT_TRUE(d2.pressId(refusal, IDOK));
  harness::Hwnd error = d2.waitWindowShowing("Injected failure at main");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(d2.pressId(error, IDOK));
  EXPECT_EQ(second->wait(30000), 1);
  EXPECT_TRUE(readFile(program + "qor.bak") == copy) << "the first run's copy untouched";
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.oldProgram);
  Sleep(1000);  // a QOR started without waiting would have recorded itself by now
  EXPECT_TRUE(harness::readQorStarts(program).empty()) << "the refused run started no QOR";

  EXPECT_TRUE(d.pressId(question, IDNO));
  EXPECT_EQ(first->wait(30000), 1);
  EXPECT_EQ(stage2_testing::recordedStarts(program).size(), 1u) << "the first run's restart";
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_FALSE(rt::fileExists(program + "velmarch.lck")) << "the guard goes with its run";

  // Killed while it waits: the next run is not blocked by its guard.
  auto killed = start();
  harness::Driver dk(killed->pid());
  dk.timeoutMs = 120000;
  ASSERT_NE(dk.waitWindowShowing(kLockQuestion), nullptr);
  killed->kill();
  holder.release();
  const roads::RoadLog next = nextRunWhileTheLockIsHeld();
  const roads::Seen* asked = next.window("Błąd!"_852);
  EXPECT_TRUE(asked && asked->shows(kLockQuestion)) << roads::describe(next);
  EXPECT_EQ(next.exitCode, 1) << roads::describe(next);
  EXPECT_EQ(qorAsTheUserStartsIt(), "old");
}

// qor.bak held at the start ends the run before any change without QOR,
// and an error at its end (here in the exit procedure) starts none either.
// About 45 s: the run waits that long for the held copy.
TEST_F(StoppedRun, AHeldOldCopyWithAFailingEndStartsNoQor) {
  install();
  ASSERT_TRUE(rt::writeWholeFile(program + "qor.bak", "older program"));
  storage_testing::Holder holder(dir, "file", program + "qor.bak");
  ASSERT_TRUE(holder.holding());
  auto p = start({{"QOR_FAIL_AT", std::string("exit procedure")}});
  harness::Driver d(p->pid());
  d.timeoutMs = 120000;
  harness::Hwnd held = d.waitWindowShowing("Ponownie uruchom komputer i spróbuj jeszcze raz."_852);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(d.pressId(held, IDOK));
  harness::Hwnd error = d.waitWindowShowing("Injected failure at exit procedure");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(d.pressId(error, IDOK));
  EXPECT_EQ(p->wait(30000), 1);
  holder.release();
  Sleep(1000);  // a QOR started without waiting would have recorded itself by now
  EXPECT_TRUE(harness::readQorStarts(program).empty());
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.oldProgram);
  EXPECT_EQ(readFile(program + "qor.bak"), "older program");
}

}  // namespace
