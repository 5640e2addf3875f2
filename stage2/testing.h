// velmarch's parts with what the shipped program takes from the system
// given as arguments, for in-process tests.
#pragma once

#include <string>

#include "stage2/stage2.h"

namespace stage2_testing {

// INSTALUJ_PRG as if velmarch ran as exePath (1250): its own path decides
// the program folder of the mail logs, the steps and the registry record.
stage2::InstalujPrgResult installProgramFiles(const std::string& cBase, const std::string& exePath);

}  // namespace stage2_testing
