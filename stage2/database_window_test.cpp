// velmarch's database upgrade driver and one-firm upgrade on small
// databases under the progress counter, with recording firm steps: the
// gates, the firm loop with its labels and outcomes, the report, the stamp
// after the work, and the lock that stays with the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "dialogs/dialogs.h"
#include "engine/db_testing.h"
#include "engine/structure_steps.h"
#include "engine/steps_testing.h"
#include "platform/rt/error.h"
#include "platform/rt/journal.h"
#include "platform/rt/num.h"
#include "platform/rt/osfile.h"
#include "testsupport/file_faults.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "stage2/install_testing.h"

using namespace rt::literals;
using engine_testing::fieldOf;
using engine_testing::makeTable;
using engine_testing::rowsOf;
using engine_testing::stepLog;

namespace {

const std::string kKitVersion = sample::kNewestVersion;

class Database : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    engine_testing::makeKit(kit, kKitVersion, "T");
    rt::makeFolder(program + "temp");
    counter = std::make_unique<stage2_testing::ProgressCounter>();
  }
  void TearDown() override {
    counter.reset();
    InstallTest::TearDown();
  }
  void database(const std::string& version, const std::vector<int>& firms, const std::string& firmVersion,
                const std::string& ok = "T") {
    engine_testing::makeDatabase(baza, version, firms, firmVersion);
    makeTable(baza + "wersja.dbf", engine_testing::versionFields(), {{"2025", "25.01.020", version, ok}});
  }
  // As velmarch's start calls it: under the lock, which stays with the
  // caller. What failed: "firm nnnn" for each failed firm, then "indexes"
  // and "stamp"; "" when nothing did.
  std::string run(const std::string& cOld) {
    EXPECT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
    const engine::DatabaseOutcome outcome = stage2::INSTALUJ_BAZE(baza, cOld, kKitVersion, "25.01.048");
    EXPECT_TRUE(db::find("sem")) << "the lock is the caller's to free";
    db::closeAll();
    EXPECT_TRUE(outcome.stoppedBy.empty()) << outcome.stoppedBy;
    std::vector<std::string> failed;
    for (const std::string& nr : outcome.failedFirms) failed.push_back("firm " + nr);
    if (outcome.sharedIndexesFailed) failed.push_back("indexes");
    if (outcome.stampFailed) failed.push_back("stamp");
    std::string text;
    for (const std::string& f : failed) text += (text.empty() ? "" : " ") + f;
    return text;
  }
  std::vector<std::string> gdzie() {
    std::vector<std::string> out;
    for (const auto& r : rowsOf(baza + "install.dbf")) out.push_back(r.values[2].text());
    return out;
  }
  std::string report() { return stage2_testing::readFile(baza + "public\\ins_raport.txt"); }
  std::string firmVersionOf(int nr) { return baza + "firma" + std::to_string(nr) + "\\wersja.dbf"; }

  engine_testing::RecordingSteps recording;
  std::unique_ptr<stage2_testing::ProgressCounter> counter;
};

TEST_F(Database, UpgradesEveryFirmAndStampsTheDatabaseLast) {
  database("025.01.010", {1, 7, 12}, "025.01.031");
  makeTable(baza + "firma12\\wersja.dbf", engine_testing::firmVersionFields(), {{"2025", "25.01.001", kKitVersion, "T", 0.0, ""}});
  rt::writeWholeFile(baza + "public\\ins_raport.txt", "old report");
  std::vector<std::string> labels;
  stepLog().atFirmStart = [&] { labels.push_back(LICZNIK_STATE().box->caption()); };
  EXPECT_EQ(run("025.01.010"), "");
  EXPECT_EQ(labels, (std::vector<std::string>{" (0001): FIRMA 1", " (0007): FIRMA 7"}));
  // Every firm from its own version on, the current one untouched.
  EXPECT_EQ(stepLog().ran.size(), 2 * engine_testing::ranFrom("025.01.032", "025.01.031").size());
  for (const std::string& f : stepLog().firms) EXPECT_EQ(f.find("firma12"), std::string::npos) << f;
  EXPECT_NE(stepLog().firms.front().find("FIRMA1\\"), std::string::npos) << stepLog().firms.front();
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", "", ""}));
  // The database holds the kit's record with ok "T"; nothing to report.
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "T");
  EXPECT_FALSE(rt::fileExists(baza + "public\\ins_raport.txt"));
  // Reference files, str\xml\ and the shared indexes.
  EXPECT_EQ(fieldOf(baza + "str\\euro.dbf", "kit"), "kit");
  EXPECT_EQ(stage2_testing::readFile(baza + "str\\rcx.acc"), "kit");
  EXPECT_TRUE(rt::fileExists(baza + "str\\xml\\wzor.xml"));
  EXPECT_TRUE(rt::fileExists(baza + "public\\fpit.cdx"));
  EXPECT_EQ(rt::vars().num_fir, 0);
}

TEST_F(Database, AFailedFirmIsRecordedAndTheOthersGoOn) {
  database("025.01.040", {1, 7, 9}, "025.01.040");
  // The second firm lacks a table its first step opens.
  stepLog().needsTable = "potrzebna.dbf";
  for (int nr : {1, 9})
    makeTable(baza + "firma" + std::to_string(nr) + "\\potrzebna.dbf", {{"A", 'C', 10, 0}, {"B", 'C', 10, 0}}, {});
  EXPECT_EQ(run("025.01.040"), "firm 0007");
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", std::string("Błąd"_852), ""}));
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "N");
  const std::string r = report();
  const std::string head = "(2025.03.31/10:00)      Raport z instalacji wersji: 25.01.048\r\n" + std::string(59, '-') +
                           "\r\n" + rt::oemToAnsi("Błąd instalacji:  (0007): FIRMA 7"_852) + "\r\n";
  EXPECT_EQ(r.substr(0, head.size()), head);
  EXPECT_NE(r.find("potrzebna.dbf"), std::string::npos) << "the error's description";
  EXPECT_EQ(r.substr(r.size() - 2), "\r\n");
  EXPECT_EQ(fieldOf(baza + "firma7\\wersja.dbf", "baza"), "025.01.040");
  EXPECT_EQ(fieldOf(baza + "firma9\\wersja.dbf", "baza"), kKitVersion);
}

// A firm whose record of an interrupted step is damaged says so in its entry,
// with what to do, also when it is not the run's first failed firm; it is
// the outcome's firm left as it is.
TEST_F(Database, ADamagedStepJournalIsReportedWithWhatToDo) {
  database("025.01.040", {1, 7, 9}, "025.01.040");
  stepLog().needsTable = "potrzebna.dbf";  // firm 7 fails first, for want of it
  for (int nr : {1, 9})
    makeTable(baza + "firma" + std::to_string(nr) + "\\potrzebna.dbf", {{"A", 'C', 10, 0}, {"B", 'C', 10, 0}}, {});
  ASSERT_TRUE(
      rt::writeWholeFile(baza + "firma9\\krok.~jr", rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|krok.~kp\\1\n")));
  EXPECT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
  const engine::DatabaseOutcome outcome = stage2::INSTALUJ_BAZE(baza, "025.01.040", kKitVersion, "25.01.048");
  db::closeAll();
  EXPECT_EQ(outcome.failedFirms, (std::vector<std::string>{"0007", "0009"}));
  EXPECT_EQ(outcome.untouchedFirms, (std::vector<std::string>{"0009"}));
  const std::string r = report();
  const std::string entry = rt::oemToAnsi("Firma nie została zaktualizowana: zapis przerwanego kroku aktualizacji"_852) +
                            "\r\n" + baza + "FIRMA9\\krok.~jr" +
                            rt::oemToAnsi(" jest uszkodzony.\r\nŻadnego pliku firmy nie zmieniono.\r\n"_852);
  const auto at = rt::lower(r).find(rt::lower(entry));
  EXPECT_NE(std::string::npos, at) << r;
  EXPECT_GT(at, rt::lower(r).find(rt::lower(rt::oemToAnsi("Błąd instalacji: "_852) + baza + "firma9"))) << r;
  EXPECT_EQ(fieldOf(baza + "firma9\\wersja.dbf", "baza"), "025.01.040");
}

TEST_F(Database, OnlyTheFirstFailedFirmCarriesTheDescription) {
  database("025.01.040", {3, 4}, "025.01.040");
  stepLog().failAt = "025.01.042";
  EXPECT_EQ(run("025.01.040"), "firm 0003 firm 0004");
  const std::string r = report();
  const std::string second = rt::oemToAnsi("Błąd instalacji:  (0004): FIRMA 4"_852) + "\r\n";
  ASSERT_NE(r.find(second), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - second.size() - 2), "\r\n" + second) << "nothing after the second entry";
  EXPECT_NE(r.find("brak.dbf"), std::string::npos);
  EXPECT_EQ(r.find("brak.dbf"), r.rfind("brak.dbf"));
}

TEST_F(Database, AnUnfinishedDatabaseOfTheKitsVersionRunsOnlyTheFirmsAndTheIndexes) {
  database(kKitVersion, {1}, "025.01.045", "N");
  rt::writeWholeFile(baza + "str\\xml\\stary.xml", "database's own");
  rt::fileErase(baza + "str\\pt.dbf");
  EXPECT_EQ(run(kKitVersion), "");
  EXPECT_EQ(stepLog().ran, engine_testing::ranFrom("025.01.046", "025.01.045"));
  EXPECT_TRUE(rt::fileExists(baza + "str\\xml\\stary.xml"));
  EXPECT_FALSE(rt::fileExists(baza + "str\\xml\\wzor.xml"));
  EXPECT_EQ(fieldOf(baza + "str\\euro.dbf", "kit"), "kit");
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "T");
  EXPECT_TRUE(rt::fileExists(baza + "public\\fpit.cdx"));
}

TEST_F(Database, DeletedRowsAndFoldersWithoutAFirm) {
  database("025.01.040", {1, 2}, "025.01.040");
  makeTable(baza + "install.dbf", engine_testing::installFields(),
            {{1, "V1", "x"}, {2, "V2", "x"}, {5, "V5", "x"}}, {2});
  // The firms' counter and labels, as the loop shows them.
  std::vector<std::string> seen;
  stepLog().atFirmStart = [&] {
    seen.push_back(rt::numberText(LICZNIK_STATE().total) + " " + LICZNIK_STATE().box->caption());
  };
  EXPECT_EQ(run("025.01.040"), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"2  (0001): FIRMA 1"}));
  // The deleted row keeps its gdzie; a row without a folder is no failure.
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", "x", ""}));
  EXPECT_EQ(fieldOf(baza + "firma2\\wersja.dbf", "baza"), "025.01.040");
}

// A database at 025.01.010: the structure steps from 025.01.011 on, the
// public steps 013 and 048 but not 002, each told by what it leaves.
TEST_F(Database, ADatabaseAt025_01_010GetsTheStepsAboveItsVersion) {
  database("025.01.010", {1}, "025.01.040");
  // Every table a structure step copies, in the kit marked "kit" and in the
  // database marked "old"; the tables the drivers themselves need are left out.
  std::set<std::string> above, below, skipped;
  for (const engine::StructureStep& step : engine::structureSteps())
    for (const engine::TemplateAction& a : engine::templateActions(step.version, true)) {
      const std::string name = rt::lower(std::string(a.name));
      const bool table = name.size() > 4 && name.substr(name.size() - 4) == ".dbf" && name.find('\\') == std::string::npos;
      if (a.kind != engine::TemplateAction::Copy || !table || name == "pt.dbf" || rt::fileExists(kit + "str\\" + name) ||
          rt::fileExists(baza + "str\\" + name)) {
        skipped.insert(name);
        continue;
      }
      (std::string_view(step.version) > "025.01.010" ? above : below).insert(name);
    }
  for (const std::set<std::string>* names : {&above, &below})
    for (const std::string& n : *names) {
      if (skipped.count(n)) continue;
      makeTable(kit + "str\\" + n, {{"KIT", 'C', 3, 0}}, {{"kit"}});
      makeTable(baza + "str\\" + n, {{"OLD", 'C', 3, 0}}, {{"old"}});
    }
  makeTable(baza + "public\\firmy.dbf", {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}}, {{1, ""}});
  db::Structure wpit = storage_testing::structureOf(baza + "public\\wpit.dbf");
  wpit.pop_back();
  makeTable(baza + "public\\wpit.dbf", wpit, {});
  makeTable(baza + "str\\pt.dbf", {{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}, {"NOWE", 'C', 5, 0}}, {});

  EXPECT_EQ(run("025.01.010"), "");
  ASSERT_FALSE(above.empty());
  for (const std::string& n : above) {
    if (!skipped.count(n)) {
      EXPECT_EQ(fieldOf(baza + "str\\" + n, "kit"), "kit") << n;
    }
  }
  for (const std::string& n : below) {
    if (!skipped.count(n) && !above.count(n)) {
      EXPECT_EQ(fieldOf(baza + "str\\" + n, "old"), "old") << n;
    }
  }
  EXPECT_EQ(fieldOf(baza + "public\\firmy.dbf", "vnr"), "V1");                    // 013
  EXPECT_EQ(storage_testing::structureOf(baza + "public\\puter.dbf").size(), 3u);   // 048
  EXPECT_EQ(storage_testing::structureOf(baza + "public\\wpit.dbf").size(), 17u);   // not 002
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
}

// A firm whose firma.dbf is missing, or does not open, is shown by its
// folder's path; the folder is left to the one-firm upgrade.
TEST_F(Database, AFirmWithoutItsNameIsShownByItsFolder) {
  database("025.01.040", {1, 2, 3, 4}, "025.01.040");
  rt::fileErase(baza + "firma1\\firma.dbf");
  rt::writeWholeFile(baza + "firma3\\firma.dbf", "damaged");
  // A firm's label is on the counter when the next firm's name is read.
  std::vector<std::string> labels;
  testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call, std::string_view path) {
    const std::string p = rt::lower(std::string(path));
    if (p.size() >= 9 && p.substr(p.size() - 9) == "firma.dbf" && LICZNIK_STATE().box)
      labels.push_back(LICZNIK_STATE().box->caption());
    return true;
  });
  {
    rt::FileSystemScope scope(files);
    EXPECT_EQ(run("025.01.040"), "");
  }
  EXPECT_NE(std::find(labels.begin(), labels.end(), rt::ansiToOem(baza + "FIRMA1\\")), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), rt::ansiToOem(baza + "FIRMA3\\")), labels.end());
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", "", "", ""}));
  EXPECT_EQ(fieldOf(baza + "firma1\\wersja.dbf", "baza"), "025.01.040");
}

// A firm list missing for a moment (a network) must not stamp the database
// with every firm at its old version: it stops the run like one that does
// not open. The old program is given back unless a structure step ran.
TEST_F(Database, AFirmListMissingOrDamagedStopsBeforeAnyFirmAndStampsNothing) {
  struct Case {
    std::string what, cOld, ok;
    bool pastPointOfNoReturn;
  } cases[] = {
      {"missing", "025.01.040", "T", true},
      {"damaged", "025.01.040", "T", true},
      {"missing", kKitVersion, "N", false},
      {"damaged", kKitVersion, "N", false},
  };
  for (const Case& c : cases) {
    const std::string what = c.what + " at " + c.cOld;
    testing_support::removeTree(baza);
    database(c.cOld, {1}, "025.01.040", c.ok);
    if (c.what == "missing")
      rt::fileErase(baza + "install.dbf");
    else
      rt::writeWholeFile(baza + "install.dbf", "damaged");
    stage2_detail::pastPointOfNoReturn() = false;
    ASSERT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
    rt::ErrorPtr err = rt::trapped([&] { stage2::INSTALUJ_BAZE(baza, c.cOld, kKitVersion, "25.01.048"); });
    ASSERT_TRUE(err) << what;
    EXPECT_NE(err->filename.find("install.dbf"), std::string::npos) << what;
    db::closeAll();
    EXPECT_TRUE(stepLog().ran.empty()) << what;
    EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), c.cOld) << what;
    EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), c.ok) << what;
    EXPECT_EQ(stage2_detail::pastPointOfNoReturn(), c.pastPointOfNoReturn) << what;
  }
}

// The reference files and str\xml\ are the kit's own; the old program loses
// its footing with the first structure step that runs or a firm's upgrade.
TEST_F(Database, ThePointOfNoReturnIsTheFirstStructureStepOrFirm) {
  struct Case {
    std::string cOld, ok;
  } cases[] = {{"025.01.040", "T"}, {kKitVersion, "N"}};
  for (const Case& c : cases) {
    testing_support::removeTree(baza);
    database(c.cOld, {1}, "025.01.040", c.ok);
    std::optional<bool> atTheFirm;
    stepLog().firms.clear();
    stepLog().atFirmStart = [&] { atTheFirm = stage2_detail::pastPointOfNoReturn(); };
    stage2_detail::pastPointOfNoReturn() = false;
    run(c.cOld);
    EXPECT_EQ(atTheFirm, true) << c.cOld;
  }
}

// A break that carried no error object: the firm fails, and its entry has
// no description to give.
TEST_F(Database, ABreakWithoutAnErrorObjectFailsTheFirmWithoutADescription) {
  database("025.01.040", {1}, "025.01.040");
  stepLog().atFirmStart = [] { throw rt::Break{}; };
  EXPECT_EQ(run("025.01.040"), "firm 0001");
  const std::string r = report();
  EXPECT_NE(r.find(rt::oemToAnsi("Błąd instalacji:  (0001): FIRMA 1"_852)), std::string::npos) << r;
  EXPECT_EQ(r.find("Argumenty"), std::string::npos) << r;
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "N");
}

// A shared index that cannot be built, or the database's record that cannot
// be written: unstamped (the stamp comes after the indexes), told apart in
// the outcome, an entry in the report.
TEST_F(Database, AFailedSharedIndexOrStampLeavesTheDatabaseUnstamped) {
  struct Case {
    std::string what, cOld, ok;
    std::function<void()> spoil;
    std::string failed;
    std::string entry;
  } cases[] = {
      {"shared index", "025.01.040", "T", [this] { rt::fileErase(baza + "public\\crm_msg.dbf"); },
       "indexes",
       rt::oemToAnsi("Nie udało się utworzyć indeksów tabel wspólnych:"_852) + "\r\npublic\\crm_msg.cdx"},
      // Of the kit's version, so no public step needs the work folder first.
      {"stamp", kKitVersion, "N",
       [this] {
         testing_support::removeTree(program + "temp");
         rt::writeWholeFile(program + "temp", "a file where the work folder goes");
       },
       "stamp", rt::oemToAnsi("Nie udało się zapisać wersji bazy danych"_852)},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(program + "temp");
    rt::fileErase(program + "temp");
    rt::makeFolder(program + "temp");
    testing_support::removeTree(baza);
    database(c.cOld, {1}, "025.01.040", c.ok);
    c.spoil();
    EXPECT_EQ(run(c.cOld), c.failed) << c.what;
    EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), c.cOld) << c.what;
    EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), c.ok) << c.what;
    EXPECT_EQ(fieldOf(firmVersionOf(1), "baza"), kKitVersion) << c.what;
    const std::string r = report();
    EXPECT_EQ(r.find("Raport z instalacji wersji: 25.01.048"), 24u) << c.what << ": " << r;
    EXPECT_NE(r.find(c.entry), std::string::npos) << c.what << ": " << r;
  }
}

// The failed firms are on record before the shared indexes, which may end
// the run with an error; an entry of theirs is added after.
TEST_F(Database, TheReportIsWrittenBeforeTheSharedIndexesAndAgainAfter) {
  database("025.01.040", {1, 7}, "025.01.040");
  stepLog().needsTable = "potrzebna.dbf";
  makeTable(baza + "firma1\\potrzebna.dbf", {{"A", 'C', 10, 0}, {"B", 'C', 10, 0}}, {});
  rt::fileErase(baza + "public\\crm_msg.dbf");
  // The report as it is when the first shared index file is made.
  std::optional<std::string> reportThen;
  testing_support::WatchedFiles files([&](testing_support::WatchedFiles::Call, std::string_view path) {
    const std::string p = rt::lower(std::string(path));
    if (!reportThen && p.find("\\public\\") != std::string::npos && p.size() > 4 && p.substr(p.size() - 4) == ".cdx")
      reportThen = report();
    return true;
  });
  std::string failed;
  {
    rt::FileSystemScope scope(files);
    failed = run("025.01.040");
  }
  EXPECT_EQ(failed, "firm 0007 indexes");
  ASSERT_TRUE(reportThen);
  const std::string firm7 = rt::oemToAnsi("Błąd instalacji:  (0007): FIRMA 7"_852);
  const std::string indexes = rt::oemToAnsi("Nie udało się utworzyć indeksów"_852);
  EXPECT_NE(reportThen->find(firm7), std::string::npos) << *reportThen;
  EXPECT_EQ(reportThen->find(indexes), std::string::npos) << *reportThen;
  EXPECT_NE(report().find(firm7), std::string::npos);
  EXPECT_NE(report().find(indexes), std::string::npos);
}

TEST_F(Database, FirmsTheStepsListAreReportedWithoutAStamp) {
  database("025.01.040", {1}, "025.01.045");
  stepLog().atFirmStart = [] { steps::context().tlist.push_back("X:\\BAZA\\FIRMA1\\"); };
  EXPECT_EQ(run("025.01.040"), "");
  EXPECT_EQ(report(), "\r\nLista firm w ktorych dokonano istotnych zmian:\r\n" + std::string(46, '-') +
                          "\r\nFirma: X:\\BAZA\\FIRMA1\\\r\n");
  EXPECT_TRUE(steps::context().tlist.empty());
}

// --- one firm ------------------------------------------------------------------------

TEST_F(Database, AVeryOldFirmKeepsEveryFileButItsIndexes) {
  database("012.01.001", {1}, "012.01.001");
  const std::string firm = baza + "firma1\\";
  for (const char* f : {"rob1.dbf", "a.ntx", "stary.ntx", "ins_raport.txt"}) rt::writeWholeFile(firm + f, f);
  stage2::MAKEFIR(baza, firm, kKitVersion, "99.99.999", "012.01.001");
  for (const char* f : {"rob1.dbf", "a.ntx", "stary.ntx", "ins_raport.txt"})
    EXPECT_EQ(stage2_testing::readFile(firm + f), f) << f;
  EXPECT_EQ(fieldOf(firm + "wersja.dbf", "baza"), kKitVersion);
}

TEST_F(Database, AFirmReportInVelmarchsLayout) {
  database("025.01.040", {1}, "025.01.045");
  stepLog().reportLines = {std::string("Zmieniono wzór"_852)};
  stage2::MAKEFIR(baza, baza + "firma1\\", kKitVersion, "", "025.01.040");
  EXPECT_EQ(stage2_testing::readFile(baza + "firma1\\ins_raport.txt"),
            "(2025.03.31/10:00)    Raport z przetwarzania danych\r\n" + std::string(53, '-') + "\r\n" +
                rt::oemToAnsi("Zmieniono wzór"_852));
}

}  // namespace
