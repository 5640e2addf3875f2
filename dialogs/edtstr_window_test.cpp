// The text-entry dialog: cancel paths, acceptance with and without the
// check, the refused flash, and the layout against measured extents.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

#include "dialogs/dialogs.h"
#include "dialogs/windows_testing.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// Drives the text-entry dialog from inside its own wait. NRV_EDTSTR does not return until the
// dialog ends, so a test first queues steps in the idle hook, then makes the call, and the steps
// act on the open dialog by posting events or changing its field. What a step must see of the
// dialog is copied to locals there, because the dialog is destroyed before the call returns. A
// script has to lead to an ending, or the call keeps waiting. The test clock records the refusal's
// pause instead of spending it.
struct EdtTest : ::testing::Test {
  rt::TestClock clock;
  rt::ClockScope scope{clock};
  gui::Dialog* app = nullptr;
  int passes = 0;
  int checks = 0;

  void SetUp() override {
    app = dialogs_testing::showOwner({100, 100}, {640, 480}, true);
  }
  void TearDown() override { dialogs_testing::closeAllWindows(); }
  static gui::Dialog* shown() { return gui::dialogs().back(); }
  // Searches the dialog's own children, since addEntry hangs the field on the dialog itself and
  // not on its drawing area. Null when there is none.
  static gui::Entry* entry(gui::Dialog* d) {
    for (gui::Window* w : d->children())
      if (w->kind() == gui::Kind::Entry) return static_cast<gui::Entry*>(w);
    return nullptr;
  }
  // The buttons are children of the drawing area. The caption is compared byte for byte, so an
  // accented one has to be passed in code page 852.
  static gui::Window* button(gui::Dialog* d, std::string_view caption) {
    for (gui::Window* w : d->drawingArea()->children())
      if (w->kind() == gui::Kind::Button && w->caption() == caption) return w;
    return nullptr;
  }
  // Steps run one per wait of the dialog's loop.
  void script(std::vector<std::function<void(gui::Dialog*)>> steps) {
    // The hook holds its own copy of the steps because it runs after script() has returned. The
    // index moves on before a step's body starts, so a step that throws is not run again; past the
    // last step the hook does nothing.
    gui::setIdleHook([this, steps] {
      if (passes < static_cast<int>(steps.size())) steps[passes++](shown());
    });
  }
  dialogs::TextCheck counting(bool answer = true) {
    return [this, answer](const std::string&) {
      ++checks;
      return answer;
    };
  }
};

TEST_F(EdtTest, CancelPathsGiveEmptyTextWithoutTheCheck) {
  using Step = std::function<void(gui::Dialog*)>;
  // The wait looks for Esc after dispatching, whatever window the event was for, so an Esc sent to
  // the owner ends it too. The button and the native close instead store a blank text as done,
  // which ends the wait before the check is reached.
  Step cases[] = {
      [](gui::Dialog* d) { gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, entry(d)); },
      [this](gui::Dialog*) { gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, app); },  // another window
      [](gui::Dialog* d) { gui::postEvent(gui::kEvActivate, {}, {}, button(d, "Rezygnuję"_852)); },
      [](gui::Dialog* d) { PostMessageW(static_cast<HWND>(d->hwnd()), WM_CLOSE, 0, 0); },
      [](gui::Dialog* d) { gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, button(d, "Zapamiętaj"_852)); },
  };
  for (Step& s : cases) {
    passes = 0;
    script({s});
    // The field starts with a text, so an empty result shows that a cancel drops it.
    EXPECT_EQ(NRV_EDTSTR({"NowyKatalog", 100}, "Nowy katalog", "Podaj", counting()), "");
    EXPECT_EQ(checks, 0);
  }
}

TEST_F(EdtTest, AnOwnerDestroyedWhileItWaitsEndsItAsACancel) {
  gui::DialogOptions o;
  o.pos = {150, 150};
  o.size = {400, 300};
  gui::Dialog* owner = gui::createDialog(o);
  // A button of another window of the program ends the screen that owns the entry.
  gui::PushButton* end = gui::createButton(app->drawingArea(), {10, 10}, {120, 30}, "Koniec");
  end->onActivate = [owner] { owner->destroy(); };
  // The first step destroys the owner in the middle of a dispatch, and the wait must notice that
  // the dialog's window is gone. Two idle steps leave it room to do so; the fourth throws, so a
  // wait that goes on fails the test instead of hanging it.
  script({[end](gui::Dialog*) { gui::postEvent(gui::kEvActivate, {}, {}, end); },
          [](gui::Dialog*) {}, [](gui::Dialog*) {},
          [](gui::Dialog*) { throw std::runtime_error("the entry kept waiting"); }});
  EXPECT_EQ(NRV_EDTSTR({"tekst", 20}, "T", "Podaj", counting(), owner), "");
  EXPECT_EQ(checks, 0);
}

TEST_F(EdtTest, AcceptingCallsTheCheckOnlyForRealText) {
  // Blank text ends the wait unchecked but is returned as typed: three spaces come back as three
  // spaces. The text " a " is checked once and keeps its spaces too.
  struct Case {
    std::string typed;
    bool byEnter;
    int checks;
  } cases[] = {{"Dane", true, 1}, {"Dane", false, 1}, {"", true, 0}, {"   ", false, 0}, {" a ", true, 1}};
  for (const Case& c : cases) {
    // Both counters belong to the fixture and would carry over from the previous case.
    passes = 0;
    checks = 0;
    script({[&](gui::Dialog* d) {
      entry(d)->setText(c.typed);
      if (c.byEnter) gui::postEvent(gui::kEvKeyboard, gui::kKeyEnter, {}, entry(d));
      else gui::postEvent(gui::kEvActivate, {}, {}, button(d, "Zapamiętaj"_852));
    }});
    EXPECT_EQ(NRV_EDTSTR({"start", 100}, {}, {}, counting()), c.typed);
    EXPECT_EQ(checks, c.checks) << c.typed;
  }
}

TEST_F(EdtTest, EnterOnAFocusedButtonPressesIt) {
  // Takes two passes of the wait: the key makes buttonKeys post an activation to the button, and
  // dispatching that stores the field's text.
  script({[](gui::Dialog* d) {
    gui::postEvent(gui::kEvKeyboard, gui::kKeyEnter, {}, button(d, "Zapamiętaj"_852));
  }});
  EXPECT_EQ(NRV_EDTSTR({"abc", 10}), "abc");
}

TEST_F(EdtTest, RefusedTextFlashesAndEditingGoesOn) {
  std::vector<std::string> seen;
  // Starts as a colour the field never gets here, so finding no colour later proves that the
  // second step ran and read the field.
  std::optional<gui::Colour> afterFlash = gui::kBlue;
  std::string kept;
  script({[](gui::Dialog* d) { gui::postEvent(gui::kEvKeyboard, gui::kKeyEnter, {}, entry(d)); },
          [&](gui::Dialog* d) {
            afterFlash = entry(d)->background();
            kept = entry(d)->text();
            entry(d)->setText("dobry");
            gui::postEvent(gui::kEvKeyboard, gui::kKeyEnter, {}, entry(d));
          }});
  auto check = [&](const std::string& t) {
    seen.push_back(t);
    return t == "dobry";
  };
  EXPECT_EQ(NRV_EDTSTR({"zły", 20}, {}, {}, check), "dobry");
  EXPECT_EQ(seen, (std::vector<std::string>{"zły", "dobry"}));
  EXPECT_EQ(afterFlash, std::nullopt);
  EXPECT_EQ(kept, "zły");
  // One pause for two checks: the approved text does not flash.
  EXPECT_EQ(clock.pauses(), std::vector<int>{20});
}

TEST_F(EdtTest, EmptyPromptLeavesJustRoomForTheButtons) {
  gui::Vec size{}, entrySize{};
  std::size_t areaChildren = 0;
  int limit = 0;
  script({[&](gui::Dialog* d) {
    size = d->size();
    entrySize = entry(d)->size();
    limit = entry(d)->bufferLength();
    areaChildren = d->drawingArea()->children().size();
    gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, d);
  }});
  // A prompt of spaces counts as blank, so the frame panel starts at zero and is widened to the
  // least width. With buttons 100 wide that is 2 * 100 + 60 = 260, and the dialog is 288 wide.
  NRV_EDTSTR({"x", 7}, "T", "  ");
  auto bf = gui::makeFont("Arial", 10, true);
  auto ef = gui::makeFont("Times New Roman", 12);
  // The dialog measures this unaccented spelling, not the caption it shows, so the test has to use
  // the same one.
  gui::TextBox b = gui::textBox(*bf, "Zapamietaj");
  gui::TextBox e = gui::textBox(*ef, "ŹJjy"_852);
  double bw = b.right - b.left + 36, bh = b.top - b.bottom + 10, eh = e.top - e.bottom + 10;
  EXPECT_EQ(areaChildren, 2u);  // the two buttons, no panels
  EXPECT_EQ(entrySize, (gui::Vec{2 * bw + 60, eh}));
  EXPECT_EQ(size, (gui::Vec{2 * bw + 60 + 28, 84 + bh + eh}));
  EXPECT_EQ(limit, 7);
}

TEST_F(EdtTest, TwoLinePromptIsMeasuredLineByLine) {
  gui::Vec textSize{};
  std::string caption;
  script({[&](gui::Dialog* d) {
    // The frame comes first because the prompt is added before the buttons.
    gui::Window* frame = d->drawingArea()->children()[0];
    textSize = frame->children()[0]->size();
    caption = frame->children()[0]->caption();
    gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, d);
  }});
  std::string prompt = std::string("Wprowadź nazwę dla nowego katalogu w folderze;C:\\"_852);
  NRV_EDTSTR({"", 100}, "T", prompt);
  auto pf = gui::makeFont("Times New Roman", 12);
  gui::TextBox a = gui::textBox(*pf, "Wprowadź nazwę dla nowego katalogu w folderze"_852);
  gui::TextBox c = gui::textBox(*pf, "C:\\");
  auto bf = gui::makeFont("Arial", 10, true);
  gui::TextBox b = gui::textBox(*bf, "Zapamietaj");
  // The least width applies to the frame, which is 4 wider than the text panel inside it. Buttons
  // 100 wide give 260 for the frame and 256 for the text.
  double least = 2 * (b.right - b.left + 36) + 60 - 4;
  EXPECT_EQ(textSize[0], std::max(a.right - a.left + 10, least));
  EXPECT_EQ(textSize[1], (a.top - a.bottom) + (c.top - c.bottom) + 5);
  EXPECT_EQ(caption, std::string("Wprowadź nazwę dla nowego katalogu w folderze\rC:\\"_852));
}

TEST_F(EdtTest, ArrowsOnButtonsMoveTheFocusForwardOnRight) {
  std::vector<gui::Event> posted;
  script({[&](gui::Dialog* d) {
    gui::Window* b = button(d, "Zapamiętaj"_852);
    // Calls the handler directly and takes the posted events off the queue within the same step,
    // so the dialog's wait never dispatches them.
    b->onKeyboard(gui::kKeyRight);
    b->onKeyboard(gui::kKeyUp);
    while (gui::pendingEvents()) posted.push_back(*gui::nextEvent(0));
    gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, d);
  }});
  NRV_EDTSTR({"", 100});
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].p1.num(), gui::kKeyTab);
  EXPECT_EQ(posted[1].p1.num(), gui::kKeyShiftTab);
  EXPECT_EQ(posted[0].target->kind(), gui::Kind::DrawingArea);
}

}  // namespace
