// qorsetup's database upgrade killed at a change of its work after the firm
// loop (the public steps, the shared indexes with the repair of the tax
// tables, the stamp) ends, at the user's next start, exactly as the
// uninterrupted run: every file of the database and the program folder
// byte for byte.
#include <gtest/gtest.h>

#include "engine/crash_testing.h"
#include "engine/database.h"
#include "engine/db_testing.h"
#include "engine/shared_crash_testing.h"
#include "engine/testing.h"
#include "engine/upgrade_testing.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

namespace {

class SharedCrash : public engine_testing::KitUpgradeTest {
 protected:
  void SetUp() override {
    KitUpgradeTest::SetUp();
    engine_testing::writeSharedTablesDatabase(base);
    enterKit();
  }
};

}  // namespace

TEST_F(SharedCrash, AKillAtAChangeAfterTheFirmLoopEndsAsTheUninterruptedRun) {
  engine_testing::killAfterTheFirmLoop(
      base, program, [&] { return windows->upgrade(program, base, engine_testing::kBelowThePublicSteps); }, "00",
      [&] { EXPECT_EQ("00", nextRun()); });
}
