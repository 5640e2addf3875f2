// A whole database upgrade of a generated database with many firms and rows,
// from below "025.01.001", beside the time of reading and writing every table
// file of that database once (the I/O the upgrade cannot beat), and where the
// upgrade's time goes.
// Usage: upgrade_bench [firms, default 20] [rows per table, default 300]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/database.h"
#include "engine/test_window.h"
#include "engine/testseams.h"
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/frame_testing.h"
#include "steps/steps.h"
#include "storage/storage.h"
#include "testsupport/testsupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds elapsed since t0, as a fraction. The clock is steady, so a change of the system time
// during a run cannot distort a result.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds spent in each firm step, summed over all firms and indexed as steps::firmSteps() is. The
// 26 here and the 26 in main's index sequence must match, since timedStep<I> writes slot I.
std::array<double, 26> g_stepSeconds{};

// The step's index is a template argument, so each step gets a function of its own that knows its
// slot and still has the signature of a step. A step that throws adds no time, because the sum is
// updated after it returns.
template <std::size_t I>
bool timedStep(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
               const std::string& cVersion) {
  const auto t0 = Clock::now();
  const bool r = steps::firmSteps()[I].qorsetup(cFirm, cProgram, cBaza, cVersion);
  g_stepSeconds[I] += since(t0);
  return r;
}
template <std::size_t... I>
std::vector<steps::FirmStepEntry> timedSteps(std::index_sequence<I...>) {
  // Version and velmarch are taken over as they are, so the driver chooses the same steps as
  // without timing; qorsetup alone is wrapped.
  return {steps::FirmStepEntry{steps::firmSteps()[I].version, &timedStep<I>, steps::firmSteps()[I].velmarch}...};
}

// Every table file (data, memo, index) below a folder.
void tableFiles(const std::string& folder, std::vector<std::string>& out) {
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "D")) {
    if (e.isFolder()) {
      tableFiles(folder + e.name + "\\", out);
      continue;
    }
    // Lowercased before comparing, so FIRMA.DBF counts as well as firma.dbf.
    const std::string ext = rt::lower(rt::right(e.name, 4));
    if (ext == ".dbf" || ext == ".fpt" || ext == ".cdx") out.push_back(folder + e.name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int firms = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 300;
  TABSYS();
  STARTINIT();
  rt::vars().wersja_p = "25.01.048";
  rt::vars().wersja_b = std::string(sample::kNewestVersion);
  testing_support::TempDir dir;
  const std::string kit = dir.file("kit\\"), base = dir.file("baza\\"), program = dir.file("prog\\");
  // Versions are compared as text: "024.12.999" sorts below "025.01.001" because 4 comes before 5
  // in the third place.
  const std::string old = "024.12.999";

  auto t0 = Clock::now();
  sample::writeKitDatabaseSide(kit);
  sample::DatabaseSpec recipe;
  recipe.version = old;
  recipe.fillerRows = rows;
  // The recipe's own firms go, so the database holds exactly the number asked for.
  recipe.firms.clear();
  for (int nr = 1; nr <= firms; ++nr) {
    sample::FirmEntry f;
    f.nr = nr;
    f.firm.version = old;
    f.firm.fillerRows = rows;
    recipe.firms.push_back(f);
  }
  sample::writeDatabase(base, recipe);
  MKDIR(program);
  std::printf("generated: %d firms, %d rows in every table, in %.1f s\n", firms, rows, since(t0));

  // The floor: every table file of the database read and written once.
  std::vector<std::string> files;
  tableFiles(base, files);
  const std::string scratch = dir.file("io\\");
  MKDIR(scratch);
  double megabytes = 0;
  // Restarted after the files were listed, so the floor holds reading and writing but not the
  // folder walk.
  t0 = Clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string bytes;
    rt::readWholeFile(files[i], bytes);
    // Named by position, since firm folders hold tables of the same name that would overwrite each
    // other in one folder.
    rt::writeWholeFile(scratch + std::to_string(i), bytes);
    megabytes += static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  }
  const double floor = since(t0);
  std::printf("I/O floor: %zu table files, %.1f MB read and written once in %.2f s\n", files.size(), megabytes, floor);

  // The upgrade, under its progress window, with its parts and steps timed.
  rt::changeFolder(kit);
  auto windows = std::make_unique<engine_test::UpgradeScreen>();
  std::map<std::string, double> parts;
  auto mark = Clock::now();
  // Called as a part ends: the time since the previous report goes to that part, and parts of one
  // name, such as "firm", add up over the firms.
  engine_testseams::PartsScope observe([&](std::string_view part) {
    parts[std::string(part)] += since(mark);
    mark = Clock::now();
  });
  engine_testseams::FirmStepsScope timed(timedSteps(std::make_index_sequence<26>()));
  t0 = Clock::now();
  // Both marks start together, so the first part is not charged for setting up the timed steps.
  mark = t0;
  const std::string result = windows->upgrade(program, base, old);
  const double upgrade = since(t0);
  windows.reset();
  rt::changeFolder(dir.path());

  std::printf("upgrade from %s: result \"%s\" in %.2f s, %.1f times the I/O floor, %.2f s per firm\n", old.c_str(),
              result.c_str(), upgrade, upgrade / floor, upgrade / firms);
  std::vector<std::pair<double, std::string>> byTime;
  for (const auto& [part, seconds] : parts) byTime.push_back({seconds, part});
  // Seconds come first in the pair and the iterators are reversed, so the slowest part is printed
  // first.
  std::sort(byTime.rbegin(), byTime.rend());
  std::printf("where the time goes:\n");
  for (const auto& [seconds, part] : byTime)
    std::printf("  %-16s %8.2f s  %5.1f %%\n", part.c_str(), seconds, 100 * seconds / upgrade);
  std::printf("firm steps (in \"firm steps\" above), all firms:\n");
  std::vector<std::pair<double, std::string>> steps;
  for (std::size_t i = 0; i < g_stepSeconds.size(); ++i)
    steps.push_back({g_stepSeconds[i], std::string(steps::firmSteps()[i].version)});
  std::sort(steps.rbegin(), steps.rend());
  // Steps below 5 ms in total are left out; they would print as 0.00 s.
  for (const auto& [seconds, version] : steps)
    if (seconds >= 0.005) std::printf("  I_%s %8.2f s\n", version.c_str(), seconds);
  const steps::frame_detail::StepJournalCounts& j = steps::frame_detail::stepJournalCounts();
  std::printf("step journal: %ld lines (each flushed), %ld originals moved aside, %ld copied (%.1f MB), "
              "the kept files removed at each stamp: %.2f s, %.1f %% of the upgrade\n",
              j.lines, j.moved, j.saved, static_cast<double>(j.savedBytes) / (1024.0 * 1024.0), j.seconds,
              100 * j.seconds / upgrade);
  // A partly done upgrade ("01") also exits with 1, since its times do not describe a whole run.
  return result == "00" ? 0 : 1;
}
