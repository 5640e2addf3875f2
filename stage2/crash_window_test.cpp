// velmarch's database upgrade killed anywhere ends, at its next start, as an
// uninterrupted run; and a firm that failed in a run started below
// "023.01.001" is taken up at its failed step by the next run, in both
// programs, ending as an uninterrupted run would.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/crash_testing.h"
#include "engine/db_testing.h"
#include "engine/testing.h"
#include "engine/window_testing.h"
#include "sample/sample.h"
#include "stage2/install_testing.h"
#include "stage2/stage2.h"

using testing_support::FaultyFiles;

namespace {

constexpr const char* kOld = "024.12.999";
constexpr const char* kKitPrg = "25.01.048";

class Stage2Crash : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    sample::writeKitDatabaseSide(kit);
    rt::makeFolder(program + "temp");
  }
  void TearDown() override {
    rt::vars().wersja_b.clear();
    InstallTest::TearDown();
  }
  // The database's record as velmarch's version checks read it (a shared open).
  std::pair<std::string, std::string> record(const std::string& cBaza) {
    EXPECT_TRUE(S_OTWORZ(cBaza, "wersja.dbf", "wer"));
    std::pair<std::string, std::string> r{rt::trimRight(db::area().get("baza").text()), db::area().get("ok").text()};
    ZAMKNIJ("wer");
    return r;
  }
  // As velmarch's start: under the lock, which it frees after the call.
  // The numbers of the failed firms, "" when none failed.
  std::string velmarch(const std::string& cBaza, const std::string& cOld) {
    stage2_testing::ProgressCounter counter;
    EXPECT_TRUE(USEEX(cBaza + "str\\nazwy.dbf", "sem"));
    const engine::DatabaseOutcome outcome =
        stage2::INSTALUJ_BAZE(cBaza, cOld, std::string(sample::kNewestVersion), kKitPrg);
    db::closeAll();
    std::string failed;
    for (const std::string& nr : outcome.failedFirms) failed += nr;
    return failed;
  }
  std::string qorsetup(const std::string& cBaza, const std::string& cOld) {
    useProgram(engine::qorsetupSettings());
    rt::vars().wersja_p = kKitPrg;
    engine_testing::UpgradeScreen windows;
    const std::string result = windows.upgrade(program, cBaza, cOld);
    rt::vars().wersja_p.clear();
    asVelmarch();
    return result;
  }
};

}  // namespace

TEST_F(Stage2Crash, AKillAnywhereInInstalujBazeEndsAsTheUninterruptedRun) {
  sample::writeDatabase(baza, engine_testing::oneFirmDatabase(kOld));
  engine_testing::WholeRuns runs{{baza, program}, {engine_testing::filesOf(baza), engine_testing::filesOf(program)}, {}};
  FaultyFiles faults;
  std::vector<engine_testing::Span> parts;
  {
    engine_testing::PartsScope observe([&](std::string_view part) {
      if (part == "firm steps") parts.push_back({1, faults.changes(), "up to the firm's stamps"});
    });
    rt::FileSystemScope scope(faults);
    ASSERT_EQ("", velmarch(baza, kOld));
  }
  const int changes = faults.changes();
  ASSERT_EQ(1u, parts.size());
  parts.push_back({parts.back().last + 1, changes, "the shared tables and the stamp"});
  runs.want = {engine_testing::filesOf(baza), engine_testing::filesOf(program)};

  const std::vector<int> points = engine_testing::pointsOver(parts, 8);
  const int tried = runs.tryAt(
      faults, points, [&] { velmarch(baza, kOld); },
      [&] {
        // velmarch's start runs the database part while it is older than the kit or unfinished.
        if (const auto from = engine_testing::versionToUpgradeFrom(baza, sample::kNewestVersion)) {
          EXPECT_EQ("", velmarch(baza, *from));
        }
      });
  EXPECT_EQ(static_cast<int>(points.size()), tried);
  std::printf("[ crashes  ] %d points of %d changes\n", tried, changes);
}

// Run 1 from "022.01.001": the firm fails inside its first step (ks_dok.dbf
// held), stays at its own record, and the database is stamped with the kit's
// version and ok "N". Run 2 starts the firm at that step, and the firm ends
// as in a run that never failed.
TEST_F(Stage2Crash, AFirmFailedBelow023IsTakenUpAtItsFailedStep) {
  struct Case {
    const char* program;
    bool velmarch;
  } cases[] = {{"qorsetup", false}, {"velmarch", true}};
  const std::string old = "022.01.001";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string failing = dir.file(std::string(c.program) + "_baza\\");
    const std::string clean = dir.file(std::string(c.program) + "_czysta\\");
    for (const std::string& b : {failing, clean}) sample::writeDatabase(b, engine_testing::oneFirmDatabase(old));
    auto run = [&](const std::string& cBaza, const std::string& cOld) {
      return c.velmarch ? velmarch(cBaza, cOld) : qorsetup(cBaza, cOld);
    };
    const std::string done = c.velmarch ? "" : "00";
    const std::string firm = sample::firmFolder(failing, 1);
    {
      storage_testing::Holder holder(dir, "excl", firm + "ks_dok.dbf");
      ASSERT_TRUE(holder.holding());
      EXPECT_NE(done, run(failing, old));
    }
    EXPECT_EQ(old, engine_testing::fieldOf(firm + "wersja.dbf", "baza"));
    EXPECT_EQ(std::make_pair(std::string(sample::kNewestVersion), std::string("N")), record(failing));

    EXPECT_EQ(done, run(failing, std::string(sample::kNewestVersion)));
    EXPECT_EQ(std::make_pair(std::string(sample::kNewestVersion), std::string("T")), record(failing));
    EXPECT_EQ(done, run(clean, old));
    EXPECT_EQ("", engine_testing::differences(engine_testing::filesOf(sample::firmFolder(clean, 1)), engine_testing::filesOf(firm)));
  }
}
