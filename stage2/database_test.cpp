// velmarch's database upgrade driver and one-firm upgrade on small
// databases under the progress counter, with recording firm steps: the
// gates, the firm loop with its labels and outcomes, the report, the stamp
// after the work, and the lock that stays with the caller.
#include <gtest/gtest.h>

#include <memory>

#include "dialogs/dialogs.h"
#include "engine/test_db.h"
#include "engine/test_steps.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "stage2/stage2.h"
#include "stage2/test_install.h"

using namespace rt::literals;
using engine_test::fieldOf;
using engine_test::makeTable;
using engine_test::rowsOf;
using engine_test::stepLog;

namespace {

constexpr const char* kKitVersion = "025.01.048";

// Each test lays out its data with database(), calls run() or the installer itself, then reads the
// tables and report left on disk.
class Database : public stage2_test::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    engine_test::makeKit(kit, kKitVersion, "T");
    rt::makeFolder(program + "temp");
    counter = std::make_unique<stage2_test::ProgressCounter>();
  }
  void TearDown() override {
    counter.reset();
    InstallTest::TearDown();
  }
  // wersja.dbf is written after makeDatabase, so its row is the one given here. The database's
  // version and the firms' are separate arguments because a firm may lag behind or be ahead; ok
  // "N" stands for an unfinished upgrade.
  void database(const std::string& version, const std::vector<int>& firms, const std::string& firmVersion,
                const std::string& ok = "T") {
    engine_test::makeDatabase(baza, version, firms, firmVersion);
    makeTable(baza + "wersja.dbf", engine_test::versionFields(), {{"2025", "25.01.020", version, ok}});
  }
  // As velmarch's start calls it: under the lock, which stays with the caller.
  std::string run(const std::string& cOld) {
    EXPECT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
    // Not empty on purpose: a test that expects "" then also proves that the call clears the text
    // it was handed.
    std::string cErr = "left over";
    stage2::INSTALUJ_BAZE(baza, cOld, kKitVersion, "25.01.048", cErr);
    EXPECT_TRUE(db::find("sem")) << "the lock is the caller's to free";
    // Frees the lock and closes the tables before the test reads them from disk.
    db::closeAll();
    return cErr;
  }
  // The third field of each install.dbf row in table order, deleted rows included.
  std::vector<std::string> gdzie() {
    std::vector<std::string> out;
    for (const auto& r : rowsOf(baza + "install.dbf")) out.push_back(r.values[2].text());
    return out;
  }
  std::string report() { return stage2_test::readFile(baza + "public\\ins_raport.txt"); }

  engine_test::RecordingSteps recording;
  std::unique_ptr<stage2_test::ProgressCounter> counter;
};

TEST_F(Database, UpgradesEveryFirmAndStampsTheDatabaseLast) {
  database("025.01.010", {1, 7, 12}, "025.01.031");
  // Firm 12 is put at the kit's version already, so only firms 1 and 7 have steps to run and show
  // a label.
  makeTable(baza + "firma12\\wersja.dbf", engine_test::firmVersionFields(), {{"2025", "25.01.001", kKitVersion, "T", 0.0, ""}});
  rt::writeWholeFile(baza + "public\\ins_raport.txt", "old report");
  std::vector<std::string> labels;
  // The caption has to be taken while the firm is being worked on, as the next firm replaces it.
  stepLog().atFirmStart = [&] { labels.push_back(LICZNIK_STATE().box->caption()); };
  EXPECT_EQ(run("025.01.010"), "");
  EXPECT_EQ(labels, (std::vector<std::string>{" (0001): FIRMA 1", " (0007): FIRMA 7"}));
  // Every firm from its own version on, the current one untouched.
  EXPECT_EQ(stepLog().ran.size(), 2 * engine_test::ranFrom("025.01.032", "025.01.031").size());
  for (const std::string& f : stepLog().firms) EXPECT_EQ(f.find("firma12"), std::string::npos) << f;
  EXPECT_NE(stepLog().firms.front().find("FIRMA1\\"), std::string::npos) << stepLog().firms.front();
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", "", ""}));
  // The database holds the kit's record with ok "T"; nothing to report.
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "T");
  EXPECT_FALSE(rt::fileExists(baza + "public\\ins_raport.txt"));
  // Reference files, str\xml\ and the shared indexes.
  EXPECT_EQ(fieldOf(baza + "str\\euro.dbf", "kit"), "kit");
  EXPECT_EQ(stage2_test::readFile(baza + "str\\rcx.acc"), "kit");
  EXPECT_TRUE(rt::fileExists(baza + "str\\xml\\wzor.xml"));
  EXPECT_TRUE(rt::fileExists(baza + "public\\fpit.cdx"));
  EXPECT_EQ(rt::vars().num_fir, 0);
}

TEST_F(Database, AFailedFirmIsRecordedAndTheOthersGoOn) {
  database("025.01.040", {1, 7, 9}, "025.01.040");
  // The second firm lacks a table its first step opens.
  stepLog().needsTable = "potrzebna.dbf";
  // Only firm 7 is left without the table. As the middle one of three it shows both that firm 1's
  // result stands and that firm 9 is still reached after the failure.
  for (int nr : {1, 9})
    makeTable(baza + "firma" + std::to_string(nr) + "\\potrzebna.dbf", {{"A", 'C', 10, 0}, {"B", 'C', 10, 0}}, {});
  EXPECT_EQ(run("025.01.040"), "Nie przetworzono firmy nr 0007");
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", std::string("Błąd"_852), ""}));
  // A failed firm does not hold back the database's version; it only turns ok to "N", which marks
  // the work as unfinished.
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "N");
  const std::string r = report();
  // The report file is in the ANSI code page while the literals are in 852, hence the conversion.
  // The date and time are constants, so the test relies on a fixed clock.
  const std::string head = "(2025.03.31/10:00)      Raport z instalacji wersji: 25.01.048\r\n" + std::string(59, '-') +
                           "\r\n" + rt::oemToAnsi("Błąd instalacji:  (0007): FIRMA 7"_852) + "\r\n";
  // Only the beginning is compared, because the error's description follows it and its wording is
  // not pinned here.
  EXPECT_EQ(r.substr(0, head.size()), head);
  EXPECT_NE(r.find("potrzebna.dbf"), std::string::npos) << "the error's description";
  EXPECT_EQ(r.substr(r.size() - 2), "\r\n");
  // The failed firm keeps its old version on record, while firm 9 has moved on to the kit's.
  EXPECT_EQ(fieldOf(baza + "firma7\\wersja.dbf", "baza"), "025.01.040");
  EXPECT_EQ(fieldOf(baza + "firma9\\wersja.dbf", "baza"), kKitVersion);
}

TEST_F(Database, OnlyTheFirstFailedFirmCarriesTheDescription) {
  database("025.01.040", {3, 4}, "025.01.040");
  stepLog().failAt = "025.01.042";
  // The messages of the failed firms are joined with no separator between them.
  EXPECT_EQ(run("025.01.040"), "Nie przetworzono firmy nr 0003Nie przetworzono firmy nr 0004");
  const std::string r = report();
  const std::string second = rt::oemToAnsi("Błąd instalacji:  (0004): FIRMA 4"_852) + "\r\n";
  ASSERT_NE(r.find(second), std::string::npos);
  EXPECT_EQ(r.substr(r.size() - second.size() - 2), "\r\n" + second) << "nothing after the second entry";
  EXPECT_NE(r.find("brak.dbf"), std::string::npos);
  // The first and the last occurrence are the same one, so the description is in the report
  // exactly once.
  EXPECT_EQ(r.find("brak.dbf"), r.rfind("brak.dbf"));
}

TEST_F(Database, AnUnfinishedDatabaseOfTheKitsVersionRunsOnlyTheFirmsAndTheIndexes) {
  database(kKitVersion, {1}, "025.01.045", "N");
  // A marker for str\xml\: had the folder been replaced by the kit's, this file would be gone and
  // wzor.xml would be there.
  rt::writeWholeFile(baza + "str\\xml\\stary.xml", "database's own");
  rt::fileErase(baza + "str\\pt.dbf");
  EXPECT_EQ(run(kKitVersion), "");
  // The firm is at 025.01.045, so its steps start at 046 even though the database already has the
  // kit's version.
  EXPECT_EQ(stepLog().ran, engine_test::ranFrom("025.01.046", "025.01.045"));
  EXPECT_TRUE(rt::fileExists(baza + "str\\xml\\stary.xml"));
  EXPECT_FALSE(rt::fileExists(baza + "str\\xml\\wzor.xml"));
  // The reference files are taken from the kit even when the versions are equal, unlike str\xml\.
  EXPECT_EQ(fieldOf(baza + "str\\euro.dbf", "kit"), "kit");
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "T");
  EXPECT_TRUE(rt::fileExists(baza + "public\\fpit.cdx"));
}

TEST_F(Database, DeletedRowsAndFoldersWithoutAFirm) {
  database("025.01.040", {1, 2}, "025.01.040");
  // Row 2 is marked deleted although its folder exists, and row 5 is live but has no folder, since
  // database() made only firms 1 and 2.
  makeTable(baza + "install.dbf", engine_test::installFields(),
            {{1, "V1", "x"}, {2, "V2", "x"}, {5, "V5", "x"}}, {2});
  // The firms' counter and labels, as the loop shows them.
  std::vector<std::string> seen;
  stepLog().atFirmStart = [&] {
    seen.push_back(rt::numberText(LICZNIK_STATE().total) + " " + LICZNIK_STATE().box->caption());
  };
  EXPECT_EQ(run("025.01.040"), "");
  // The total is 2: three rows less the deleted one. Firm 5 counts towards it but never starts a
  // step. The second space belongs to the caption.
  EXPECT_EQ(seen, (std::vector<std::string>{"2  (0001): FIRMA 1"}));
  // The deleted row keeps its gdzie; a row without a folder is no failure.
  EXPECT_EQ(gdzie(), (std::vector<std::string>{"", "x", ""}));
  EXPECT_EQ(fieldOf(baza + "firma2\\wersja.dbf", "baza"), "025.01.040");
}

TEST_F(Database, WithoutAFirmListThereIsNoFirm) {
  database("025.01.040", {}, "025.01.040");
  // A missing list counts as no firms, so the run ends whole and stamps ok "T"; a list that is
  // there but does not open is an error.
  rt::fileErase(baza + "install.dbf");
  EXPECT_EQ(run("025.01.040"), "");
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), kKitVersion);
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "ok"), "T");
}

TEST_F(Database, AFirmListThatDoesNotOpenStopsBeforeAnyFirmAndStampsNothing) {
  database("025.01.040", {1}, "025.01.040");
  rt::writeWholeFile(baza + "install.dbf", "damaged");
  ASSERT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
  std::string cErr;
  // Called directly and not through run(), because the error leaves the call as a break and has to
  // be trapped here.
  rt::ErrorPtr err = rt::trapped([&] { stage2::INSTALUJ_BAZE(baza, "025.01.040", kKitVersion, "25.01.048", cErr); });
  ASSERT_TRUE(err);
  EXPECT_NE(err->filename.find("install.dbf"), std::string::npos);
  db::closeAll();
  EXPECT_TRUE(stepLog().ran.empty());
  EXPECT_EQ(fieldOf(baza + "wersja.dbf", "baza"), "025.01.040");
}

TEST_F(Database, FirmsTheStepsListAreReportedWithoutAStamp) {
  database("025.01.040", {1}, "025.01.045");
  stepLog().atFirmStart = [] { steps::context().tlist.push_back("X:\\BAZA\\FIRMA1\\"); };
  EXPECT_EQ(run("025.01.040"), "");
  // Without a failed firm the report has no dated title and opens with an empty line. The rule of
  // 46 dashes is as long as the heading above it.
  EXPECT_EQ(report(), "\r\nLista firm w ktorych dokonano istotnych zmian:\r\n" + std::string(46, '-') +
                          "\r\nFirma: X:\\BAZA\\FIRMA1\\\r\n");
  // The list is shared by the steps, so it must be emptied once reported or the next run would
  // name these firms again.
  EXPECT_TRUE(steps::context().tlist.empty());
}

// --- one firm ------------------------------------------------------------------------

TEST_F(Database, AVeryOldFirmKeepsEveryFileButItsIndexes) {
  database("012.01.001", {1}, "012.01.001");
  const std::string firm = baza + "firma1\\";
  // Each file holds its own name, so the comparison below catches a changed or swapped file as
  // well as a missing one.
  for (const char* f : {"rob1.dbf", "a.ntx", "stary.ntx", "ins_raport.txt"}) rt::writeWholeFile(firm + f, f);
  stage2::MAKEFIR(baza, firm, kKitVersion, "99.99.999", "012.01.001");
  for (const char* f : {"rob1.dbf", "a.ntx", "stary.ntx", "ins_raport.txt"})
    EXPECT_EQ(stage2_test::readFile(firm + f), f) << f;
  EXPECT_EQ(fieldOf(firm + "wersja.dbf", "baza"), kKitVersion);
}

TEST_F(Database, AFirmReportInVelmarchsLayout) {
  database("025.01.040", {1}, "025.01.045");
  stepLog().reportLines = {std::string("Zmieniono wzór"_852)};
  stage2::MAKEFIR(baza, baza + "firma1\\", kKitVersion, "", "025.01.040");
  // The step's line is converted from 852 to ANSI and ends the file with no line break after it.
  EXPECT_EQ(stage2_test::readFile(baza + "firma1\\ins_raport.txt"),
            "(2025.03.31/10:00)    Raport z przetwarzania danych\r\n" + std::string(53, '-') + "\r\n" +
                rt::oemToAnsi("Zmieniono wzór"_852));
}

}  // namespace
