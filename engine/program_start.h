// The start and end both programs make around their MAIN.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/program_settings.h"

namespace engine {

// A program's whole run as its entry hands it over, as a chain of parts:
// "program start" (every layer's settings of the program installed, the
// table engines started (TABSYS), the program's own GUISYS, APPEXIT made the
// exit procedure), "main" (main's level kept) and "exit procedure" (every
// table committed and closed). All
// of it runs under lastCatch, which runs what it is given and returns its
// level, or, when an exception leaves it, does the program's last duties and
// returns 1; the exit procedure then still runs once, under lastCatch too.
// Returns the level: main's, or 1 after a failure.
int runProgram(const ProgramSettings& settings, void (*guisys)(), const std::function<int()>& main,
               const std::function<int(const std::function<int()>& run)>& lastCatch);

// The text of whatever fn throws: a runtime error's break by what its box
// tells (rt::userMessage, lines joined by CR LF), a C++ exception by what(), anything else
// by "?"; nullopt when fn returns.
std::optional<std::string> failureOf(const std::function<void()>& fn);

}  // namespace engine
