// A firm upgrade killed anywhere ends, at the next run, exactly as an
// uninterrupted one: the generated firm below the series is upgraded once
// without faults (counting its changes step by step), then again from the
// same start with every change stopped from a chosen one on, as a killed
// process would leave it, and then once more without faults. Every file of
// the firm folder (tables, memo and index files, the version record, and no
// work file beside them) must be byte for byte the uninterrupted run's.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "engine/database.h"
#include "engine/test_crash.h"
#include "engine/test_db.h"
#include "engine/testseams.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/steps.h"
#include "storage/test_helpers.h"
#include "testsupport/file_faults.h"

using testing_support::FaultyFiles;

namespace {

constexpr const char* kOld = "024.12.999";

// The steps in run order, each noting the changes it made under the seam.
FaultyFiles* g_faults = nullptr;
std::vector<crash_test::Span>* g_spans = nullptr;

template <std::size_t I>
bool countedStep(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion) {
  const int before = g_faults ? g_faults->changes() : 0;
  const bool r = steps::firmSteps()[I].qorsetup(cFirm, cProgram, cBaza, cVersion);
  if (g_spans && g_faults)
    g_spans->push_back({before + 1, g_faults->changes(), "step " + std::string(steps::firmSteps()[I].version)});
  return r;
}
template <std::size_t... I>
std::vector<steps::FirmStepEntry> countedSteps(std::index_sequence<I...>) {
  return {steps::FirmStepEntry{steps::firmSteps()[I].version, &countedStep<I>, steps::firmSteps()[I].velmarch}...};
}

class FirmCrash : public storage_test::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    rt::vars().num_fir = 1;
    sample::DatabaseSpec recipe;  // str\ holds the newest templates: the structure steps have run
    sample::FirmEntry e;
    e.firm.version = kOld;
    e.firm.fillerRows = 3;
    e.firm.withSkl52r = true;
    e.firm.withPift = true;
    e.firm.pSwpRtf = "{\\rtf1 przelew}";
    recipe.firms = {e};
    sample::writeDatabase(base, recipe);
    firm = sample::firmFolder(base, 1);
    ASSERT_TRUE(crash_test::copyTree(firm, seed.path() + "firma1\\"));
  }
  void TearDown() override {
    rt::vars().wersja_b.clear();
    rt::vars().num_fir = 0;
    TablesTest::TearDown();
  }

  void fresh() {
    db::closeAll();
    testing_support::removeTree(firm);
    ASSERT_TRUE(crash_test::copyTree(seed.path() + "firma1\\", firm));
  }
  rt::ErrorPtr upgrade() {
    std::string cErr;
    rt::ErrorPtr err = engine::protectFirm([&] { engine::MAKE_WINFIR(firm, program, cErr, base, kOld); });
    rt::trapped([] { CLOSEALL(); });
    return err;
  }

  const std::string base = dir.file("baza\\");
  const std::string program = dir.file("prog\\");
  std::string firm;
  testing_support::TempDir seed;
};

}  // namespace

TEST_F(FirmCrash, AKillAnywhereInTheStepsEndsAsTheUninterruptedRun) {
  FaultyFiles faults;
  std::vector<crash_test::Span> spans;
  engine_testseams::FirmStepsScope counted(countedSteps(std::make_index_sequence<26>()));
  g_faults = &faults;
  g_spans = &spans;
  fresh();
  {
    rt::FileSystemScope scope(faults);
    ASSERT_EQ(nullptr, upgrade());
  }
  g_spans = nullptr;
  const int changes = faults.changes();
  const crash_test::Files want = crash_test::filesOf(firm);
  ASSERT_EQ(sample::kNewestVersion, engine_test::fieldOf(firm + "wersja.dbf", "baza"));
  // Before the first step and after the last: the backup folders, the report.
  spans.insert(spans.begin(), {1, spans.front().first - 1, "before the steps"});
  spans.push_back({spans.back().last + 1, changes, "after the steps"});

  const std::vector<int> points = crash_test::pointsOver(spans, 6);
  for (const int k : points) {
    fresh();
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(k);
      upgrade();
      rt::trapped([] { db::closeAll(); });
      db::closeAll();
    }
    const std::string what = k <= static_cast<int>(faults.journal().size()) ? faults.journal()[k - 1] : "";
    SCOPED_TRACE("a crash at change " + std::to_string(k) + " of " + std::to_string(changes) + " (" + what + ")");
    const rt::ErrorPtr err = upgrade();
    ASSERT_EQ(nullptr, err) << err->description << " " << err->filename;
    const std::string diff = crash_test::differences(want, crash_test::filesOf(firm));
    ASSERT_EQ("", diff);
  }
  g_faults = nullptr;
  std::printf("[ crash    ] %zu points of %d changes\n", points.size(), changes);
}
