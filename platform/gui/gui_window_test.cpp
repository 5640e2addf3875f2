// The GUI objects under Wine's null driver: geometry from the lower left,
// the event queue and its dropped events, keys and the focus.
#include "platform/gui/gui.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "platform/rt/clock.h"
#include "platform/rt/text.h"

using namespace rt::literals;

namespace {

// Drives real windows and compares what the GUI objects report with what Win32 says about the same
// handles. Most tests build a dialog here, put controls on its drawing area, then either call the
// objects or send messages to the handles behind them. Posted messages turn into events only
// inside nextEvent, and an event reaches callbacks only through dispatch, so the tests fetch and
// dispatch by hand. The windows, the queue and the idle hook are shared by the whole program, so
// the fixture clears them after each test.
gui::Dialog* makeDialog(gui::Vec pos = {100, 100}, gui::Vec size = {300, 200}) {
  gui::DialogOptions o;
  o.title = "Próba"_852;
  o.pos = pos;
  o.size = size;
  return gui::createDialog(o);
}

struct GuiTest : ::testing::Test {
  rt::TestClock clock;
  rt::ClockScope scope{clock};
  void TearDown() override {
    // The list is returned by value, so destroying dialogs does not disturb the loop over it.
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
    // A hook may hold references to locals of the finished test, so it must be gone before another
    // test waits.
    gui::setIdleHook(nullptr);
  }
};

TEST_F(GuiTest, PositionsCountFromTheLowerLeft) {
  gui::Dialog* d = makeDialog({100, 50}, {300, 200});
  RECT r;
  GetWindowRect(static_cast<HWND>(d->hwnd()), &r);
  EXPECT_EQ(r.left, 100);
  // Screen y grows downwards, so a distance of 50 from below becomes the desktop height less 50:
  // on a desktop 768 high the bottom edge is at 718.
  EXPECT_EQ(r.bottom, static_cast<LONG>(gui::desktopSize()[1]) - 50);
  gui::Vec a = gui::areaSize(d);
  gui::Static* s = gui::createStatic(d->drawingArea(), gui::StaticKind::Text, {10, 20}, {50, 30}, "x");
  RECT sr;
  GetWindowRect(static_cast<HWND>(s->hwnd()), &sr);
  // The lower left corner is the one to compare, as positions count from there; it is turned from
  // screen into client pixels of the drawing area first.
  POINT p{sr.left, sr.bottom};
  ScreenToClient(static_cast<HWND>(d->drawingArea()->hwnd()), &p);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, static_cast<LONG>(a[1]) - 20);
  // A dialog and its drawing area must report the same size, since callers lay out controls from
  // either.
  EXPECT_EQ(gui::areaSize(d->drawingArea()), a);
}

// A panel laid over a screen's controls (a progress window) lies above them,
// so they do not paint over it.
TEST_F(GuiTest, AChildDialogLiesOverTheControlsBesideIt) {
  gui::Dialog* d = makeDialog();
  gui::Window* area = d->drawingArea();
  gui::PushButton* b = gui::createButton(area, {10, 10}, {100, 30}, "Przycisk", nullptr);
  gui::DialogOptions o;
  o.owner = d;
  o.child = true;
  // The panel covers the whole area, so it overlaps the button created before it.
  o.size = gui::areaSize(d);
  o.titleBar = false;
  gui::Dialog* panel = gui::createDialog(o);
  // GW_CHILD gives the child at the top of the Z order, so the later panel must have been put
  // above the older button and not below it.
  HWND top = GetWindow(static_cast<HWND>(area->hwnd()), GW_CHILD);
  EXPECT_EQ(top, static_cast<HWND>(panel->hwnd()));
  EXPECT_NE(top, static_cast<HWND>(b->hwnd()));
}

TEST_F(GuiTest, CaptionsGoToWindowsAsUtf16) {
  gui::Dialog* d = makeDialog();
  wchar_t buf[64];
  GetWindowTextW(static_cast<HWND>(d->hwnd()), buf, 64);
  EXPECT_EQ(std::wstring(buf), L"Próba");
  gui::Entry* e = gui::createEntry(d->drawingArea(), {10, 10}, {100, 24}, 5);
  e->setText("Łąka"_852);
  EXPECT_EQ(e->text(), "Łąka"_852);
  // The text is changed behind the object's back, as typing would do; text() has to read the
  // control and not return what setText was given.
  SetWindowTextW(static_cast<HWND>(e->hwnd()), L"ŹĆ");
  EXPECT_EQ(e->text(), "ŹĆ"_852);
}

// Another process reads a window's stored text without sending it a message,
// as InternalGetWindowText does here: every kind of static carries its text.
TEST_F(GuiTest, StaticsCarryTheirTextForOtherProcesses) {
  gui::Dialog* d = makeDialog();
  auto stored = [](gui::Window* w) {
    wchar_t buf[128] = {};
    InternalGetWindowText(static_cast<HWND>(w->hwnd()), buf, 128);
    return std::wstring(buf);
  };
  for (gui::StaticKind k : {gui::StaticKind::Text, gui::StaticKind::GroupBox, gui::StaticKind::RaisedBox,
                            gui::StaticKind::Frame}) {
    gui::Static* s = gui::createStatic(d->drawingArea(), k, {10, 10}, {200, 40}, "Błąd"_852);
    EXPECT_EQ(stored(s), L"Błąd");
    s->setCaption("Kopiowanie\rplików"_852);
    // The program breaks lines with a lone CR, while the window stores CR LF. Only the stored text
    // is converted; caption() must give back the CR form.
    EXPECT_EQ(stored(s), L"Kopiowanie\r\nplików");
    EXPECT_EQ(s->caption(), "Kopiowanie\rplików"_852);  // the painted text keeps the program's form
  }
}

// A line keeps the height 0 it was given; the system's window is the two
// pixels of the line, its top edge at the line's position.
TEST_F(GuiTest, ASunkenLineIsTwoPixelsBelowItsPosition) {
  gui::Dialog* d = makeDialog();
  const double H = gui::areaSize(d)[1];
  gui::Static* line = gui::createStatic(d->drawingArea(), gui::StaticKind::SunkenLine, {10, 40}, {150, 0});
  EXPECT_EQ(line->size(), (gui::Vec{150, 0}));
  RECT r;
  GetWindowRect(static_cast<HWND>(line->hwnd()), &r);
  // The rectangle is passed as two points, its upper left and lower right corners, so both edges
  // move from screen to client pixels in one call.
  MapWindowPoints(nullptr, static_cast<HWND>(d->drawingArea()->hwnd()), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 2);
  EXPECT_EQ(r.left, 10);
  // Adding 0.5 before the cut to a whole number rounds to the nearest pixel. With an area 170 high
  // the line runs from 130 to 132, although the static itself still says y 40 and height 0.
  EXPECT_EQ(r.top, static_cast<LONG>(H - 40 + 0.5));
}

TEST_F(GuiTest, EntryFieldTakesNoMoreThanItsBuffer) {
  gui::Dialog* d = makeDialog();
  gui::Entry* e = gui::createEntry(d->drawingArea(), {10, 10}, {100, 24}, 3);
  d->show();
  e->setFocus();
  // The characters go straight to the field's window procedure, past the event queue, so the limit
  // has to be held by the control itself: a, b and c fill the buffer of 3 and the rest are
  // refused.
  for (wchar_t c : std::wstring(L"abcdef")) SendMessageW(static_cast<HWND>(e->hwnd()), WM_CHAR, c, 0);
  EXPECT_EQ(e->text(), "abc");
}

TEST_F(GuiTest, EventsForADestroyedWindowAreDropped) {
  gui::Dialog* d = makeDialog();
  gui::Dialog* other = makeDialog();
  // The event for the doomed dialog is posted first. If destroy left it in the queue, the next
  // fetch would return it with a target that no longer exists.
  gui::postEvent(gui::kEvClose, {}, {}, d);
  gui::postEvent(gui::kEvActivate, {}, {}, other);
  d->destroy();
  auto e = gui::nextEvent(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, gui::kEvActivate);
  EXPECT_EQ(e->target, other);
  // The empty second fetch shows that the close event was removed and not merely moved behind the
  // other one.
  EXPECT_FALSE(gui::nextEvent(10).has_value());
}

TEST_F(GuiTest, SystemKeysBecomeKeyboardEvents) {
  gui::Dialog* d = makeDialog();
  gui::PushButton* b = gui::createButton(d->drawingArea(), {10, 10}, {80, 24}, "OK");
  HWND h = static_cast<HWND>(b->hwnd());
  // Each row is a system message with its parameter and the key number the event must carry.
  struct Case {
    UINT msg;
    WPARAM wp;
    int key;
  } cases[] = {{WM_KEYDOWN, VK_RETURN, gui::kKeyEnter}, {WM_KEYDOWN, VK_ESCAPE, gui::kKeyEsc},
               {WM_KEYDOWN, VK_LEFT, gui::kKeyLeft},    {WM_KEYDOWN, VK_DOWN, gui::kKeyDown},
               {WM_KEYDOWN, VK_INSERT, gui::kKeyInsert}, {WM_SYSKEYDOWN, 'H', gui::kKeyAltH},
               {WM_CHAR, 0x144 /* ń */, static_cast<unsigned char>("ń"_852[0])},
               {WM_CHAR, 'n', 'n'}};
  for (const Case& c : cases) {
    // The message is posted, not sent, so that nextEvent has to take it from the system's queue
    // and translate it.
    PostMessageW(h, c.msg, c.wp, 0);
    auto e = gui::nextEvent(10);
    ASSERT_TRUE(e.has_value()) << c.key;
    EXPECT_EQ(e->code, gui::kEvKeyboard);
    EXPECT_EQ(e->p1.num(), c.key);
    EXPECT_EQ(e->target, b);
  }
}

TEST_F(GuiTest, ClickAndCloseBoxBecomeEvents) {
  gui::Dialog* d = makeDialog();
  gui::PushButton* b = gui::createButton(d->drawingArea(), {10, 10}, {80, 24}, "OK");
  // BM_CLICK is sent and so finishes before the close message is even posted; that is why the
  // activation must come out first.
  SendMessageW(static_cast<HWND>(b->hwnd()), BM_CLICK, 0, 0);
  PostMessageW(static_cast<HWND>(d->hwnd()), WM_CLOSE, 0, 0);
  auto e = gui::nextEvent(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, gui::kEvActivate);
  EXPECT_EQ(e->target, b);
  e = gui::nextEvent(10);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, gui::kEvClose);
  EXPECT_EQ(e->target, d);
  // The close box only reports the wish to close. The dialog lives on until the program destroys
  // it.
  EXPECT_TRUE(gui::alive(d));
}

TEST_F(GuiTest, TabMovesTheFocusAmongTabStopsWithCallbacks) {
  gui::Dialog* d = makeDialog();
  std::vector<std::string> log;
  gui::PushButton* b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = gui::createButton(d->drawingArea(), {10.0 + 90 * i, 10}, {80, 24}, std::to_string(i));
    b[i]->tabStop = true;
    // The index is captured by value because the loop variable changes; the log is shared by
    // reference.
    b[i]->onFocusGained = [&log, i] { log.push_back("+" + std::to_string(i)); };
    b[i]->onFocusLost = [&log, i] { log.push_back("-" + std::to_string(i)); };
  }
  // The middle button stops being a tab stop, so every move below has to step over it.
  b[1]->tabStop = false;
  d->show();
  b[0]->setFocus();
  EXPECT_TRUE(b[0]->hasFocus());
  // The key is addressed to the dialog, not to the focused button, and still moves the focus on
  // from button 0 to button 2.
  gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, d);
  gui::dispatch(*gui::nextEvent(10));
  EXPECT_TRUE(b[2]->hasFocus());
  // Tab on the last stop wraps round to the first, from button 2 to button 0.
  gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, b[2]);  // a control hands Tab to its parent
  gui::dispatch(*gui::nextEvent(10));
  EXPECT_TRUE(b[0]->hasFocus());
  // Shift+Tab goes backwards and wraps the other way, from button 0 to button 2.
  gui::postEvent(gui::kEvKeyboard, gui::kKeyShiftTab, {}, d->drawingArea());
  gui::dispatch(*gui::nextEvent(10));
  EXPECT_TRUE(b[2]->hasFocus());
  EXPECT_EQ(gui::focusWindow(), b[2]);
  // The old holder hears of its loss before the new one hears of its gain, and button 1 never
  // appears.
  std::vector<std::string> want{"+0", "-0", "+2", "-2", "+0", "-0", "+2"};
  EXPECT_EQ(log, want);
}

TEST_F(GuiTest, CloseOnTheDrawingAreaReachesTheDialog) {
  gui::Dialog* d = makeDialog();
  int closed = 0;
  d->onClose = [&] { ++closed; };
  // The close event is aimed at the inner area, which has no handler of its own here, so it has to
  // be passed up to the dialog.
  gui::postEvent(gui::kEvClose, {}, {}, d->drawingArea());
  gui::dispatch(*gui::nextEvent(10));
  EXPECT_EQ(closed, 1);
}

TEST_F(GuiTest, ResizeCallbackGetsOldAndNewSizeAndChildrenKeepBottomDistance) {
  gui::Dialog* d = makeDialog({100, 100}, {300, 200});
  gui::Static* s = gui::createStatic(d->drawingArea(), gui::StaticKind::Text, {10, 20}, {50, 30});
  gui::Vec oldSize{}, newSize{};
  d->onResize = [&](gui::Vec o, gui::Vec n) { oldSize = o; newSize = n; };
  // No event is fetched afterwards, so the callback has to run within setSize itself.
  d->setSize({350, 260});
  EXPECT_EQ(oldSize, (gui::Vec{300, 200}));
  EXPECT_EQ(newSize, (gui::Vec{350, 260}));
  RECT sr;
  GetWindowRect(static_cast<HWND>(s->hwnd()), &sr);
  POINT p{sr.left, sr.bottom};
  ScreenToClient(static_cast<HWND>(d->drawingArea()->hwnd()), &p);
  // The system keeps a child at its distance from the top. To stay 20 above the bottom, the static
  // has to be moved down by as much as the area grew, here 60 pixels.
  EXPECT_EQ(p.y, static_cast<LONG>(gui::areaSize(d)[1]) - 20);
}

TEST_F(GuiTest, FillsSurviveAndANewFullFillReplacesThem) {
  gui::Dialog* d = makeDialog();
  gui::Static* s = gui::createStatic(d->drawingArea(), gui::StaticKind::RaisedBox, {10, 10}, {100, 20});
  s->fillRect({1, 1}, {40, 18}, gui::kMagenta);
  // Same corner and colour, but reaching to 60 instead of 40, so it covers the first fill
  // completely and takes its place. Without this a bar that grows step by step would pile up one
  // fill for each step.
  s->fillRect({1, 1}, {60, 18}, gui::kMagenta);
  ASSERT_EQ(s->fills().size(), 1u);
  EXPECT_EQ(s->fills()[0].to[0], 60);
  UpdateWindow(static_cast<HWND>(s->hwnd()));  // a repaint keeps the fill
  EXPECT_EQ(s->fills().size(), 1u);
}

TEST_F(GuiTest, IdleHookRunsInsideTheWait) {
  gui::Dialog* d = makeDialog();
  int calls = 0;
  gui::setIdleHook([&] {
    // The wait below has no time limit, so only this post can end it. The first two calls post
    // nothing, which shows that the hook runs again while the queue stays empty.
    if (++calls == 3) gui::postEvent(gui::kEvActivate, {}, {}, d);
  });
  auto e = gui::nextEvent(std::nullopt);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->code, gui::kEvActivate);
  EXPECT_EQ(calls, 3);
}

TEST_F(GuiTest, TreeNodesSelectExpandAndHitTest) {
  gui::Dialog* d = makeDialog({100, 100}, {300, 300});
  d->show();
  gui::TreeView* t = gui::createTree(d->drawingArea(), {10, 10}, {250, 200});
  std::vector<std::string> marked, expanded;
  t->onItemMarked = [&](gui::TreeNode* n) { marked.push_back(n->data); };
  t->onItemExpanded = [&](gui::TreeNode* n) { expanded.push_back(n->data); };
  // A null parent puts the node at the top level of the tree.
  gui::TreeNode* c = t->addItem(nullptr, "C:\\", "C:\\", {2102, 2102, 2102});
  gui::TreeNode* a = t->addItem(c, "Ąa"_852, std::string("C:\\Ąa\\"_852), {2105, 2106, 2106});
  t->addItem(a, "x", std::string("C:\\Ąa\\x\\"_852), {2105, 2106, 2106});
  t->select(c);
  EXPECT_EQ(t->selected(), c);
  // Selecting from the program raises the marked callback once, unlike expanding from the program,
  // which stays silent.
  EXPECT_EQ(marked, std::vector<std::string>{"C:\\"});
  t->expand(c, true);
  EXPECT_TRUE(c->expanded());
  EXPECT_TRUE(expanded.empty());  // the program's own expansion raises nothing
  // The node is visible only because its parent was opened above; a position from itemPos must
  // lead back to the same node.
  EXPECT_EQ(t->nodeAt(t->itemPos(a)), a);
  // This point is near the lower right corner, far below the few rows shown, where no node lies.
  EXPECT_EQ(t->nodeAt({245, 5}), nullptr);
  // The keyboard's Right expands the selected node, with the callback.
  t->select(a);
  // The key works on the selected node, which has a child and can therefore open.
  t->handleEvent(gui::kEvKeyboard, gui::kKeyRight, {});
  EXPECT_TRUE(a->expanded());
  EXPECT_EQ(expanded, std::vector<std::string>{std::string("C:\\Ąa\\"_852)});
  t->removeItem(a);
  EXPECT_TRUE(c->children.empty());
  // The tree is 200 high, so y 190 from below is 10 pixels from its top, inside the first row.
  EXPECT_EQ(t->nodeAt({30, 190}), c);
}

// An open folder shows the open-folder image also while another node is
// selected, whether the program or the user opened it; closed, the normal one.
TEST_F(GuiTest, AnOpenNodeShowsItsExpandedImage) {
  gui::Dialog* d = makeDialog({100, 100}, {300, 300});
  d->show();
  gui::TreeView* t = gui::createTree(d->drawingArea(), {10, 10}, {250, 200});
  HWND h = static_cast<HWND>(t->hwnd());
  gui::TreeNode* a = t->addItem(nullptr, "a", "a", {2105, 2106, 2106});
  t->addItem(a, "x", "x", {2105, 2106, 2106});
  gui::TreeNode* b = t->addItem(nullptr, "b", "b", {2105, 2106, 2106});
  // Asks the control itself which image index the node has when unselected and when selected.
  auto images = [&](gui::TreeNode* n) {
    TVITEMW tv{};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = static_cast<HTREEITEM>(n->item);
    TreeView_GetItem(h, &tv);
    return std::pair{tv.iImage, tv.iSelectedImage};
  };
  t->select(b);
  // While the node is closed, its two indexes give the closed and the open image, because the
  // marked and expanded resources are the same number here.
  const auto [closed, open] = images(a);
  ASSERT_GE(closed, 0) << "the test program carries no folder icons";
  ASSERT_NE(closed, open);
  t->expand(a, true);
  EXPECT_EQ(images(a).first, open);
  t->expand(a, false);
  EXPECT_EQ(images(a).first, closed);
  t->select(a);
  SendMessageW(h, WM_KEYDOWN, VK_RIGHT, 0);  // the user opens it
  ASSERT_TRUE(a->expanded());
  // Moving the selection away matters: a selected node shows its selected image anyway, so only an
  // unselected one proves that the normal image was switched.
  t->select(b);
  EXPECT_EQ(images(a).first, open);
  // The selection is on b, which has neither children nor a parent node, so this Left leaves a
  // open; the one sent after selecting a closes it.
  SendMessageW(h, WM_KEYDOWN, VK_LEFT, 0);
  t->select(a);
  SendMessageW(h, WM_KEYDOWN, VK_LEFT, 0);  // and closes it
  ASSERT_FALSE(a->expanded());
  EXPECT_EQ(images(a).first, closed);
}

TEST_F(GuiTest, DisabledDialogIgnoresActivationsAndKeysOfItsButtons) {
  gui::Dialog* d = makeDialog();
  gui::PushButton* b = gui::createButton(d->drawingArea(), {10, 10}, {80, 24}, "OK");
  int runs = 0, keys = 0;
  b->onActivate = [&] { ++runs; };
  b->onKeyboard = [&](int) { ++keys; };
  d->disable();
  // The button itself was not disabled; it refuses input because it lies in a disabled dialog.
  EXPECT_FALSE(b->takesInput());
  // Posted events bypass the system's own blocking of disabled windows, so the GUI layer has to
  // refuse them.
  gui::postEvent(gui::kEvActivate, {}, {}, b);
  gui::postEvent(gui::kEvKeyboard, gui::kKeyEnter, {}, b);
  while (auto e = gui::nextEvent(0)) gui::dispatch(*e);
  EXPECT_EQ(runs + keys, 0);
  d->enable();
  gui::postEvent(gui::kEvActivate, {}, {}, b);
  gui::dispatch(*gui::nextEvent(0));
  // One run and not two: the activation refused earlier was dropped, not kept until the dialog was
  // enabled.
  EXPECT_EQ(runs, 1);
}

TEST_F(GuiTest, MouseEnteringAndLeavingRunTheCallbacks) {
  gui::Dialog* d = makeDialog();
  gui::PushButton* a = gui::createButton(d->drawingArea(), {10, 10}, {80, 24}, "A");
  gui::PushButton* b = gui::createButton(d->drawingArea(), {100, 10}, {80, 24}, "B");
  std::vector<std::string> log;
  for (auto [w, n] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
    std::string name = n;
    w->onMouseEnter = [&log, name] { log.push_back("in " + name); };
    w->onMouseLeave = [&log, name] { log.push_back("out " + name); };
  }
  PostMessageW(static_cast<HWND>(a->hwnd()), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  // A second move within the same button must not report another entry.
  PostMessageW(static_cast<HWND>(a->hwnd()), WM_MOUSEMOVE, 0, MAKELPARAM(6, 5));
  // No leave message is sent for the first button, so entering the second has to report "out a"
  // itself, and before "in b".
  PostMessageW(static_cast<HWND>(b->hwnd()), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  PostMessageW(static_cast<HWND>(b->hwnd()), WM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(gui::nextEvent(10).has_value());  // served inside, no events
  EXPECT_EQ(log, (std::vector<std::string>{"in a", "out a", "in b", "out b"}));
}

}  // namespace

namespace {

TEST_F(GuiTest, AWindowMovedOrSizedFromOutsideReportsWhereItIs) {
  gui::Dialog* d = makeDialog({100.5, 50}, {300, 200});
  // The system's window stands on whole pixels, yet the half must not be lost while nobody else
  // has moved the window.
  EXPECT_EQ(d->position(), (gui::Vec{100.5, 50}));  // the program's own values stay
  // The user drags and sizes it: the system moves the window itself.
  double deskH = gui::desktopSize()[1];
  // The system takes the top edge: 400 above the desktop's bottom less the height of 250 leaves
  // the lower edge at 150.
  SetWindowPos(static_cast<HWND>(d->hwnd()), nullptr, 240, static_cast<int>(deskH) - 400, 320, 250,
               SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(d->position(), (gui::Vec{240, 150}));
  EXPECT_EQ(d->size(), (gui::Vec{320, 250}));
  // A child keeps counting from its parent's lower left.
  gui::Static* host = gui::createStatic(d->drawingArea(), gui::StaticKind::Text, {0, 0}, {200, 150});
  gui::DialogOptions o;
  // The panel lies in a static, so its position counts from that static and not from the dialog's
  // area.
  o.owner = host;
  o.child = true;
  o.titleBar = false;
  o.pos = {5, 5};
  o.size = {100, 80};
  gui::Dialog* panel = gui::createDialog(o);
  // The top edge is 150 - 30 - 80 = 40 from the host's top; with a height of 80 the lower edge is
  // at 120, which leaves 30 below it.
  SetWindowPos(static_cast<HWND>(panel->hwnd()), nullptr, 20, 150 - 30 - 80, 100, 80, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(panel->position(), (gui::Vec{20, 30}));
}

TEST_F(GuiTest, DoubleClickSelectsANodeWithoutTheTreeTogglingItBack) {
  gui::Dialog* d = makeDialog({100, 100}, {300, 300});
  d->show();
  gui::TreeView* t = gui::createTree(d->drawingArea(), {10, 10}, {250, 200});
  gui::TreeNode* c = t->addItem(nullptr, "C:\\", "C:\\", {2102, 2102, 2102});
  t->addItem(c, "a", "C:\\a\\", {2105, 2106, 2106});
  int selected = 0;
  t->onItemSelected = [&](gui::TreeNode* n) {
    ++selected;
    // The callback opens the node during the double click. The system's tree by itself toggles a
    // node on a double click, which would close it again at once.
    t->expand(n, true);  // what the chooser does with a selected node
  };
  t->select(c);
  gui::Vec p = t->itemPos(c);
  RECT rc;
  GetClientRect(static_cast<HWND>(t->hwnd()), &rc);
  // itemPos counts from below and the message from above, so y is turned over with the client
  // height.
  SendMessageW(static_cast<HWND>(t->hwnd()), WM_LBUTTONDBLCLK, 0,
               MAKELPARAM(static_cast<int>(p[0]), static_cast<int>(rc.bottom - p[1])));
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(c->expanded());
}

}  // namespace
