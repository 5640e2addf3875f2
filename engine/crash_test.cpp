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

#include "engine/crash_testing.h"
#include "engine/database.h"
#include "engine/db_testing.h"
#include "engine/program_settings_testing.h"
#include "engine/testing.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/frame.h"
#include "steps/frame_journal.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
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
  std::string_view stopAfter;  // the version of the step a run stops after; empty: none
};
Observer* g_observer = nullptr;
struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("stopped after the step") {}
};

bool observedStep(const steps::FirmStepEntry& step, const std::string& cFirm, const std::string& cProgram,
                  const std::string& cBaza, const std::string& cVersion) {
  Observer* o = g_observer;
  if (o && !o->stopAfter.empty() && step.version > o->stopAfter) throw Stopped();
  const int before = o && o->faults ? o->faults->changes() : 0;
  const bool r = step.qorsetup(cFirm, cProgram, cBaza, cVersion);
  if (o && o->faults) {
    o->spans.push_back({before + 1, o->faults->changes(), std::string(step.version)});
    o->after.push_back(engine_testing::filesOf(cFirm));
  }
  if (o && step.version == o->stopAfter) throw Stopped();
  return r;
}

class FirmCrash : public engine_testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    rt::vars().num_fir = 1;
    g_observer = &observer;
  }
  void TearDown() override {
    g_observer = nullptr;
    rt::vars().wersja_b.clear();
    rt::vars().num_fir = 0;
    ProgramTest::TearDown();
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
    ASSERT_EQ(steps::firmSteps().size(), observer.spans.size());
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
  rt::ErrorPtr upgrade() { return upgradeOf(base); }
  // The next run on the database in folder b (the firm's own, or a copy of it).
  rt::ErrorPtr upgradeOf(const std::string& b) {
    std::string cErr;
    return protect([&] { engine::MAKE_WINFIR(sample::firmFolder(b, 1), program, cErr, b, cOld); });
  }
  // The next run, stopped after step i: it must end as the uninterrupted run did after it.
  void nextRunEndsAsUninterrupted(std::size_t i, const std::string& b, const engine_testing::Files& want) {
    observer.stopAfter = steps::firmSteps()[i].version;
    const rt::ErrorPtr err = upgradeOf(b);
    observer.stopAfter = {};
    if (err || i + 1 < steps::firmSteps().size()) {
      ASSERT_EQ("stopped after the step", err ? err->description : "") << (err ? err->filename : "");
    }
    ASSERT_EQ("", engine_testing::differences(want, engine_testing::filesOf(sample::firmFolder(b, 1))));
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
  engine_testing::FirmStepsScope observed{&observedStep};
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
      observer.stopAfter = steps::firmSteps()[i].version;
      const rt::ErrorPtr err = upgrade();
      observer.stopAfter = {};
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
      observer.stopAfter = steps::firmSteps()[i].version;
      const rt::ErrorPtr next = upgrade();
      observer.stopAfter = {};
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

// The journal's first write, or its flush, refused once, and the step's own
// retry of what it guarded (a deletion, a copy, a rename) goes on: the
// journal begins again with its whole first record before anything else, so
// a kill later in the step is put back whole. For every step, a kill at
// points spread over what comes after the refusal.
TEST_F(FirmCrash, AJournalWriteRefusedOnceThenAKillEndsAsTheUninterruptedRun) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  int tried = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const engine_testing::Files& before = i == 0 ? seed : after[i - 1];
    const int n = steps[i].last - steps[i].first + 1;
    for (const unsigned kind : {FaultyFiles::kWrite, FaultyFiles::kFlush}) {
      // The refused change and the retry's come on top of the step's own.
      for (const int k : engine_testing::pointsOver({{2, n + 2, ""}}, 3)) {
        bringTo(before);
        {
          rt::FileSystemScope scope(faults);
          faults.crashAt(k);
          faults.alsoFailAt(1, kind, "krok.~jr");
          protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
        }
        SCOPED_TRACE("step " + steps[i].name + (kind == FaultyFiles::kWrite ? ", its write" : ", its flush") +
                     " refused, then " + described(k));
        nextRunEndsAsUninterrupted(i, base, after[i]);
        ++tried;
      }
    }
    bringTo(after[i]);
  }
  std::printf("[ refused  ] %d points\n", tried);
}

// The journal's first write cut short after one byte, half-way through its
// first record, and before its last byte: the step changed nothing, the next
// run removes that journal alone (and none of the user's files beside it),
// and the step then runs as it would have.
TEST_F(FirmCrash, AJournalCutShortInItsFirstWriteMeansTheStepChangedNothing) {
  generate(kOld);
  for (int n = 0; n < 150; ++n)
    ASSERT_TRUE(rt::writeWholeFile(firm + "wydruk_" + std::to_string(1000 + n) + "_zestawienie.txt", "x"));
  seed = engine_testing::filesOf(firm);
  uninterrupted();
  const std::string journal = steps::frame_detail::journalPath(firm);
  for (const long keep : {1L, 12L, -1L}) {
    SCOPED_TRACE("the first write cut after " + std::to_string(keep) + " bytes");
    bringTo(seed);
    {
      rt::FileSystemScope scope(faults);
      faults.tearAt(1, keep, "krok.~jr");
      protect([&] { steps::firmSteps()[0].qorsetup(firm, program, base, kOld); });
      ASSERT_TRUE(faults.crashed());
    }
    std::string cut;
    ASSERT_TRUE(rt::readWholeFile(journal, cut));
    if (keep > 0) {
      ASSERT_EQ(static_cast<std::size_t>(keep), cut.size());
    }
    engine_testing::Files withJournal = seed;
    withJournal["krok.~jr"] = cut;
    ASSERT_EQ("", engine_testing::differences(withJournal, engine_testing::filesOf(firm)));
    ASSERT_EQ(nullptr, protect([&] { steps::frame::recoverFirm(firm); }));
    ASSERT_EQ("", engine_testing::differences(seed, engine_testing::filesOf(firm)));
    nextRunEndsAsUninterrupted(0, base, observer.after[0]);
  }
}

// A killed step recovered through another path to its folder: a copy of the
// database elsewhere, or the same folder by another drive letter. The journal
// names the firm's files relative to the firm folder, so the recovery works
// in the folder it finds the journal in: the copy ends as the uninterrupted
// run, and the first place is left exactly as the kill left it.
TEST_F(FirmCrash, AKillRecoveredThroughAnotherPathWorksInTheFolderItIsFoundIn) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  // Mid-way through every fourth step with kept originals to put back.
  int withKept = 0, tried = 0;
  for (std::size_t i = 0; i < steps.size(); i += 4) {
    const engine_testing::Span& s = steps[i];
    if (s.last - s.first < 4) continue;
    bringTo(i == 0 ? seed : after[i - 1]);
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt((s.last - s.first + 1) / 2);
      protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
    }
    SCOPED_TRACE("step " + s.name + ", a kill half-way");
    if (rt::folderExists(steps::frame_detail::keptFolder(firm))) ++withKept;
    const engine_testing::Files killed = engine_testing::filesOf(firm);
    testing_support::TempDir elsewhere;
    const std::string copy = elsewhere.file("kopia\\");
    ASSERT_TRUE(engine_testing::copyTree(base, copy));
    nextRunEndsAsUninterrupted(i, copy, after[i]);
    EXPECT_EQ("", engine_testing::differences(killed, engine_testing::filesOf(firm))) << "the first place was touched";
    ++tried;
  }
  EXPECT_GT(withKept, 0);

  // The same folder reached by another drive letter (the test prefix maps X:
  // and Y: to one folder), where the killed run saw it by the first.
  if (!rt::folderExists("X:\\") || !rt::folderExists("Y:\\")) {
    std::printf("[ paths    ] %d copies; no second drive letter here\n", tried);
    return;
  }
  const std::string share = "qor_journal_" + std::to_string(rt::processId()) + "\\";
  const std::string onX = "X:\\" + share + "baza\\", onY = "Y:\\" + share + "baza\\";
  struct Gone {
    std::string path;
    ~Gone() { testing_support::removeTree(path); }
  } gone{"X:\\" + share};
  ASSERT_TRUE(rt::makeFolder("X:\\" + share));
  const std::size_t i = steps.size() / 2;
  bringTo(after[i - 1]);
  ASSERT_TRUE(engine_testing::copyTree(base, onX));
  {
    rt::FileSystemScope scope(faults);
    faults.crashAt((steps[i].last - steps[i].first + 1) / 2);
    std::string cErr;
    protect([&] { steps::firmSteps()[i].qorsetup(sample::firmFolder(onX, 1), program, onX, kOld); });
  }
  SCOPED_TRACE("step " + steps[i].name + " killed on X:, recovered on Y:");
  ASSERT_TRUE(rt::fileExists(steps::frame_detail::journalPath(sample::firmFolder(onY, 1))));
  nextRunEndsAsUninterrupted(i, onY, after[i]);
  std::printf("[ paths    ] %d copies and one other drive letter\n", tried);
}

// velmarch widens fields through work tables in the program folder's
// ..\temp\, which the step's journal names from the program folder: a kill
// anywhere in such a step ends, at velmarch's next run, as its uninterrupted
// run, and leaves nothing in temp\.
TEST_F(FirmCrash, VelmarchsWorkTablesInTempAreTakenBackWithTheirStep) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Files> after = observer.after;
  std::size_t i = 0;
  while (std::string(steps::firmSteps()[i].version) != "025.01.031") ++i;
  asVelmarch();
  ASSERT_TRUE(rt::makeFolder(program) && rt::makeFolder(program + "install") && rt::makeFolder(program + "temp"));
  const std::string cwd = rt::currentFolder();
  struct Back {
    std::string to;
    ~Back() { rt::changeFolder(to); }
  } back{cwd};
  ASSERT_TRUE(rt::changeFolder(program + "install"));
  const auto step = [&] { protect([&] { steps::firmSteps()[i].velmarch(base, firm, kOld); }); };
  bringTo(after[i - 1]);
  faults.reset();
  {
    rt::FileSystemScope scope(faults);
    step();
  }
  const int changes = faults.changes();
  const engine_testing::Files want = engine_testing::filesOf(firm);
  int inTemp = 0;
  for (const int k : engine_testing::pointsOver({{1, changes, ""}}, 12)) {
    bringTo(after[i - 1]);
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(k);
      step();
    }
    SCOPED_TRACE(described(k));
    if (!rt::directory(program + "temp\\*.*").empty()) ++inTemp;
    step();
    ASSERT_EQ("", engine_testing::differences(want, engine_testing::filesOf(firm)));
    ASSERT_TRUE(rt::directory(program + "temp\\*.*").empty());
  }
  EXPECT_GT(inTemp, 0) << "no kill left a work table in temp\\";
}

// Files put into the firm folder after a kill (a plain name, one with Polish
// letters, one that no 1250 name spells) are nobody's the undo may take: the
// next run leaves them as they are and otherwise ends as the uninterrupted
// run. For every step, a kill half-way through it.
TEST_F(FirmCrash, FilesPutIntoTheFirmAfterAKillAreLeftWhereTheyAre) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  const std::string plain = "notatka.txt", polish = rt::oemToAnsi("Źródła ŚĄĘ ńźż.txt"_852);
  const testing_support::WideNamedFile wide{firm, L"umowa_\u0416\u0444.txt"};
  int tried = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const engine_testing::Span& s = steps[i];
    if (s.last < s.first) continue;
    bringTo(i == 0 ? seed : after[i - 1]);
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt((s.last - s.first + 2) / 2);
      protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
    }
    SCOPED_TRACE("step " + s.name + ", " + described((s.last - s.first + 2) / 2));
    ASSERT_TRUE(rt::writeWholeFile(firm + plain, "dokument"));
    ASSERT_TRUE(rt::writeWholeFile(firm + polish, "skan"));
    const engine_testing::Files before = engine_testing::filesOf(firm);
    ASSERT_TRUE(wide.write("umowa"));
    // The listing shows the wide name narrowed; its bytes are read by its own name.
    engine_testing::Files want = after[i];
    want[plain] = "dokument";
    want[rt::lower(polish)] = "skan";
    for (const auto& [name, bytes] : engine_testing::filesOf(firm))
      if (!before.count(name)) want[name] = bytes;
    ASSERT_EQ(after[i].size() + 3, want.size());

    observer.stopAfter = steps::firmSteps()[i].version;
    const rt::ErrorPtr err = upgrade();
    observer.stopAfter = {};
    if (err || i + 1 < steps.size()) {
      ASSERT_EQ("stopped after the step", err ? err->description : "") << (err ? err->filename : "");
    }
    EXPECT_EQ("", engine_testing::differences(want, engine_testing::filesOf(firm)));
    EXPECT_EQ("umowa", wide.read().value_or("(gone)"));
    ASSERT_TRUE(wide.erase());
    ASSERT_EQ(0, rt::fileErase(firm + plain));
    ASSERT_EQ(0, rt::fileErase(firm + polish));
    if (HasFailure()) return;
    ++tried;
    bringTo(after[i]);
  }
  EXPECT_EQ(static_cast<int>(steps.size()), tried);
}

// Work done on the firm between a kill and the next run is never thrown away
// by the undo. For every step, killed as its stamp was about to reach the
// disk (every file it changed finished), a row appended to a table the step
// changed: the next run fails naming that table and the step's journal, and
// every file of the firm stays as the user left it.
TEST_F(FirmCrash, WorkOnAChangedTableAfterAKillFailsTheFirmAndTouchesNothing) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Span> steps = observer.spans;
  const std::vector<engine_testing::Files> after = observer.after;
  const std::vector<std::string> changes = faults.journal();
  int tried = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const engine_testing::Span& s = steps[i];
    int stamp = 0;  // the step's first change of wersja.dbf
    for (int k = s.first; k <= s.last && !stamp; ++k)
      if (rt::lower(changes[static_cast<std::size_t>(k) - 1]).find("wersja.dbf") != std::string::npos) stamp = k;
    if (!stamp) continue;
    const engine_testing::Files& before = i == 0 ? seed : after[i - 1];
    bringTo(before);
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(stamp - s.first + 1);
      protect([&] { steps::firmSteps()[i].qorsetup(firm, program, base, kOld); });
    }
    SCOPED_TRACE("step " + s.name + ", killed before its stamp");
    // The first table of the firm folder the step changed.
    std::string table;
    for (const auto& [name, bytes] : engine_testing::filesOf(firm)) {
      const bool dbf = name.size() > 4 && name.compare(name.size() - 4, 4, ".dbf") == 0;
      if (dbf && name.find('\\') == std::string::npos && name != "wersja.dbf" &&
          (!before.count(name) || before.at(name) != bytes)) {
        table = name;
        break;
      }
    }
    if (table.empty()) {
      bringTo(after[i]);
      continue;
    }
    ASSERT_TRUE(db::use(firm + table, "praca", false)) << table;
    ASSERT_TRUE(db::area().append());
    db::closeAll();
    const engine_testing::Files worked = engine_testing::filesOf(firm);

    const rt::ErrorPtr err = upgrade();
    ASSERT_NE(nullptr, err) << table;
    const std::string named = rt::lower(rt::nameOf(err->filename));
    EXPECT_EQ(rt::withoutExtension(table), rt::withoutExtension(named)) << err->filename;
    EXPECT_NE(std::string::npos, err->description.find(steps::frame_detail::journalPath(firm))) << err->description;
    EXPECT_EQ("", engine_testing::differences(worked, engine_testing::filesOf(firm)));
    if (HasFailure()) return;
    ++tried;
    bringTo(after[i]);
  }
  EXPECT_GE(tried, static_cast<int>(steps.size()) / 2);
  std::printf("[ work     ] %d steps\n", tried);
}

// A <temp>\ name means the temp\ of the program folder whose run wrote the
// journal. velmarch killed in step 031 with its work table in temp\, then
// recovered by velmarch of a second program folder whose temp\ holds a file
// of the same name: that file stays as it is, and so does the first
// folder's work table, which is not the second's to remove; the firm is put
// back, and the first folder's next run ends as its uninterrupted one.
TEST_F(FirmCrash, AWorkFileOfTempBelongsToTheProgramFolderThatWroteTheJournal) {
  generate(kOld);
  uninterrupted();
  const std::vector<engine_testing::Files> after = observer.after;
  std::size_t i = 0;
  while (std::string(steps::firmSteps()[i].version) != "025.01.031") ++i;
  asVelmarch();
  const std::string second = dir.file("prog2\\");
  for (const std::string& f : {program, program + "install", program + "temp", second, second + "install",
                               second + "temp"})
    ASSERT_TRUE(rt::makeFolder(f)) << f;
  const std::string cwd = rt::currentFolder();
  struct Back {
    std::string to;
    ~Back() { rt::changeFolder(to); }
  } back{cwd};
  ASSERT_TRUE(rt::changeFolder(program + "install"));
  const auto step = [&] { protect([&] { steps::firmSteps()[i].velmarch(base, firm, kOld); }); };
  bringTo(after[i - 1]);
  faults.reset();
  {
    rt::FileSystemScope scope(faults);
    step();
  }
  const engine_testing::Files want = engine_testing::filesOf(firm);
  int tried = 0;
  for (const int k : engine_testing::pointsOver({{1, faults.changes(), ""}}, 12)) {
    ASSERT_TRUE(rt::changeFolder(program + "install"));
    bringTo(after[i - 1]);
    {
      rt::FileSystemScope scope(faults);
      faults.crashAt(k);
      step();
    }
    const engine_testing::Files mine = engine_testing::filesOf(program + "temp\\");
    if (mine.empty()) continue;  // no work table in temp\ at this kill
    SCOPED_TRACE(described(k));
    engine_testing::Files theirs;
    for (const auto& [name, bytes] : mine) {
      theirs[name] = "drugi program";
      ASSERT_TRUE(rt::writeWholeFile(second + "temp\\" + name, theirs[name]));
    }
    ASSERT_TRUE(rt::changeFolder(second + "install"));
    ASSERT_EQ(nullptr, protect([&] { steps::frame::recoverFirm(firm); }));
    EXPECT_EQ("", engine_testing::differences(after[i - 1], engine_testing::filesOf(firm)));
    EXPECT_EQ("", engine_testing::differences(theirs, engine_testing::filesOf(second + "temp\\")));
    EXPECT_EQ("", engine_testing::differences(mine, engine_testing::filesOf(program + "temp\\")));
    ASSERT_TRUE(rt::changeFolder(program + "install"));
    step();
    EXPECT_EQ("", engine_testing::differences(want, engine_testing::filesOf(firm)));
    for (const auto& [name, bytes] : theirs) rt::fileErase(second + "temp\\" + name);
    for (const auto& e : rt::directory(program + "temp\\*.*")) rt::fileErase(program + "temp\\" + e.name);
    if (HasFailure()) return;
    ++tried;
  }
  EXPECT_GT(tried, 0) << "no kill left a work table in temp\\";
}
