// qorsetup's database upgrade killed anywhere ends, at the user's next
// start, exactly as an uninterrupted run: a generated database below the
// series, crashed at points of every part (references, structure steps, the
// firm loop, the public steps, the shared indexes, the stamp), then run again
// as the upgrade screen would (while the database is older than the kit or
// unfinished), must hold the files of the database and the program folder
// that the uninterrupted run left, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/database.h"
#include "engine/crash_testing.h"
#include "engine/db_testing.h"
#include "engine/window_testing.h"
#include "engine/testing.h"
#include "engine/upgrade_testing.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

using testing_support::FaultyFiles;

namespace {

constexpr const char* kOld = "024.12.999";
constexpr int kPointsPerPart = 3;

class DriverCrash : public engine_testing::KitUpgradeTest {
 protected:
  void SetUp() override {
    KitUpgradeTest::SetUp();
    sample::writeDatabase(base, engine_testing::oneFirmDatabase(kOld));
    enterKit();
  }
};

}  // namespace

TEST_F(DriverCrash, AKillInAnyPartEndsAsTheUninterruptedRun) {
  engine_testing::WholeRuns runs{{base, program}, {engine_testing::filesOf(base), engine_testing::filesOf(program)}, {}};
  FaultyFiles faults;
  std::vector<engine_testing::Span> parts;
  {
    engine_testing::PartsScope observe([&](std::string_view part) {
      const int first = parts.empty() ? 1 : parts.back().last + 1;
      parts.push_back({first, faults.changes(), std::string(part)});
    });
    rt::FileSystemScope scope(faults);
    ASSERT_EQ("00", windows->upgrade(program, base, kOld));
  }
  const int changes = faults.changes();
  parts.push_back({parts.back().last + 1, changes, "end"});
  runs.want = {engine_testing::filesOf(base), engine_testing::filesOf(program)};

  const std::vector<int> points = engine_testing::pointsOver(parts, kPointsPerPart);
  const int tried = runs.tryAt(
      faults, points, [&] { windows->upgrade(program, base, kOld); }, [&] { EXPECT_EQ("00", nextRun()); });
  EXPECT_EQ(static_cast<int>(points.size()), tried);
  std::printf("[ crashes  ] %d points of %d changes\n", tried, changes);
}
