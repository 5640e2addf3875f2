// Push-button behaviour, the event polls and the progress window.
#include <gtest/gtest.h>

#include <optional>

#include "dialogs/dialogs.h"
#include "dialogs/settings.h"
#include "dialogs/windows_testing.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// Exercises the buttons' fonts and keys, the two event polls and the progress window on real
// windows under a test clock. Button and poll tests put events in the program's one queue, then
// either take them off undispatched or let a poll hand them to handlers that count. The progress
// state is static and outlasts each test's windows, so those tests begin with LICZNIK_OPEN, which
// resets it. Settings and program variables are shared as well and are put back after each test.
struct WindowTest : ::testing::Test {
  rt::TestClock clock;
  rt::ClockScope scope{clock};
  gui::Dialog* dlg = nullptr;
  // Holds the test's settings in force until TearDown; empty when a test runs with those already
  // there.
  std::optional<dialogs::SettingsScope> settings;
  // qorsetup's settings with the font sizes given.
  void useFonts(const dialogs::FontSizes& fonts) { settings.emplace(dialogs::Settings{.fonts = fonts}); }
  // velmarch's: captions keep their font's size.
  void useVelmarchsCaptions() {
    dialogs::Settings s;
    s.captionsKeepTheirSize = true;
    settings.emplace(s);
  }
  void SetUp() override {
    rt::resetVars();
    dlg = dialogs_testing::showOwner({50, 50}, {640, 400}, false);
  }
  void TearDown() override {
    dialogs_testing::closeAllWindows();
    settings.reset();
    // The variables belong to the whole program, and a test may have left a pump there that refers
    // to its own locals.
    rt::resetVars();
  }
  // Takes what is queued without waiting and without dispatching, so no handler runs and a test
  // sees exactly what was posted.
  std::vector<gui::Event> drain() {
    std::vector<gui::Event> out;
    while (auto e = gui::nextEvent(0)) out.push_back(*e);
    return out;
  }
};

// --- push buttons -------------------------------------------------------------------

TEST_F(WindowTest, DpAndPpChangeWeightAndSizeButNotFace) {
  useFonts({.fh12 = 14});
  // Regular, italic and 9 points, so that each change DP makes shows. Both buttons hold this same
  // font object, so DP has to give its button another font and not alter this one.
  auto shared = gui::makeFont("Arial", 9, false, true);
  gui::PushButton* a = gui::createButton(dlg->drawingArea(), {10, 10}, {90, 30}, "A", shared);
  gui::PushButton* b = gui::createButton(dlg->drawingArea(), {110, 10}, {90, 30}, "B", shared);
  DP(a);
  EXPECT_TRUE(a->font()->bold);
  EXPECT_FALSE(a->font()->italic);
  EXPECT_EQ(a->font()->points, 14);
  EXPECT_EQ(a->font()->face, "Arial");
  EXPECT_EQ(a->font()->codePage, 238);
  EXPECT_FALSE(b->font()->bold);  // a sibling sharing the font keeps its look
  PP(a);
  EXPECT_FALSE(a->font()->bold);
  // PP takes the bold away but does not go back to the original 9 points.
  EXPECT_EQ(a->font()->points, 14);
  EXPECT_EQ(a->font()->face, "Arial");
}

TEST_F(WindowTest, VelmarchsDpKeepsTheFontsPointSize) {
  useVelmarchsCaptions();
  gui::PushButton* a = gui::createButton(dlg->drawingArea(), {10, 10}, {90, 30}, "A", gui::makeFont("Arial", 9));
  DP(a);
  EXPECT_TRUE(a->font()->bold);
  EXPECT_EQ(a->font()->points, 9);
  PP(a);
  EXPECT_FALSE(a->font()->bold);
  EXPECT_EQ(a->font()->points, 9);
}

TEST_F(WindowTest, KeyHandlerPostsOneEventPerKey) {
  gui::PushButton* b = gui::createButton(dlg->drawingArea(), {10, 10}, {90, 30}, "A");
  gui::Window* parent = dlg->drawingArea();
  // The arrows run opposite to those of buttonKeys in the text entry: here Left and Up post Tab,
  // Right and Down post Shift+Tab. For Esc and Enter the expected 0 is what an event's empty
  // parameter reads as.
  struct Case {
    int key;
    int code;
    int p1;
    gui::Window* target;
  } cases[] = {{gui::kKeyEsc, gui::kEvClose, 0, parent},          {gui::kKeyEnter, gui::kEvActivate, 0, b},
               {gui::kKeyLeft, gui::kEvKeyboard, gui::kKeyTab, parent}, {gui::kKeyUp, gui::kEvKeyboard, gui::kKeyTab, parent},
               {gui::kKeyRight, gui::kEvKeyboard, gui::kKeyShiftTab, parent},
               {gui::kKeyDown, gui::kEvKeyboard, gui::kKeyShiftTab, parent}};
  for (const Case& c : cases) {
    KEYHANDLER(c.key, b);
    auto events = drain();
    ASSERT_EQ(events.size(), 1u) << c.key;
    EXPECT_EQ(events[0].code, c.code);
    EXPECT_EQ(events[0].p1.num(), c.p1);
    EXPECT_EQ(events[0].target, c.target);
  }
  // Keys outside the table post nothing at all.
  for (int key : {int{'a'}, gui::kKeySpace, 65536 + 0x70, gui::kKeyInsert}) {
    KEYHANDLER(key, b);
    EXPECT_TRUE(drain().empty()) << key;
  }
}

// --- event polls ---------------------------------------------------------------------

struct Counted {
  gui::PushButton* button;
  // keys counts each key that reaches the button, Esc included; escs counts the Esc ones among
  // them.
  int activations = 0, keys = 0, escs = 0;
};

TEST_F(WindowTest, NicReportsEscAndSwallowsOnlyTheFirst) {
  // An Esc that is fetched first sets the result but never reaches the button. After an activation
  // it is dispatched as well, so the third case counts one key and one Esc. Two in a row leave one
  // for the handler.
  struct Case {
    std::vector<int> events;  // 0: activation, else a key
    bool result;
    int activations, keysHandled, escsHandled;
  } cases[] = {{{}, false, 0, 0, 0},
               {{gui::kKeyEsc}, true, 0, 0, 0},
               {{0, gui::kKeyEsc}, true, 1, 1, 1},
               {{gui::kKeyEsc, gui::kKeyEsc}, true, 0, 1, 1},
               {{'a', 0}, false, 1, 1, 0}};
  for (const Case& c : cases) {
    Counted k{gui::createButton(dlg->drawingArea(), {10, 10}, {90, 30}, "A")};
    k.button->onActivate = [&] { ++k.activations; };
    k.button->onKeyboard = [&](int key) {
      ++k.keys;
      if (key == gui::kKeyEsc) ++k.escs;
    };
    for (int e : c.events)
      gui::postEvent(e ? gui::kEvKeyboard : gui::kEvActivate, e ? rt::Value(e) : rt::Value(), {}, k.button);
    std::int64_t before = clock.monotonicMs();
    EXPECT_EQ(NIC(), c.result);
    // A drain ends with a fetch that finds nothing, and that fetch waits its full 10 ms, even when
    // the queue was empty from the start.
    EXPECT_GE(clock.monotonicMs() - before, 10);
    EXPECT_EQ(k.activations, c.activations);
    EXPECT_EQ(k.keys, c.keysHandled);
    EXPECT_EQ(k.escs, c.escsHandled);
    EXPECT_EQ(gui::pendingEvents(), 0u);
    // The handlers refer to this round's counters, so the button must not outlive them.
    k.button->destroy();
  }
}

// The tables' retries poll through rt: with the dialogs linked, that is NIC.
TEST_F(WindowTest, TheLowerLayersPollThroughNic) {
  EXPECT_FALSE(rt::pollEsc());
  gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, dlg);
  EXPECT_TRUE(rt::pollEsc());
  EXPECT_EQ(gui::pendingEvents(), 0u);
}

TEST_F(WindowTest, NicEndsAStreamThatNeverStops) {
  int handled = 0;
  dlg->onActivate = [&] { ++handled; };
  // Posts another event each time the queue runs dry, so the drain can end only at its own limit:
  // one event before the loop and 999 in it.
  gui::setIdleHook([&] { gui::postEvent(gui::kEvActivate, {}, {}, dlg); });
  EXPECT_FALSE(NIC());
  EXPECT_EQ(handled, 1000);
}

TEST_F(WindowTest, EventyHandsOnAtMostSeven) {
  // The pass number is tested after the dispatch, so passes 0 to 6 hand on seven events. With 10
  // pending, 3 stay in the queue.
  for (int pending : {0, 2, 7, 10}) {
    int handled = 0;
    dlg->onActivate = [&] { ++handled; };
    for (int i = 0; i < pending; ++i) gui::postEvent(gui::kEvActivate, {}, {}, dlg);
    EVENTY();
    EXPECT_EQ(handled, std::min(pending, 7));
    EXPECT_EQ(gui::pendingEvents(), static_cast<std::size_t>(pending - std::min(pending, 7)));
    // Drops the leftovers, which would otherwise be counted in the next round.
    gui::clearEvents();
  }
}

// --- progress window ---------------------------------------------------------------------

TEST_F(WindowTest, ProgressBuildSizesFollowTheHeight) {
  LICZNIK_OPEN(gui::Vec{10, 10}, 400, 10, "Czynności przygotowawcze..."_852, dlg);
  LicznikState s = LICZNIK_STATE();
  ASSERT_NE(s.box, nullptr);
  // A dialog given as parent is replaced by its drawing area.
  EXPECT_EQ(s.box->parent(), dlg->drawingArea());
  EXPECT_EQ(s.box->size(), (gui::Vec{400, 60}));
  EXPECT_EQ(s.box->caption(), "Czynności przygotowawcze..."_852);
  EXPECT_EQ(s.box->font()->points, 8);
  EXPECT_TRUE(s.box->font()->italic);
  // The margin is a fifth of the height, rounded down: 60 / 5 = 12. The bar loses two margins in
  // width, 400 - 24 = 376, and three in height, 60 - 36 = 24. The track is 2 less each way.
  EXPECT_EQ(s.bar->position(), (gui::Vec{12, 12}));
  EXPECT_EQ(s.bar->size(), (gui::Vec{376, 24}));
  EXPECT_EQ(s.trackWidth, 374);
  EXPECT_EQ(s.trackHeight, 22);
  EXPECT_TRUE(s.bar->fills().empty());
  LICZNIK_CLOSE();
}

TEST_F(WindowTest, ProgressFillsInProportionAndOnlyGrows) {
  LICZNIK_OPEN(gui::Vec{10, 10}, 400, 10, "", dlg);
  // The right edge of the latest fill, or 0 before the first one.
  auto fill = [] {
    auto f = LICZNIK_STATE().bar->fills();
    return f.empty() ? 0.0 : f.back().to[0];
  };
  for (int i = 0; i < 5; ++i) LICZNIK_STEP();
  // 5 of 10 steps on a track of 374 give 187; nine give 336.6, which rounds to 337.
  EXPECT_EQ(fill(), 187);
  EXPECT_EQ(LICZNIK_STATE().bar->fills().back().colour, gui::kMagenta);
  for (int i = 0; i < 4; ++i) LICZNIK_STEP();
  EXPECT_EQ(fill(), 337);
  LICZNIK_STEP(3);  // past the total: nothing drawn
  EXPECT_EQ(fill(), 337);
  // The step is counted even though it is not drawn.
  EXPECT_EQ(LICZNIK_STATE().done, 12);
  LICZNIK_RESTART(10, "");
  EXPECT_EQ(LICZNIK_STATE().drawn, 0);
  EXPECT_EQ(LICZNIK_STATE().bar->fills().back().colour, gui::kSysTrack);  // emptied
  for (int i = 0; i < 10; ++i) LICZNIK_STEP();
  EXPECT_EQ(fill(), 374);
  // Going back to 6 would put the edge at 224, but a fill no further than the one drawn is
  // skipped, so the bar stays full.
  LICZNIK_STEP(-4);
  EXPECT_EQ(LICZNIK_STATE().done, 6);
  EXPECT_EQ(fill(), 374);
  LICZNIK_RESTART(0, "");
  for (int i = 0; i < 3; ++i) LICZNIK_STEP();
  EXPECT_EQ(LICZNIK_STATE().drawn, 0);
  // With a total of 0 the count goes from 3 to 2 and then 2.5, and each step returns before the
  // division by the total.
  LICZNIK_STEP(-1);
  LICZNIK_STEP(0.5);
  EXPECT_EQ(LICZNIK_STATE().drawn, 0);
  LICZNIK_CLOSE();
}

TEST_F(WindowTest, ProgressTitleRules) {
  LICZNIK_OPEN(gui::Vec{10, 10}, 400, 10, "start", dlg);
  // Asks for the state anew each time, since the box is looked up by its id and becomes null once
  // closed.
  auto title = [] { return LICZNIK_STATE().box->caption(); };
  LICZNIK_RESTART(5, "");
  EXPECT_EQ(title(), "start");
  LICZNIK_RESTART(5, "drugi");
  EXPECT_EQ(title(), "drugi");
  LICZNIK_STEP();
  EXPECT_EQ(title(), "drugi");
  EXPECT_EQ(LICZNIK_STATE().done, 1);
  LICZNIK_STEP(1, "(0001):Firma");
  EXPECT_EQ(title(), "(0001):Firma");
  EXPECT_EQ(LICZNIK_STATE().done, 2);
  LICZNIK_STEP(0, "tylko tytuł"_852);  // a step of 0 only retitles
  EXPECT_EQ(title(), "tylko tytuł"_852);
  EXPECT_EQ(LICZNIK_STATE().done, 2);
  LICZNIK_TITLE("");  // an empty title keeps the one shown
  EXPECT_EQ(title(), "tylko tytuł"_852);
  LICZNIK_TITLE("trzeci");  // a title alone keeps the window and the count
  EXPECT_NE(LICZNIK_STATE().box, nullptr);
  EXPECT_EQ(title(), "trzeci");
  EXPECT_EQ(LICZNIK_STATE().done, 2);
  LICZNIK_CLOSE();
  EXPECT_EQ(LICZNIK_STATE().box, nullptr);
  LICZNIK_CLOSE();  // nothing left to close
  // The count goes from 2 to 3 of 5, which moves the edge from 150 to 224, but the bar's id no
  // longer finds a window and nothing is painted.
  LICZNIK_STEP();   // the state outlives the window
}

TEST_F(WindowTest, VelmarchPumpsFirstAtEveryCallAndUsesEightPoints) {
  useVelmarchsCaptions();
  int pumps = 0;
  rt::vars().eventPump = [&] { ++pumps; };
  LICZNIK_OPEN(gui::Vec{10, 10}, 400, 10, "", dlg);
  LICZNIK_STEP();
  LICZNIK_RESTART(3, "x");
  LICZNIK_STEP(2);
  EXPECT_EQ(LICZNIK_STATE().box->size()[1], 60);
  EXPECT_EQ(LICZNIK_STATE().box->font()->points, 8);
  LICZNIK_CLOSE();
  // One pump each for the open, the two steps, the restart and the close; reading the state does
  // not pump.
  EXPECT_EQ(pumps, 5);
}

TEST_F(WindowTest, QorsetupProgressFollowsFh8) {
  useFonts({.fh8 = 10});
  LICZNIK_OPEN(gui::Vec{10, 10}, 400, 10, "", dlg);
  // The height scales with the font: 60 * 10 / 8 = 75.
  EXPECT_EQ(LICZNIK_STATE().box->size()[1], 75);
  EXPECT_EQ(LICZNIK_STATE().box->font()->points, 10);
  LICZNIK_CLOSE();
}

}  // namespace
