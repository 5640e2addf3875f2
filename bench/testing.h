// What the benches measure with: the time since a moment, and the process's memory.
#pragma once

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

inline PROCESS_MEMORY_COUNTERS memoryCounters() {
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc;
}

inline double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The process's peak so far (working set or committed memory, the larger).
inline double peakMb() {
  const PROCESS_MEMORY_COUNTERS m = memoryCounters();
  return megabytes(std::max(m.PeakPagefileUsage, m.PeakWorkingSetSize));
}

// Memory in use now (working set or committed memory, the larger).
inline double nowMb() {
  const PROCESS_MEMORY_COUNTERS m = memoryCounters();
  return megabytes(std::max(m.PagefileUsage, m.WorkingSetSize));
}

}  // namespace bench
