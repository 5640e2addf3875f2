// Switches of the runtime for the test programs only.
#pragma once

#include <functional>
#include <string_view>

#include "platform/rt/scope.h"

namespace rt_testing {

// Whether flush() of a system file forces it to the disk; returns the setting
// before. Tests kill processes, never the machine (the file seam stops writes
// as a killed process would), so the test programs turn it off: a forced write
// is worth nothing to them and costs minutes where many share one disk.
bool setDiskSync(bool on);

// Told, for one scope, the name of each part of a chain as it ends and the
// run goes on (rt::partEnded): every chain's parts, and the pieces a long
// part names itself (a database upgrade's firm loop: per firm "firm steps",
// "full reindex" and "firm"). A test throws from it to fail a run at a part,
// the bench times the parts between two calls, a crash test counts the
// changes of each part.
using PartsObserver = std::function<void(std::string_view part)>;
// Installs the observer (empty: none); returns the one before.
PartsObserver setPartsObserver(PartsObserver observer);
using PartsScope = rt::HookScope<PartsObserver, setPartsObserver>;

}  // namespace rt_testing
