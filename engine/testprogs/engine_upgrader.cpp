// A second process for the engine's tests: runs qorsetup's database upgrade
// as the program would, its standard error handler answered with its first
// button (Cancel), which ends the process with error level 1.
//   engine_upgrader <kit folder> <program folder> <database folder> <old version>
// (folders without their final "\", which would quote the quote after it)
// Exits 0 after the upgrade returned, its result in <kit folder>\result.txt.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/window_testing.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "storage/storage.h"

namespace {

// The program's own name first, where C's argv has it.
std::vector<std::string> arguments() {
  std::vector<std::string> out = rt::programArguments();
  out.insert(out.begin(), rt::exeName());
  return out;
}

}  // namespace

int main() {
  auto args = arguments();
  if (args.size() < 5) return 3;
  for (int i = 1; i <= 3; ++i) args[static_cast<std::size_t>(i)] += "\\";
  static rt::ScriptedUi boxes;
  rt::setUi(&boxes);
  TABSYS();
  STARTINIT();
  rt::setExitProcedure(APPEXIT);
  rt::vars().wersja_p = "25.01.001";
  rt::vars().wersja_b = "025.01.048";
  rt::changeFolder(args[1]);
  engine_testing::UpgradeScreen windows;
  const std::string result = windows.upgrade(args[2], args[3], args[4]);
  rt::writeWholeFile(args[1] + "result.txt", result);
  return 0;
}
