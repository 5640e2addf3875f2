// qorsetup's database upgrade killed at a change of its work after the firm
// loop (the public steps, the shared indexes with the repair of the tax
// tables, the stamp) ends, at the user's next start, exactly as the
// uninterrupted run: every file of the database and the program folder
// byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/crash_testing.h"
#include "engine/database.h"
#include "engine/db_testing.h"
#include "engine/shared_crash_testing.h"
#include "engine/testing.h"
#include "engine/upgrade_testing.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

using testing_support::FaultyFiles;

namespace {

// The index builds and the repair passes: points spread over each.
constexpr int kIndexPoints = 6;
constexpr int kRepairPoints = 12;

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
  engine_testing::WholeRuns runs{{base, program}, {engine_testing::filesOf(base), engine_testing::filesOf(program)}, {}};
  FaultyFiles faults;
  int firmsEnd = 0;
  {
    engine_testing::PartsScope observe([&](std::string_view part) {
      if (part == "firms") firmsEnd = faults.changes();
    });
    rt::FileSystemScope scope(faults);
    ASSERT_EQ("00", windows->upgrade(program, base, engine_testing::kBelowThePublicSteps));
  }
  const int changes = faults.changes();
  runs.want = {engine_testing::filesOf(base), engine_testing::filesOf(program)};
  // The work had something to do: wpit.dbf rebuilt, puter.dbf's deleted row
  // carried, duplicates marked.
  ASSERT_EQ(18u, storage_testing::structureOf(base + "public\\wpit.dbf").size());
  const auto puter = storage_testing::rowsOf(base + "public\\puter.dbf");
  ASSERT_EQ(3u, puter.size());
  EXPECT_TRUE(puter[1].deleted);
  EXPECT_TRUE(storage_testing::rowsOf(base + "public\\fpit.dbf")[2].deleted);

  const engine_testing::AfterTheFirms work = engine_testing::afterTheFirms(faults.journal(), firmsEnd);
  ASSERT_GT(work.stamp.first, 0) << "the index rebuild and the stamp not found among the changes";
  const std::vector<int> points = work.points(kIndexPoints, kRepairPoints);
  const int tried = runs.tryAt(
      faults, points, [&] { windows->upgrade(program, base, engine_testing::kBelowThePublicSteps); },
      [&] { EXPECT_EQ("00", nextRun()); });
  EXPECT_EQ(static_cast<int>(points.size()), tried);
  std::printf("[ crashes  ] %d points of the %d changes after the firm loop (removals %d, public steps %d, indexes %d, "
              "repairs %d, stamp %d)\n",
              tried, changes - firmsEnd, work.removals.last - work.removals.first + 1,
              work.steps.last - work.steps.first + 1,
              work.indexes.last - work.indexes.first + 1, work.repairs.last - work.repairs.first + 1,
              work.stamp.last - work.stamp.first + 1);
}
