// velmarch's database installation killed at a change of its work after the
// firm loop (the public steps, the shared indexes with the repair of the tax
// tables, the stamp) ends, at velmarch's next start, exactly as the
// uninterrupted run: every file of the database and the program folder
// (the kit in its install\ folder included) byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/crash_testing.h"
#include "engine/db_testing.h"
#include "engine/shared_crash_testing.h"
#include "engine/testing.h"
#include "sample/sample.h"
#include "stage2/install_testing.h"
#include "stage2/stage2.h"
#include "storage/tables_testing.h"

using testing_support::FaultyFiles;

namespace {

constexpr const char* kKitPrg = "25.01.048";
// The index builds and the repair passes: points spread over each.
constexpr int kIndexPoints = 6;
constexpr int kRepairPoints = 12;

class DatabaseCrash : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    sample::writeKitDatabaseSide(kit);
    rt::makeFolder(program + "temp");
    engine_testing::writeSharedTablesDatabase(baza);
  }
  void TearDown() override {
    rt::vars().wersja_b.clear();
    InstallTest::TearDown();
  }
  // As velmarch's start: under the lock, which it frees after the call.
  // What the run did not get through ("01…" or its error), "" when it was whole.
  std::string velmarch(const std::string& cOld) {
    stage2_testing::ProgressCounter counter;
    EXPECT_TRUE(USEEX(baza + "str\\nazwy.dbf", "sem"));
    const engine::DatabaseOutcome outcome =
        stage2::INSTALUJ_BAZE(baza, cOld, std::string(sample::kNewestVersion), kKitPrg);
    db::closeAll();
    return outcome.whole() ? "" : outcome.reply();
  }
  // velmarch's start runs the database part while the database is older
  // than the kit or unfinished, from the version it records.
  void nextStart() {
    if (const auto from = engine_testing::versionToUpgradeFrom(baza, sample::kNewestVersion)) {
      EXPECT_EQ("", velmarch(*from));
    }
  }
};

}  // namespace

TEST_F(DatabaseCrash, AKillAtAChangeAfterTheFirmLoopEndsAsTheUninterruptedRun) {
  engine_testing::WholeRuns runs{{baza, program}, {engine_testing::filesOf(baza), engine_testing::filesOf(program)}, {}};
  FaultyFiles faults;
  int firmsEnd = 0;
  {
    engine_testing::PartsScope observe([&](std::string_view part) {
      if (part == "firms") firmsEnd = faults.changes();
    });
    rt::FileSystemScope scope(faults);
    ASSERT_EQ("", velmarch(engine_testing::kBelowThePublicSteps));
  }
  const int changes = faults.changes();
  runs.want = {engine_testing::filesOf(baza), engine_testing::filesOf(program)};
  ASSERT_EQ(18u, storage_testing::structureOf(baza + "public\\wpit.dbf").size());
  const auto puter = storage_testing::rowsOf(baza + "public\\puter.dbf");
  ASSERT_EQ(3u, puter.size());
  EXPECT_TRUE(puter[1].deleted);

  ASSERT_GT(firmsEnd, 0);
  const engine_testing::AfterTheFirms work = engine_testing::afterTheFirms(faults.journal(), firmsEnd);
  ASSERT_GT(work.stamp.first, 0) << "the index rebuild and the stamp not found among the changes";
  const std::vector<int> points = work.points(kIndexPoints, kRepairPoints);
  const int tried = runs.tryAt(
      faults, points, [&] { velmarch(engine_testing::kBelowThePublicSteps); }, [&] { nextStart(); });
  EXPECT_EQ(static_cast<int>(points.size()), tried);
  std::printf("[ crashes  ] %d points of the %d changes after the firm loop (removals %d, public steps %d, indexes %d, "
              "repairs %d, stamp %d)\n",
              tried, changes - firmsEnd, work.removals.last - work.removals.first + 1,
              work.steps.last - work.steps.first + 1,
              work.indexes.last - work.indexes.first + 1, work.repairs.last - work.repairs.first + 1,
              work.stamp.last - work.stamp.first + 1);
}
