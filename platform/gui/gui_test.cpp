// The GUI layer's parts that open no window: text measures, compound font
// names, the event queue's time-out on the test clock, the scripted menu.
#include "platform/gui/gui.h"

#include <gtest/gtest.h>

#include "platform/rt/clock.h"

namespace {

// Checks the text measures, the compound font name, the event wait and the menu without opening a
// window. Each test gets its own test clock, which the scope member takes by reference, so clock
// has to stay declared before it: it is built first and destroyed last.
struct GuiTest : ::testing::Test {
  rt::TestClock clock;
  rt::ClockScope scope{clock};
};

TEST_F(GuiTest, TextBoxGrowsWithTextAndFont) {
  auto small = gui::makeFont("Arial", 8);
  auto big = gui::makeFont("Arial", 16, true);
  gui::TextBox a = gui::textBox(*small, "Zamknij");
  gui::TextBox b = gui::textBox(*big, "Zamknij");
  gui::TextBox c = gui::textBox(*small, "Zamknij to okno");
  EXPECT_GT(a.right, 0);
  EXPECT_GT(a.top, 0);
  EXPECT_LT(a.bottom, 0);
  EXPECT_GT(b.right, a.right);
  EXPECT_GT(b.top - b.bottom, a.top - a.bottom);
  EXPECT_GT(c.right, a.right);
}

TEST_F(GuiTest, CompoundFontNameGivesSizeAndFace) {
  auto f = gui::Font::compound("8.Arial");
  EXPECT_EQ(f->points, 8);
  EXPECT_EQ(f->face, "Arial");
}

TEST_F(GuiTest, FetchWaitsThroughTheClockAndTimesOut) {
  std::int64_t before = clock.monotonicMs();
  // The limit is in milliseconds, nearly 17 minutes, so the wait has to pass on the test clock and
  // not in real time.
  EXPECT_FALSE(gui::nextEvent(1000 * 1000).has_value());
  EXPECT_GE(clock.monotonicMs() - before, 1000 * 1000);
}

TEST_F(GuiTest, ScriptedMenuRunsTheChosenItem) {
  gui::ScriptedMenuChooser script;
  gui::MenuChooser* before = gui::setMenuChooser(&script);
  int ran = 0;
  gui::Menu m;
  m.addItem("~Wybierz", [&] { ran = 1; });
  m.addSeparator();
  m.addItem("~Skasuj", [&] { ran = 3; });
  // The answers are used in order: 3 runs "~Skasuj", 2 hits the separator, and the third pop-up
  // finds none left and gets 0.
  script.answer(3);
  script.answer(2);
  EXPECT_EQ(gui::popupMenu(m, nullptr, {0, 0}), 3);
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(gui::popupMenu(m, nullptr, {0, 0}), 0);  // a separator does nothing
  EXPECT_EQ(gui::popupMenu(m, nullptr, {0, 0}), 0);  // nothing chosen
  // A menu is recorded even when nothing is chosen from it.
  ASSERT_EQ(script.shown.size(), 3u);
  EXPECT_EQ(script.shown[0][2], "~Skasuj");
  gui::setMenuChooser(before);
}

}  // namespace
