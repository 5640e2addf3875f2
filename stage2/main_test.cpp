// velmarch's run in process on the test clock, its boxes answered by the
// script: the lock asked for again and refused, and the guard past the swap,
// which puts back what fits how far the run came and starts QOR again.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/test_db.h"
#include "platform/rt/error.h"
#include "platform/rt/ui.h"
#include "sample/program.h"
#include "stage2/stage2.h"
#include "stage2/test_install.h"
#include "stage2/testing.h"
#include "storage/test_helpers.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
using stage2_test::readFile;

namespace {

// Sets up an old installation and a newer kit for each test, runs stage2::MAIN on them and checks
// what is left behind. The callback handed to run() is called with the names of points the run
// reaches, and a test throws from it to make the run fail at a chosen place. The outcome is then
// read from the boxes shown, the bytes of qor.exe and qor.bak, the version field of the database
// and the recorded starts of the program.
class MainRun : public stage2_test::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    engine_test::makeKit(kit, "025.01.048", "T");
    sample::writeKitProgramSide(kit);
    sample::ProgramFolderSpec p;
    p.cBaza = baza;
    sample::writeProgramFolder(program, p);
    // The database starts at 025.01.040 and the kit brings 025.01.048, so the baza field later
    // tells whether the upgrade took place.
    engine_test::makeDatabase(baza, "025.01.040", {1}, "025.01.040");
    ASSERT_TRUE(programs.write(kit, program));
    boxes.clear();
  }
  void TearDown() override {
    // The started stand-in writes its record and ends at once.
    stage2_test::recordedStarts(program, 5000);
    InstallTest::TearDown();
  }
  int run(std::function<void(std::string_view)> at = {}) {
    stage2_testing::RunScope scope(ownPath(), std::move(at));
    rt::UiScope ui(boxes);
    // Spaces in the database path travel as #$, so a folder "my db" is passed as "my#$db".
    return stage2::MAIN({"/NKomp1", "/B" + rt::strTran(baza, " ", "#$"), "/H1"});
  }
  std::vector<harness::QorStart> starts() { return stage2_test::recordedStarts(program); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& s : boxes.shown()) out.push_back(s.title);
    return out;
  }
  // Compares contents, because a qor.exe is there whichever program won.
  bool oldProgramInPlace() { return readFile(program + "qor.exe") == programs.oldProgram; }
  bool kitProgramInPlace() { return readFile(program + "qor.exe") == programs.kitProgram; }

  stage2_test::StandInPrograms programs;
  rt::ScriptedUi boxes;
  testing_support::TempDir desktop, menu;
  // Must stay declared after desktop and menu, whose paths it takes when it is constructed.
  harness::ShellFoldersScope folders{desktop.path(), menu.path()};
  stage2_test::RegistryOf2025Scope registry;
};

TEST_F(MainRun, TheLockIsAskedForAgainAndNoRestoresAndRestartsSilently) {
  // Held until the test ends, so the attempt after Yes is refused as well.
  storage_test::Holder holder(dir, "excl", baza + "str\\nazwy.dbf");
  ASSERT_TRUE(holder.holding());
  boxes.answer(IDYES);
  boxes.answer(IDNO);
  EXPECT_EQ(run(), 1);
  // One box for each refused attempt; the No adds no error box of its own.
  ASSERT_EQ(boxes.shown().size(), 2u);
  for (const auto& b : boxes.shown()) {
    EXPECT_EQ(b.text, "Ktoś pracuje z bazą danych. Czy spróbować jeszcze raz?"_852);
    EXPECT_EQ(b.title, "Błąd!"_852);
    EXPECT_EQ(b.flags, stage2::kButtonsYesNo | stage2::kIconQuestion);
  }
  EXPECT_TRUE(oldProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_EQ(engine_test::fieldOf(baza + "wersja.dbf", "baza"), "025.01.040");
  const auto s = starts();
  ASSERT_EQ(s.size(), 1u);
  // The company given as /NKomp1 comes back in upper case, quoted behind /I.
  EXPECT_EQ(s[0].commandLine, "/I \"/NKOMP1\"");
  EXPECT_EQ(readFile(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
}

TEST_F(MainRun, AnErrorBeforeTheDatabaseWorkPutsTheOldProgramBack) {
  EXPECT_EQ(run([](std::string_view point) {
              if (point == "checked") rt::raiseError(rt::kErrWrite, "Injected write error", "FWRITE", "x.dbf");
            }),
            1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].text.find("Injected write error"), std::string::npos) << boxes.shown()[0].text;
  EXPECT_EQ(boxes.shown()[0].flags, stage2::kButtonsOk | stage2::kIconError);
  EXPECT_TRUE(oldProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(MainRun, AnErrorAfterTheDatabaseWorkKeepsTheKitsProgram) {
  EXPECT_EQ(run([](std::string_view point) {
              // A plain standard exception, not an rt error: the guard has to catch this kind too,
              // and the box shows its bare text.
              if (point == "database") throw std::runtime_error("Injected failure");
            }),
            1);
  EXPECT_EQ(titles(), std::vector<std::string>{std::string("Błąd!"_852)});
  EXPECT_EQ(boxes.shown()[0].text, "Injected failure");
  // The database was upgraded: the old program is not put back over it.
  EXPECT_EQ(engine_test::fieldOf(baza + "wersja.dbf", "baza"), "025.01.048");
  EXPECT_TRUE(kitProgramInPlace());
  // Unlike after a restore, the backup remains and still holds the old program.
  EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(MainRun, AnErrorAfterTheOldFilesWentKeepsTheKitsProgram) {
  // Replaces the record from SetUp with one already at the kit's version.
  engine_test::makeTable(baza + "wersja.dbf", engine_test::versionFields(), {{"2025", "25.01.020", "025.01.048", "T"}});
  EXPECT_EQ(run([](std::string_view point) {
              if (point == "old files") rt::raiseError(rt::kErrWrite, "Injected write error", "FWRITE", "x.dbf");
            }),
            1);
  EXPECT_EQ(titles(), std::vector<std::string>{std::string("Błąd!"_852)});
  // The old program cannot run once its files are being deleted, so the kit's stays.
  EXPECT_TRUE(kitProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "natlib.dll"));
  EXPECT_EQ(starts().size(), 1u);
}

}  // namespace
