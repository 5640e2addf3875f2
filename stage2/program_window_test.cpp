// velmarch's program-file installer on a generated kit in the install
// folder of a generated program folder, on the test clock, under its
// progress counter: the files, the steps the folder's own record chooses,
// the stamps after the work and the registry record.
#include <gtest/gtest.h>

#include <memory>
#include <windows.h>

#include <algorithm>

#include "dialogs/dialogs.h"
#include "engine/program_folder.h"
#include "platform/rt/system.h"
#include "sample/program.h"
#include "stage2/stage2.h"
#include "stage2/install_testing.h"
#include "stage2/testing.h"
#include "storage/tables_testing.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace {

using sample::programFileBytes;
using stage2_testing::readFile;
using stage2_testing::RecordingTones;
using stage2_testing::rowsOf;

class Installer : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    rt::vars().cPulpit.clear();
    rt::vars().cMenu.clear();
    rt::vars().wersja_qor = "25.01.048";
    rt::vars().wersja_bazy = "025.01.048";
    sample::writeKitDatabaseSide(kit);
    sample::writeKitProgramSide(kit);
    sample::ProgramFolderSpec p;
    p.cBaza = baza;
    sample::writeProgramFolder(program, p);
    // Two libraries for the run to remove; the first test expects them gone.
    for (const char* lib : {"pscript.dll", "w98_pscript.dll"}) rt::writeWholeFile(program + lib, "old");
    engine_testing::writeDatabase(baza, "25.01.020");
    engine_testing::writePubDat(baza);
    counter = std::make_unique<stage2_testing::ProgressCounter>();
  }
  void TearDown() override {
    // The counter has to end before InstallTest takes its own set-up down; left to the member's
    // destructor it would outlive TearDown.
    counter.reset();
    InstallTest::TearDown();
  }
  // An empty exe stands for velmarch's own path in the kit folder. The default dbQor is the
  // version SetUp writes into the database, so a plain run has both halves of the steps to do.
  stage2::InstalujPrgResult run(const std::string& exe = {}, const std::string& dbQor = "25.01.020") {
    return stage2_testing::installProgramFiles(baza, exe.empty() ? ownPath() : exe, dbQor);
  }
  // The expected bytes depend on the origin, the version and the relative name, so a kit file and
  // an old file of the same name can be told apart.
  std::string kitCopy(const std::string& relative) { return programFileBytes("kit", "25.01.048", relative); }
  std::string oldCopy(const std::string& relative) { return programFileBytes("old", "25.01.020", relative); }
  std::string registryProgram() {
    winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\2025");
    const rt::Value v = key.GetValue("Program");
    return key.Status() && v.isText() ? v.text() : "<none>";
  }

  stage2_testing::RegistryOf2025Scope registry;
  // Each replacement is declared before the scope that takes it: members are built in this order
  // and destroyed in reverse, so the scope ends while its object still lives.
  RecordingTones tones;
  rt::TonesScope tonesScope{tones};
  rt::FixedOsInfo windows10{"WINNT", 19045};
  rt::OsInfoScope osScope{windows10};
  std::unique_ptr<stage2_testing::ProgressCounter> counter;
};

TEST_F(Installer, BringsTheProgramFolderToTheKitsFiles) {
  const stage2::InstalujPrgResult r = run();
  EXPECT_TRUE(r.complete()) << (r.failedCopies.empty() ? "" : r.failedCopies[0]);
  for (const char* gone : {"pscript.dll", "w98_pscript.dll", "socmapi.dll", "qor_old.dll", "custom.dll"})
    EXPECT_FALSE(rt::fileExists(program + gone)) << gone;
  for (const char* f : {"natlib.dll", "7z.exe", "msxsl.exe", "openssl.exe", "qor.exe", "un_qor.exe"})
    EXPECT_EQ(readFile(program + f), kitCopy(f)) << f;
  // The kit's name is in capitals and the folder's is read in small letters; Windows compares file
  // names case-blind, so both name one file.
  EXPECT_EQ(readFile(program + "mask\\ekran_a.scn"), kitCopy("mask\\EKRAN_A.SCN"));
  // Templates are copied only where the folder lacks them: keep.txt stays the old one, nowy.txt
  // comes from the kit.
  EXPECT_EQ(readFile(program + "txt\\keep.txt"), oldCopy("txt\\keep.txt"));
  EXPECT_EQ(readFile(program + "txt\\nowy.txt"), kitCopy("txt\\nowy.txt"));
  // Both stamps are the kit's wk.dbf byte for byte, written only over a complete copy.
  EXPECT_EQ(readFile(program + "wersja.dbf"), readFile(kit + "wk.dbf"));
  EXPECT_EQ(readFile(program + "DllOk.txt"), readFile(kit + "wk.dbf"));
  for (std::string_view log : engine::mailLogs()) EXPECT_FALSE(rt::fileExists(program + std::string(log))) << log;
  // The database records the kit's version and the stamp.
  EXPECT_EQ(rowsOf(baza + "wersja.dbf")[0].values[1].text(), "25.01.048");
  EXPECT_EQ(rowsOf(baza + "public\\pub_dat.dbf")[0].values[3].text(), "Zainstalowano: 25.01.048");
  // The registry names the program folder as velmarch's own path gives it.
  EXPECT_EQ(registryProgram(), rt::oemToAnsi(rt::lower(rt::ansiToOem(program))));
  const LicznikState s = LICZNIK_STATE();
  EXPECT_EQ(s.box->caption(), "Kopiowanie plików programu..."_852);
  EXPECT_EQ(s.total, 4);
  EXPECT_EQ(s.done, 5);
  // The library wait sounds from its third pass on, so silence shows that it ended before that.
  EXPECT_TRUE(tones.played.empty());
}

// The program halves by the folder's own record, the database halves by the
// database's record as the checks read it (another workstation may have
// brought the database forward already).
TEST_F(Installer, RunsEachHalfOfTheStepsAboveItsOwnRecord) {
  struct Case {
    std::string recorded, dbQor;
    // The step looked at lies above 25.01.020 and not above 25.01.048: a record of 25.01.020 runs
    // its half, one of 25.01.048 or 25.01.050 does not. An empty database version runs no database
    // half.
    bool programHalf, databaseHalf;
  } cases[] = {{"25.01.020", "25.01.020", true, true},
               {"25.01.048", "25.01.020", false, true},
               {"25.01.050", "25.01.048", false, false},
               {"25.01.020", "25.01.048", true, false},
               {"25.01.020", "", true, false}};
  for (const Case& c : cases) {
    const std::string what = c.recorded + " / '" + c.dbQor + "'";
    sample::ProgramFolderSpec p;
    p.qor = c.recorded;
    p.cBaza = baza;
    // The folder is written anew for each case, because a complete run replaces its record with
    // the kit's and the next case would start from 25.01.048.
    sample::writeProgramFolder(program, p);
    rt::makeFolder(baza + "txt");
    rt::writeWholeFile(baza + "txt\\faktura.txt", "database's own");
    run({}, c.dbQor);
    // oldCopy would not do here: it is fixed to 25.01.020, while this folder's files were made for
    // c.recorded.
    const std::string old = programFileBytes("old", c.recorded, "txt\\faktura.txt");
    EXPECT_EQ(readFile(program + "txt\\faktura.txt"), c.programHalf ? kitCopy("txt\\faktura.txt") : old) << what;
    // The database half deletes the database's own copy of the template, so the file is still
    // there exactly when that half did not run.
    EXPECT_EQ(rt::fileExists(baza + "txt\\faktura.txt"), !c.databaseHalf) << what;
    EXPECT_EQ(readFile(program + "txt\\de_mini6.txt"), programFileBytes("old", c.recorded, "txt\\de_mini6.txt"));
  }
}

// A folder the kit's files go into that the program folder lacks is made:
// its copy would fail on every run, and the folder never be certified.
TEST_F(Installer, AMissingTargetFolderIsMadeAndFilled) {
  testing_support::removeTree(program + "vorlamp");
  testing_support::removeTree(program + "txt");
  const stage2::InstalujPrgResult r = run();
  EXPECT_TRUE(r.complete()) << (r.failedCopies.empty() ? "" : r.failedCopies[0]);
  EXPECT_EQ(readFile(program + "vorlamp\\form_a.txt"), kitCopy("vorlamp\\FORM_A.TXT"));
  EXPECT_EQ(readFile(program + "txt\\nowy.txt"), kitCopy("txt\\nowy.txt"));
  // The new record proves the copy complete: one failed target would have left the old wersja.dbf
  // in place.
  EXPECT_EQ(readFile(program + "wersja.dbf"), readFile(kit + "wk.dbf"));
}

TEST_F(Installer, WithoutTheFoldersRecordNoStepRuns) {
  // With no recorded version there is nothing for the steps to be above, so faktura.txt stays old.
  // The copy is still complete, and the folder gets the kit's record.
  rt::fileErase(program + "wersja.dbf");
  run();
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), oldCopy("txt\\faktura.txt"));
  EXPECT_EQ(readFile(program + "wersja.dbf"), readFile(kit + "wk.dbf"));
}

TEST_F(Installer, AnIncompleteCopyCertifiesNothing) {
  const std::string oldRecord = readFile(program + "wersja.dbf");
  // Without the kit's mask folder a whole group of files cannot be copied; the result names it
  // once, by its target pattern.
  testing_support::removeTree(kit + "mask");
  const stage2::InstalujPrgResult r = run();
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(r.failedCopies, std::vector<std::string>{"..\\mask\\*.*"});
  EXPECT_FALSE(r.stamped);
  // The old record has to stay: the next run reads it to choose the steps, and the kit's version
  // there would make it skip them.
  EXPECT_EQ(readFile(program + "wersja.dbf"), oldRecord);
  EXPECT_FALSE(rt::fileExists(program + "DllOk.txt"));
  // A failed group does not stop the others; qor.exe is still replaced.
  EXPECT_EQ(readFile(program + "qor.exe"), kitCopy("qor.exe"));
}

TEST_F(Installer, ActsOnNoOtherFolderThanItsOwnParent) {
  // This path's parent folder is not the one "..\" names from the kit folder, so the program
  // folder counts as unknown and the mail logs, the steps and the registry are left alone.
  const stage2::InstalujPrgResult r = run(dir.file("gdzie\\indziej\\velmarch.exe"));
  EXPECT_TRUE(r.folderUnknown);
  EXPECT_FALSE(r.complete());
  for (std::string_view log : engine::mailLogs()) EXPECT_TRUE(rt::fileExists(program + std::string(log))) << log;
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), oldCopy("txt\\faktura.txt"));
  EXPECT_EQ(registryProgram(), "<none>");
  // The files themselves went to "..\".
  EXPECT_EQ(readFile(program + "qor.exe"), kitCopy("qor.exe"));
}

}  // namespace
