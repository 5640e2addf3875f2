// The one-firm upgrade: which steps run with which version, the backup
// folders, the firm's report, the full reindex of a very old firm, and the
// firm-loop trap around it.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/database.h"
#include "engine/db_testing.h"
#include "engine/program_settings_testing.h"
#include "engine/speed.h"
#include "engine/steps_testing.h"
#include "platform/rt/clock.h"
#include "sample/sample.h"
#include "steps/frame.h"
#include "steps/steps.h"

using namespace rt::literals;
using engine_testing::fieldOf;
using engine_testing::makeFirm;
using engine_testing::makeFolder;
using engine_testing::makeTable;
using engine_testing::ranFrom;
using engine_testing::stepLog;

namespace {

// Each test lays out firms under base and sends them through upgrade(), which goes the way of the
// firm loops: MAKE_WINFIR inside protectFirm. The kit's version and the time class are shared by
// the whole process, so they are set before and put back after each test.
class OneFirm : public engine_testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // MAKE_WINFIR takes this as the new database version, so a firm recorded at it has no step
    // left to run.
    rt::vars().wersja_b = sample::kNewestVersion;
    // A full reindex that ends well raises a value below 5 to 5, so starting at 4 shows afterwards
    // whether one was completed.
    engine::wskaznik_czasu() = 4;
  }
  void TearDown() override {
    rt::vars().wersja_b.clear();
    engine::wskaznik_czasu() = 4;
    ProgramTest::TearDown();
  }
  engine_testing::RecordingSteps seam;
  const std::string base = dir.path();

  // Gives the trapped error, or null when the firm went through. The text handed in by reference
  // must come back unchanged, since MAKE_WINFIR ignores that parameter.
  rt::ErrorPtr upgrade(const std::string& cFirm, const std::string& cOld) {
    std::string cErr = "untouched";
    rt::ErrorPtr err = engine::protectFirm([&] { engine::MAKE_WINFIR(cFirm, "C:\\PROG\\", cErr, base, cOld); });
    EXPECT_EQ("untouched", cErr);
    return err;
  }
  static std::string bytes(const std::string& path) {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
};

}  // namespace

// The database's version replaces the firm's only if it is at least 023.01.001, differs from the
// kit's, and the firm is recorded below 023.01.001. An empty record sorts below every version, so
// the second firm counts as 025.01.010 and starts at 025.01.011. The fourth firm, below
// 014.01.015, goes through the full reindex as well.
TEST_F(OneFirm, TheFirmsVersionAndTheRuleOf023) {
  struct Case {
    std::string cOld, recorded, seen, firstStep;
  } cases[] = {
      {"023.01.001", "022.05.003", "023.01.001", "025.01.001"},  // taken to be at the database's old version
      {"025.01.010", "", "025.01.010", "025.01.011"},
      {sample::kNewestVersion, "020.01.001", "020.01.001", "025.01.001"},  // failed in a run of this kit: its own record
      {"022.12.009", "014.01.001", "014.01.001", "025.01.001"},  // older database: the firm's own version
      {"025.01.030", "025.01.024", "025.01.024", "025.01.025"},  // each step once, with the version read first
  };
  int nr = 0;
  for (const Case& c : cases) {
    // The log goes on across upgrades, so each case starts it afresh.
    stepLog().ran.clear();
    const std::string f = makeFirm(base, ++nr, c.recorded);
    EXPECT_EQ(nullptr, upgrade(f, c.cOld)) << c.cOld;
    // Every step is handed the version read before the first one, although the firm's record moves
    // on as steps complete.
    EXPECT_EQ(ranFrom(c.firstStep, c.seen), stepLog().ran) << c.cOld << " " << c.recorded;
    const std::string stamped = stepLog().ran.empty() ? c.seen : sample::kNewestVersion;
    EXPECT_EQ(stamped, fieldOf(f + "wersja.dbf", "baza")) << c.cOld;
  }
}

// Both firms leave upgradeFirm before the old report is deleted and bak is made: the first has no
// step due, the second lacks a marker table. The second keeps its wersja.dbf, without which it
// would fail instead of being passed over.
TEST_F(OneFirm, ACurrentFirmAndAFolderWithoutMarkersAreLeftAsTheyWere) {
  const std::string current = makeFirm(base, 1, sample::kNewestVersion);
  ASSERT_TRUE(rt::writeWholeFile(current + "ins_raport.txt", "old"));
  const std::string bare = makeFirm(base, 2, "020.01.001");
  DEL_FILE(bare + "ks_dok.dbf");
  ASSERT_TRUE(rt::writeWholeFile(bare + "ins_raport.txt", "old"));
  const std::string version = bytes(current + "wersja.dbf");
  EXPECT_EQ(nullptr, upgrade(current, "025.01.040"));
  EXPECT_EQ(nullptr, upgrade(bare, "025.01.040"));
  EXPECT_TRUE(stepLog().ran.empty());
  EXPECT_EQ(version, bytes(current + "wersja.dbf"));
  for (const std::string& f : {current, bare}) {
    EXPECT_EQ("old", bytes(f + "ins_raport.txt"));
    EXPECT_FALSE(rt::folderExists(f + "bak"));
  }
}

// With w51.txt in bak, emptyBackups returns at once both before and after the steps, so the old
// file and the one a step leaves survive. Otherwise files go but the folders stay.
TEST_F(OneFirm, BackupFoldersEmptiedBeforeAndAfterUnlessW51IsThere) {
  for (bool keep : {false, true}) {
    const std::string f = makeFirm(base, keep ? 2 : 1, "025.01.000");
    makeFolder(f + "bak\\k");
    ASSERT_TRUE(rt::writeWholeFile(f + "bak\\stary.dbf", "old"));
    if (keep) {
      ASSERT_TRUE(rt::writeWholeFile(f + "bak\\w51.txt", ""));
    }
    EXPECT_EQ(nullptr, upgrade(f, "025.01.000"));
    EXPECT_EQ(keep, rt::fileExists(f + "bak\\stary.dbf"));
    EXPECT_EQ(keep, rt::fileExists(f + "bak\\k\\praca.tmp"));  // left by a step
    EXPECT_TRUE(rt::folderExists(f + "bak\\k"));
  }
}

TEST_F(OneFirm, ReportOfTwoLinesHasFourLinesWithoutAFinalBreak) {
  // The 59 seconds show that the time in the title is cut to the minute, not rounded: 09:05.
  rt::TestClock at(rt::Date::fromYmd(2025, 4, 2), 9 * 3600 + 5 * 60 + 59);
  rt::ClockScope scope(at);
  stepLog().reportLines = {std::string("Zmieniono pola w tabeli księgi"_852), "Druga linia"};
  for (bool velmarch : {false, true}) {
    if (velmarch) asVelmarch();
    const std::string f = makeFirm(base, velmarch ? 2 : 1, "025.01.040");
    EXPECT_EQ(nullptr, upgrade(f, "025.01.040"));
    // The programs' headings differ in the blanks before the title and in the dashes, 53 against
    // 50. The letter before "gi" is expected as byte EA, its Windows-1250 code; the escape ends
    // there because g is no hex digit.
    const std::string want = velmarch ? "(2025.04.02/09:05)    Raport z przetwarzania danych\r\n" + std::string(53, '-') +
                                            "\r\nZmieniono pola w tabeli ksi\xEAgi\r\nDruga linia"
                                      : "(2025.04.02/09:05)     Raport z przetwarzania danych\r\n" + std::string(50, '-') +
                                            "\r\nZmieniono pola w tabeli ksi\xEAgi\r\nDruga linia";
    EXPECT_EQ(want, bytes(f + "ins_raport.txt")) << velmarch;
  }
}

// Without lines no new report is written, so what remains depends on the deletion before the
// steps, which velmarch's settings leave out.
TEST_F(OneFirm, NoLinesRemoveTheOldReportInQorsetupOnly) {
  for (bool velmarch : {false, true}) {
    if (velmarch) asVelmarch();
    const std::string f = makeFirm(base, velmarch ? 2 : 1, "025.01.040");
    ASSERT_TRUE(rt::writeWholeFile(f + "ins_raport.txt", "old"));
    EXPECT_EQ(nullptr, upgrade(f, "025.01.040"));
    EXPECT_EQ(velmarch, rt::fileExists(f + "ins_raport.txt")) << velmarch;
  }
}

// The error leaves upgradeFirm before the report is written, so the line of the completed steps
// does not reach ins_raport.txt. The step that failed is logged with the version read at the
// start, 025.01.030, while the record stands at 025.01.042.
TEST_F(OneFirm, AFailingStepEndsTheFirmAtItsLastCompletedStep) {
  stepLog().failAt = "025.01.043";
  stepLog().reportLines = {"linia"};
  const std::string f = makeFirm(base, 1, "025.01.030");
  rt::ErrorPtr err = upgrade(f, "025.01.030");
  ASSERT_NE(nullptr, err);
  EXPECT_EQ(f + "brak.dbf", err->filename);
  EXPECT_EQ("025.01.042", fieldOf(f + "wersja.dbf", "baza"));
  EXPECT_EQ("025.01.043<-025.01.030", stepLog().ran.back());
  EXPECT_FALSE(rt::fileExists(f + "ins_raport.txt"));
  // The trap is the firm's only: the caller's handler is in force again.
  EXPECT_EQ(nullptr, engine::protectFirm([] {}));
}

namespace {

// Steps through the frame, each giving the firm's report one line; the step
// named in g_failOnce fails the first time it runs.
std::string g_failOnce;
bool reportingStep(const steps::FirmStepEntry& step, const std::string& cFirm, const std::string&, const std::string&,
                   const std::string& cVersion) {
  // The frame takes only the last part of the version: "025.01.046" gives "046".
  const std::string number(step.version.substr(7));
  return steps::frame::runStep(number, cFirm, cVersion, [&] {
    // Added before the failure on purpose: a failed step's line must not be kept, or the finished
    // report would hold it twice.
    steps::context().terr.push_back("linia " + number);
    if (number == g_failOnce) {
      // Cleared before raising, so the same step passes in the next run.
      g_failOnce.clear();
      rt::raiseError(rt::kErrOpen, "Cannot open table", "OTWORZ", cFirm + "brak.dbf");
    }
  });
}

}  // namespace

// A run that fails a firm keeps the report lines of the steps it completed,
// so the run that finishes the firm reports every step's lines, as one run
// without the failure would; the report also comes when the failure was
// after the last step.
TEST_F(OneFirm, TheReportOfAFirmFinishedByALaterRunHoldsTheLinesOfEveryRun) {
  engine_testing::FirmStepsScope steps(&reportingStep);
  const std::vector<std::string> want = {"linia 044", "linia 045", "linia 046", "linia 048"};
  auto reported = [](const std::string& f) {
    std::string text;
    rt::readWholeFile(f + "ins_raport.txt", text);
    std::vector<std::string> lines;
    // Starts at the second line break, past the title and the dashes; each line then runs from
    // behind one break to the next. In "T\r\n--\r\nlinia" the second break is at 5 and the line
    // begins at 7. The last line has no break after it and is taken to the end of the text.
    for (std::size_t at = text.find("\r\n", text.find("\r\n") + 2); at != std::string::npos;) {
      const auto next = text.find("\r\n", at + 2);
      lines.push_back(text.substr(at + 2, next == std::string::npos ? next : next - at - 2));
      at = next;
    }
    return lines;
  };
  for (bool velmarch : {false, true}) {
    SCOPED_TRACE(velmarch ? "velmarch" : "qorsetup");
    if (velmarch) asVelmarch();
    const std::string f = makeFirm(base, velmarch ? 2 : 1, "025.01.043");
    g_failOnce = "046";
    ASSERT_NE(nullptr, upgrade(f, "025.01.043"));
    EXPECT_EQ("025.01.045", fieldOf(f + "wersja.dbf", "baza"));
    // The second run resumes at the firm's own record, 025.01.045, so only 046 and later run
    // again.
    EXPECT_EQ(nullptr, upgrade(f, "025.01.043"));
    EXPECT_EQ(want, reported(f));
    EXPECT_TRUE(steps::frame::keptReportLines(f).empty());
  }
  // Every step done, the report not yet written: the next run writes it.
  const std::string f = makeFirm(base, 3, sample::kNewestVersion);
  // The kept lines as a finished but unreported run leaves them; upgradeFirm writes them out on
  // its early return for a current firm.
  ASSERT_TRUE(rt::writeWholeFile(f + "raport.~kr", "linia 048\n"));
  EXPECT_EQ(nullptr, upgrade(f, "025.01.040"));
  EXPECT_EQ(std::vector<std::string>{"linia 048"}, reported(f));
  EXPECT_FALSE(rt::fileExists(f + "raport.~kr"));
}

TEST_F(OneFirm, AVeryOldFirmLosesItsWorkTablesAndGetsEveryIndexBack) {
  const std::string f = makeFirm(base, 1, "014.01.014");
  // The first two and the last go with *.cdx and *.ntx, the others as rob* or a* with a table
  // extension.
  for (const char* name : {"stary.cdx", "stary.ntx", "rob.dbf", "robo1.fpt", "alu.dbf", "aks_dok.cdx"})
    ASSERT_TRUE(rt::writeWholeFile(f + name, "x"));
  // None matches: two have no table extension, and in ks_a.dbf the a is not at the start.
  for (const char* name : {"aneks umowy.doc", "rob.txt", "ks_a.dbf"}) ASSERT_TRUE(rt::writeWholeFile(f + name, "keep"));
  makeTable(f + "uwagi.dbf", {{"MODUL", 'C', 10, 0}, {"LPP", 'C', 20, 0}, {"TRESC", 'C', 40, 0}}, {{"P", "1", "x"}});
  makeTable(f + "sme_zw.dbf", {{"RMC", 'C', 6, 0}, {"KWOTA", 'N', 10, 2}}, {{"202501", 1.0}});
  EXPECT_EQ(nullptr, upgrade(f, "014.01.014"));
  for (const char* name : {"stary.cdx", "stary.ntx", "rob.dbf", "robo1.fpt", "alu.dbf", "aks_dok.cdx"})
    EXPECT_FALSE(rt::fileExists(f + name)) << name;
  for (const char* name : {"aneks umowy.doc", "rob.txt", "ks_a.dbf"}) EXPECT_TRUE(rt::fileExists(f + name)) << name;
  // The steps' own indexes, which the catalogue does not list, are back.
  for (const auto& [table, tag] : {std::pair{"uwagi", "LPP"}, std::pair{"sme_zw", "RMC"}}) {
    ASSERT_TRUE(OTWORZ(f, table, "t", std::string(tag))) << table;
    EXPECT_EQ(std::vector<std::string>{tag}, db::area().tagNames());
    ZAMKNIJ("t");
  }
  EXPECT_EQ(5, engine::wskaznik_czasu());
}

// The steps' own indexes come back also when the rebuild ends in a fault
// that is no runtime error (here the file layer throws as ntx.dbf is opened
// for its mark); the firm fails with it.
TEST_F(OneFirm, AFullReindexEndingInAnExceptionStillGivesTheStepsIndexesBack) {
  const std::string f = makeFirm(base, 1, "014.01.014");
  makeTable(f + "uwagi.dbf", {{"MODUL", 'C', 10, 0}, {"LPP", 'C', 20, 0}, {"TRESC", 'C', 40, 0}}, {{"P", "1", "x"}});
  // This exception passes the catch-all in fullReindex, which rebuilds the steps' indexes and
  // rethrows; protectFirm then turns its text into the error's description.
  engine_testing::WatchedFiles faulty([](std::string_view path) {
    if (rt::lower(path).ends_with("\\ntx.dbf")) throw std::runtime_error("the file layer gave way");
  });
  rt::ErrorPtr err;
  {
    rt::FileSystemScope scope(faulty);
    err = upgrade(f, "014.01.014");
  }
  // The exception may have left tables open, so they are closed before uwagi is opened again.
  db::closeAll();
  ASSERT_NE(nullptr, err);
  EXPECT_EQ("the file layer gave way", err->description);
  ASSERT_TRUE(OTWORZ(f, "uwagi", "t", std::string("lpp")));
  EXPECT_EQ(std::vector<std::string>{"LPP"}, db::area().tagNames());
  ZAMKNIJ("t");
}

// The limit itself is outside: 014.01.015 is not below 014.01.015, so nothing is cleared and the
// time class stays 4.
TEST_F(OneFirm, AFirmFromTheFullReindexVersionOnKeepsItsFiles) {
  const std::string f = makeFirm(base, 1, "014.01.015");
  for (const char* name : {"stary.cdx", "rob.dbf", "alu.dbf"}) ASSERT_TRUE(rt::writeWholeFile(f + name, "x"));
  EXPECT_EQ(nullptr, upgrade(f, "014.01.015"));
  for (const char* name : {"stary.cdx", "rob.dbf", "alu.dbf"}) EXPECT_TRUE(rt::fileExists(f + name)) << name;
  EXPECT_EQ(4, engine::wskaznik_czasu());
}

// Velmarch's settings skip the clearing, but the rebuild still runs, as the 5 shows. No CDX file
// is listed because INDEKSUJ deletes those itself.
TEST_F(OneFirm, VelmarchsFullReindexLeavesNtxAndWorkFiles) {
  asVelmarch();
  const std::string f = makeFirm(base, 1, "010.01.001");
  for (const char* name : {"stary.ntx", "rob.dbf", "alu.dbf"}) ASSERT_TRUE(rt::writeWholeFile(f + name, "x"));
  EXPECT_EQ(nullptr, upgrade(f, "010.01.001"));
  for (const char* name : {"stary.ntx", "rob.dbf", "alu.dbf"}) EXPECT_TRUE(rt::fileExists(f + name)) << name;
  EXPECT_EQ(5, engine::wskaznik_czasu());
}

TEST_F(OneFirm, FirmNumbersAndFolders) {
  EXPECT_EQ("12", engine::firmNumberText(12).value_or("?"));
  EXPECT_EQ("9999", engine::firmNumberText(9999).value_or("?"));
  EXPECT_FALSE(engine::firmNumberText(10000));
  EXPECT_FALSE(engine::firmNumberText(-1));
  EXPECT_FALSE(engine::firmNumberText(2.5));
  // Every comparison with NaN is false, so the negated range test turns it away before the cast to
  // int.
  EXPECT_FALSE(engine::firmNumberText(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(engine::firmNumberText(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(engine::firmNumberText(1e12));
  EXPECT_EQ("C:\\B\\firma7\\", engine::firmFolder("C:\\B\\", "7"));
  asVelmarch();
  EXPECT_EQ("C:\\B\\FIRMA7\\", engine::firmFolder("C:\\B\\", "7"));
}
