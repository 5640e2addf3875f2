// Seams for tests of the engines' start-up (faults the built-in components
// cannot be made to show) and for the bench. Never called by the programs.
#pragma once

#include <string_view>

namespace db {

// Makes loading a component, or building an engine, of that name fail (or succeed again).
void failForTests(std::string_view componentOrEngine, bool fail);
// Forgets every loaded component, built engine and test fault; the default engine is "DBFNTX" again.
void resetEnginesForTests();
// Turns the checks reads make of what they meet (walks' passes and chains,
// key order, children within their parents, found keys against their
// records, entries past the count, memo blocks) off and on again, so that
// the bench can show what they cost.
void setReadChecksForBench(bool on);

}  // namespace db
