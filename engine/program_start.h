// The start and end both programs make around their MAIN.
#pragma once

#include <functional>

#include "platform/rt/profile.h"

namespace engine {

// Installs profile, starts the table engines (TABSYS) and the program's own
// GUISYS, makes APPEXIT the exit procedure, runs main and then the exit
// procedure. Returns main's level; what main raises passes through.
int runProgram(const rt::Profile& profile, void (*guisys)(), const std::function<int()>& main);

}  // namespace engine
