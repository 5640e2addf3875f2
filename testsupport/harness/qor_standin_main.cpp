// A stand-in for the installed QOR program, for tests and the demo: it
// appends how it was started (working folder, command line, each argument,
// in 1250) to qor_starts.txt beside itself and ends at once.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/process.h"

namespace {

// What follows the program's own name on the command line.
std::wstring argumentsPart(const wchar_t* cmd) {
  const wchar_t* p = cmd;
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const wchar_t* cmd = GetCommandLineW();
  std::string record = "folder=" + rt::currentFolder() + "\r\n";
  record += "command=" + rt::wideToAnsi(argumentsPart(cmd)) + "\r\n";
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(cmd, &argc)) {
    for (int i = 1; i < argc; ++i) record += "arg=" + rt::wideToAnsi(argv[i]) + "\r\n";
    LocalFree(argv);
  }
  record += "end\r\n";
  std::string exe = rt::exeName();
  rt::ConsoleFile log;
  if (log.open(exe.substr(0, exe.find_last_of('\\') + 1) + harness::kQorStartsLog, true)) log.out(record);
  return 0;
}
