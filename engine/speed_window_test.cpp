// The time estimate's question on a generated kit and station table.
#include "engine/speed.h"

#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "engine/program_data_testing.h"

using namespace rt::literals;

namespace {

// Adds to the shared fixture a way to open the time question, read what it shows and answer it
// from the idle hook, since POKAZ_CZAS returns only once the question is closed.
class Speed : public engine_testing::SpeedTest {
 protected:
  // The hook goes first, because it refers to locals of ask(). Leftover dialogs and queued events
  // are then cleared so that they can't reach the next test.
  void TearDown() override {
    gui::setIdleHook(nullptr);
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
    SpeedTest::TearDown();
  }

  // What the question showed, and the key that answers it (0: let it time out).
  struct Asked {
    std::string title, text;
    std::vector<std::string> buttons;
  };
  // Returns nothing when no question appeared, so a caller can tell that from a declined one; the
  // answer itself comes back in result.
  std::optional<Asked> ask(const std::string& old, std::vector<int> keys, bool& result) {
    std::optional<Asked> seen;
    int passes = 0;
    gui::setIdleHook([&] {
      // One key is posted per idle pass. With two keys, passes 1 and 2 post them and later passes
      // do nothing; with none, pass 1 only reads the dialog and the question is left to time out.
      if (passes++ > static_cast<int>(keys.size())) return;
      gui::Dialog* d = gui::dialogs().back();
      if (passes == 1) {
        Asked a;
        a.title = d->caption();
        for (gui::Window* w : d->drawingArea()->children()) {
          if (w->kind() == gui::Kind::Button) a.buttons.push_back(w->caption());
          if (w->kind() == gui::Kind::Static && !w->children().empty()) a.text = w->children()[0]->caption();
        }
        seen = a;
      }
      if (passes <= static_cast<int>(keys.size()))
        gui::postEvent(gui::kEvKeyboard, keys[static_cast<std::size_t>(passes - 1)], {}, gui::focusWindow());
    });
    result = engine::POKAZ_CZAS(baza, old);
    gui::setIdleHook(nullptr);
    return seen;
  }
};


// The 60 in field 4 belongs to class 1 and serves as a decoy: the text must come from field 7, the
// one for class 4.
TEST_F(Speed, EstimateAsksWithTheRecordedDurationOfTheClass) {
  kitSpeed({{"25.01.031", 4}});
  engine_testing::writeStations(baza, {"INNA", "STACJA_1"}, {{7, 3725.4}, {4, 60}});
  bool go = false;
  const auto seen = ask("25.01.030", {gui::kKeyEnter}, go);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(go);
  EXPECT_EQ(seen->title, "Czas instalacji (wskaźnik=4)"_852);
  EXPECT_EQ(seen->text, "Instalacja potrwa w przybliżeniu\r1 godz. 2 min. 5 sek. "_852);
  EXPECT_EQ(seen->buttons, (std::vector<std::string>{std::string("Potwierdź"_852), "Zrezygnuj"}));
  EXPECT_EQ(stations().size(), 2u);
}

// Here go starts as true, so a false can only come from the call. The empty key list is the
// time-out, which must take at least 1000 seconds on the test clock.
TEST_F(Speed, EstimateDeclinedByTheSecondButtonEscOrTimeOut) {
  kitSpeed({{"25.01.031", 4}});
  engine_testing::writeStations(baza, {"STACJA_1"}, {{7, 90}});
  for (const std::vector<int>& keys : {std::vector<int>{gui::kKeyRight, gui::kKeyEnter}, std::vector<int>{gui::kKeyEsc},
                                       std::vector<int>{}}) {
    const std::int64_t before = clock.monotonicMs();
    bool go = true;
    ASSERT_TRUE(ask("25.01.030", keys, go));
    EXPECT_FALSE(go) << keys.size();
    if (keys.empty()) {
      EXPECT_GE(clock.monotonicMs() - before, 1000 * 1000);
    }
  }
}

}  // namespace
