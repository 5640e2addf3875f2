// velmarch's parts with what the shipped program takes from the system
// given as arguments, for in-process tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "stage2/stage2.h"

namespace stage2_testing {

// INSTALUJ_PRG as if velmarch ran as exePath (1250): its own path decides
// the program folder of the mail logs, the steps and the registry record.
stage2::InstalujPrgResult installProgramFiles(const std::string& cBase, const std::string& exePath,
                                              const std::string& cDbQor);

// For one scope, MAIN (and INSTALUJ_PRG) take ownPath as velmarch's own
// path, and at(part) hears each part of the run's chains as it ends
// (rt_testing::PartsScope): the run's own ("guard", "start", "old backup",
// "program copied" (inside the swap), "swap",
// "checks" (passed, nothing changed but the swap), "window", "lock",
// "database" (the database upgrade returned), "zip kit", "program files",
// "report", "old copy", "speed"), INSTALUJ_BAZE's and INSTALUJ_PRG's ("old
// files": the old program files removed). An error raised or thrown there
// reaches the run's guard.
class RunScope {
 public:
  RunScope(std::string ownPath, std::function<void(std::string_view point)> at = {});
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

}  // namespace stage2_testing
