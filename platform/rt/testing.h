// Switches of the runtime for the test programs only.
#pragma once

namespace rt_testing {

// Whether flush() of a system file forces it to the disk; returns the setting
// before. Tests kill processes, never the machine (the file seam stops writes
// as a killed process would), so the test programs turn it off: a forced write
// is worth nothing to them and costs minutes where many share one disk.
bool setDiskSync(bool on);

}  // namespace rt_testing
