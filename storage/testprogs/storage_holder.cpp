// A second process for the storage tests: holds a file, a table, a record
// lock or the append lock until the test creates the release file.
//   storage_holder file|readable|excl|shared|lock|flock <path> <ready file> <release file> [recno]
// "file" shares nothing; "readable" lets others read the file but not rename or delete it.
// Writes the ready file once it holds; exits 0 after releasing, 2 on a failed hold.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

namespace {

// The program's own name first, where C's argv has it.
std::vector<std::string> arguments() {
  std::vector<std::string> out = rt::programArguments();
  out.insert(out.begin(), rt::exeName());
  return out;
}

void waitForRelease(const std::string& release) {
  for (int waited = 0; waited < 60000 && !rt::fileExists(release); waited += 10) Sleep(10);
}

}  // namespace

int main() {
  const auto args = arguments();
  if (args.size() < 5) return 3;
  const std::string& mode = args[1];
  const std::string& path = args[2];
  const std::string& ready = args[3];
  const std::string& release = args[4];

  HANDLE file = INVALID_HANDLE_VALUE;
  if (mode == "file" || mode == "readable") {
    const DWORD share = mode == "file" ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    file = CreateFileW(rt::ansiToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
  } else {
    TABSYS();
    STARTINIT();
    const bool shared = mode != "excl";
    bool held = !rt::trapped([&] { db::use(path, "held", shared); }) && db::find("held");
    if (held && mode == "lock") {
      db::area().go(static_cast<std::uint32_t>(args.size() > 5 ? std::stoi(args[5]) : 1));
      held = db::area().lockRecord();
    } else if (held && mode == "flock") {
      held = db::area().lockFile();
    }
    if (!held) return 2;
  }
  rt::writeWholeFile(ready, "ready");
  waitForRelease(release);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  db::closeAll();
  return 0;
}
