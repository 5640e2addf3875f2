// velmarch's database installation killed at a change of its work after the
// firm loop (the public steps, the shared indexes with the repair of the tax
// tables, the stamp) ends, at velmarch's next start, exactly as the
// uninterrupted run: every file of the database and the program folder
// (the kit in its install\ folder included) byte for byte.
#include <gtest/gtest.h>

#include "engine/crash_testing.h"
#include "engine/db_testing.h"
#include "engine/shared_crash_testing.h"
#include "engine/testing.h"
#include "sample/sample.h"
#include "stage2/install_testing.h"
#include "stage2/stage2.h"
#include "storage/tables_testing.h"

namespace {

constexpr const char* kKitPrg = "25.01.048";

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
  engine_testing::killAfterTheFirmLoop(
      baza, program, [&] { return velmarch(engine_testing::kBelowThePublicSteps); }, "", [&] { nextStart(); });
}
