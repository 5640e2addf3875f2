// Seams for the toolkit's own tests: faults the engine cannot be made to show.
#pragma once

#include <functional>

#include "platform/table/table.h"

namespace storage_testing {

// Replaces the commit of the exit procedure (empty: the engine's commit again).
void setExitCommitForTests(std::function<void(db::WorkArea&)> step);

}  // namespace storage_testing
