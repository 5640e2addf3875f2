// The program-folder installer over its progress window on a generated kit,
// program folder and database.
#include "engine/program_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "dialogs/dialogs.h"
#include "engine/program_steps.h"
#include "engine/program_data_testing.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/system.h"

using namespace rt::literals;

namespace {

using engine_testing::namesIn;
using engine_testing::readFile;
using engine_testing::RecordingFonts;
using engine_testing::rowsOf;
using sample::programFileBytes;

class Installer : public engine_testing::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    gui::DialogOptions o;
    o.size = {800, 600};
    screen = gui::createDialog(o);
    host = gui::createStatic(screen->drawingArea(), gui::StaticKind::Text, {0, 0}, {600, 450});
    writeKit();
    writeProgram();
    engine_testing::writeDatabase(baza, "25.01.020");
    engine_testing::writePubDat(baza, 2);
    engine_testing::writeWzorce(baza, {"faktura.txt", "p_lst4b.txt"});
    rt::makeFolder(baza + "txt");
    for (const char* t : {"faktura.txt", "ks_dok.txt", "p_lst4b.txt", "de_mini6.txt"})
      rt::writeWholeFile(baza + "txt\\" + t, "database's own");
  }
  void TearDown() override {
    LICZNIK_CLOSE();
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
    InstallationTest::TearDown();
  }
  engine::Win2WinResult run(const std::string& old = "25.01.020", std::optional<std::string> databaseOld = {}) {
    return engine::WIN2WIN(host, program, baza, oDlg, oArea, old, databaseOld.value_or(old));
  }
  std::string kitCopy(const std::string& relative) { return programFileBytes("kit", "25.01.048", relative); }
  std::string oldCopy(const std::string& relative) { return programFileBytes("old", "25.01.020", relative); }
  std::string databaseQor() { return rowsOf(baza + "wersja.dbf")[0].values[1].text(); }
  std::string programQor() { return rowsOf(program + "wersja.dbf")[0].values[1].text(); }

  RecordingFonts fonts;
  rt::FontsScope fontsScope{fonts};
  rt::FixedOsInfo windows10{"WINNT", 19045};
  rt::OsInfoScope osScope{windows10};
  gui::Dialog* screen = nullptr;
  gui::Static* host = nullptr;
  gui::Dialog* oDlg = nullptr;
  gui::Window* oArea = nullptr;
};

TEST_F(Installer, UpgradeFromAnOlderProgramVersion) {
  const engine::Win2WinResult r = run();
  EXPECT_TRUE(r.complete()) << (r.failedCopies.empty() ? "" : r.failedCopies[0]);

  for (std::string_view f : engine::programSubfolders()) EXPECT_TRUE(rt::folderExists(program + std::string(f))) << f;
  // The kit's folders arrive whole, in lower case, and nothing old stays.
  EXPECT_EQ(namesIn(program + "mask\\"), (std::vector<std::string>{"ekran_a.scn", "ekran_b.scn"}));
  EXPECT_EQ(namesIn(program + "vorlamp\\"), (std::vector<std::string>{"form_a.txt", "form_b.txt"}));
  EXPECT_EQ(namesIn(program + "czytaj.to\\"), (std::vector<std::string>{"czytaj.txt", "qorsans.ttf", "zmiany.chm"}));
  EXPECT_EQ(readFile(program + "mask\\ekran_a.scn"), kitCopy("mask\\EKRAN_A.SCN"));
  // Templates: the folder's own copy stays, a missing one arrives.
  EXPECT_EQ(readFile(program + "txt\\keep.txt"), oldCopy("txt\\keep.txt"));
  EXPECT_EQ(readFile(program + "txt\\nowy.txt"), kitCopy("txt\\nowy.txt"));
  // Libraries, tools and executables.
  for (const char* gone : {"socmapi.dll", "fce64.dll", "qor_old.dll", "custom.dll"})
    EXPECT_FALSE(rt::fileExists(program + gone)) << gone;
  EXPECT_EQ(namesIn(program + "*.dll"), (std::vector<std::string>{"fce32.dll", "natlib.dll", "qor_gui.dll", "ziplib.dll"}));
  for (const char* f : {"natlib.dll", "7z.exe", "msxsl.exe", "openssl.exe", "qor.exe", "un_qor.exe"})
    EXPECT_EQ(readFile(program + f), kitCopy(f)) << f;
  // The program folder's two version records.
  EXPECT_EQ(readFile(program + "wersja.dbf"), readFile(kit + "wk.dbf"));
  EXPECT_EQ(readFile(program + "DllOk.txt"), readFile(kit + "wk.dbf"));
  EXPECT_TRUE(r.stamped);
  // The mail logs, and nothing else of temp\.
  for (std::string_view log : engine::mailLogs()) EXPECT_FALSE(rt::fileExists(program + std::string(log))) << log;
  EXPECT_TRUE(rt::fileExists(program + "temp\\inne.log"));
  // The steps from 021 on ran, none below.
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), kitCopy("txt\\faktura.txt"));
  EXPECT_EQ(readFile(program + "txt\\ks_dok.txt"), kitCopy("txt\\ks_dok.txt"));
  EXPECT_EQ(readFile(program + "txt\\de_mini6.txt"), oldCopy("txt\\de_mini6.txt"));
  EXPECT_EQ(readFile(program + "txt\\p_lst4b.txt"), oldCopy("txt\\p_lst4b.txt"));
  EXPECT_EQ(readFile(program + "txt\\p_wyp7b.txt"), kitCopy("txt\\p_wyp7b.txt"));  // missing: arrived
  EXPECT_FALSE(rt::fileExists(baza + "txt\\faktura.txt"));
  EXPECT_FALSE(rt::fileExists(baza + "txt\\ks_dok.txt"));
  EXPECT_TRUE(rt::fileExists(baza + "txt\\p_lst4b.txt"));
  EXPECT_TRUE(rt::fileExists(baza + "txt\\de_mini6.txt"));
  const auto register_ = rowsOf(baza + "str\\wzorce.dbf");
  ASSERT_EQ(register_.size(), 2u);
  EXPECT_TRUE(register_[0].deleted);
  EXPECT_FALSE(register_[1].deleted);
  EXPECT_TRUE(rt::fileExists(program + "mask\\ekran_a.scn"));
  // The database records the kit's version, and the stamp.
  EXPECT_EQ(databaseQor(), "25.01.048");
  const auto pub = rowsOf(baza + "public\\pub_dat.dbf");
  ASSERT_EQ(pub.size(), 2u);
  EXPECT_EQ(pub[0].values[3].text(), "Zainstalowano: 25.01.048");
  EXPECT_EQ(pub[1].values[3].text(), "stare");
}

TEST_F(Installer, BuildsItsProgressWindowWhenTheCallerHasNone) {
  run();
  ASSERT_NE(oDlg, nullptr);
  ASSERT_NE(oArea, nullptr);
  EXPECT_EQ(oDlg->parent(), host);
  EXPECT_EQ(oArea->children()[7]->caption(), "Instalacja nowej wersji programu");
  // 37 steps; the advances add up to 44, so the bar stops at 34 of them.
  const LicznikState s = LICZNIK_STATE();
  EXPECT_EQ(s.box, oArea->children()[1]);
  EXPECT_EQ(s.box->caption(), "Kopiowanie plików programu..."_852);
  EXPECT_EQ(s.total, 37);
  EXPECT_EQ(s.done, 44);
  EXPECT_EQ(s.drawn, rt::roundHalfAway(34 * s.trackWidth / 37, 0));
}

TEST_F(Installer, UsesTheCallersProgressWindow) {
  PREPARE_INS(host, oDlg, oArea, "Aktualizacja Bazy Danych");
  gui::Dialog* given = oDlg;
  const std::size_t windows = gui::dialogs().size();
  run();
  EXPECT_EQ(oDlg, given);
  EXPECT_EQ(gui::dialogs().size(), windows);
  EXPECT_EQ(oArea->children()[7]->caption(), "Instalacja nowej wersji programu");
  EXPECT_EQ(oArea->children()[9]->caption(), "?");
  EXPECT_EQ(oArea->children()[11]->caption(), "?");
}

TEST_F(Installer, RecordedVersionIsRaisedButNeverLowered) {
  struct Case {
    std::string recorded, after;
  } cases[] = {{"25.01.020", "25.01.048"}, {"", "25.01.048"}, {"25.01.048", "25.01.048"}, {"25.01.050", "25.01.050"}};
  for (const Case& c : cases) {
    engine_testing::setDatabaseQor(baza, c.recorded);
    run("25.01.048");
    EXPECT_EQ(databaseQor(), c.after) << c.recorded;
    EXPECT_EQ(rowsOf(baza + "public\\pub_dat.dbf")[0].values[3].text(), "Zainstalowano: 25.01.048");
  }
}

TEST_F(Installer, DatabaseWithoutItsStampTableEndsNormally) {
  rt::fileErase(baza + "public\\pub_dat.dbf");
  EXPECT_TRUE(run().complete());
  EXPECT_EQ(databaseQor(), "25.01.048");
  EXPECT_FALSE(rt::fileExists(baza + "public\\pub_dat.dbf"));
}

// Without the kit's new version nothing is raised or stamped; the program
// folder's own record comes from wk.dbf and is written.
TEST_F(Installer, KitVersionThatCannotBeReadRaisesAndStampsNothing) {
  for (const char* bytes : {"", "short"}) {
    rt::fileErase(kit + "wb.dbf");
    if (*bytes) rt::writeWholeFile(kit + "wb.dbf", bytes);
    const engine::Win2WinResult r = run();
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(databaseQor(), "25.01.020");
    EXPECT_EQ(rowsOf(baza + "public\\pub_dat.dbf")[0].values[3].text(), "stare");
  }
  sample::KitSpec blank;
  blank.qor = "";
  sample::writeKitDatabaseSide(kit, blank);
  run();
  EXPECT_EQ(databaseQor(), "25.01.020");
  EXPECT_EQ(rowsOf(baza + "public\\pub_dat.dbf")[0].values[3].text(), "stare");
}

// A kit without a file: where the folder is left without it (deleted
// before the copies, or a folder's files) the copy failed and the folder is
// not certified; where the folder keeps its old copy of a single file the
// kit need not ship, that copy is a notice and the folder is certified. The
// program itself is never deleted first and never kept as a notice: its
// old copy stays to be started, and the folder is not certified.
TEST_F(Installer, KitWithoutAFileLeavesTheFolderUncertifiedUnlessItKeepsItsOldCopy) {
  struct Case {
    std::string without;  // in the kit
    std::string target;   // in the program folder
    std::string left;     // what the program folder holds there after the run
    bool kept;            // the old copy kept: a notice, the folder certified
  } cases[] = {
      {"msxsl.exe", "msxsl.exe", oldCopy("msxsl.exe"), true},
      {"7z.exe", "7z.exe", oldCopy("7z.exe"), true},
      {"qor.exe", "qor.exe", oldCopy("qor.exe"), false},
      {"openssl.exe", "openssl.exe", "<missing>", false},
      {"mask\\", "mask\\*.*", "<missing>", false},
  };
  for (const Case& c : cases) {
    testing_support::removeTree(kit);
    rt::makeFolder(rt::left(kit, kit.size() - 1));
    sample::KitProgramSpec recipe;
    recipe.without = {c.without};
    writeKit(recipe);
    testing_support::removeTree(program);
    writeProgram();
    const engine::Win2WinResult r = run();
    const std::vector<std::string> named{program + c.target};
    EXPECT_EQ(r.failedCopies, c.kept ? std::vector<std::string>{} : named) << c.without;
    EXPECT_EQ(r.keptCopies, c.kept ? named : std::vector<std::string>{}) << c.without;
    EXPECT_EQ(r.stamped, c.kept) << c.without;
    EXPECT_EQ(readFile(program + (c.without == "mask\\" ? "mask\\old.scn" : c.target)), c.left) << c.without;
    EXPECT_EQ(programQor(), c.kept ? "25.01.048" : "25.01.020") << c.without;
    EXPECT_EQ(rt::fileExists(program + "DllOk.txt"), c.kept) << c.without;
    EXPECT_EQ(readFile(program + "txt\\ks_dok.txt"), kitCopy("txt\\ks_dok.txt"));  // the steps ran
  }
}

// A run broken off during the program-folder steps (here: the system's
// version cannot be read while L25_01_019 runs) leaves neither the program
// folder nor the database claiming the new version.
TEST_F(Installer, RunThatStopsDuringTheStepsCertifiesNothing) {
  struct FailingOs : rt::OsInfo {
    rt::WindowsVersion windowsVersion() override {
      rt::raiseError(rt::kErrRead, "no version");
      return {};
    }
  } failing;
  rt::OsInfoScope scope(failing);
  rt::ErrorPtr err = rt::trapped([&] { run("25.01.015"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(readFile(program + "txt\\de_mini6.txt"), kitCopy("txt\\de_mini6.txt"));  // the steps had begun
  EXPECT_EQ(programQor(), "25.01.020");
  EXPECT_FALSE(rt::fileExists(program + "DllOk.txt"));
  EXPECT_EQ(databaseQor(), "25.01.020");
  EXPECT_EQ(rowsOf(baza + "public\\pub_dat.dbf")[0].values[3].text(), "stare");
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(Installer, FontsAreUnregisteredBeforeTheirFolderIsEmptied) {
  run();
  const std::string dir = program + "czytaj.to\\";
  EXPECT_EQ(fonts.calls, (std::vector<RecordingFonts::Call>{{dir + "old.ttf", true}}));
}

}  // namespace
