// velmarch's entry: the second-stage installer that an installed QOR starts.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/rt/text.h"
#include "stage2/stage2.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) args.push_back(rt::wideToAnsi(argv[i]));
    LocalFree(argv);
  }
  return stage2::runVelmarch(args);
}
