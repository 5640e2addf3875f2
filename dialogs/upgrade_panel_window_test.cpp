// The upgrade progress panel: its layout over a 600 by 450 area and the
// texts OPISY and WYPIS write.
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// Opens the panel over a 600 by 450 host with the clock held at 10:15:00. The clock is declared
// before the scope that refers to it, so it outlives that scope.
struct PanelTest : ::testing::Test {
  rt::TestClock clock{rt::Date::fromYmd(2025, 3, 31), 10 * 3600.0 + 15 * 60};
  rt::ClockScope scope{clock};
  gui::Dialog* screen = nullptr;
  gui::Static* host = nullptr;
  gui::Dialog* oDlg = nullptr;
  gui::Window* oArea = nullptr;

  void SetUp() override {
    rt::resetVars();
    rt::vars().wersja_p = "25.01.001";
    gui::DialogOptions o;
    o.size = {800, 700};
    screen = gui::createDialog(o);
    host = gui::createStatic(screen->drawingArea(), gui::StaticKind::Text, {0, 0}, {600, 450});
    PREPARE_INS(host, oDlg, oArea, "Aktualizacja Bazy Danych");
  }
  // The progress window is closed first, while the panel that holds it still exists.
  void TearDown() override {
    LICZNIK_CLOSE();
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
  }
  // Takes the same child places as the panel's own enum and doesn't check the range.
  std::string text(int child) { return oArea->children()[static_cast<std::size_t>(child)]->caption(); }
};

TEST_F(PanelTest, LayoutOverTheCallersArea) {
  EXPECT_EQ(oDlg->parent(), host);
  EXPECT_EQ(oDlg->size(), (gui::Vec{600, 450}));
  EXPECT_EQ(oArea->background(), gui::kPaleYellow);
  const auto& c = oArea->children();
  // An assertion that stops the test, since the lines below index up to child 11.
  ASSERT_EQ(c.size(), 12u);
  EXPECT_EQ(c[0]->position(), (gui::Vec{15, 360}));
  EXPECT_EQ(c[0]->size(), (gui::Vec{570, 60}));
  EXPECT_EQ(c[0]->children()[0]->caption(), "Instalacja programu QOR (wersja 25.01.001)");
  EXPECT_EQ(c[1]->position(), (gui::Vec{10, 10}));
  EXPECT_EQ(c[1]->size(), (gui::Vec{580, 60}));
  EXPECT_EQ(c[1]->caption(), "Czynności przygotowawcze..."_852);
  EXPECT_EQ(LICZNIK_STATE().box, c[1]);
  // Here h is 24 and the rows start at 90, so the first label is at 90 + 9 * 24 = 306 and each
  // next one is two rows, 48, lower.
  double labelY[] = {306, 258, 210, 162};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(c[2 + i]->position()[1], labelY[i]);
    EXPECT_EQ(c[2 + i]->position()[0], 15);
    EXPECT_EQ(c[2 + i]->size(), (gui::Vec{150, 24}));
  }
  EXPECT_EQ(c[6]->position(), (gui::Vec{315, 162}));
  EXPECT_EQ(c[6]->size(), (gui::Vec{90, 24}));
  // The values start 0.2 * 24 = 4.8 below their labels' positions, 306 becoming 301.2, and are 1.4
  // * 24 = 33.6 high. These fractions aren't exact in binary, hence the tolerance.
  double valueY[] = {301.2, 253.2, 205.2, 157.2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c[7 + i]->position()[0], 171);
    EXPECT_NEAR(c[7 + i]->position()[1], valueY[i], 1e-9);
    EXPECT_NEAR(c[7 + i]->size()[1], 33.6, 1e-9);
  }
  // The widths follow from W = 600: 0.75 * 600 - 36 is 414, 0.15 * 600 is 90 and 0.25 * 600 - 12
  // is 138.
  EXPECT_EQ(c[7]->size()[0], 414);
  EXPECT_EQ(c[10]->size()[0], 90);
  EXPECT_NEAR(c[11]->position()[0], 405, 1e-9);
  EXPECT_NEAR(c[11]->position()[1], 157.2, 1e-9);
  EXPECT_EQ(c[11]->size()[0], 138);
  EXPECT_EQ(c[7]->caption(), "Aktualizacja Bazy Danych");
  EXPECT_EQ(c[8]->caption(), "?");
  EXPECT_EQ(c[11]->caption(), " ");
  EXPECT_EQ(c[7]->font()->face, "Courier New");
  EXPECT_EQ(c[7]->foreground(), gui::kBlue);
  // The labels have no colour of their own: they write in the area's dark grey.
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(gui::textColour(c[static_cast<std::size_t>(i)]), gui::kDarkGrey) << i;
  EXPECT_EQ(gui::textColour(c[7]), gui::kBlue);
}

// The calls build on each other: each one starts from the captions the previous one left.
TEST_F(PanelTest, OpisyWritesOnlyWhatItIsGiven) {
  // nullptr stands for a text not given, so the firm keeps its caption. The "?" ends the call
  // before the finishing time is written.
  OPISY(oArea, nullptr, "?", "5/5");
  EXPECT_EQ(text(8), "10:15:00");
  EXPECT_EQ(text(9), "?");
  EXPECT_EQ(text(10), "?");
  EXPECT_EQ(text(11), "5/5");
  EXPECT_EQ(text(7), "Aktualizacja Bazy Danych");
  // A firm alone while the time left is "?": the finish is now.
  clock.advanceMs(61000);
  OPISY(oArea, "(0001):Firma");
  EXPECT_EQ(text(7), "(0001):Firma");
  EXPECT_EQ(text(10), "10:16:01");
  OPISY(oArea, nullptr, "00:20:00");
  EXPECT_EQ(text(9), "00:20:00");
  // The clock stands at 10:16:01 after the advance, and twenty minutes are added to it.
  EXPECT_EQ(text(10), "10:36:01");
  EXPECT_EQ(text(11), "5/5");
}

// The unselected row of 50 counts in neither the number nor the sum. In the text, 5 MB of rows and
// 1 MB extra make 6 Mb.
TEST(PanelSums, SelectedRowsAndTheirText) {
  EXPECT_EQ(OBLICZ({}), (std::array<double, 2>{0, 0}));
  auto sum = OBLICZ({{true, 100}, {false, 50}, {true, 25}});
  EXPECT_EQ(sum, (std::array<double, 2>{2, 125}));
  gui::DialogOptions o;
  gui::Dialog* d = gui::createDialog(o);
  gui::Static* s = gui::createStatic(d->drawingArea(), gui::StaticKind::Text, {0, 0}, {200, 50});
  WYPIS(s, {3, 5 * 1024 * 1024}, 1024 * 1024);
  EXPECT_EQ(s->caption(), std::string("\rDane potrzebują.........: 6 Mb\rIlość zaznaczonych firm:: 3"_852));
  d->destroy();
}

}  // namespace
