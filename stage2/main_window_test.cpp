// velmarch's run in process on the test clock, its boxes answered by the
// script: the lock asked for again and refused, and the guard past the swap,
// which puts back what fits how far the run came and starts QOR again.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/db_testing.h"
#include "platform/rt/error.h"
#include "platform/rt/ui.h"
#include "sample/program.h"
#include "stage2/stage2.h"
#include "stage2/install_testing.h"
#include "stage2/testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
using stage2_testing::readFile;

namespace {

class MainRun : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    engine_testing::makeKit(kit, sample::kNewestVersion, "T");
    sample::writeKitProgramSide(kit);
    sample::ProgramFolderSpec p;
    p.cBaza = baza;
    sample::writeProgramFolder(program, p);
    engine_testing::makeDatabase(baza, "025.01.040", {1}, "025.01.040");
    ASSERT_TRUE(programs.write(kit, program));
    boxes.clear();
  }
  void TearDown() override {
    // The started stand-in writes its record and ends at once.
    stage2_testing::recordedStarts(program, 5000);
    InstallTest::TearDown();
  }
  int run(std::function<void(std::string_view)> at = {}) {
    stage2_testing::RunScope scope(ownPath(), std::move(at));
    rt::UiScope ui(boxes);
    return stage2::MAIN({"/NKomp1", "/B" + rt::strTran(baza, " ", "#$"), "/H1"});
  }
  std::vector<harness::QorStart> starts() { return stage2_testing::recordedStarts(program); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& s : boxes.shown()) out.push_back(s.title);
    return out;
  }
  bool oldProgramInPlace() { return readFile(program + "qor.exe") == programs.oldProgram; }
  // The database anew, its firm at the given version (at the kit's, no firm step runs).
  void freshDatabase(const std::string& firmVersion) {
    testing_support::removeTree(baza);
    engine_testing::makeDatabase(baza, "025.01.040", {1}, firmVersion);
  }
  bool kitProgramInPlace() { return readFile(program + "qor.exe") == programs.kitProgram; }

  stage2_testing::StandInPrograms programs;
  rt::ScriptedUi boxes;
  testing_support::TempDir desktop, menu;
  harness::ShellFoldersScope folders{desktop.path(), menu.path()};
  stage2_testing::RegistryOf2025Scope registry;
};

TEST_F(MainRun, TheLockIsAskedForAgainAndNoRestoresAndRestartsSilently) {
  storage_testing::Holder holder(dir, "excl", baza + "str\\nazwy.dbf");
  ASSERT_TRUE(holder.holding());
  boxes.answer(IDYES);
  boxes.answer(IDNO);
  EXPECT_EQ(run(), 1);
  ASSERT_EQ(boxes.shown().size(), 2u);
  for (const auto& b : boxes.shown()) {
    EXPECT_EQ(b.text, "Ktoś pracuje z bazą danych. Czy spróbować jeszcze raz?"_852);
    EXPECT_EQ(b.title, "Błąd!"_852);
    EXPECT_EQ(b.flags, stage2::kButtonsYesNo | stage2::kIconQuestion);
  }
  EXPECT_TRUE(oldProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), "025.01.040");
  const auto s = starts();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].commandLine, "/I \"/NKOMP1\"");
  EXPECT_EQ(readFile(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
}

TEST_F(MainRun, AnErrorBeforeTheDatabaseWorkPutsTheOldProgramBack) {
  EXPECT_EQ(run([](std::string_view point) {
              if (point == "checks") rt::raiseError(rt::kErrWrite, "Injected write error", "FWRITE", "x.dbf");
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
              if (point == "database") throw std::runtime_error("Injected failure");
            }),
            1);
  EXPECT_EQ(titles(), std::vector<std::string>{std::string("Błąd!"_852)});
  EXPECT_EQ(boxes.shown()[0].text, "Injected failure");
  // The database was upgraded: the old program is not put back over it.
  EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), sample::kNewestVersion);
  EXPECT_TRUE(kitProgramInPlace());
  EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(MainRun, AnErrorAfterTheOldFilesWentKeepsTheKitsProgram) {
  engine_testing::makeTable(baza + "wersja.dbf", engine_testing::versionFields(), {{"2025", "25.01.020", sample::kNewestVersion, "T"}});
  EXPECT_EQ(run([](std::string_view point) {
              if (point == "old files") rt::raiseError(rt::kErrWrite, "Injected write error", "FWRITE", "x.dbf");
            }),
            1);
  EXPECT_EQ(titles(), std::vector<std::string>{std::string("Błąd!"_852)});
  EXPECT_TRUE(kitProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "socmapi.dll")) << "the old libraries went";
  // The library a retry recognises the folder by stays until the kit's replaces it.
  EXPECT_EQ(readFile(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
  // The folder's record still names the old version: the next run repeats the steps.
  EXPECT_EQ(engine_testing::fieldOf(program + "wersja.dbf", "qor"), "25.01.020");
  EXPECT_EQ(starts().size(), 1u);
}

// An error that may be retried is offered again, as the standard handler
// offers it: Retry goes on, Cancel ends the run like any other error.
TEST_F(MainRun, ARetriableErrorIsOfferedAgain) {
  struct Case {
    int answer;
    int level;
  } cases[] = {{2, 0}, {1, 1}};
  for (const Case& c : cases) {
    freshDatabase(sample::kNewestVersion);
    boxes = rt::ScriptedUi{};
    boxes.answer(c.answer);
    int raised = 0;
    EXPECT_EQ(run([&](std::string_view point) {
                if (point == "checks" && raised++ == 0)
                  rt::raiseError(rt::kErrOpen, "Injected open error", "USE", "x.dbf", 32, true);
              }),
              c.level)
        << c.answer;
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown()[0].buttons, (std::vector<std::string>{"Cancel", "Retry"}));
    EXPECT_NE(boxes.shown()[0].text.find("Injected open error"), std::string::npos);
    EXPECT_EQ(raised, 1) << c.answer;
    if (c.level == 0) {
      EXPECT_TRUE(kitProgramInPlace());
      EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), sample::kNewestVersion);
    } else {
      EXPECT_TRUE(oldProgramInPlace());
      EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), "025.01.040");
    }
    stage2_testing::recordedStarts(program, 5000);
    rt::fileErase(program + harness::kQorStartsLog);
    // The next case starts from the old installation again, in the kit folder.
    ASSERT_TRUE(rt::changeFolder(kit));
    ASSERT_TRUE(programs.write(kit, program));
    rt::fileErase(program + "qor.bak");
  }
}

// Nothing the old program relies on has changed before the first structure
// step or firm: an error there (a firm list that does not open, on a
// database of the kit's version left unfinished) gives it back.
TEST_F(MainRun, AnErrorBeforeAnyStructureStepOrFirmPutsTheOldProgramBack) {
  engine_testing::makeTable(baza + "wersja.dbf", engine_testing::versionFields(), {{"2025", "25.01.020", sample::kNewestVersion, "N"}});
  rt::writeWholeFile(baza + "install.dbf", "damaged");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(titles(), std::vector<std::string>{std::string("Błąd!"_852)});
  EXPECT_NE(boxes.shown()[0].text.find("install.dbf"), std::string::npos) << boxes.shown()[0].text;
  EXPECT_TRUE(oldProgramInPlace());
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_EQ(readFile(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
  EXPECT_EQ(starts().size(), 1u);
}

// qor.exe gone during the run (the swap never takes it) and qor.bak that
// cannot be renamed back: the user is told what to rename.
TEST_F(MainRun, AnOldCopyThatStaysIsNamedInABox) {
  std::unique_ptr<stage2_testing::HeldOpen> holder;
  EXPECT_EQ(run([&](std::string_view point) {
              if (point != "checks") return;
              ASSERT_EQ(rt::fileErase(program + "qor.exe"), 0);
              holder = std::make_unique<stage2_testing::HeldOpen>(program + "qor.bak");
              ASSERT_TRUE(holder->holding());
              rt::raiseError(rt::kErrWrite, "Injected write error", "FWRITE", "x.dbf");
            }),
            1);
  holder.reset();
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text,
            "Nie udało się przywrócić pliku qor.exe z kopii qor.bak.\r\nZmień nazwę pliku qor.bak na qor.exe w katalogu programu."_852);
  EXPECT_NE(boxes.shown()[1].text.find("Injected write error"), std::string::npos);
  EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram);
}

// Neither the program files nor the kit's copy at the end put qor.exe in
// place: the old program stays there to be started, and the box says that
// it does not fit the installation and what to copy.
TEST_F(MainRun, AProgramThatCannotBeCopiedLeavesTheOldOneNamedInTheLastBox) {
  freshDatabase(sample::kNewestVersion);
  std::unique_ptr<storage_testing::Holder> holder;
  EXPECT_EQ(run([&](std::string_view point) {
              if (point != "old files") return;
              holder = std::make_unique<storage_testing::Holder>(dir, "file", kit + "qor.exe");
              ASSERT_TRUE(holder->holding());
            }),
            0);
  holder.reset();
  EXPECT_EQ(titles(), (std::vector<std::string>{std::string("Błąd!"_852), std::string("Błąd!"_852)}));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text,
            "Nie wszystkie pliki programu zostały zainstalowane.\r\nUruchom instalację jeszcze raz."_852);
  EXPECT_EQ(boxes.shown()[1].text,
            "Nie udało się zainstalować pliku qor.exe w katalogu programu.\r\n"
            "Został w nim poprzedni program: nie pasuje on już do instalacji.\r\n"
            "Skopiuj plik qor.exe z katalogu install\\ do katalogu programu."_852);
  EXPECT_TRUE(oldProgramInPlace());
  EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram);
}

// Failed shared indexes, with every firm upgraded: a text of their own, not
// the one for failed firms; the database stays unstamped.
TEST_F(MainRun, FailedSharedIndexesAreToldInABoxOfTheirOwn) {
  freshDatabase(sample::kNewestVersion);
  rt::fileErase(baza + "public\\crm_msg.dbf");
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].title, "Błedy"_852);
  EXPECT_EQ(boxes.shown()[0].text,
            "Nie udało się utworzyć indeksów tabel wspólnych bazy danych.\r\n"
            "Szczegóły w pliku public\\ins_raport.txt bazy danych. Uruchom instalację jeszcze raz."_852);
  EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), "025.01.040");
  EXPECT_NE(readFile(baza + "public\\ins_raport.txt").find("crm_msg.cdx"), std::string::npos);
  EXPECT_TRUE(kitProgramInPlace());
  EXPECT_EQ(starts().size(), 1u);
}

// A kit without its archive or without xml\: the run goes on, and what the
// database keeps of them stays.
TEST_F(MainRun, AKitWithoutItsArchiveOrXmlGoesOnAndKeepsTheDatabasesCopies) {
  freshDatabase(sample::kNewestVersion);
  testing_support::removeTree(kit + "xml");
  rt::writeWholeFile(baza + "str\\xml\\own.xml", "database's own");
  rt::makeFolder(baza + "install");
  rt::writeWholeFile(baza + "install\\25.01.020.zip", "older kit");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
  EXPECT_EQ(readFile(baza + "str\\xml\\own.xml"), "database's own");
  EXPECT_EQ(readFile(baza + "install\\25.01.020.zip"), "older kit");
  EXPECT_EQ(engine_testing::fieldOf(baza + "wersja.dbf", "baza"), sample::kNewestVersion);
  EXPECT_TRUE(kitProgramInPlace());
}

}  // namespace
