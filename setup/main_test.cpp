// qorsetup's last catch, which no window of the program stands behind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rt/ui.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "storage/tables_testing.h"

using setup_testing::SetupTest;

namespace {

class MainTest : public SetupTest {
 protected:
  testing_support::TempDir kit;
};

// The last catch: a run's level passes through untouched; an exception no
// trap took closes the tables, says what it was in a box and ends with 1.
TEST_F(MainTest, AnExceptionNoTrapTookEndsTheRunWithABoxAndLevelOne) {
  rt::ScriptedUi boxes;
  rt::UiScope scope(boxes);
  EXPECT_EQ(0, setup::lastCatch([] { return 0; }));
  EXPECT_TRUE(boxes.shown().empty());

  storage_testing::makeTable(kit.file("t.dbf"), {{"X", 'C', 1, 0}}, {{"a"}});
  ASSERT_TRUE(USEEX(kit.file("t.dbf"), "t"));
  const int level = setup::lastCatch([]() -> int { throw std::runtime_error("disk gone"); });
  EXPECT_EQ(1, level);
  EXPECT_EQ(nullptr, db::find("t"));
  ASSERT_EQ(1u, boxes.shown().size());
  EXPECT_NE(std::string::npos, boxes.shown()[0].text.find("disk gone"));
  EXPECT_EQ(rt::kBoxIconError, boxes.shown()[0].flags);
}

}  // namespace
