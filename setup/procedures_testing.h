// What the tests of the two procedures share: a generated kit as the
// current folder, a screen with its entry fields over a main window, the
// desktop and menu folders of the test's own, and a year of the tests' own
// whose registry entries are removed again.
#pragma once

#include <string>
#include <vector>

#include "engine/speed.h"
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "setup/internal.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "setup/install_testing.h"
#include "winsvc/winsvc.h"

namespace setup_testing {

inline const std::string kTestYear = "2093";

class ProcedureTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    rt::vars().roczek = kTestYear;
    rt::vars().cPulpit = desktop.path();
    rt::vars().cMenu = menu.path();
    engine::wskaznik_czasu() = 4;  // as a program starts
    removeRecord();
    previous_ = rt::currentFolder();
    KitOptions k;
    k.database.rok = kTestYear;
    k.program.rok = kTestYear;
    writeKit(kit.path(), k);
    ASSERT_TRUE(rt::changeFolder(kit.path()));
  }
  void TearDown() override {
    closeWindows();
    LICZNIK_CLOSE();
    rt::changeFolder(previous_);
    removeRecord();
    winsvc::NERKA(std::nullopt, true);
    SetupTest::TearDown();
  }
  static void removeRecord() {
    winsvc::REGKEY qor("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor");
    if (qor.Status()) qor.DelKey(kTestYear);
    winsvc::REGKEY un("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    if (un.Status()) un.DelKey("QOR" + kTestYear);
  }
  static bool recorded() {
    winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + kTestYear);
    return key.Status();
  }
  // The screen over a main window, with entry fields of the given texts.
  std::vector<gui::Entry*> screenWithFields(const std::vector<std::string>& texts) {
    if (!screen) screen = setup::detail::openScreen(mainWindow());
    for (gui::Window* c : std::vector<gui::Window*>(screen->drawingArea()->children())) c->destroy();
    std::vector<gui::Entry*> fields;
    double y = 200;
    for (const std::string& t : texts) {
      gui::Entry* e = gui::createEntry(screen->drawingArea(), {10, y}, {400, 25}, 128);
      e->tabStop = true;
      e->setText(t);
      fields.push_back(e);
      y -= 40;
    }
    return fields;
  }
  static std::string bytes(const std::string& path) {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
  // A database generated for the year, at a version, with firms at versions.
  static sample::DatabaseSpec databaseAt(const std::string& version, const std::string& ok = "T",
                                         const std::vector<std::string>& firms = {sample::kNewestVersion}) {
    sample::DatabaseSpec d;
    d.version = version;
    d.rok = kTestYear;
    d.ok = ok;
    d.firms.clear();
    int nr = 0;
    for (const std::string& f : firms) {
      sample::FirmEntry e;
      e.nr = ++nr;
      e.firm.version = f;
      d.firms.push_back(e);
    }
    return d;
  }
  static sample::ProgramFolderSpec programAt(const std::string& qor) {
    sample::ProgramFolderSpec p;
    p.qor = qor;
    p.rok = kTestYear;
    p.firstStepFiles = false;
    return p;
  }

  testing_support::TempDir kit, desktop, menu, work;
  gui::Dialog* screen = nullptr;

 private:
  std::string previous_;
};

}  // namespace setup_testing
