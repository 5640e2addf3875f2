// The message and question window driven through the event queue: a hook
// that runs inside its event loop reads the window back and posts keys.
#include <gtest/gtest.h>
#include <windows.h>

#include "dialogs/dialogs.h"
#include "dialogs/windows_testing.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// Runs ALARM for real and watches it from inside. ALARM blocks in its own event loop, so a test
// first installs an idle hook; when the loop has nothing left to handle, the hook copies what the
// window shows into the test's locals and posts the key or message that ends the wait. The checks
// on those locals follow once ALARM has returned. Time comes from a test clock, so long time-outs
// can be tested, and each test starts with fresh variables and one application window that is
// closed again afterwards.
struct AlarmTest : ::testing::Test {
  rt::TestClock clock;
  // Declared after clock because members are built in order and destroyed in reverse: the scope
  // must end before the clock it was given.
  rt::ClockScope scope{clock};
  gui::Dialog* app = nullptr;
  // Idle passes since the last reset. A test that calls ALARM repeatedly must set it back to 0
  // each time, or onceWaiting's function stays silent and no key ends the wait.
  int passes = 0;

  void SetUp() override {
    rt::resetVars();
    app = dialogs_testing::showOwner({100, 100}, {640, 480}, true, "QOR");
  }
  void TearDown() override { dialogs_testing::closeAllWindows(); }
  // The message window: the newest top-level dialog.
  static gui::Dialog* shown() { return gui::dialogs().back(); }
  // Keeps the order of the drawing area's children, which the tests rely on: index i is the button
  // that ALARM answers as i + 1.
  static std::vector<gui::Window*> buttons(gui::Dialog* d) {
    std::vector<gui::Window*> out;
    for (gui::Window* w : d->drawingArea()->children())
      if (w->kind() == gui::Kind::Button) out.push_back(w);
    return out;
  }
  // The text sits in a static nested in a frame static, so the first static that has children
  // leads to it. Without a text there is no such frame and the result is nullptr.
  static gui::Static* textPanel(gui::Dialog* d) {
    for (gui::Window* w : d->drawingArea()->children())
      if (w->kind() == gui::Kind::Static && !w->children().empty())
        return static_cast<gui::Static*>(w->children()[0]);
    return nullptr;
  }
  // The key is queued for the window that has the focus at this moment; ALARM's loop handles it
  // after the hook has returned.
  static void press(int key) { gui::postEvent(gui::kEvKeyboard, key, {}, gui::focusWindow()); }
  // Runs fn once, at the first moment the loop waits for input.
  void onceWaiting(std::function<void(gui::Dialog*)> fn) {
    // fn is captured by copy since the hook outlives this call. What fn itself captures by
    // reference must live until ALARM returns.
    gui::setIdleHook([this, fn] {
      if (++passes == 1) fn(shown());
    });
  }
};

TEST_F(AlarmTest, NoArgumentsAskOverTheApplicationWindow) {
  for (auto [key, want] : {std::pair{gui::kKeyEnter, 1}, std::pair{gui::kKeyEsc, 0}}) {
    passes = 0;
    gui::Dialog* seen = nullptr;
    std::vector<std::string> captions;
    // Both start as the opposite of what is expected, so a hook that never ran cannot pass the
    // test.
    bool firstBold = false, secondBold = true;
    onceWaiting([&](gui::Dialog* d) {
      seen = d;
      for (gui::Window* b : buttons(d)) captions.push_back(b->caption());
      firstBold = buttons(d)[0]->font()->bold;
      secondBold = buttons(d)[1]->font()->bold;
      EXPECT_EQ(gui::focusWindow(), buttons(d)[0]);
      EXPECT_EQ(textPanel(d), nullptr);
      EXPECT_EQ(d->owner(), app);
      press(key);
    });
    EXPECT_EQ(ALARM(), want);
    ASSERT_NE(seen, nullptr);
    // The pointer is only looked up here, not followed: the window is already destroyed.
    EXPECT_FALSE(gui::alive(seen));
    EXPECT_EQ(captions, (std::vector<std::string>{"Potwierdzam", std::string("Rezygnuję"_852)}));
    EXPECT_TRUE(firstBold);
    EXPECT_FALSE(secondBold);
  }
}

TEST_F(AlarmTest, TitleCodesMatchExactly) {
  // Codes are compared whole and with case: "z" and "Uwaga" are shown as they stand, though "Z"
  // and "U" are codes, and "ZD" is not taken for "Z".
  struct Case {
    std::string code, shown;
  } cases[] = {{"Z", std::string("Potwierdź!"_852)}, {"ZD", std::string("Zdecyduj co robić!"_852)},
               {"B", std::string("Błąd!"_852)},     {"z", "z"},
               {"Uwaga", "Uwaga"},                  {"U", "Uwaga!"}};
  for (const Case& c : cases) {
    passes = 0;
    std::string title;
    onceWaiting([&](gui::Dialog* d) {
      title = d->caption();
      press(gui::kKeyEsc);
    });
    ALARM(nullptr, "2", c.code, "x");
    EXPECT_EQ(title, c.shown) << c.code;
  }
}

TEST_F(AlarmTest, PrefixAlignsTheLinesAndSemicolonsBreakThem) {
  // The two-character prefix sets the alignment and is cut off, and ";" becomes a carriage return.
  // The blanks around "a" survive, so the text is not trimmed.
  struct Case {
    std::string text;
    gui::Align align;
    std::string caption;
  } cases[] = {{"\\LJeden;Dwa", gui::Align::Left, "Jeden\rDwa"},
               {"\\RJeden;Dwa", gui::Align::Right, "Jeden\rDwa"},
               {"Jeden;Dwa", gui::Align::Center, "Jeden\rDwa"},
               {" a ", gui::Align::Center, " a "}};
  for (const Case& c : cases) {
    passes = 0;
    gui::Align align{};
    std::string caption;
    onceWaiting([&](gui::Dialog* d) {
      // A failed ASSERT leaves only this lambda, before the key is posted; ALARM would then run on
      // to its time-out.
      ASSERT_NE(textPanel(d), nullptr);
      align = textPanel(d)->align;
      caption = textPanel(d)->caption();
      press(gui::kKeyEsc);
    });
    ALARM(nullptr, "4", "I", c.text);
    EXPECT_EQ(align, c.align) << c.text;
    EXPECT_EQ(caption, c.caption) << c.text;
  }
}

TEST_F(AlarmTest, EmptyTextOfInformationAndErrorSaysPleaseWait) {
  // Both notice types get the waiting text for an empty one and a single button, so Enter answers
  // 1.
  for (const char* type : {"2", "3"}) {
    passes = 0;
    std::string caption;
    onceWaiting([&](gui::Dialog* d) {
      caption = textPanel(d)->caption();
      EXPECT_EQ(buttons(d).size(), 1u);
      EXPECT_EQ(buttons(d)[0]->caption(), "Zamknij to okno");
      press(gui::kKeyEnter);
    });
    EXPECT_EQ(ALARM(nullptr, type, "B", ""), 1);
    EXPECT_EQ(caption, "Proszę czekać..."_852);
  }
}

TEST_F(AlarmTest, TimeOutsEndWithNoAnswer) {
  // No hook posts a key here, so only the clock can end the wait. The late cases cross midnight:
  // 86398 + 5 passes 86400 after two seconds, and 86000 + 1000 ends 600 s into the next day, where
  // a plain comparison of seconds of the day would fail.
  struct Case {
    const char* type;
    dialogs::AlarmChoices choices;
    double startSeconds;
    std::int64_t seconds;
  } cases[] = {{"3", 5, 36000, 5}, {"2", {}, 36000, 120}, {"4", {}, 36000, 1000},
               // shown shortly before midnight, it still ends
               {"3", 5, 86398, 5}, {"4", {}, 86000, 1000}};
  for (Case& c : cases) {
    rt::TestClock late(rt::Date::fromYmd(2025, 3, 31), c.startSeconds);
    // Stands in for the fixture's clock during this one case and ends with the loop body.
    rt::ClockScope s(late);
    std::int64_t before = late.monotonicMs();
    EXPECT_EQ(ALARM(nullptr, c.type, "U", "czekam", c.choices), 0) << c.type;
    std::int64_t waited = (late.monotonicMs() - before) / 1000;
    EXPECT_GE(waited, c.seconds);
    // Allows three seconds of overrun: a 5 second time-out may take from 5 to 8.
    EXPECT_LE(waited, c.seconds + 3);
  }
}

TEST_F(AlarmTest, AnOwnerDestroyedWhileItWaitsGivesNoAnswerAtOnce) {
  gui::DialogOptions o;
  o.pos = {150, 150};
  o.size = {400, 300};
  gui::Dialog* owner = gui::createDialog(o);
  // The button belongs to the application window, not to the owner, so it survives the destruction
  // its own handler causes.
  gui::PushButton* end = gui::createButton(app->drawingArea(), {10, 10}, {120, 30}, "Koniec");
  end->onActivate = [owner] { owner->destroy(); };
  // Nothing is pressed in the message window itself. Its loop has to pass this event on to a
  // button of another window and then notice that its owner is gone.
  onceWaiting([end](gui::Dialog*) { gui::postEvent(gui::kEvActivate, {}, {}, end); });
  std::int64_t before = clock.monotonicMs();
  EXPECT_EQ(ALARM(owner, "4", "Z", "Pytanie"), 0);
  EXPECT_LT(clock.monotonicMs() - before, 5000);  // not the question's 1000 seconds
}

TEST_F(AlarmTest, MarkedCaptionIsTheDefaultAndLosesItsMark) {
  // "Ni\x04" "e" is written in two pieces because a hex escape takes every hex digit that follows:
  // "\x04e" would be the single character 0x4E.
  struct Case {
    std::vector<std::string> captions;
    // Counted from 1. With two marked captions the later one wins, the mark may stand anywhere in
    // the caption, and without a mark the first button is the default.
    int defaultButton;
  } cases[] = {{{"Tak", "\x04Nie"}, 2}, {{"\x04Tak", "Ni\x04" "e", "Anuluj"}, 2}, {{"Tak", "Nie"}, 1}};
  for (Case& c : cases) {
    passes = 0;
    std::vector<bool> bold;
    gui::Window* focused = nullptr;
    std::vector<gui::Window*> bs;
    onceWaiting([&](gui::Dialog* d) {
      bs = buttons(d);
      for (gui::Window* b : bs) bold.push_back(b->font()->bold);
      focused = gui::focusWindow();
      press(gui::kKeyEnter);
    });
    // A named vector selects AlarmChoices' reference constructor, so the marks are removed in this
    // very vector and the checks after the call can see it.
    std::vector<std::string> captions = c.captions;
    EXPECT_EQ(ALARM(nullptr, "4", "Z", "Pytanie", captions), c.defaultButton);
    for (const std::string& s : captions) EXPECT_EQ(s.find('\x04'), std::string::npos);
    EXPECT_EQ(captions[1], "Nie");
    ASSERT_EQ(bs.size(), captions.size());
    EXPECT_EQ(focused, bs[c.defaultButton - 1]);
    for (std::size_t i = 0; i < bold.size(); ++i) EXPECT_EQ(bold[i], static_cast<int>(i) == c.defaultButton - 1);
  }
}

TEST_F(AlarmTest, LetterPressesTheFirstButtonItBegins) {
  // "nic" also begins with n, yet the answer is 2 since the first match counts. The lower-case
  // Polish letter must find its capital in "Żaden"; its 852 byte lies above 127, and without the
  // cast it could become a negative key.
  struct Case {
    int key;
    int want;
  } cases[] = {{'n', 2}, {'N', 2}, {'t', 1}, {static_cast<unsigned char>("ż"_852[0]), 3}, {'x', 0}};
  for (Case& c : cases) {
    passes = 0;
    gui::setIdleHook([&] {
      ++passes;
      if (passes == 1) press(c.key);
      if (passes == 2) press(gui::kKeyEsc);  // nothing happened: leave
    });
    EXPECT_EQ(ALARM(nullptr, "5", "Z", "?", {"Tak", "Nie", std::string("Żaden"_852), "nic"}), c.want) << c.key;
  }
}

TEST_F(AlarmTest, ArrowsMoveTheFocusAndTheBoldCaption) {
  std::vector<int> focusAt;
  std::vector<std::vector<bool>> boldAt;
  gui::setIdleHook([&] {
    gui::Dialog* d = shown();
    auto bs = buttons(d);
    int at = 0;
    std::vector<bool> bold;
    for (std::size_t i = 0; i < bs.size(); ++i) {
      // The focused button's number from 1; 0 would mean that no button has the focus.
      if (bs[i] == gui::focusWindow()) at = static_cast<int>(i + 1);
      bold.push_back(bs[i]->font()->bold);
    }
    focusAt.push_back(at);
    boldAt.push_back(bold);
    // Traced from button 1: Right 2, Down 3, Right wraps to 1, Left wraps to 3, Up 2, then Esc.
    // The state is recorded before each key, so focusAt[k] shows the effect of key k - 1.
    static const int keys[] = {gui::kKeyRight, gui::kKeyDown, gui::kKeyRight, gui::kKeyLeft, gui::kKeyUp, gui::kKeyEsc};
    press(keys[passes++]);
  });
  EXPECT_EQ(ALARM(nullptr, "4", "Z", "?", {"A", "B", "C"}), 0);
  EXPECT_EQ(focusAt, (std::vector<int>{1, 2, 3, 1, 3, 2}));
  for (std::size_t k = 0; k < focusAt.size(); ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boldAt[k][i], i + 1 == focusAt[k]);
}

TEST_F(AlarmTest, CloseBoxGivesNoAnswer) {
  // Goes through the native message queue, the way the system reports a click on the close box,
  // rather than through gui::postEvent.
  onceWaiting([](gui::Dialog* d) { PostMessageW(static_cast<HWND>(d->hwnd()), WM_CLOSE, 0, 0); });
  EXPECT_EQ(ALARM(nullptr, "4", "Z", "?"), 0);
}

TEST_F(AlarmTest, AltHCallsHelpAndKeepsWaiting) {
  gui::setIdleHook([&] {
    ++passes;
    // Alt+H must not end the wait: only if the loop is still running does a second pass come and
    // Enter give the answer 1.
    if (passes == 1) press(gui::kKeyAltH);
    if (passes == 2) press(gui::kKeyEnter);
  });
  EXPECT_EQ(ALARM(nullptr, "4", "Z", "?"), 1);
  EXPECT_EQ(passes, 2);
}

TEST_F(AlarmTest, PleaseWaitComesBackAtOnceAndItsCloseBoxHides) {
  std::int64_t before = clock.monotonicMs();
  dialogs::AlarmResult r = ALARM(nullptr, "1", "I", "Proszę;czekać;chwilę"_852);
  // An unmoved clock shows that type "1" returned without waiting.
  EXPECT_EQ(clock.monotonicMs(), before);
  ASSERT_NE(r.window, nullptr);
  EXPECT_TRUE(r.window->visible());
  EXPECT_TRUE(buttons(r.window).empty());
  EXPECT_EQ(r.window->drawingArea()->background(), gui::kPaleYellow);
  EXPECT_EQ(r.window->icon(), 101);
  // Three lines: the frame is the line heights + 9, the window 54 taller.
  auto font = gui::makeFont("Times New Roman", 13);
  double lines = 0;
  for (const char* s : {"Proszę", "czekać", "chwilę"}) {
    // Measured in 852 bytes, the form in which the window holds its text.
    gui::TextBox b = gui::textBox(*font, std::string(rt::utf8ToOem(s)));
    lines += b.top - b.bottom;
  }
  gui::Window* frame = r.window->drawingArea()->children()[0];
  EXPECT_EQ(frame->size()[1], lines + 9);
  EXPECT_EQ(r.window->size()[1], lines + 9 + 54);
  PostMessageW(static_cast<HWND>(r.window->hwnd()), WM_CLOSE, 0, 0);
  // No ALARM loop is running for this window, so the queue has to be drained here for the close
  // message to arrive.
  NIC();
  EXPECT_TRUE(gui::alive(r.window));
  EXPECT_FALSE(r.window->visible());
  r.window->destroy();
}

TEST_F(AlarmTest, OtherTypesAskWithoutIconOnSalmon) {
  struct Case {
    const char* type;
    int icon;
    gui::Colour panel;
  } cases[] = {{"4", 101, gui::kPaleYellow}, {"5", 102, gui::kPaleYellow}, {"6", 103, gui::kSalmon},
               {"7", 0, gui::kSalmon},       {"3", 103, gui::kSalmon},     {"2", 102, gui::kPaleYellow}};
  for (Case& c : cases) {
    passes = 0;
    // No case expects -1, so a hook that did not run shows up as a failure.
    int icon = -1;
    std::optional<gui::Colour> panel;
    onceWaiting([&](gui::Dialog* d) {
      icon = d->icon();
      panel = textPanel(d)->background();
      press(gui::kKeyEsc);
    });
    ALARM(nullptr, c.type, "U", "tekst");
    EXPECT_EQ(icon, c.icon) << c.type;
    EXPECT_EQ(panel, c.panel) << c.type;
  }
}

TEST_F(AlarmTest, QuestionLayoutFollowsTheMeasuredCaptions) {
  gui::Vec size{}, pos{};
  std::vector<gui::Vec> at;
  gui::Vec area{};
  onceWaiting([&](gui::Dialog* d) {
    size = d->size();
    pos = d->position();
    area = gui::areaSize(d);
    for (gui::Window* b : buttons(d)) at.push_back(b->position());
    press(gui::kKeyEsc);
  });
  ALARM(std::array<double, 4>{100, 50, 400, 300}, "4", "Z", "", {"Tak", "Nie"});
  auto font = gui::makeFont("Arial", 11, true);
  // All buttons share the size of the largest caption plus a margin. With bw = 60 the window is 2
  // * 80 + 48 = 208 wide.
  double bw = std::max(gui::textBox(*font, "Tak").right, gui::textBox(*font, "Nie").right) + 36;
  double bh = std::max(gui::textBox(*font, "Tak").top, gui::textBox(*font, "Nie").top) + 10;
  EXPECT_EQ(size[0], 2 * (bw + 20) + 48);
  EXPECT_EQ(size[1], 74 + bh);
  // The centre sits at {300, 35 % of 300 above the rectangle's bottom}.
  double bottom = gui::desktopSize()[1] - 50 - 300;
  EXPECT_DOUBLE_EQ(pos[0] + size[0] / 2, 300);
  EXPECT_DOUBLE_EQ(pos[1] + size[1] / 2, bottom + 105);
  // The space left over is split into three equal gaps: before, between and after the two buttons.
  double g = (area[0] - 2 * bw) / 3;
  ASSERT_EQ(at.size(), 2u);
  EXPECT_DOUBLE_EQ(at[0][0], g);
  EXPECT_DOUBLE_EQ(at[1][0], 2 * g + bw);
  EXPECT_EQ(at[0][1], 10);
}

TEST_F(AlarmTest, OverAChildWindowItCentresWhereThatWindowStandsOnTheDesktop) {
  // A screen built as a child of the application window's drawing area.
  gui::DialogOptions o;
  o.owner = app;
  o.child = true;
  o.titleBar = false;
  // Relative to the parent's drawing area, so ALARM cannot use it as a desktop position.
  o.pos = {40, 30};
  o.size = {400, 300};
  gui::Dialog* screen = gui::createDialog(o);
  screen->show();
  gui::Vec pos{}, size{};
  onceWaiting([&](gui::Dialog* d) {
    pos = d->position();
    size = d->size();
    press(gui::kKeyEsc);
  });
  ALARM(screen, "4", "Z", "Pytanie");
  RECT r;
  GetWindowRect(static_cast<HWND>(screen->hwnd()), &r);
  // GetWindowRect counts downwards from the top of the screen; this turns the lower edge into
  // gui's upward count.
  double bottom = gui::desktopSize()[1] - r.bottom;
  EXPECT_DOUBLE_EQ(pos[0] + size[0] / 2, r.left + 200.0);
  EXPECT_DOUBLE_EQ(pos[1] + size[1] / 2, bottom + 0.35 * 300);
}

TEST_F(AlarmTest, WholeDesktopUsesLargerFonts) {
  int textPoints = 0, buttonPoints = 0;
  onceWaiting([&](gui::Dialog* d) {
    textPoints = textPanel(d)->font()->points;
    buttonPoints = buttons(d)[0]->font()->points;
    press(gui::kKeyEsc);
  });
  ALARM(dialogs::kWholeDesktop, "3", "B", "tekst");
  EXPECT_EQ(textPoints, 14);
  // One point more than the 11 with which the question layout above is measured.
  EXPECT_EQ(buttonPoints, 12);
}

}  // namespace
