// For benches and tests: what the step journal cost in this process.
#pragma once

#include <cstdint>

namespace steps::frame_detail {

struct StepJournalCounts {
  long lines = 0;               // journal lines written, each flushed
  long moved = 0;               // originals moved into the kept folder (a rename each)
  long saved = 0;               // originals copied before a change in place
  std::uint64_t savedBytes = 0;  // what those copies wrote
};
StepJournalCounts& stepJournalCounts();

}  // namespace steps::frame_detail
