// The folder chooser on a temporary folder tree: the walk to the start
// folder, the OK check, and the folder operations with the menu's choice and
// the nested dialogs answered by a script that runs inside the event loops.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "dialogs/dialogs.h"
#include "dialogs/windows_testing.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;

namespace {

// Tests for the folder chooser, which runs its own event loop inside NRVDIRSELECT, so a test
// cannot act on it from the next statement. A test fills steps and queues menu answers first, then
// makes the call; the idle hook plays the steps from inside the loop. Results are copied into
// locals of the test, because by default the tree and its nodes are gone once the call returns.
struct ChooserTest : ::testing::Test {
  rt::TestClock clock;
  // Declared after clock, which it refers to, so it is destroyed first.
  rt::ClockScope scope{clock};
  gui::ScriptedMenuChooser menu;
  gui::MenuChooser* previousMenu = nullptr;
  testing_support::TempDir tmp;
  std::string base;  // the temporary folder as the tree shows it (852)
  gui::Dialog* app = nullptr;
  std::vector<std::function<bool()>> steps;  // a step returns false to be tried again
  // Index of the step to run. A test that calls the chooser again must set it back to 0 along with
  // the new list: after a one-step script it stands at 1, and a new one-step list would not run at
  // all.
  std::size_t next = 0;

  void SetUp() override {
    previousMenu = gui::setMenuChooser(&menu);
    base = rt::ansiToOem(tmp.path());
    app = dialogs_testing::showOwner({50, 50}, {800, 600}, true);
    // At most one step runs per idle call, so what a step has posted can be handled before the
    // following one looks at the result. A step that returns false keeps its place and is the way
    // to wait for a dialog to open or close. Past the end of the list the hook does nothing.
    gui::setIdleHook([this] {
      if (next < steps.size() && steps[next]()) ++next;
    });
  }
  void TearDown() override {
    // Some tests leave a kept, hidden chooser behind; it has to go before the next test, which
    // would otherwise find its old tree and field.
    NRVDIRSELECT("CLOSE");
    // menu is a member of this fixture, so the library must not be left pointing to it.
    gui::setMenuChooser(previousMenu);
    dialogs_testing::closeAllWindows();
  }
  // base ends with a separator, so the relative name is simply appended. The joined path is in 852
  // and is converted for the file call. A failed ASSERT here leaves this helper but not the test
  // that called it.
  void mkdir(std::string_view rel852) { ASSERT_TRUE(rt::makeFolder(rt::oemToAnsi(base + std::string(rel852)))); }
  bool exists(std::string_view rel852) { return rt::folderExists(rt::oemToAnsi(base + std::string(rel852))); }

  // The last dialog in the list is taken as the one in front; the list must not be empty.
  static gui::Dialog* top() { return gui::dialogs().back(); }
  // Found by its caption, hidden or not, so a kept chooser is found as well. The tests use nullptr
  // as the sign that the dialog has been destroyed.
  static gui::Dialog* chooser() {
    for (gui::Dialog* d : gui::dialogs())
      if (d->caption() == "Wybierz katalog") return d;
    return nullptr;
  }
  // Looks at direct children and takes the first of kind k. The cast is unchecked, so T has to be
  // the class that belongs to k.
  template <class T>
  static T* child(gui::Window* parent, gui::Kind k) {
    for (gui::Window* w : parent->children())
      if (w->kind() == k) return static_cast<T*>(w);
    return nullptr;
  }
  // Like pathField, needs an existing chooser: the result of chooser() is used without a check.
  static gui::TreeView* tree() { return child<gui::TreeView>(chooser()->drawingArea(), gui::Kind::Tree); }
  static gui::Entry* pathField() { return child<gui::Entry>(chooser()->drawingArea(), gui::Kind::Entry); }
  static void key(int k, gui::Window* to) { gui::postEvent(gui::kEvKeyboard, k, {}, to); }
  // A right click on a node, as the system delivers it to the event loop.
  static void rightClick(gui::TreeNode* n) {
    // The node's position counts y from the bottom of the tree, while the mouse message counts it
    // from the top of the client area, hence rc.bottom - p[1]. In a client area 200 high, a node
    // at y 180 is clicked at 20.
    gui::Vec p = tree()->itemPos(n);
    RECT rc;
    GetClientRect(static_cast<HWND>(tree()->hwnd()), &rc);
    PostMessageW(static_cast<HWND>(tree()->hwnd()), WM_RBUTTONDOWN, MK_RBUTTON,
                 MAKELPARAM(static_cast<int>(p[0]), static_cast<int>(rc.bottom - p[1])));
  }
  // The top window is a message or entry dialog with this title.
  static bool topIs(std::string_view title) { return top()->caption() == title; }
  // Depth first through the nodes the tree already holds; from itself is not compared. Case is
  // ignored, but the path must end with a backslash as the node data does: "A\" matches and "A"
  // does not.
  static gui::TreeNode* findNode(gui::TreeNode* from, const std::string& path) {
    for (gui::TreeNode* c : from->childList()) {
      if (rt::upper(c->data) == rt::upper(path)) return c;
      if (gui::TreeNode* n = findNode(c, path)) return n;
    }
    return nullptr;
  }
  // The "Uwaga!" box: its text into text, closed with Esc.
  std::function<bool()> warningRead(std::string& text) {
    return [&text] {
      if (!topIs("Uwaga!")) return false;
      // The message is not a direct child of the drawing area: it is the caption of the first
      // child of a container in it. Children without children of their own, such as plain buttons,
      // are passed over.
      for (gui::Window* w : top()->drawingArea()->children())
        if (!w->children().empty()) text = w->children()[0]->caption();
      key(gui::kKeyEsc, top());
      return true;
    };
  }
  // Back on the chooser: Esc leaves it.
  std::function<bool()> chooserLeft() {
    return [] {
      // Waits while a nested dialog is still in front, so the Esc reaches the chooser and not that
      // dialog.
      if (top() != chooser()) return false;
      key(gui::kKeyEsc, tree());
      return true;
    };
  }
  // The nested text entry: types the name and accepts it.
  std::function<bool()> typeName(std::string title, std::string name) {
    return [title, name] {
      if (!topIs(title)) return false;
      gui::Entry* e = child<gui::Entry>(top(), gui::Kind::Entry);
      e->setText(name);
      key(gui::kKeyEnter, e);
      return true;
    };
  }
};

TEST_F(ChooserTest, CloseWithoutAKeptDialogDoesNothing) {
  std::size_t before = gui::dialogs().size();
  EXPECT_EQ(NRVDIRSELECT("CLOSE"), "");
  EXPECT_EQ(gui::dialogs().size(), before);
}

// The start folder is given in other letter case and without the closing backslash; the selected
// node, the field and the result must still name Data with the backslash.
TEST_F(ChooserTest, WalksToTheStartFolderAndOkReturnsIt) {
  mkdir("Data");
  mkdir("Data\\Sub");
  mkdir("Data\\Sub\\Deep");
  std::string selected, field;
  std::size_t subChildren = 0;
  steps = {[&] {
    gui::TreeNode* s = tree()->selected();
    selected = s ? s->data : "";
    field = pathField()->text();
    gui::TreeNode* data = findNode(tree()->root(), base + "Data\\");
    // 99 marks a node that was not found, so that case cannot pass for the expected count of 1.
    // Deep lies one level further down and is not counted.
    subChildren = data ? data->children.size() : 99;
    key(gui::kKeyEnter, tree());
    return true;
  }};
  std::string got = NRVDIRSELECT(base + "dAtA");
  // Compared without case, so the test leaves open whether the spelling comes from the disk or
  // from the argument.
  EXPECT_EQ(rt::upper(selected), rt::upper(base + "Data\\"));
  EXPECT_EQ(rt::upper(field), rt::upper(base + "Data\\"));
  EXPECT_EQ(subChildren, 1u);  // the start folder's sub-folders are read
  EXPECT_EQ(rt::upper(got), rt::upper(base + "Data\\"));
  EXPECT_EQ(chooser(), nullptr);  // destroyed by default
}

TEST_F(ChooserTest, DrivesAreListedWithTheirIcons) {
  std::vector<std::pair<std::string, int>> drives;
  steps = {[&] {
    for (gui::TreeNode* d : tree()->root()->childList()) drives.emplace_back(d->data, d->images[0]);
    key(gui::kKeyEsc, tree());
    return true;
  }};
  EXPECT_EQ(NRVDIRSELECT(base), "");
  ASSERT_FALSE(drives.empty());
  bool sawC = false;
  for (auto& [root, icon] : drives) {
    EXPECT_EQ(root.size(), 3u);
    EXPECT_EQ(root.substr(1), ":\\");
    // True when C: is listed and also has this icon, so the one flag checks both. The test needs a
    // machine whose C: is a fixed drive.
    if (root == "C:\\") sawC = icon == 2102;  // a fixed drive
  }
  EXPECT_TRUE(sawC);
}

TEST_F(ChooserTest, OkWithoutAPathWarnsAndStaysOpen) {
  std::string warning;
  steps = {[&] {
             // Blanks alone must count as no path.
             pathField()->setText("   ");
             // The buttons are picked by their place among the drawing area's children: 2 is OK
             // and 3 is Cancel, as in the resize test. A control added before them shifts these
             // numbers.
             gui::postEvent(gui::kEvActivate, {}, {}, chooser()->drawingArea()->children()[2]);  // OK
             return true;
           },
           warningRead(warning), chooserLeft()};
  // Empty because chooserLeft cancels after the warning has been closed.
  EXPECT_EQ(NRVDIRSELECT(base), "");
  EXPECT_EQ(warning, "Nie wybrano żadanego katalogu!"_852);
}

// Neither Nowy nor Pod exists. One confirmation must make both, and the result gains the closing
// backslash that the typed path lacks.
TEST_F(ChooserTest, OkOnAMissingPathCreatesItLevelByLevel) {
  steps = {[&] {
             pathField()->setText(base + "Nowy\\Pod");
             key(gui::kKeyEnter, pathField());
             return true;
           },
           [&] {
             if (!topIs("Uwaga!")) return false;
             key(gui::kKeyEnter, gui::focusWindow());  // "Potwierdzam"
             return true;
           }};
  EXPECT_EQ(NRVDIRSELECT(base), base + "Nowy\\Pod\\");
  EXPECT_TRUE(exists("Nowy\\Pod"));
}

TEST_F(ChooserTest, CancelKeepsTheLastChoiceAndAKeptDialogItsState) {
  mkdir("A");
  steps = {[&] {
    key(gui::kKeyEnter, tree());
    return true;
  }};
  // With false as the second argument the dialog is hidden after OK instead of destroyed, and the
  // choice A is remembered.
  ASSERT_EQ(NRVDIRSELECT(base + "A", false), base + "A\\");
  gui::Dialog* kept = chooser();
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->visible());
  // The same start again: the tree and the field stay; the close box cancels.
  std::string field;
  next = 0;
  steps = {[&] {
    field = pathField()->text();
    // This text is cancelled, so it must not become the last choice, yet it stays in the kept
    // dialog's field for the third call to find.
    pathField()->setText("zmienione");
    // Posted to the chooser's window, as a click on the close box would arrive.
    PostMessageW(static_cast<HWND>(chooser()->hwnd()), WM_CLOSE, 0, 0);
    return true;
  }};
  EXPECT_EQ(NRVDIRSELECT(base + "A\\", false), "");
  EXPECT_EQ(chooser(), kept);
  EXPECT_EQ(field, base + "A\\");
  // No start folder: the last choice, which the cancel left alone.
  next = 0;
  steps = {[&] {
    field = pathField()->text();
    key(gui::kKeyEsc, tree());
    return true;
  }};
  EXPECT_EQ(NRVDIRSELECT(), "");
  EXPECT_EQ(field, "zmienione");  // same as the last choice: nothing walked
  EXPECT_EQ(NRVDIRSELECT("CLOSE"), "");
  EXPECT_EQ(chooser(), nullptr);
}

TEST_F(ChooserTest, AScreenThatEndsWhileTheChooserWaitsClosesItAsACancel) {
  // A button of the program's other window closes the kept chooser, as a
  // screen does when it ends; the chooser's loop serves that button too.
  gui::PushButton* back = gui::createButton(app->drawingArea(), {10, 10}, {120, 30}, "Poprzedni ekran");
  back->onActivate = [] { NRVDIRSELECT("CLOSE"); };
  int passes = 0;
  steps = {[&] {
             gui::postEvent(gui::kEvActivate, {}, {}, back);
             return true;
           },
           [&]() -> bool {
             if (++passes > 3) throw std::runtime_error("the chooser kept waiting");
             return false;
           }};
  EXPECT_EQ(NRVDIRSELECT(base, false), "");
  EXPECT_EQ(chooser(), nullptr);
  // The next call builds a new dialog.
  next = 0;
  steps = {[&] {
    key(gui::kKeyEsc, tree());
    return true;
  }};
  EXPECT_EQ(NRVDIRSELECT(base, false), "");
  EXPECT_NE(chooser(), nullptr);
}

// Rodzic is the selected node, so Insert works below it. The script gives two refused names, one
// good name, and then blanks in a second entry.
TEST_F(ChooserTest, InsertMakesASubfolderAndRefusesNamesThatLeaveIt) {
  mkdir("Rodzic");
  std::vector<std::string> children;
  steps = {[&] {
             key(gui::kKeyInsert, tree());
             return true;
           },
           // Names with a separator or ".." are refused; the entry stays open.
           typeName("Nowy katalog", "..\\Ucieczka"), typeName("Nowy katalog", "a\\b"),
           typeName("Nowy katalog", "Nowy"),
           [&] {
             // The entry must have closed on the good name before Insert is pressed again.
             if (top() != chooser()) return false;
             key(gui::kKeyInsert, tree());
             return true;
           },
           typeName("Nowy katalog", "   "),  // blanks: nothing made, nothing added
           [&] {
             if (top() != chooser()) return false;
             for (gui::TreeNode* c : tree()->selected()->childList()) children.push_back(c->caption);
             key(gui::kKeyEsc, tree());
             return true;
           }};
  NRVDIRSELECT(base + "Rodzic");
  EXPECT_TRUE(exists("Rodzic\\Nowy"));
  // Where the folder would land, beside Rodzic, if the ".." were followed.
  EXPECT_FALSE(exists("Ucieczka"));
  EXPECT_FALSE(exists("Rodzic\\a"));
  EXPECT_EQ(children, std::vector<std::string>{"Nowy"});
  // One pause of 20 per refused name; the blank name adds none.
  EXPECT_EQ(clock.pauses(), (std::vector<int>{20, 20}));  // two refusals flashed
}

TEST_F(ChooserTest, RenameFromTheMenuCarriesThePathsBelow) {
  mkdir("A");
  mkdir("A\\X");
  mkdir("A\\X\\Y");
  std::vector<std::string> paths;
  std::string field;
  // Answers are queued before the call and count from 1: answer 2 picks the item the tests read as
  // shown[...][1].
  menu.answer(5);  // "~Zmień nazwę"
  steps = {[&] {
             gui::TreeNode* a = findNode(tree()->root(), base + "A\\");
             rightClick(a);
             return true;
           },
           typeName("Zmiana nazwy", "B"),
           [&] {
             if (top() != chooser()) return false;
             // Finding the node under its new path already shows that its data was changed. If it
             // is missing, paths stays empty and the comparison below fails without touching a
             // null node.
             gui::TreeNode* b = findNode(tree()->root(), base + "B\\");
             if (b) {
               paths.push_back(b->data);
               for (gui::TreeNode* x : b->childList()) {
                 paths.push_back(x->data);
                 for (gui::TreeNode* y : x->childList()) paths.push_back(y->data);
               }
             }
             field = pathField()->text();
             key(gui::kKeyEsc, tree());
             return true;
           }};
  NRVDIRSELECT(base + "A");
  EXPECT_EQ(paths, (std::vector<std::string>{base + "B\\", base + "B\\X\\", base + "B\\X\\Y\\"}));
  EXPECT_EQ(field, base + "B\\");
  EXPECT_TRUE(exists("B\\X\\Y"));
  EXPECT_FALSE(exists("A"));
  ASSERT_EQ(menu.shown.size(), 1u);
  EXPECT_EQ(menu.shown[0][1], "~Zwiń"_852);  // the right click expanded A
}

// M starts closed. The right click opens it, so the first menu offers "~Zwiń" and the answer
// closes it. The second click hits no node, so the menu speaks for the selected M, which is closed
// by now, and the same answer opens it again.
TEST_F(ChooserTest, MenuBesideTheNodesOpensOrClosesTheSelectedNodeAsItStandsNow) {
  mkdir("M");
  mkdir("M\\N");
  bool nowhere = false, openAfter = false;
  menu.answer(2);  // "~Zwiń" on the right-clicked M
  menu.answer(2);  // then, beside the nodes: M is closed, so "~Rozwiń"
  steps = {[&] {
             rightClick(findNode(tree()->root(), base + "M\\"));
             return true;
           },
           [&] {
             gui::TreeNode* m = findNode(tree()->root(), base + "M\\");
             // At M's height but 6 in from the tree's right edge, past the end of the caption.
             // nodeAt confirms that the point hits no node, since otherwise this would repeat the
             // first case.
             gui::Vec p{tree()->size()[0] - 6, tree()->itemPos(m)[1]};
             nowhere = tree()->nodeAt(p) == nullptr;
             RECT rc;
             GetClientRect(static_cast<HWND>(tree()->hwnd()), &rc);
             PostMessageW(static_cast<HWND>(tree()->hwnd()), WM_RBUTTONDOWN, MK_RBUTTON,
                          MAKELPARAM(static_cast<int>(p[0]), static_cast<int>(rc.bottom - p[1])));
             return true;
           },
           [&] {
             openAfter = findNode(tree()->root(), base + "M\\")->expanded();
             key(gui::kKeyEsc, tree());
             return true;
           }};
  NRVDIRSELECT(base + "M");
  EXPECT_TRUE(nowhere);
  ASSERT_EQ(menu.shown.size(), 2u);
  EXPECT_EQ(menu.shown[0][1], "~Zwiń"_852);
  EXPECT_EQ(menu.shown[1][1], "~Rozwiń"_852);
  EXPECT_TRUE(openAfter);
}

TEST_F(ChooserTest, DeleteFromTheMenuRemovesEverythingAfterConfirmation) {
  mkdir("P");
  mkdir("P\\Del");
  mkdir("P\\Del\\Ukryty");
  std::string ro = rt::oemToAnsi(base + "P\\Del\\tylko.txt");
  ASSERT_TRUE(rt::writeWholeFile(ro, "x"));
  // Windows refuses to delete a read-only file, so the delete has to clear the attribute first.
  // The hidden folder must be found too: anything left inside would keep Del from being removed.
  SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA(rt::oemToAnsi(base + "P\\Del\\Ukryty").c_str(), FILE_ATTRIBUTE_HIDDEN);
  std::vector<std::string> buttons;
  std::string selectedAfter;
  auto rightClickDel = [&] {
    // P has to be open so that Del has a row in the tree to click on.
    tree()->expand(findNode(tree()->root(), base + "P\\"), true);
    rightClick(findNode(tree()->root(), base + "P\\Del\\"));
    return true;
  };
  // Two answers, one for each right click: the first delete is given up, the second confirmed.
  menu.answer(6);
  menu.answer(6);
  steps = {rightClickDel,
           [&] {  // first time: "Rezygnuje"
             if (!topIs("Kasowanie katalogu")) return false;
             for (gui::Window* w : top()->drawingArea()->children())
               if (w->kind() == gui::Kind::Button) buttons.push_back(w->caption());
             key(gui::kKeyEsc, top());
             return true;
           },
           [&] {
             // The confirmation box must be gone before the second right click, or the click would
             // go to a tree that is still blocked by it.
             if (top() != chooser()) return false;
             return rightClickDel();
           },
           [&] {
             if (!topIs("Kasowanie katalogu")) return false;
             key(gui::kKeyEnter, gui::focusWindow());  // "Potwierdzam"
             return true;
           },
           [&] {
             if (top() != chooser()) return false;
             selectedAfter = tree()->selected() ? tree()->selected()->data : "";
             key(gui::kKeyEsc, tree());
             return true;
           }};
  EXPECT_EQ(NRVDIRSELECT(base + "P"), "");
  EXPECT_EQ(buttons, (std::vector<std::string>{"Potwierdzam", "Rezygnuje"}));
  EXPECT_FALSE(exists("P\\Del"));
  EXPECT_TRUE(exists("P"));
  // With its node gone, the selection moves to the parent.
  EXPECT_EQ(selectedAfter, base + "P\\");
}

// A file held open elsewhere keeps its folder, and so the folder being
// deleted: its node stays with the sub-folders that are still there.
TEST_F(ChooserTest, APartialDeleteKeepsTheNodeWithWhatIsLeftBelowIt) {
  mkdir("P");
  mkdir("P\\Del");
  mkdir("P\\Del\\Gone");
  mkdir("P\\Del\\Kept");
  const std::string held = rt::oemToAnsi(base + "P\\Del\\Kept\\held.txt");
  ASSERT_TRUE(rt::writeWholeFile(held, "x"));
  // Share mode 0 lets nobody else open or delete the file while h is open, so held.txt, Kept and
  // Del must survive the delete.
  HANDLE h = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::string> before, after;
  bool openAfter = false;
  // Reads the tree and not the disk. Del's node must still be there, for the result of findNode is
  // used unchecked.
  auto children = [&] {
    std::vector<std::string> out;
    for (gui::TreeNode* c : findNode(tree()->root(), base + "P\\Del\\")->childList()) out.push_back(c->caption);
    return out;
  };
  menu.answer(6);
  steps = {[&] {
             tree()->expand(findNode(tree()->root(), base + "P\\"), true);
             rightClick(findNode(tree()->root(), base + "P\\Del\\"));
             return true;
           },
           [&] {
             if (!topIs("Kasowanie katalogu")) return false;
             // Taken while the box is open, so it shows the tree before anything is deleted.
             before = children();
             key(gui::kKeyEnter, gui::focusWindow());  // "Potwierdzam"
             return true;
           },
           [&] {
             if (top() != chooser()) return false;
             after = children();
             openAfter = findNode(tree()->root(), base + "P\\Del\\")->expanded();
             key(gui::kKeyEsc, tree());
             return true;
           }};
  NRVDIRSELECT(base + "P");
  // Released after the chooser has returned, so that the temporary folder can be cleared away.
  CloseHandle(h);
  EXPECT_EQ(before, (std::vector<std::string>{"Gone", "Kept"}));
  EXPECT_FALSE(exists("P\\Del\\Gone"));
  EXPECT_EQ(after, std::vector<std::string>{"Kept"});
  EXPECT_TRUE(openAfter);
}

TEST_F(ChooserTest, DeleteOfADriveIsRefused) {
  std::string warning;
  menu.answer(6);
  steps = {[&] {
             // The drive is selected first, then clicked, and the refusal comes as a plain warning
             // in place of the confirmation box.
             tree()->select(findNode(tree()->root(), "C:\\"));
             rightClick(findNode(tree()->root(), "C:\\"));
             return true;
           },
           warningRead(warning), chooserLeft()};
  NRVDIRSELECT(base);
  EXPECT_EQ(warning, "Skasowanie zawartości całego dysku\r nie jest możliwe!"_852);  // ";" breaks the line
}

TEST_F(ChooserTest, ResizeGrowsTheTreeAndKeepsTheButtonsInProportion) {
  gui::Vec treeSize{}, okPos{}, escPos{}, start{};
  steps = {[&] {
    start = chooser()->size();
    // Width goes from 236 to 472, so the tree becomes 472 - 32 = 440 wide; its height follows the
    // added 100, less a fixed 130.
    chooser()->setSize({start[0] * 2, start[1] + 100});
    treeSize = tree()->size();
    okPos = chooser()->drawingArea()->children()[2]->position();
    escPos = chooser()->drawingArea()->children()[3]->position();
    key(gui::kKeyEsc, tree());
    return true;
  }};
  NRVDIRSELECT(base);
  EXPECT_EQ(start[0], 236);
  EXPECT_EQ(treeSize, (gui::Vec{start[0] * 2 - 32, start[1] + 100 - 130}));
  // Only the 60 and the 168 scale with the width; the 48 is fixed. Doubled, that gives x = 120 -
  // 48 = 72 for OK and 336 - 48 = 288 for Cancel, with y still 12.
  EXPECT_EQ(okPos, (gui::Vec{60 * 2 - 48, 12}));
  EXPECT_EQ(escPos, (gui::Vec{168 * 2 - 48, 12}));
}

TEST_F(ChooserTest, HeightFollowsAShortOwner) {
  // The expected heights fit the owner's height less 24, held to 322 at most: 300 gives 276, while
  // 800 would give 776 and is cut to 322.
  for (auto [ownerHeight, want] : {std::pair{300.0, 276.0}, std::pair{800.0, 322.0}}) {
    gui::DialogOptions o;
    o.pos = {100, 100};
    o.size = {500, ownerHeight};
    gui::Dialog* owner = gui::createDialog(o);
    // Where the owner really stands: a small screen cuts a tall window down.
    gui::Vec at = owner->position(), tall = owner->size();
    gui::Vec size{}, pos{};
    next = 0;
    steps = {[&] {
      size = chooser()->size();
      pos = chooser()->position();
      key(gui::kKeyEsc, tree());
      return true;
    }};
    NRVDIRSELECT(base, true, owner);
    EXPECT_EQ(size, (gui::Vec{236, want}));
    // The chooser stands 12 in from the owner's left and top edges. As y counts upwards, the top
    // gap is reached by subtracting: an owner 300 high gives 300 - 276 - 12 = 12 above its lower
    // edge.
    EXPECT_EQ(pos, (gui::Vec{at[0] + 12, at[1] + tall[1] - want - 12}));
    owner->destroy();
  }
}

TEST_F(ChooserTest, SpaceOpensAndClosesTheSelectedNode) {
  mkdir("S");
  mkdir("S\\T");
  std::vector<bool> open;
  auto press = [&] {
    // Sent to the path field, not to the tree: Space there still acts on the selected node.
    key(gui::kKeySpace, pathField());
    return true;
  };
  auto look = [&] {
    open.push_back(tree()->selected()->expanded());
    return true;
  };
  // Looking and pressing are separate steps, so each look runs in a later idle call than the key
  // press before it and sees its effect.
  steps = {look, press, look, press, look, [&] {
             key(gui::kKeyEsc, tree());
             return true;
           }};
  NRVDIRSELECT(base + "S");
  EXPECT_EQ(open, (std::vector<bool>{false, true, false}));
}

}  // namespace
