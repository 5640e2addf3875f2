// Seams for the steps' own tests: faults the engine cannot be made to show on
// a table the step holds exclusively.
#pragma once

#include <functional>

namespace steps_testing {

// Replaces REK_ADD in frame::append (empty: REK_ADD again). The function
// appends to the selected area, or returns false as a failed REK_ADD does.
void setAppendForTests(std::function<bool()> append);

}  // namespace steps_testing
