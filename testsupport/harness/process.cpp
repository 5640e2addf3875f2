#include "testsupport/harness/process.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/rt/files.h"
#include "platform/rt/text.h"

namespace harness {

namespace {

// The caller's environment with the changes, as CreateProcessW takes it:
// "NAME=value" strings sorted by name, case-blind, each ending in a zero.
std::wstring environmentBlock(const StartOptions& o) {
  auto key = [](std::wstring s) {
    CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
  };
  std::map<std::wstring, std::wstring> vars;  // upper-cased name -> "Name=value"
  if (wchar_t* env = GetEnvironmentStringsW()) {
    // The system's block ends with an empty string, which stops the loop.
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring one(p);
      // Searching from position 1 splits "=C:=C:\work" at its second "=", so the name is "=C:" and
      // the entry is passed on whole.
      std::size_t eq = one.find(L'=', 1);  // "=C:=C:\..." entries start with "="
      if (eq != std::wstring::npos) vars[key(one.substr(0, eq))] = one;
    }
    FreeEnvironmentStringsW(env);
  }
  // Changes are applied after the inherited variables and under the same upper-cased key, so
  // "Path" replaces an inherited "PATH" instead of standing beside it.
  for (const auto& [name, value] : o.environment) {
    std::wstring n = rt::ansiToWide(name);
    if (value) vars[key(n)] = n + L"=" + rt::ansiToWide(*value);
    else vars.erase(key(n));
  }
  std::wstring block;
  for (const auto& [k, line] : vars) {
    block += line;
    block += L'\0';
  }
  // One more zero after the last string's own marks the end of the block.
  block += L'\0';
  return block;
}

// Calls fn with a handle of each thread of the process pid.
template <class Fn>
void forEachThread(unsigned long pid, Fn fn) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 t{};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
    // The thread snapshot covers the whole system whatever process id it is given, so the owner is
    // checked here.
    if (t.th32OwnerProcessID != pid) continue;
    if (HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, t.th32ThreadID)) {
      fn(h);
      CloseHandle(h);
    }
  }
  CloseHandle(snap);
}

// Keeps the backslash: "C:\a\b.exe" gives "C:\a\". Without a backslash, npos + 1 wraps to 0 and
// the result is "".
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

// A new empty folder under the temporary folder, ending in "\"; "" when none could be made.
std::string freshFolder() {
  // The counter runs on across calls, so names differ within one process, and the process id sets
  // them apart between processes.
  static int counter = 0;
  for (int i = 0; i < 1000; ++i) {
    std::string p = rt::tempFolder() + "qorp" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    if (rt::makeFolder(p)) return p + "\\";
  }
  return "";
}

}  // namespace

int startWaitMs() {
  static const int ms = [] {
    const int seconds = std::atoi(rt::getEnv("QOR_START_WAIT").c_str());
    // The variable can only lengthen the wait: 90 gives 90000 ms, while 30, or no value (read as
    // 0), gives 60000.
    return seconds > 60 ? seconds * 1000 : 60000;
  }();
  return ms;
}

Process::Process(const std::string& exePath, const std::string& args, const StartOptions& o) {
  std::string exe = exePath;
  if (!o.exeCopyName.empty()) {
    copyFolder_ = freshFolder();
    // Both names are set before the copy is tried, so the destructor cleans up after a failed copy
    // too.
    exe = copy_ = copyFolder_ + o.exeCopyName;
    if (copyFolder_.empty() || !CopyFileW(rt::ansiToWide(exePath).c_str(), rt::ansiToWide(exe).c_str(), TRUE)) {
      startError_ = GetLastError();
      return;
    }
  }
  // The quotes keep a path with spaces together as the program's name. CreateProcessW may write
  // into the command line, so it gets a string of its own.
  std::wstring cmd = rt::ansiToWide("\"" + exe + "\" " + args);
  std::wstring env = environmentBlock(o);
  std::wstring folder = rt::ansiToWide(o.folder);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The flag tells the system that the environment block is in wide characters.
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                     o.folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    // Only the process handle is kept. While it is open the system does not give the process id to
    // another process, so pid_ stays valid for suspend and resume.
    CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
    pid_ = pi.dwProcessId;
  } else {
    startError_ = GetLastError();
  }
}

Process::~Process() {
  if (running()) kill();
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  if (copyFolder_.empty()) return;
  // The ended process's image is released a moment later; then its copy goes.
  for (int waited = 0; waited < 5000 && rt::fileExists(copy_) && rt::fileErase(copy_) != 0; waited += 20) Sleep(20);
  rt::removeFolder(copyFolder_);
}

bool Process::running() const {
  // A wait of 0 ms only asks for the state: a time-out means the process has not ended.
  return handle_ && WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

int Process::wait(int timeoutMs) {
  // A process that never started gives -1 as well, so started() is needed to tell the cases apart.
  if (!handle_) return -1;
  if (WaitForSingleObject(static_cast<HANDLE>(handle_), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(handle_), &code);
  // The cast turns a crash code such as 0xC0000005 into a negative number; cast it back to
  // unsigned to compare.
  return static_cast<int>(code);
}

void Process::kill() {
  if (handle_) {
    TerminateProcess(static_cast<HANDLE>(handle_), 99);
    // TerminateProcess returns before the process is gone, and the destructor needs it ended
    // before it erases the copy.
    WaitForSingleObject(static_cast<HANDLE>(handle_), 30000);
  }
}

void Process::suspend() {
  if (running()) forEachThread(pid_, [](HANDLE h) { SuspendThread(h); });
}

void Process::resume() {
  // Lowers each thread's suspend count by one, so a thread held twice needs two calls.
  if (handle_) forEachThread(pid_, [](HANDLE h) { ResumeThread(h); });
}

std::string buildFolder() {
  std::string here = folderOf(rt::exeName());
  // The closing backslash is cut off so that the last folder's name can be read: "C:\b\testprogs\"
  // gives "testprogs", and the result is then "C:\b\".
  std::string trimmed = here.substr(0, here.size() - 1);
  std::string last = rt::lower(trimmed.substr(trimmed.find_last_of('\\') + 1));
  if (last == "testprogs" || last == "standin") return folderOf(trimmed);
  return here;
}

std::string builtProgram(std::string_view name) {
  std::string folder = rt::getEnv("QOR_PROGRAMS");
  if (folder.empty()) folder = buildFolder();
  std::string p = folder + std::string(name) + ".exe";
  return rt::fileExists(p) ? p : "";
}

std::string standInQor() {
  std::string p = buildFolder() + "standin\\qor.exe";
  return rt::fileExists(p) ? p : "";
}

std::vector<QorStart> awaitQorStarts(const std::string& folder, int timeoutMs) {
  std::vector<QorStart> starts;
  // The log is read before the time is checked, so even a timeoutMs of 0 looks once.
  for (int waited = 0; (starts = readQorStarts(folder)).empty() && waited < timeoutMs; waited += 20) Sleep(20);
  return starts;
}

std::vector<QorStart> readQorStarts(const std::string& folder) {
  std::vector<QorStart> out;
  std::string text;
  if (!rt::readWholeFile(rt::joinPath(folder, kQorStartsLog), text)) return out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find("\r\n", i);
    // A last line without a line end is still read; i then passes the end of the text and the loop
    // stops.
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    i = j + 2;
    // A "folder=" line opens a new record, and the "command=" and "arg=" lines after it fill that
    // one. Lines before the first "folder=" are skipped.
    if (line.rfind("folder=", 0) == 0) out.push_back({line.substr(7), {}, {}});
    else if (out.empty()) continue;
    else if (line.rfind("command=", 0) == 0) out.back().commandLine = line.substr(8);
    else if (line.rfind("arg=", 0) == 0) out.back().args.push_back(line.substr(4));
  }
  return out;
}

}  // namespace harness
