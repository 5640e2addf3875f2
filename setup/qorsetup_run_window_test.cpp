// The real qorsetup.exe of this build under Wine, answered from outside by
// the driver as a user would: both roads once on a generated installation
// on the prefix's mapped drive, and the refusal of missing arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/zip/zip.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "setup/install_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/driver.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using testing_support::TempDir;

namespace {

// A year of these tests' own: its registry entries are removed again.
const std::string kYear = "2097";
// The three arguments, parted by blanks: program version, database version and year. SetUp writes
// the kit for the same year, so a change here has to go with one there. kYear stands above it
// because globals of one source file are initialised in the order of their definitions.
const std::string kArgs = "25.01.048 " + sample::kNewestVersion + " " + kYear;
// The caption startMain waits for. It ends in the program version, so it changes together with the
// first argument in kArgs.
const std::string kTitle = "Instalacja programu QOR wersja 25.01.048";
// Three minutes, the limit on the wait for the program's end once its closing button was pressed.
constexpr int kRunMs = 180000;

// Each test writes its installation below root, starts the program, drives its windows through d,
// and reads tables, registry and shortcuts only after the process has ended. The kit, the
// redirected desktop and menu folders and the driver are shared between the helpers, so startMain
// has to come before a helper that looks for windows, unless the test starts a process itself and
// gives d its pid.
class QorsetupRun : public setup_testing::SetupTest {
 protected:
  // The year's registry entries are removed here as well as in TearDown: a run that was killed
  // never reached its TearDown, and its entries would pass for an earlier installation.
  void SetUp() override {
    SetupTest::SetUp();
    exe = harness::builtProgram("qorsetup");
    ASSERT_FALSE(exe.empty()) << "qorsetup.exe is built beside the tests";
    removeRecord();
    // The installation's folders on the mapped drive, with blanks in their names.
    const std::string drive = harness::mappedDrive();
    // The process id keeps two runs at the same time apart: process 412 works in "Qor Dane 412".
    // Without a mapped drive the folder lies in scratch. The closing backslash lets the tests form
    // paths by plain appending.
    root = (drive.empty() ? scratch.path() : drive) + "Qor Dane " + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(MAKEDIR(root));
    setup_testing::KitOptions k;
    k.database.rok = kYear;
    k.program.rok = kYear;
    setup_testing::writeKit(kit.path(), k);
  }
  // The process object goes first, so the desktop and menu folders stay redirected for as long as
  // it exists. The tree under root is removed by hand, since it may lie on the mapped drive,
  // outside the temporary folders.
  void TearDown() override {
    process.reset();
    folders.reset();
    testing_support::removeTree(root);
    removeRecord();
    SetupTest::TearDown();
  }
  // Removes the year's key under the product and its uninstall entry, "QOR2097" for this year. A
  // parent key that cannot be opened is passed over, so it can run when nothing was installed.
  static void removeRecord() {
    winsvc::REGKEY qor("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor");
    if (qor.Status()) qor.DelKey(kYear);
    winsvc::REGKEY un("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    if (un.Status()) un.DelKey("QOR" + kYear);
  }
  // The named column of the first row, found without regard to case; the column's index in the
  // structure is also its index in the row's values. "?" means no row or no such column, which
  // keeps a missing field apart from an empty one.
  static std::string field(const std::string& dbf, const std::string& name) {
    const db::Structure s = storage_testing::structureOf(dbf);
    const std::vector<storage_testing::Row> rows = storage_testing::rowsOf(dbf);
    for (std::size_t i = 0; i < s.size() && !rows.empty(); ++i)
      if (rt::upper(s[i].name) == rt::upper(name)) return rows[0].values[i].text();
    return "?";
  }
  static std::string bytes(const std::string& path) {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
  // The entry fields and the folder buttons (buttons without a caption) of
  // the screen over the main window, in creation order.
  std::vector<harness::Hwnd> ofClass(harness::Hwnd w, std::string_view cls, bool captionless = false) {
    std::vector<harness::Hwnd> out;
    // The controls are read afresh on each call, so waitUntil can poll this. The tests take "no
    // Edit found" as the sign that the screen has closed.
    for (const harness::Control& c : d.controls(w))
      if (c.className == cls && (!captionless || c.text.empty())) out.push_back(c.hwnd);
    return out;
  }
  // The first text of the box of that title once it shows, its button pressed
  // and the box gone; "<no box>" when it never came.
  std::string textOfBox(std::string_view title852, std::string_view button852) {
    harness::Hwnd box = d.waitWindow(title852);
    if (!box) return "<no box>";
    // Read before the button is pressed, because the controls go with the box.
    const std::vector<std::string> texts = d.texts(box);
    // EXPECT and not ASSERT: a fatal gtest check returns without a value and compiles only in a
    // void function.
    EXPECT_TRUE(d.press(box, button852) && d.waitGone(box)) << title852;
    return texts.empty() ? std::string() : texts[0];
  }
  // Presses the box's button once the box shows; false when it never came.
  bool answer(std::string_view title852, std::string_view button852) {
    harness::Hwnd box = d.waitWindow(title852);
    // Waiting until the box is gone keeps a later call from finding the same box again.
    return box && d.press(box, button852) && d.waitGone(box);
  }

  // Starts the program in the kit folder with Shell Folders pointed at the
  // test's own folders; the main window once it shows (nullptr when it never does).
  harness::Hwnd startMain() {
    // The folders are redirected before the program starts, so that its shortcuts land in the
    // temporary folders and not on the real desktop.
    folders.emplace(desktop.path(), menu.path());
    harness::StartOptions o;
    o.folder = kit.path();
    process = std::make_unique<harness::Process>(exe, kArgs, o);
    if (!process->started()) return nullptr;
    // The driver has to know the process before it can look for that process's windows.
    d.setProcess(process->pid());
    return d.waitWindow(kTitle);
  }

  std::string exe, root;
  TempDir kit, desktop, menu, scratch;
  // Filled by startMain and not by construction, so a test that starts the program itself can hold
  // a scope of its own.
  std::optional<harness::ShellFoldersScope> folders;
  std::unique_ptr<harness::Process> process;
  harness::Driver d;
};

TEST_F(QorsetupRun, MissingArgumentsAreRefusedWithAMessage) {
  // A local scope that hides the member of the same name; the member stays empty and its reset in
  // TearDown does nothing.
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  harness::StartOptions o;
  o.folder = kit.path();
  // An earlier log that the refusal must leave as it is; the upgrade test writes the same file and
  // expects it to be gone.
  ASSERT_TRUE(rt::writeWholeFile(kit.file("error.log"), "old"));
  harness::Process p(exe, "25.01.048", o);
  ASSERT_TRUE(p.started());
  d.setProcess(p.pid());
  const std::string text = textOfBox("Błędne parametry"_852, "Zamknij to okno");
  // rfind with position 0 tries only the start of the text, so this is a "starts with" check and
  // the rest of the message is free to change.
  EXPECT_EQ(text.rfind("Brak parametrów uruchomienia."_852, 0), 0u) << rt::oemToUtf8(text);
  EXPECT_EQ(p.wait(30000), 1);
  EXPECT_EQ(bytes(kit.file("error.log")), "old");
}

// Two firms, one at 025.01.046 and one already at the newest version, go through one upgrade; both
// must end at the newest, so a firm with nothing to convert is covered too.
TEST_F(QorsetupRun, TheUpgradeRoad) {
  const std::string program = root + "Program\\", base = root + "Baza Danych\\";
  sample::DatabaseSpec db;
  db.version = "025.01.046";
  db.rok = kYear;
  db.firms.clear();
  for (const std::string& v : {std::string("025.01.046"), sample::kNewestVersion}) {
    sample::FirmEntry f;
    // Counted before the push, so the firms get numbers 1 and 2, the ones the loop over the firm
    // folders checks below.
    f.nr = static_cast<int>(db.firms.size()) + 1;
    f.firm.version = v;
    db.firms.push_back(f);
  }
  setup_testing::writeBase(base, db);
  sample::ProgramFolderSpec ps;
  ps.rok = kYear;
  setup_testing::writeProgram(program, base, "Stacja E2E", ps);
  ASSERT_TRUE(rt::writeWholeFile(kit.file("error.log"), "old"));

  harness::Hwnd w = startMain();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(d.press(w, "Aktualizacja programu"));
  // The field is fetched only once it exists; element 0 of an empty list would be undefined
  // behaviour.
  ASSERT_TRUE(d.waitUntil([&] { return !ofClass(w, "Edit").empty(); }));
  harness::Hwnd entry = ofClass(w, "Edit")[0];
  // The driver takes window texts in code page 852, while the paths here are in 1250.
  ASSERT_TRUE(d.setText(entry, rt::ansiToOem(program)));
  ASSERT_TRUE(d.press(w, "Zainstaluj Program"));
  ASSERT_TRUE(answer("Powodzenie!", "Zamknij to okno"));
  // The screen closed; the main window takes input again.
  ASSERT_TRUE(d.waitUntil([&] { return ofClass(w, "Edit").empty(); }));
  ASSERT_TRUE(d.press(w, "Zakończ instalację"_852));
  // The checks below read the files only after the program has ended and closed them.
  ASSERT_EQ(process->wait(kRunMs), 0);

  EXPECT_FALSE(rt::fileExists(kit.file("error.log")));
  EXPECT_EQ(field(base + "wersja.dbf", "ok"), "T");
  EXPECT_EQ(rt::trimRight(field(base + "wersja.dbf", "baza")), sample::kNewestVersion);
  for (int nr : {1, 2}) EXPECT_EQ(rt::trimRight(field(sample::firmFolder(base, nr) + "wersja.dbf", "baza")), sample::kNewestVersion);
  EXPECT_EQ(bytes(program + "wersja.dbf"), bytes(kit.file("wk.dbf")));
  EXPECT_EQ(setup::ZIPMETRYKA(base + "install\\25.01.048.zip"), "QORTarvolex-NB");
  winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + kYear);
  ASSERT_TRUE(key.Status());
  EXPECT_EQ(key.GetValue("Program").text(), program);
  EXPECT_EQ(key.GetValue("Baza").text(), base);
  EXPECT_TRUE(rt::fileExists(desktop.path() + "Qor " + kYear + ".lnk"));
  EXPECT_TRUE(rt::fileExists(menu.path() + "Tarvolex\\Qor-" + kYear + "\\Qor-" + kYear + ".lnk"));
  EXPECT_FALSE(rt::fileExists(desktop.path() + "z.txt"));
  EXPECT_FALSE(rt::fileExists(base + "Test"));
  EXPECT_FALSE(rt::fileExists(program + "Test"));
}

// A kit without its library: the upgrade refuses before the database, and
// the screen stays for another try.
TEST_F(QorsetupRun, AKitWithoutItsLibraryIsRefused) {
  const std::string program = root + "Program\\", base = root + "Baza Danych\\";
  sample::DatabaseSpec db;
  db.version = "025.01.046";
  db.rok = kYear;
  setup_testing::writeBase(base, db);
  sample::ProgramFolderSpec ps;
  ps.rok = kYear;
  setup_testing::writeProgram(program, base, "", ps);
  // Kept from before the start, to show at the end that the refused upgrade left the database's
  // record byte for byte the same.
  const std::string record = bytes(base + "wersja.dbf");
  ASSERT_EQ(rt::fileErase(kit.file("natlib.dll")), 0);

  harness::Hwnd w = startMain();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(d.press(w, "Aktualizacja programu"));
  ASSERT_TRUE(d.waitUntil([&] { return !ofClass(w, "Edit").empty(); }));
  ASSERT_TRUE(d.setText(ofClass(w, "Edit")[0], rt::ansiToOem(program)));
  ASSERT_TRUE(d.press(w, "Zainstaluj Program"));
  const std::string text = textOfBox("Błąd zestawu instalacyjnego"_852, "Zamknij to okno");
  EXPECT_EQ(text.rfind("Zestaw instalacyjny nie zawiera pliku natlib.dll"_852, 0), 0u) << rt::oemToUtf8(text);
  // That this button can still be pressed shows that the refusal left the screen open and enabled.
  ASSERT_TRUE(d.press(w, "Poprzedni ekran"));
  ASSERT_TRUE(d.waitUntil([&] { return ofClass(w, "Edit").empty(); }));
  ASSERT_TRUE(d.press(w, "Zakończ instalację"_852));
  ASSERT_EQ(process->wait(kRunMs), 0);
  EXPECT_EQ(bytes(base + "wersja.dbf"), record);
  // The library still has the bytes writeProgram gave it.
  EXPECT_EQ(bytes(program + "natlib.dll"), sample::programFileBytes("old", ps.qor, "natlib.dll"));
  EXPECT_FALSE(rt::fileExists(base + "Test"));
}

TEST_F(QorsetupRun, TheFirstInstallationRoadWithANewDatabase) {
  const std::string program = root + "Nowy Program\\", base = root + "Nowa Baza\\";
  // The chooser needs a folder that exists, so the database folder is made beforehand. The program
  // folder is left missing on purpose, which brings up the "Brak Katalogu" box below.
  ASSERT_TRUE(rt::makeFolder(base.substr(0, base.size() - 1)));  // chosen in the chooser
  harness::Hwnd w = startMain();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(d.press(w, "Pierwsza instalacja programu"));
  ASSERT_TRUE(d.waitUntil([&] { return ofClass(w, "Edit").size() == 2; }));
  const std::vector<harness::Hwnd> fields = ofClass(w, "Edit");
  ASSERT_TRUE(d.setText(fields[0], rt::ansiToOem(program)));
  // The database folder through the folder button and the chooser.
  const std::vector<harness::Hwnd> folderButtons = ofClass(w, "Button", true);
  // One folder button for each field, in creation order: index 1 belongs to the database field.
  // They have no caption to press them by, hence the click on the handle.
  ASSERT_EQ(folderButtons.size(), 2u);
  ASSERT_TRUE(d.click(folderButtons[1]));
  harness::Hwnd chooser = d.waitWindow("Wybierz katalog");
  ASSERT_NE(chooser, nullptr);
  ASSERT_TRUE(d.chooseFolder(chooser, rt::ansiToOem(base)));
  auto textOf = [&](harness::Hwnd h) {
    for (const harness::Control& c : d.controls(w))
      if (c.hwnd == h) return c.text;
    return std::string();
  };
  // Compared in upper case, since Windows folder names do not depend on case.
  ASSERT_TRUE(d.waitUntil([&] { return rt::upper(textOf(fields[1])) == rt::upper(rt::ansiToOem(base)); }))
      << rt::oemToUtf8(textOf(fields[1]));
  ASSERT_TRUE(d.press(w, "Zainstaluj Program"));
  ASSERT_TRUE(answer("Brak Katalogu", "Założyć"_852));
  ASSERT_TRUE(answer("Koniec instalacji", "Zamknij to okno"));
  ASSERT_TRUE(d.waitUntil([&] { return ofClass(w, "Edit").empty(); }));
  ASSERT_TRUE(d.press(w, "Zakończ instalację"_852));
  ASSERT_EQ(process->wait(kRunMs), 0);

  EXPECT_EQ(bytes(base + "wersja.dbf"), bytes(kit.file("wb.dbf")));
  EXPECT_TRUE(rt::fileExists(base + "semafor.dbf"));
  EXPECT_FALSE(rt::fileExists(base + "install.dbf"));
  EXPECT_EQ(setup::ZIPMETRYKA(base + "install\\25.01.048.zip"), "QORTarvolex-NB");
  EXPECT_EQ(rt::trimRight(field(program + "wersja.dbf", "qor")), "25.01.048");
  EXPECT_EQ(rt::trimRight(field(program + "wersja.dbf", "rok")), kYear);
  // The table holds the path in code page 852, hence the conversion.
  EXPECT_EQ(rt::trimRight(field(program + "baza.dbf", "path")), rt::ansiToOem(base));
  EXPECT_EQ(bytes(program + "dek\\pit37.xml"), "<pit/>");
  EXPECT_FALSE(rt::fileExists(program + "DllOk.txt"));
  winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + kYear);
  EXPECT_TRUE(key.Status());
  EXPECT_TRUE(rt::fileExists(desktop.path() + "Qor " + kYear + ".lnk"));
}

}  // namespace
