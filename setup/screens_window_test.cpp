// The two screens over a main window of the program's size: their layout
// from the drawing area, the fields' first texts, the folder buttons and the
// keys of their push buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <optional>

#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"

using namespace rt::literals;
using setup_testing::SetupTest;
using setup_testing::User;

namespace {

// UPGRADE and PIERWSZA_INSTALACJA return only when their screen closes, so each test first hands
// its steps to a User, then calls the screen, and the steps run from within its event loop once
// their condition holds. The controls are gone after the call; a step therefore copies what it
// sees into local variables, and the checks follow the call. Each test needs a step that closes
// the screen, or the call would not return.
class ScreensTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    main = mainWindow();
    area = gui::areaSize(main);
  }
  gui::Dialog* screen() const { return setup_testing::screenOver(main); }
  // Null as long as no screen is open, so it serves directly as the condition of a step.
  gui::Window* button(std::string_view caption) const {
    return screen() ? setup_testing::findIn(screen(), gui::Kind::Button, caption) : nullptr;
  }
  // The screen's buttons in creation order: push buttons and folder buttons.
  std::vector<gui::Window*> buttons() const { return setup_testing::allIn(screen(), gui::Kind::Button); }
  // The system draws it without painting over the controls beside it.
  static bool clipsSiblings(const gui::Window* w) {
    // Asks the system's own window for its style, since the drawing depends on that and not on a
    // field of the gui object.
    return (GetWindowLongPtrW(static_cast<HWND>(w->hwnd()), GWL_STYLE) & WS_CLIPSIBLINGS) != 0;
  }
  // Position and size in one array, x, y, width and height, so a layout is compared in a single
  // check.
  static std::array<double, 4> box(const gui::Window* w) {
    return {w->position()[0], w->position()[1], w->size()[0], w->size()[1]};
  }
  void closeWith(User& user, std::string_view caption) {
    // Copied into a string because the two steps run later, when the view's text may no longer
    // exist.
    std::string c(caption);
    user.when([this, c] { return button(c) != nullptr; },
              [this, c] { gui::postEvent(gui::kEvActivate, {}, {}, button(c)); });
  }

  gui::Dialog* main = nullptr;
  gui::Vec area{0, 0};
};

TEST_F(ScreensTest, TheUpgradeScreenIsLaidOutFromTheMainWindowsDrawingArea) {
  rt::vars().cProgram = "D:\\Qor 2025\\";
  User user;
  std::vector<std::array<double, 4>> boxes;
  std::array<double, 4> group{}, entry{}, dlg{};
  // Filled inside the step, from controls that no longer exist when the checks run.
  std::string caption, text;
  bool entryFocused = false, groupClips = false;
  int icon = 0;
  std::optional<gui::Colour> entryColour;
  user.when([this] { return screen() != nullptr; },
            [&] {
              dlg = box(screen());
              for (gui::Window* b : buttons()) boxes.push_back(box(b));
              gui::Window* g = setup_testing::findIn(screen(), gui::Kind::Static);
              group = box(g);
              caption = g->caption();
              gui::Entry* e = setup_testing::entriesIn(screen()).at(0);
              entry = box(e);
              entryColour = e->background();
              groupClips = clipsSiblings(g);
              text = e->text();
              entryFocused = e->hasFocus();
              // Third in creation order, after the two push buttons.
              icon = static_cast<gui::PushButton*>(buttons().at(2))->image();
              // Posted and not called directly, so the screen's own loop handles it after this
              // step has finished.
              gui::postEvent(gui::kEvActivate, {}, {}, button("Poprzedni ekran"));
            });
  setup::UPGRADE(main);
  EXPECT_TRUE(user.done());
  // The screen has to be destroyed, not merely hidden, by the time UPGRADE returns.
  EXPECT_EQ(screen(), nullptr);
  EXPECT_EQ(setup::detail::screen().cQOR, "D:\\Qor 2025\\");
  const double W = area[0], H = area[1];
  // The expected values are worked out here again and not taken from the screen. 370 is the height
  // h_org holds, so bh is 30.83 and s 24.67; this is above the lower limit set by the field's
  // font, so that limit is left out.
  const double m = std::floor(H / 12), bw = std::floor(W * 0.4), bh = 370.0 / 12, s = 2 * bh * 0.4;
  EXPECT_EQ(dlg, (std::array<double, 4>{0, 0, W, H}));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (std::array<double, 4>{W - m - bw, m, bw, bh}));  // Poprzedni ekran
  EXPECT_EQ(boxes[1], (std::array<double, 4>{m, m, bw, bh}));           // Zainstaluj Program
  EXPECT_EQ(group, (std::array<double, 4>{m, H - 2 * bh - m, W - 2 * m, 2 * bh}));
  EXPECT_EQ(entry, (std::array<double, 4>{4, 4, W - 2 * m - 2 * s, s}));
  EXPECT_EQ(boxes[2], (std::array<double, 4>{4 + (W - 2 * m - 2 * s) + s / 2, 4, s, s}));
  EXPECT_EQ(caption, "Wybierz katalog, w którym masz zainstalowany PROGRAM QOR na rok 2025"_852);
  EXPECT_EQ(text, "D:\\Qor 2025\\");
  EXPECT_TRUE(entryFocused);
  EXPECT_EQ(icon, 2105);
  EXPECT_EQ(entryColour, gui::kSysEntryField);
  EXPECT_TRUE(groupClips);
}

// A folder field takes a path as long as the user pastes or types it: one
// cut short would name another folder.
TEST_F(ScreensTest, AFolderFieldTakesTheWholePathTheUserGivesIt) {
  rt::vars().cProgram = "D:\\";
  // Three characters and then pieces of 21 until 300 is reached: fourteen pieces give 297, the
  // fifteenth 318. That is well beyond the 260 of MAX_PATH.
  std::string path = "D:\\";
  while (path.size() < 300) path += "Katalog programu QOR\\";
  User user;
  std::string text;
  user.when([this] { return screen() != nullptr; },
            [&] {
              HWND field = static_cast<HWND>(setup_testing::entriesIn(screen()).at(0)->hwnd());
              // Start and end both 3: nothing is selected and the caret stands behind "D:\", so
              // the next message inserts and replaces nothing.
              SendMessageW(field, EM_SETSEL, 3, 3);
              const std::wstring rest = rt::ansiToWide(path.substr(3));
              // EM_REPLACESEL respects the edit control's text limit as typing does, while setting
              // the whole text would pass it by. A limit that is too small would show here as a
              // shortened path.
              SendMessageW(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(rest.c_str()));
              text = setup_testing::entriesIn(screen()).at(0)->text();
              gui::postEvent(gui::kEvActivate, {}, {}, button("Poprzedni ekran"));
            });
  setup::UPGRADE(main);
  EXPECT_TRUE(user.done());
  EXPECT_EQ(text, path);
}

// Two cases: without an earlier installation the program field proposes the year's folder and the
// database field is empty; with one, both fields show its folders unchanged, the Polish letter in
// code page 852 included.
TEST_F(ScreensTest, TheFirstInstallationScreenStartsFromTheEarlierInstallation) {
  struct Case {
    std::string cProgram, cBaza, program, base;
  } cases[] = {
      {"", "", "c:\\Tarvolex\\Qor\\2025\\", ""},
      {std::string("E:\\Księgi\\"_852), "F:\\Dane\\", std::string("E:\\Księgi\\"_852), "F:\\Dane\\"},
  };
  for (const Case& c : cases) {
    rt::vars().cProgram = c.cProgram;
    rt::vars().cBaza = c.cBaza;
    // A new User for each case, so its steps and its done() speak of this case alone.
    User user;
    std::vector<std::string> texts, captions;
    std::vector<std::array<double, 4>> boxes, groups, lines;
    std::vector<std::optional<gui::Colour>> colours;
    std::vector<bool> clipping;
    bool firstFocused = false;
    user.when([this] { return screen() != nullptr; },
              [&] {
                for (gui::Entry* e : setup_testing::entriesIn(screen())) {
                  texts.push_back(e->text());
                  colours.push_back(e->background());
                }
                firstFocused = setup_testing::entriesIn(screen()).at(0)->hasFocus();
                for (gui::Window* b : buttons()) boxes.push_back(box(b));
                // Group boxes and the line are both of kind Static, so staticKind sorts them.
                // Their clipping flags go into one list, which ends with three entries: two groups
                // and the line.
                for (gui::Window* g : setup_testing::allIn(screen(), gui::Kind::Static))
                  if (static_cast<gui::Static*>(g)->staticKind == gui::StaticKind::GroupBox) {
                    groups.push_back(box(g));
                    captions.push_back(g->caption());
                    clipping.push_back(clipsSiblings(g));
                  } else if (static_cast<gui::Static*>(g)->staticKind == gui::StaticKind::SunkenLine) {
                    lines.push_back(box(g));
                    clipping.push_back(clipsSiblings(g));
                  }
                gui::postEvent(gui::kEvActivate, {}, {}, button("Poprzedni ekran"));
              });
    setup::PIERWSZA_INSTALACJA(main);
    EXPECT_TRUE(user.done());
    EXPECT_EQ(texts, (std::vector<std::string>{c.program, c.base}));
    EXPECT_TRUE(firstFocused);
    const double W = area[0], H = area[1];
    const double m = std::floor(H / 12), bh = 370.0 / 12, bw = std::floor(0.4 * W), g = 2 * bh, gw = W - 2 * m;
    // 20 is the smallest height the field's font allows. With bh 30.83 the group is 61.67 high and
    // 0.4 of it is 24.67, so the first value wins.
    const double e = std::max(0.4 * g, 20.0), ew = gw - 2 * e;
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], (std::array<double, 4>{W - m - bw, m, bw, bh}));
    EXPECT_EQ(boxes[1], (std::array<double, 4>{m, m, bw, bh}));
    // The folder button starts half its side after the field, which itself starts at 4 within the
    // group.
    EXPECT_EQ(boxes[2], (std::array<double, 4>{4 + ew + e / 2, 4, e, e}));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (std::array<double, 4>{m, H - g - m, gw, g}));
    // The second group lies one group height and one margin away from the first.
    EXPECT_EQ(groups[1], (std::array<double, 4>{m, H - 2 * g - 2 * m, gw, g}));
    EXPECT_EQ(captions, (std::vector<std::string>{
                            std::string("Wybierz katalog w którym zostanie zainstalowany PROGRAM"_852),
                            std::string("Wybierz katalog w którym zostanie (lub już jest) zainstalowana BAZA DANYCH"_852)}));
    EXPECT_EQ(lines, (std::vector<std::array<double, 4>>{{m, 3.5 * m, W - 2 * m, 0}}));
    EXPECT_EQ(colours, (std::vector<std::optional<gui::Colour>>{gui::kSysEntryField, gui::kSysEntryField}));
    EXPECT_EQ(clipping, (std::vector<bool>{true, true, true}));
  }
}

// One visit to the chooser from start to end: the icon under the mouse, the folder it starts at,
// and the screen's state after a cancel.
TEST_F(ScreensTest, TheFolderButtonOpensTheChooserAtTheFieldAndCancelKeepsTheField) {
  rt::vars().cBaza = "";
  User user;
  std::string startShown;
  std::vector<int> icons;
  user.when([this] { return screen() != nullptr; },
            [&] {
              auto* folder = static_cast<gui::PushButton*>(buttons().at(3));  // the database field's
              icons.push_back(folder->image());
              // The handlers are called directly, so the test does not depend on where the real
              // mouse pointer is.
              folder->onMouseEnter();
              icons.push_back(folder->image());
              folder->onMouseLeave();
              icons.push_back(folder->image());
              gui::postEvent(gui::kEvActivate, {}, {}, folder);
            });
  user.onBox("Wybierz katalog", [&](gui::Dialog* d) {
    startShown = static_cast<gui::Entry*>(setup_testing::findIn(d, gui::Kind::Entry))->text();
    // Closing the chooser is the cancel: nothing was chosen, so WEZ_KAT must leave the field
    // alone.
    gui::postEvent(gui::kEvClose, {}, {}, d);
  });
  // A value the field never has, so a step that did not run is told apart from a field that is
  // rightly empty.
  std::string fieldAfter = "?";
  bool dialogFocused = false, enabled = false;
  // Waits for both signs that the chooser is over: its window no longer shows and the screen is
  // enabled again. Read earlier, the focus and input state would be those of a disabled screen.
  user.when([this] { return screen() && screen()->enabled() && !setup_testing::topTitled("Wybierz katalog"); },
            [&] {
              fieldAfter = setup_testing::entriesIn(screen()).at(1)->text();
              // A disabled window takes no focus, so this also shows that the screen was enabled
              // before the focus was set.
              dialogFocused = gui::focusWindow() == screen();
              enabled = screen()->takesInput();
              gui::postEvent(gui::kEvActivate, {}, {}, button("Poprzedni ekran"));
            });
  setup::PIERWSZA_INSTALACJA(main);
  EXPECT_TRUE(user.done()) << user.waitingFor();
  // Closed, open under the mouse, closed again.
  EXPECT_EQ(icons, (std::vector<int>{2105, 2106, 2105}));
  // The empty field makes WEZ_KAT start at the root of C:. Upper case makes the check independent
  // of how the drive letter is written.
  EXPECT_EQ(rt::upper(startShown), "C:\\");
  EXPECT_EQ(fieldAfter, "");
  EXPECT_TRUE(dialogFocused);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(setup_testing::topTitled("Wybierz katalog"), nullptr);  // closed with the screen
}

// Both screens go through the same two rounds, as their install buttons come from the same
// pushButton and have to treat the keys alike.
TEST_F(ScreensTest, EscOnInstallClosesTheScreenAndEnterRunsTheInstallation) {
  for (bool upgrade : {true, false}) {
    rt::vars().cProgram = "";
    {
      User user;
      // Esc goes to the install button itself, so the test shows that the key leaves the screen
      // there and does not press the button.
      user.when([this] { return button("Zainstaluj Program") != nullptr; },
                [this] { setup_testing::keyTo(button("Zainstaluj Program"), gui::kKeyEsc); });
      upgrade ? setup::UPGRADE(main) : setup::PIERWSZA_INSTALACJA(main);
      EXPECT_TRUE(user.done());
      // The one window shown is the screen itself; a second would be a box from an installation
      // that had started.
      EXPECT_EQ(user.shown.size(), 1u) << "no box: nothing ran";
    }
    {
      // Enter on it runs the procedure, which refuses the emptied field.
      User user;
      user.when([this] { return button("Zainstaluj Program") != nullptr; },
                [this] {
                  // Needed for the first-installation screen, which fills in a proposed folder
                  // even though cProgram is empty; with that text left, Enter would begin a real
                  // installation.
                  setup_testing::entriesIn(screen()).at(0)->setText("");
                  setup_testing::keyTo(button("Zainstaluj Program"), gui::kKeyEnter);
                });
      // Closes the refusal box. The screen has to be open still after it, or the step that closes
      // it by its button would find nothing and done() would fail.
      user.escOnBox("Katalog Programu");
      closeWith(user, "Poprzedni ekran");
      upgrade ? setup::UPGRADE(main) : setup::PIERWSZA_INSTALACJA(main);
      EXPECT_TRUE(user.done()) << user.waitingFor();
      EXPECT_NE(user.shownTitled("Katalog Programu"), nullptr);
    }
  }
}

}  // namespace
