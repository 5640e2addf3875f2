// qorsetup's start in process: the arguments, the question while QOR runs,
// the folders read from the registry and the environment, the desktop write
// test, the main window's layout, keys and screens, and the alphabet.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/prefix.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using setup_testing::SetupTest;
using setup_testing::User;

namespace {

// Runs setup::MAIN in the test's own process and plays the user against it. MAIN returns only when
// the program ends, so a User is given its steps beforehand: conditions to wait for and what to do
// once they hold. What can be seen only while a window lives is copied out during those steps; the
// variables, files and boxes shown are compared after MAIN has returned. The fixture gives it a
// temporary current folder and a registry year of the tests' own, and the shell folders are
// redirected wherever the start gets as far as reading them.
const std::string kTitle = "Instalacja programu QOR wersja 25.01.048";
// A year of its own, so the product key of these tests is nobody else's.
const std::string kYear = "2091";
// Built from kYear, so it has to stay below it: constants of one file are initialised in the order
// they are written.
const std::string kProductKey = "HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + kYear;

class MainTest : public SetupTest {
 protected:
  // MAIN deletes error.log in the current folder, so that folder must be the test's own. The
  // product key is removed here as well as in TearDown, in case an interrupted run left one
  // behind.
  void SetUp() override {
    SetupTest::SetUp();
    previous_ = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(kit.path()));
    removeProductKey();
  }
  void TearDown() override {
    removeProductKey();
    // Done before the fixture's members are destroyed, because Windows does not remove a folder
    // that is still a process's current one.
    rt::changeFolder(previous_);
    SetupTest::TearDown();
  }
  // Deletes only the subkey of the tests' year; installations of other years under the same parent
  // stay. Without the parent there is nothing to do.
  static void removeProductKey() {
    winsvc::REGKEY qor("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor");
    if (qor.Status()) qor.DelKey(kYear);
  }
  // The first argument has to agree with the version in kTitle, by which the main window is found.
  static std::vector<std::string> args() { return {"25.01.048", sample::kNewestVersion, kYear}; }
  static gui::Dialog* mainShown() { return setup_testing::topTitled(kTitle); }
  // Null while the main window is not up, which lets the steps use it as their waiting condition.
  static gui::Window* button(std::string_view caption) {
    gui::Dialog* m = mainShown();
    return m ? setup_testing::findIn(m, gui::Kind::Button, caption) : nullptr;
  }
  // Ends the program at its first idle moment with "Zakończ instalację".
  static void endAtOnce(User& user) {
    // Must be called before MAIN. The press is posted as an event, so MAIN's own loop dispatches
    // it and leaves in the usual way.
    user.when([] { return button("Zakończ instalację"_852) != nullptr; },
              [] { gui::postEvent(gui::kEvActivate, {}, {}, button("Zakończ instalację"_852)); }, "the main window");
  }

  testing_support::TempDir kit, desktop, menu;

 private:
  std::string previous_;
};

TEST_F(MainTest, ArgumentsMissingOrMalformedAreRefusedBeforeAnythingIsWritten) {
  // In turn: no arguments, the year missing, a month without its leading zero, a database version
  // of nine characters, one that does not begin with 0, a short year, and two texts that carry a
  // path where digits belong.
  const std::vector<std::vector<std::string>> cases{
      {},
      {"25.01.048", "025.01.048"},
      {"25.1.48", "025.01.048", "2025"},
      {"25.01.048", "25.01.048", "2025"},
      {"25.01.048", "125.01.048", "2025"},
      {"25.01.048", "025.01.048", "25"},
      {"25.01.048", "025.01.048", "2025\\..\\x"},
      {"..\\..\\a", "025.01.048", "2025"},
  };
  ASSERT_TRUE(rt::writeWholeFile(kit.path() + "error.log", "kept"));
  for (const auto& a : cases) {
    // A new User for each case, so that exactly one box can be expected in its list.
    User user;
    user.escOnBox("Błędne parametry"_852);
    EXPECT_EQ(setup::MAIN(a), 1) << a.size();
    EXPECT_TRUE(user.done());
    ASSERT_EQ(user.shown.size(), 1u);
    // Still there, which shows that the refusal comes before MAIN deletes the log.
    EXPECT_TRUE(rt::fileExists(kit.path() + "error.log"));
    EXPECT_TRUE(setup::argumentsProblem(a).has_value());
  }
  EXPECT_FALSE(setup::argumentsProblem({"25.01.048", "025.01.048", "2025"}).has_value());
  // A fourth argument does not matter.
  EXPECT_FALSE(setup::argumentsProblem({"24.12.001", "024.12.001", "2024", "dalszy"}).has_value());
}

TEST_F(MainTest, TheMainWindowIsLaidOutFromItsDrawingArea) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  ASSERT_TRUE(rt::writeWholeFile(kit.path() + "error.log", "old"));
  User user;
  struct Box {
    double x, y, w, h;
  };
  std::vector<std::pair<std::string, Box>> buttons;
  gui::Vec area{0, 0};
  Box picture{};
  std::string focused;
  bool focusBold = false, othersPlain = true;
  // Everything about the window is gathered in this step, because MAIN destroys it before
  // returning.
  user.when([] { return mainShown() != nullptr; },
            [&] {
              gui::Dialog* m = mainShown();
              area = gui::areaSize(m);
              for (gui::Window* b : setup_testing::allIn(m, gui::Kind::Button)) {
                buttons.push_back({b->caption(), {b->position()[0], b->position()[1], b->size()[0], b->size()[1]}});
                // The bold font is expected on the focused button alone; one bold button elsewhere
                // clears othersPlain.
                if (b->hasFocus()) {
                  focused = b->caption();
                  focusBold = b->font()->bold;
                } else if (b->font()->bold) {
                  othersPlain = false;
                }
              }
              gui::Window* p = setup_testing::findIn(m, gui::Kind::Static);
              picture = {p->position()[0], p->position()[1], p->size()[0], p->size()[1]};
              EXPECT_EQ(static_cast<gui::Static*>(p)->bitmap, 200);
              EXPECT_EQ(m->icon(), 100);
              EXPECT_EQ(m->size(), (gui::Vec{630, 260}));
              EXPECT_EQ(gui::appWindow(), m);
              EXPECT_EQ(m->drawingArea()->background(), gui::kPaleYellow);
              gui::postEvent(gui::kEvActivate, {}, {}, button("Zakończ instalację"_852));
            });
  EXPECT_EQ(setup::MAIN(args()), 0);
  // The same file that outlives a refused start is deleted by an accepted one.
  EXPECT_FALSE(rt::fileExists(kit.path() + "error.log"));
  EXPECT_EQ(area[0], 624);  // the outer 630 less a fixed border
  const double W = area[0], H = area[1], bw = std::floor(W * 0.4);
  // 624 * 0.4 is 249.6, rounded down.
  EXPECT_EQ(bw, 249);
  // In the order MAIN creates the buttons, as the comparison goes by index. The unit of 30 and gap
  // of 15 put the rows at 30, 75, 120 and 165, counted from the bottom; the last button starts at
  // 30 + 249 + 60 = 339.
  const std::vector<std::pair<std::string, Box>> want{
      {std::string("Napraw Bazę danych"_852), {30, 30, bw, 30}},
      {std::string("Napraw instalację Programu"_852), {30, 75, bw, 30}},
      {"Aktualizacja programu", {30, 120, bw, 30}},
      {"Pierwsza instalacja programu", {30, 165, bw, 30}},
      {std::string("Zakończ instalację"_852), {339, 30, bw, 30}},
  };
  ASSERT_EQ(buttons.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(buttons[i].first, want[i].first);
    EXPECT_EQ(buttons[i].second.x, want[i].second.x) << want[i].first;
    EXPECT_EQ(buttons[i].second.y, want[i].second.y) << want[i].first;
    EXPECT_EQ(buttons[i].second.w, want[i].second.w) << want[i].first;
    EXPECT_EQ(buttons[i].second.h, want[i].second.h) << want[i].first;
  }
  EXPECT_EQ(picture.x, 60 + bw);
  // The picture starts at H / 2 - 30 and is H / 2 high, so the sum holds for whatever height the
  // area has.
  EXPECT_EQ(picture.y + picture.h, H - 30);  // 30 from the top
  EXPECT_EQ(picture.x + picture.w, W - 30);  // and from the right
  EXPECT_EQ(focused, "Aktualizacja programu");
  EXPECT_TRUE(focusBold);
  EXPECT_TRUE(othersPlain);
}

TEST_F(MainTest, EscOnAnyButtonEndsTheProgramAndTheRepairButtonsDoNothing) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  // One whole run of MAIN for each button, since the Esc under test ends the program.
  for (const std::string& caption :
       {std::string("Napraw Bazę danych"_852), std::string("Napraw instalację Programu"_852),
        std::string("Aktualizacja programu"), std::string("Pierwsza instalacja programu"),
        std::string("Zakończ instalację"_852)}) {
    User user;
    bool stillThere = false;
    if (caption.rfind("Napraw", 0) == 0) {
      // The repair buttons are pressed both ways, by an activate event and by Enter; the step
      // after it looks whether the main window has survived.
      user.when([&] { return button(caption) != nullptr; },
                [&] {
                  gui::postEvent(gui::kEvActivate, {}, {}, button(caption));
                  setup_testing::keyTo(button(caption), gui::kKeyEnter);
                });
      user.when([] { return true; }, [&] { stillThere = mainShown() != nullptr; });
    }
    user.when([&] { return button(caption) != nullptr; }, [&] { setup_testing::keyTo(button(caption), gui::kKeyEsc); },
              caption);
    EXPECT_EQ(setup::MAIN(args()), 0) << caption;
    EXPECT_TRUE(user.done()) << caption;
    // The window must be gone as well, or the next round would find the old one by its title.
    EXPECT_EQ(mainShown(), nullptr) << caption;
    if (caption.rfind("Napraw", 0) == 0) {
      EXPECT_TRUE(stillThere) << caption;
    }
  }
}

TEST_F(MainTest, AScreenRunsOverTheDisabledMainWindowAndGivesTheFocusBack) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  for (const std::string start : {"Aktualizacja programu", "Pierwsza instalacja programu"}) {
    User user;
    bool mainDisabled = false, screenTakesInput = false, enabledAgain = false;
    std::string focusAfter;
    // The three steps follow one screen through its life: press the start button, act inside the
    // screen, and look at the main window once the screen has gone.
    user.when([&] { return button(start) != nullptr; },
              [&] { gui::postEvent(gui::kEvActivate, {}, {}, button(start)); });
    user.when([] { return setup_testing::screenOver(mainShown()) != nullptr; },
              [&] {
                gui::Dialog* screen = setup_testing::screenOver(mainShown());
                // MAIN disables the drawing area, not the single buttons, so any button in it can
                // show the effect.
                mainDisabled = !button("Zakończ instalację"_852)->takesInput();
                gui::Window* install = setup_testing::findIn(screen, gui::Kind::Button, "Zainstaluj Program");
                screenTakesInput = install && install->takesInput();
                // Esc on a push button of the screen closes it, as a user's key would.
                setup_testing::keyTo(install, gui::kKeyEsc);
              });
    // Reached only after the screen has closed. The press on "Zakończ instalację" has to wait
    // until then, because MAIN clears its wish to end when a screen returns.
    user.when([] { return setup_testing::screenOver(mainShown()) == nullptr; },
              [&] {
                enabledAgain = button("Zakończ instalację"_852)->takesInput();
                // Without a focused window focusAfter stays empty and the comparison below fails,
                // as it should.
                if (gui::Window* f = gui::focusWindow()) focusAfter = f->caption();
                gui::postEvent(gui::kEvActivate, {}, {}, button("Zakończ instalację"_852));
              });
    EXPECT_EQ(setup::MAIN(args()), 0) << start;
    EXPECT_TRUE(user.done()) << start << ": " << user.waitingFor();
    EXPECT_TRUE(mainDisabled) << start;
    EXPECT_TRUE(screenTakesInput) << start;
    EXPECT_TRUE(enabledAgain) << start;
    EXPECT_EQ(focusAfter, start);
  }
}

TEST_F(MainTest, TheAlphabetHoldsEveryCodeOnceInCollationOrder) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  User user;
  endAtOnce(user);
  ASSERT_EQ(setup::MAIN(args()), 0);
  const std::string& a = rt::vars().lpp_alfabet;
  ASSERT_EQ(a.size(), 255u);
  // 255 different codes without the zero byte can only be the codes 1 to 255, each present once.
  EXPECT_EQ(std::set<char>(a.begin(), a.end()).size(), 255u);
  EXPECT_EQ(a.find('\0'), std::string::npos);
  // Strictly rising neighbours are enough to show that the whole text is in order. Stopping at i +
  // 1 keeps the second substr on an existing character.
  for (std::size_t i = 0; i + 1 < a.size(); ++i) EXPECT_LT(rt::collate(a.substr(i, 1), a.substr(i + 1, 1)), 0) << i;
  EXPECT_EQ(a[0], '\x01');
  // Spot checks of fixed places. F stands eight places after A, where ASCII has five, so the text
  // is not simply in code order.
  EXPECT_EQ(a.substr(47, 10), "0123456789");
  EXPECT_EQ(a[64], 'A');
  EXPECT_EQ(a.substr(72, 2), "FG");
}

TEST_F(MainTest, TheDesktopAndMenuFolders) {
  testing_support::TempDir profile;
  const std::string profileDesktop = profile.path() + "Desktop";
  const std::string profileMenu = profile.path() + "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  ASSERT_TRUE(MAKEDIR(profileDesktop));
  ASSERT_TRUE(MAKEDIR(profileMenu));
  // The environment belongs to the whole process and outlives this test, so the old value is kept
  // and put back at the end.
  const std::string previousProfile = rt::getEnv("USERPROFILE");
  // Set without the closing backslash that TempDir paths carry.
  ASSERT_TRUE(rt::setEnv("USERPROFILE", profile.path().substr(0, profile.path().size() - 1)));
  // Shows that MAIN adds the missing backslash, since the expected folder has one.
  std::string noSlash = desktop.path().substr(0, desktop.path().size() - 1);
  struct Case {
    std::string what;
    // A function rather than a ready scope, so that the redirection is made inside the loop and
    // only one is in force at a time.
    std::function<harness::ShellFoldersScope()> folders;
    // One missing value leaves just its own folder empty, with no fallback to the profile; the
    // profile's folders are used only when the whole key is missing.
    std::string pulpit, menu;
  } cases[] = {
      {"both values", [&] { return harness::ShellFoldersScope(noSlash, menu.path()); }, desktop.path(), menu.path()},
      {"no Desktop value", [&] { return harness::ShellFoldersScope(std::nullopt, menu.path()); }, "", menu.path()},
      {"no Programs value", [&] { return harness::ShellFoldersScope(desktop.path(), std::nullopt); }, desktop.path(),
       ""},
      {"no key", [] { return harness::ShellFoldersScope::withoutKey(); }, profileDesktop + "\\", profileMenu + "\\"},
      {"a desktop that cannot be written",
       [&] { return harness::ShellFoldersScope(desktop.path() + "brak\\", menu.path()); }, "", menu.path()},
  };
  for (const Case& c : cases) {
    harness::ShellFoldersScope scope = c.folders();
    User user;
    endAtOnce(user);
    ASSERT_EQ(setup::MAIN(args()), 0) << c.what;
    EXPECT_EQ(rt::vars().cPulpit, c.pulpit) << c.what;
    EXPECT_EQ(rt::vars().cMenu, c.menu) << c.what;
    // The desktop write test must leave no file of its own behind, in the folder from the registry
    // or in the profile's.
    EXPECT_FALSE(rt::fileExists(desktop.path() + "z.txt")) << c.what;
    EXPECT_FALSE(rt::fileExists(profileDesktop + "\\z.txt")) << c.what;
  }
  // Without a desktop or menu folder under the profile, both stay empty.
  testing_support::TempDir bare;
  ASSERT_TRUE(rt::setEnv("USERPROFILE", bare.path()));
  {
    harness::ShellFoldersScope scope = harness::ShellFoldersScope::withoutKey();
    User user;
    endAtOnce(user);
    ASSERT_EQ(setup::MAIN(args()), 0);
    EXPECT_EQ(rt::vars().cPulpit, "");
    EXPECT_EQ(rt::vars().cMenu, "");
  }
  rt::setEnv("USERPROFILE", previousProfile);
}

TEST_F(MainTest, TheDesktopTestNeverWritesOverTheUsersFile) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  // Both names are taken beforehand, so the write test cannot use either without harming a file of
  // the user's.
  ASSERT_TRUE(rt::writeWholeFile(desktop.path() + "z.txt", "moje notatki"));
  ASSERT_TRUE(rt::writeWholeFile(desktop.path() + "z1.txt", "inne"));
  User user;
  endAtOnce(user);
  ASSERT_EQ(setup::MAIN(args()), 0);
  // The occupied names must not make the desktop count as unwritable.
  EXPECT_EQ(rt::vars().cPulpit, desktop.path());
  std::string kept, other;
  ASSERT_TRUE(rt::readWholeFile(desktop.path() + "z.txt", kept));
  ASSERT_TRUE(rt::readWholeFile(desktop.path() + "z1.txt", other));
  EXPECT_EQ(kept, "moje notatki");
  EXPECT_EQ(other, "inne");
  // Exactly the two files from above: nothing was added and nothing was lost.
  EXPECT_EQ(rt::directory(desktop.path() + "*.*", "HS").size(), 2u);
}

TEST_F(MainTest, TheEarlierInstallationOfTheYear) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  // Stored in the registry in the Windows code page. The first case expects it back in 852 and
  // with a closing backslash.
  const std::string program1250 = rt::oemToAnsi("D:\\Księgowość\\Qor"_852);
  struct Case {
    std::string what;
    // An empty optional means that the value is not written at all, which differs from writing an
    // empty text. Baza alone is expected to give neither folder, as MAIN reads it only after
    // finding Program.
    std::optional<std::string> program, baza;
    std::string cProgram, cBaza;
  } cases[] = {
      {"both", program1250, std::string("E:\\Dane\\"), std::string("D:\\Księgowość\\Qor\\"_852), "E:\\Dane\\"},
      {"Baza without Program", std::nullopt, std::string("E:\\Dane\\"), "", ""},
      {"Program without Baza", std::string("D:\\Qor\\"), std::nullopt, "D:\\Qor\\", ""},
      {"no key", std::nullopt, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    // Values of the case before would otherwise remain: the second case would find the Program
    // written by the first.
    removeProductKey();
    // With neither value the key is not created, which makes the "no key" case.
    if (c.program || c.baza) {
      winsvc::REGKEY key(kProductKey, true);
      ASSERT_TRUE(key.Status());
      if (c.program) key.SetValue("Program", *c.program);
      if (c.baza) key.SetValue("Baza", *c.baza);
    }
    User user;
    endAtOnce(user);
    ASSERT_EQ(setup::MAIN(args()), 0) << c.what;
    EXPECT_EQ(rt::vars().cProgram, c.cProgram) << c.what;
    EXPECT_EQ(rt::vars().cBaza, c.cBaza) << c.what;
  }
}

TEST_F(MainTest, WhileQorRunsTheStartAsksAgain) {
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  const std::string question("Program instalacyjny wymaga zamknięcia;wszystkich programów QOR!;Czy kontynuujesz instalację?"_852);
  {
    // Kontynuuję while it runs: asked again; once it has ended the start goes on.
    auto qor = std::make_unique<testing_support::Process>(testing_support::testProgram("winsvc_idle"), "", "QOR.EXE");
    User user;
    user.pressOnBox("Uwaga!!", std::string("Kontynuuję"_852));
    // The process is ended before the button is pressed, so MAIN's next check finds no QOR and the
    // start goes on. The other way round, a third question could come up.
    user.onBox("Uwaga!!", [&](gui::Dialog* d) {
      qor.reset();
      setup_testing::pressIn(d, "Kontynuuję"_852);
    });
    endAtOnce(user);
    EXPECT_EQ(setup::MAIN(args()), 0);
    EXPECT_TRUE(user.done()) << user.waitingFor();
    int questions = 0;
    for (const setup_testing::Shown& s : user.shown)
      if (s.title == "Uwaga!!") {
        ++questions;
        EXPECT_TRUE(s.has(question));
      }
    // Two exactly: one answered while QOR still ran, and one during which it ended.
    EXPECT_EQ(questions, 2);
    EXPECT_NE(user.shownTitled(kTitle), nullptr);
  }
  // The empty answer stands for Esc.
  for (const std::string& answer : {std::string("Rezygnuję"_852), std::string()}) {
    // Rezygnuję, or Esc: the program ends before any window of its own.
    testing_support::Process qor(testing_support::testProgram("winsvc_idle"), "", "QOR.EXE");
    // The log is deleted before the question is asked, so it is gone even though the user gives
    // up.
    ASSERT_TRUE(rt::writeWholeFile(kit.path() + "error.log", "old"));
    User user;
    if (answer.empty())
      user.escOnBox("Uwaga!!");
    else
      user.pressOnBox("Uwaga!!", answer);
    // Giving up is no error: the level is 0, unlike the 1 for bad arguments.
    EXPECT_EQ(setup::MAIN(args()), 0);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(user.shownTitled(kTitle), nullptr);
    EXPECT_FALSE(rt::fileExists(kit.path() + "error.log"));
  }
}

}  // namespace
