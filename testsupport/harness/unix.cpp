// Wine's start.exe /unix runs the Unix program but does not wait for it, and
// the Unix side sees Wine's Windows-style PATH: the script sets its own PATH
// and reports through files that appear whole, by a rename, when it is done.
#include "testsupport/harness/unix.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/process.h"

namespace harness {

std::string unixPath(std::string_view windowsPath) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  auto fn = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* s = fn(rt::ansiToWide(windowsPath).c_str());
  std::string out = s ? s : "";
  if (s) HeapFree(GetProcessHeap(), 0, s);
  return out;
}

std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

UnixResult runUnix(std::string_view shellCommand, std::string_view folder, int timeoutMs) {
  UnixResult r;
  static std::atomic<int> counter{0};
  std::string dir = rt::tempFolder() + "qorunix" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(counter++) + "\\";
  if (!rt::makeFolder(dir.substr(0, dir.size() - 1))) return r;
  const std::string script = dir + "run.sh", out = dir + "out", rc = dir + "rc";
  const std::string uDir = unixPath(dir);
  const std::string uFolder = folder.empty() ? uDir : unixPath(folder);
  if (!uDir.empty() && !uFolder.empty()) {
    std::string body = "PATH=/usr/local/bin:/usr/bin:/bin; export PATH\n";
    body += "cd " + shellQuote(uFolder) + " || exit 1\n";
    body += "( " + std::string(shellCommand) + "\n) </dev/null >" + shellQuote(uDir + "out.part") + " 2>&1\n";
    body += "echo $? >" + shellQuote(uDir + "rc.part") + "\n";
    body += "mv " + shellQuote(uDir + "out.part") + " " + shellQuote(uDir + "out") + "\n";
    body += "mv " + shellQuote(uDir + "rc.part") + " " + shellQuote(uDir + "rc") + "\n";
    rt::writeWholeFile(script, body);
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // A launcher that ended with no answer from the script within a while
    // did not start it (seen under heavy load): it is started again, twice
    // at most.
    for (int launch = 1; launch <= 3 && !rt::fileExists(rc); ++launch) {
      bool ended = false;
      {
        Process sh(rt::wideToAnsi(system) + "\\start.exe", "/wait /unix /bin/sh " + unixPath(script));
        ended = sh.started() && sh.wait(timeoutMs) != -1;
      }
      const int grace = ended && launch < 3 ? std::min(timeoutMs, 20000) : timeoutMs;
      for (int waited = 0; waited < grace && !rt::fileExists(rc); waited += 20) Sleep(20);
    }
    std::string code;
    if (rt::readWholeFile(rc, code)) {
      r.ran = true;
      r.exitCode = std::atoi(code.c_str());
      rt::readWholeFile(out, r.output);
    }
  }
  for (const char* name : {"run.sh", "out", "rc", "out.part", "rc.part"}) rt::fileErase(dir + name);
  rt::removeFolder(dir.substr(0, dir.size() - 1));
  return r;
}

bool haveUnixTool(std::string_view name) {
  UnixResult r = runUnix("command -v " + shellQuote(name) + " >/dev/null", {}, 20000);
  return r.ran && r.exitCode == 0;
}

}  // namespace harness
