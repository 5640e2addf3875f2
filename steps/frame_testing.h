// For benches and tests: what the step journal cost in this process.
#pragma once

#include <chrono>
#include <cstdint>

namespace steps::frame_detail {

struct StepJournalCounts {
  long lines = 0;               // journal lines written, each flushed
  long moved = 0;               // originals moved into the kept folder (a rename each)
  long saved = 0;               // originals copied before a change in place
  std::uint64_t savedBytes = 0;  // what those copies wrote
  double seconds = 0;            // spent on all of it
};
StepJournalCounts& stepJournalCounts();

// Adds the time of its scope to stepJournalCounts().seconds (the outermost
// of nested scopes only).
class JournalTime {
 public:
  JournalTime() : start_(std::chrono::steady_clock::now()) { ++depth(); }
  ~JournalTime() {
    if (--depth() == 0)
      stepJournalCounts().seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  JournalTime(const JournalTime&) = delete;
  JournalTime& operator=(const JournalTime&) = delete;

 private:
  static int& depth() {
    static int d = 0;
    return d;
  }
  std::chrono::steady_clock::time_point start_;
};

}  // namespace steps::frame_detail
