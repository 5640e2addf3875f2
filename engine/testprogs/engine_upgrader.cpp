// A second process for the engine's tests: runs qorsetup's database upgrade
// as the program would, its standard error handler answered with its first
// button (Cancel), which ends the process with error level 1.
//   engine_upgrader <kit folder> <program folder> <database folder> <old version>
// (folders without their final "\", which would quote the quote after it)
// Exits 0 after the upgrade returned, its result in <kit folder>\result.txt.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "engine/database.h"
#include "platform/gui/gui.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "storage/storage.h"

namespace {

std::vector<std::string> arguments() {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(rt::wideToAnsi(w[i]));
  LocalFree(w);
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
  gui::DialogOptions o;
  o.size = {800, 700};
  gui::Dialog* screen = gui::createDialog(o);
  gui::Static* host = gui::createStatic(screen->drawingArea(), gui::StaticKind::Text, {0, 0}, {600, 450});
  gui::Dialog* oDlg = nullptr;
  gui::Window* oArea = nullptr;
  const std::string result = engine::UPGRADE_NOWEJ_BAZY(host, args[2], args[3], args[4], oDlg, oArea);
  rt::writeWholeFile(args[1] + "result.txt", result);
  return 0;
}
