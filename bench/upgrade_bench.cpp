// A whole database upgrade of a generated database with many firms and rows,
// from below "025.01.001", beside the time of reading and writing every table
// file of that database once (the I/O the upgrade cannot beat), and where the
// upgrade's time goes: parts, firm steps, and the file operations it makes.
// Usage: upgrade_bench [firms, default 20] [rows per table, default 300]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/testing.h"
#include "engine/database.h"
#include "engine/window_testing.h"
#include "engine/testing.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/frame_testing.h"
#include "steps/steps.h"
#include "storage/storage.h"
#include "testsupport/testsupport.h"

namespace {

using bench::Clock;
using bench::nowMb;
using bench::peakMb;

// The most memory in use while it lives, looked at every 10 ms: the process's
// own peak also holds the generator's and the floor's.
class MemoryWatch {
 public:
  // The thread is the last member declared, so start_, most_ and stop_ are initialised before its
  // loop reads them. After construction that loop is the one place that stores to most_, so its
  // separate load and store lose no update.
  MemoryWatch() : start_(nowMb()), most_(start_), t_([this] {
    while (!stop_) {
      most_ = std::max(most_.load(), nowMb());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }) {}
  ~MemoryWatch() { stop(); }
  // Can be called twice: main stops the watch early, and the destructor then finds nothing to
  // join. The thread sees the flag after its current sleep, so the join may take about 10 ms.
  void stop() {
    stop_ = true;
    if (t_.joinable()) t_.join();
  }
  double start() const { return start_; }
  // Takes one more sample at the call, so memory in use now counts even after stop().
  double most() const { return std::max(most_.load(), nowMb()); }

 private:
  double start_;
  std::atomic<double> most_;
  std::atomic<bool> stop_{false};
  std::thread t_;
};

std::map<std::string, double> g_stepSeconds;  // by the step's version, all firms

// Stands in for the direct call of a step: runs its qorsetup variant, passes the result back
// unchanged and adds the time to the step's version, so one entry sums up every firm.
bool timedStep(const steps::FirmStepEntry& step, const std::string& cFirm, const std::string& cProgram,
               const std::string& cBaza, const std::string& cVersion) {
  const auto t0 = Clock::now();
  const bool r = step.qorsetup(cFirm, cProgram, cBaza, cVersion);
  g_stepSeconds[std::string(step.version)] += bench::seconds(t0);
  return r;
}

// Every table file (data, memo, index) below a folder.
void tableFiles(const std::string& folder, std::vector<std::string>& out) {
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "D")) {
    if (e.isFolder()) {
      tableFiles(folder + e.name + "\\", out);
      continue;
    }
    // Lower-casing the last four characters lets ".DBF" and ".dbf" both match.
    const std::string ext = rt::lower(rt::right(e.name, 4));
    if (ext == ".dbf" || ext == ".fpt" || ext == ".cdx") out.push_back(folder + e.name);
  }
}

// Counts and times every file operation of the upgrade, passing each on.
struct FileCounts {
  struct Op {
    long calls = 0;
    double seconds = 0, megabytes = 0;
  };
  std::map<std::string, Op> ops;
  // One call of op, begun at t0, that moved bytes.
  void add(const char* op, Clock::time_point t0, double bytes = 0) {
    Op& o = ops[op];
    ++o.calls;
    o.seconds += bench::seconds(t0);
    o.megabytes += bytes / (1024.0 * 1024.0);
  }
};

class CountedFile final : public rt::OsFile {
 public:
  CountedFile(std::unique_ptr<rt::OsFile> f, FileCounts& c) : f_(std::move(f)), c_(c) {}
  // Resetting f_ here puts the close between the two clock readings; left to the member's own
  // destruction, it would happen after the count was made.
  ~CountedFile() override {
    const auto t0 = Clock::now();
    f_.reset();
    c_.add("close", t0);
  }
  const std::string& path() const override { return f_->path(); }
  std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    const auto t0 = Clock::now();
    const std::int64_t got = f_->readAt(offset, buf, n);
    // Counts the bytes asked for, not those received, so a read that runs past the end of the file
    // adds its full request.
    c_.add("read", t0, static_cast<double>(n));
    return got;
  }
  bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    const auto t0 = Clock::now();
    const bool ok = f_->writeAt(offset, buf, n);
    c_.add("write", t0, static_cast<double>(n));
    return ok;
  }
  std::int64_t size() override {
    const auto t0 = Clock::now();
    const std::int64_t s = f_->size();
    c_.add("size", t0);
    return s;
  }
  // Truncating, locking and unlocking pass through uncounted, so their time is missing from the
  // table of file operations.
  bool truncate(std::uint64_t size) override { return f_->truncate(size); }
  bool lock(std::uint64_t offset, std::uint64_t length) override { return f_->lock(offset, length); }
  bool unlock(std::uint64_t offset, std::uint64_t length) override { return f_->unlock(offset, length); }
  bool flush() override {
    const auto t0 = Clock::now();
    const bool ok = f_->flush();
    c_.add("flush", t0);
    return ok;
  }
  int lastOsError() const override { return f_->lastOsError(); }

 private:
  std::unique_ptr<rt::OsFile> f_;
  FileCounts& c_;
};

class CountingFileSystem final : public rt::FileSystem {
 public:
  explicit CountingFileSystem(FileCounts& c) : c_(c) {}
  // A failed open is counted too, but gives back nullptr with the error left in osError by the
  // inner call. A file that opens is wrapped, so its later reads, writes and close are counted as
  // well.
  std::unique_ptr<rt::OsFile> open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                   rt::FileCreation creation, int* osError) override {
    const auto t0 = Clock::now();
    auto f = next_.open(path, access, sharing, creation, osError);
    c_.add(creation == rt::FileCreation::CreateAlways ? "create" : "open", t0);
    return f ? std::make_unique<CountedFile>(std::move(f), c_) : nullptr;
  }
  int erase(std::string_view path) override { return timed("erase", [&] { return next_.erase(path); }); }
  int rename(std::string_view from, std::string_view to) override {
    return timed("rename", [&] { return next_.rename(from, to); });
  }
  int copy(std::string_view from, std::string_view to) override {
    return timed("copy", [&] { return next_.copy(from, to); });
  }
  int makeFolder(std::string_view path) override { return next_.makeFolder(path); }
  int removeFolder(std::string_view path) override { return next_.removeFolder(path); }
  int setAttributes(std::string_view path, std::uint32_t attributes) override {
    return next_.setAttributes(path, attributes);
  }

 private:
  // Runs fn between two clock readings and returns its code untouched, so callers see the same
  // result as without counting.
  template <class F>
  int timed(const char* op, F&& fn) {
    const auto t0 = Clock::now();
    const int r = fn();
    c_.add(op, t0);
    return r;
  }
  // Bound when the object is made, which must be before it is installed with FileSystemScope. Made
  // inside that scope, it would refer to itself and each call would recurse without end.
  rt::FileSystem& next_ = rt::fileSystem();
  // Files add to this when they close, so the counts must outlive every file opened here; main
  // declares them first.
  FileCounts& c_;
};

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
  const std::string old = "024.12.999";

  auto t0 = Clock::now();
  sample::writeKitDatabaseSide(kit);
  sample::DatabaseSpec recipe;
  recipe.version = old;
  recipe.fillerRows = rows;
  // Drops any firms the recipe starts with, so that exactly the number asked for is generated.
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
  std::printf("generated: %d firms, %d rows in every table, in %.1f s\n", firms, rows, bench::seconds(t0));

  // The floor: every table file of the database read and written once.
  std::vector<std::string> files;
  // Listed before the scratch folder exists, and that folder lies outside base, so the copies are
  // not read in turn.
  tableFiles(base, files);
  const std::string scratch = dir.file("io\\");
  MKDIR(scratch);
  double megabytes = 0;
  t0 = Clock::now();
  // Copies are named by their position, as tables of different firms can share a file name.
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string bytes;
    rt::readWholeFile(files[i], bytes);
    rt::writeWholeFile(scratch + std::to_string(i), bytes);
    megabytes += static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  }
  const double floor = bench::seconds(t0);
  std::printf("I/O floor: %zu table files, %.1f MB read and written once in %.2f s\n", files.size(), megabytes, floor);

  // The upgrade, under its progress window, with its parts and steps timed.
  rt::changeFolder(kit);
  auto windows = std::make_unique<engine_testing::UpgradeScreen>();
  std::map<std::string, double> parts;
  auto mark = Clock::now();
  // Charges the time since the last report to the part now reported, then restarts the mark.
  // Reports at 2 s and 5 s give 2 s to the first part and 3 s to the second. Time after the last
  // report belongs to no part, so the percentages need not reach 100.
  engine_testing::PartsScope observe([&](std::string_view part) {
    parts[std::string(part)] += bench::seconds(mark);
    mark = Clock::now();
  });
  engine_testing::FirmStepsScope timed(&timedStep);
  FileCounts counts;
  CountingFileSystem counting(counts);
  t0 = Clock::now();
  // The observer holds mark by reference; resetting it keeps the setup above out of the first
  // part.
  mark = t0;
  std::string result;
  // Read before the upgrade because a process's peak never falls: without it, the final peak could
  // be the generator's.
  const double peakBefore = peakMb();
  MemoryWatch memory;
  {
    // Installed for the upgrade alone, so the generator's and the floor's file operations stay out
    // of the counts.
    rt::FileSystemScope countAll(counting);
    result = windows->upgrade(program, base, old);
  }
  // Stopped before the time is taken, so upgrade includes the wait for the sampling thread, about
  // 10 ms at most.
  memory.stop();
  const double upgrade = bench::seconds(t0);
  windows.reset();
  rt::changeFolder(dir.path());

  std::printf("upgrade from %s: result \"%s\" in %.2f s, %.1f times the I/O floor, %.2f s per firm\n", old.c_str(),
              result.c_str(), upgrade, upgrade / floor, upgrade / firms);
  std::printf("peak memory: %.0f MB at the end, %.0f MB before the upgrade began (the generator, the floor's reads); "
              "during the upgrade at most %.0f MB in use, %.0f MB at its start\n",
              peakMb(), peakBefore, memory.most(), memory.start());
  std::vector<std::pair<double, std::string>> byTime;
  for (const auto& [part, seconds] : parts) byTime.push_back({seconds, part});
  // The seconds come first in each pair, so sorting the reversed range puts the longest time at
  // the top; equal times fall back to the name.
  std::sort(byTime.rbegin(), byTime.rend());
  std::printf("where the time goes:\n");
  for (const auto& [seconds, part] : byTime)
    std::printf("  %-16s %8.2f s  %5.1f %%\n", part.c_str(), seconds, 100 * seconds / upgrade);
  std::printf("firm steps (in \"firm steps\" above), all firms:\n");
  std::vector<std::pair<double, std::string>> steps;
  for (const auto& [version, seconds] : g_stepSeconds) steps.push_back({seconds, version});
  std::sort(steps.rbegin(), steps.rend());
  // Steps that took under 5 ms over all firms are left out, as they would print as 0.00.
  for (const auto& [seconds, version] : steps)
    if (seconds >= 0.005) std::printf("  I_%s %8.2f s\n", version.c_str(), seconds);
  std::printf("file operations of the upgrade (time inside them, all firms):\n");
  for (const auto& [op, o] : counts.ops) {
    std::printf("  %-8s %9ld calls %8.2f s", op.c_str(), o.calls, o.seconds);
    // Operations that move no counted bytes, such as open or flush, get no size column. A copy has
    // none either, since timed() passes no byte count.
    if (o.megabytes > 0) std::printf(" %9.1f MB", o.megabytes);
    std::printf("\n");
  }
  const steps::frame_detail::StepJournalCounts& j = steps::frame_detail::stepJournalCounts();
  std::printf("step journal: %ld lines (each flushed), %ld originals moved aside, %ld copied (%.1f MB), "
              "the kept files removed at each stamp: %.2f s, %.1f %% of the upgrade\n",
              j.lines, j.moved, j.saved, static_cast<double>(j.savedBytes) / (1024.0 * 1024.0), j.seconds,
              100 * j.seconds / upgrade);
  // The exit code is 0 for the result "00" alone, so a script can tell a failed upgrade from a
  // slow one.
  return result == "00" ? 0 : 1;
}
