// A firm upgrade killed anywhere ends, at the next run, exactly as an
// uninterrupted one. The generated firm below the series is upgraded once
// without faults, its changes counted step by step and its files kept after
// every step. A crash inside step k starts from the files before k, runs k
// with every change stopped from the chosen one on (as a killed process would
// leave the disk), then the next run without faults, until k is done: every
// file of the firm folder (tables, memo and index files, the version record,
// and nothing beside them) must then be byte for byte the uninterrupted run's
// after k, so the steps after it run as they did. A crash before or after the
// steps is tried on whole runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engine/database.h"
#include "engine/crash_testing.h"
#include "engine/db_testing.h"
#include "engine/testing.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/frame_journal.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"

using testing_support::FaultyFiles;

namespace {

constexpr const char* kOld = "024.12.999";
constexpr int kPointsPerStep = 8;

// The steps in run order, each noting its changes and the firm's files after
// it; a run can be told to stop after a step (before any later one runs).
struct Observer {
  FaultyFiles* faults = nullptr;
  std::vector<engine_testing::Span> spans;
  std::vector<engine_testing::Files> after;  // the firm's files after each step
  int stopAfter = -1;
};
Observer* g_observer = nullptr;
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped after the step") {}
};

template <std::size_t I>
bool observedStep(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                  const std::string& cVersion) {
  Observer* o = g_observer;
  if (o && o->stopAfter >= 0 && static_cast<int>(I) > o->stopAfter) throw Stopped();
  const int before = o && o->faults ? o->faults->changes() : 0;
  const bool r = steps::firmSteps()[I].qorsetup(cFirm, cProgram, cBaza, cVersion);
  if (o && o->faults) {
    o->spans.push_back({before + 1, o->faults->changes(), std::string(steps::firmSteps()[I].version)});
    o->after.push_back(engine_testing::filesOf(cFirm));
  }
  if (o && o->stopAfter == static_cast<int>(I)) throw Stopped();
  return r;
}
template <std::size_t... I>
std::vector<steps::FirmStepEntry> observedSteps(std::index_sequence<I...>) {
  return {steps::FirmStepEntry{steps::firmSteps()[I].version, &observedStep<I>, steps::firmSteps()[I].velmarch}...};
}

class FirmCrash : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    rt::vars().num_fir = 1;
    g_observer = &observer;
  }
  void TearDown() override {
    g_observer = nullptr;
    rt::vars().wersja_b.clear();
    rt::vars().num_fir = 0;
    TablesTest::TearDown();
  }

  // A firm at version in a database that was at it when the upgrade began.
  void generate(const std::string& version) {
    cOld = version;
    sample::DatabaseSpec recipe;  // str\ holds the newest templates: the structure steps have run
    sample::FirmEntry e;
    e.firm.version = version;
    e.firm.fillerRows = 3;
    e.firm.withSkl52r = true;
    e.firm.withPift = true;
    e.firm.pSwpRtf = "{\\rtf1 przelew}";
    recipe.firms = {e};
    sample::writeDatabase(base, recipe);
    firm = sample::firmFolder(base, 1);
    seed = engine_testing::filesOf(firm);
  }
  // The uninterrupted run, its changes counted and the files after each step kept.
  void uninterrupted() {
    observer.faults = &faults;
    {
      rt::FileSystemScope scope(faults);
      ASSERT_EQ(nullptr, upgrade());
    }
    observer.faults = nullptr;
    ASSERT_EQ(sample::kNewestVersion, engine_testing::fieldOf(firm + "wersja.dbf", "baza"));
    ASSERT_EQ(26u, observer.spans.size());
  }
  // Whole runs from the start crashed at the points; then the next run must leave `want`.
  int wholeRuns(const std::vector<int>& points, const engine_testing::Files& want) {
    int tried = 0;
    for (const int k : points) {
      bringTo(seed);
      {
        rt::FileSystemScope scope(faults);
        faults.crashAt(k);
        upgrade();
      }
      SCOPED_TRACE(described(k));
      const rt::ErrorPtr err = upgrade();
      EXPECT_EQ(nullptr, err) << err->description << " " << err->filename;
      EXPECT_EQ("", engine_testing::differences(want, engine_testing::filesOf(firm)));
      if (HasFailure()) break;
      ++tried;
    }
    return tried;
  }

  rt::ErrorPtr protect(const std::function<void()>& work) {
    rt::ErrorPtr err = engine::protectFirm(work);
    rt::trapped([] { db::closeAll(); });
    db::closeAll();
    return err;
  }
  // The firm's version stamp names version or a later one.
  bool stampedTo(const std::string& version) {
    bool stamped = false;
    EXPECT_EQ(nullptr, rt::trapped([&] {
      db::use(firm + "wersja.dbf", "wer");
      stamped = rt::trimRight(db::area().get("baza").text()) >= version;
    }));
    db::closeAll();
    return stamped;
  }
  rt::ErrorPtr upgrade() {
    std::string cErr;
    return protect([&] { engine::MAKE_WINFIR(firm, program, cErr, base, cOld); });
  }
  // The firm's files brought to `want` from what the folder holds now.
  void bringTo(const engine_testing::Files& want) { ASSERT_TRUE(engine_testing::restore(firm, engine_testing::filesOf(firm), want)); }
  std::string described(int k) const {
    const auto& j = faults.journal();
    return "a crash at change " + std::to_string(k) + " (" + (k <= static_cast<int>(j.size()) ? j[k - 1] : "") + ")";
  }

  const std::string base = dir.file("baza\\");
  const std::string program = dir.file("prog\\");
  std::string firm, cOld;
  engine_testing::Files seed;
  FaultyFiles faults;
  Observer observer;
  engine_testing::FirmStepsScope observed{observedSteps(std::make_index_sequence<26>())};
};

}  // namespace

TEST_F(FirmCrash, AKillAnywhereInTheUpgradeEndsAsTheUninterruptedRun) {
  generate(kOld);
  uninterrupted();
  const int changes = faults.changes();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  const engine_testing::Files want = engine_testing::filesOf(firm);

  // Before the first step and after the last: whole runs.
  const std::vector<engine_testing::Span> outside = {{1, steps.front().first - 1, "before"},
                                                 {steps.back().last + 1, changes, "after"}};
  const std::vector<int> points = engine_testing::pointsOver(outside, kPointsPerStep);
  int tried = wholeRuns(points, want);
  ASSERT_EQ(static_cast<int>(points.size()), tried);

  // Inside each step: from the files before it, until it is done.
  bringTo(seed);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const engine_testing::Files& before = i == 0 ? seed : after[i - 1];
    const engine_testing::Span& s = steps[i];
    for (const int k : engine_testing::pointsOver({s}, kPointsPerStep)) {
      bringTo(before);
      {
        rt::FileSystemScope scope(faults);
        faults.crashAt(k - s.first + 1);
        protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
      }
      SCOPED_TRACE("step " + s.name + ", " + described(k - s.first + 1));
      observer.stopAfter = static_cast<int>(i);
      const rt::ErrorPtr err = upgrade();
      observer.stopAfter = -1;
      // Ran to its end only when the crash came after the last step's stamp.
      if (err || i + 1 < steps.size()) {
        ASSERT_EQ("stopped after the step", err ? err->description : "") << (err ? err->filename : "");
      }
      ASSERT_EQ("", engine_testing::differences(after[i], engine_testing::filesOf(firm)));
      ++tried;
    }
    bringTo(after[i]);
  }
  std::printf("[ crashes  ] %d points of %d changes\n", tried, changes);
}

// A very old firm: the full reindex after the last stamp, crashed at points
// spread over it, is done again by the next run.
TEST_F(FirmCrash, AKillInTheFullReindexIsFinishedByTheNextRun) {
  generate("013.01.001");
  uninterrupted();
  const int changes = faults.changes();
  const engine_testing::Files want = engine_testing::filesOf(firm);
  const std::vector<int> points = engine_testing::pointsOver({{observer.spans.back().last + 1, changes, "reindex"}}, 5);
  ASSERT_EQ(5u, points.size());
  EXPECT_EQ(5, wholeRuns(points, want));
}

namespace {

// The data files only: no index files, no write marks beside them.
engine_testing::Files withoutIndexes(engine_testing::Files files) {
  for (auto f = files.begin(); f != files.end();)
    f = f->first.find(".cdx") != std::string::npos ? files.erase(f) : std::next(f);
  return files;
}

}  // namespace

// A change that fails (the disk refuses it once, the process goes on) inside
// a step: a step that ends in an error is taken back whole, its restructures
// with it, so the firm is as before the step; the next run ends as the
// uninterrupted one.
TEST_F(FirmCrash, AChangeThatFailsInAStepTakesTheStepBackWhole) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  int tried = 0, failed = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const engine_testing::Files& before = i == 0 ? seed : after[i - 1];
    const engine_testing::Span& s = steps[i];
    for (const int k : engine_testing::pointsOver({s}, kPointsPerStep)) {
      bringTo(before);
      rt::ErrorPtr err;
      {
        rt::FileSystemScope scope(faults);
        faults.failAt(k - s.first + 1);
        err = protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
      }
      SCOPED_TRACE("step " + s.name + ", a failure at change " + std::to_string(k - s.first + 1));
      // Undone whole unless the failure struck the undo's own journal (which
      // the next run finishes) or came after the stamp had reached the file.
      if (err && !rt::fileExists(steps::frame_detail::journalPath(firm)) && !stampedTo(s.name)) {
        ASSERT_EQ("", engine_testing::differences(before, engine_testing::filesOf(firm)));
        ++failed;
      }
      observer.stopAfter = static_cast<int>(i);
      const rt::ErrorPtr next = upgrade();
      observer.stopAfter = -1;
      if (next || i + 1 < steps.size()) {
        ASSERT_EQ("stopped after the step", next ? next->description : "");
      }
      // A failure the step got over (the index rebuild tries a tag again, a
      // write mark that cannot go stays) leaves the data as the uninterrupted
      // run does; the index file may keep the pages of the first try unused.
      ASSERT_EQ("", engine_testing::differences(err ? after[i] : withoutIndexes(after[i]),
                                            err ? engine_testing::filesOf(firm) : withoutIndexes(engine_testing::filesOf(firm))));
      ++tried;
    }
    bringTo(after[i]);
  }
  EXPECT_GT(failed, 0);
  std::printf("[ failures ] %d points, %d of them ending their step\n", tried, failed);
}
