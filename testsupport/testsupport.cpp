#include "testsupport/testsupport.h"

#include <windows.h>

#include <atomic>

#include "platform/rt/files.h"
#include "platform/rt/text.h"

namespace testing_support {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  for (int i = 0; i < 1000; ++i) {
    std::string p = rt::tempFolder() + "qort" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(counter++);
    if (rt::makeFolder(p)) {
      path_ = p + "\\";
      return;
    }
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) removeTree(path_);
}

void removeTree(const std::string& path) {
  std::string dir = path;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  for (const auto& e : rt::directory(dir + "*", "DHS")) {
    std::string p = dir + e.name;
    if (e.isFolder() && !rt::isReparsePoint(p)) {
      removeTree(p);
    } else if (e.isFolder()) {
      rt::removeFolder(p);
    } else {
      rt::clearAttributes(p);
      rt::fileErase(p);
    }
  }
  rt::removeFolder(dir);
}

std::string fixturePath(std::string_view relative) {
  std::string p = std::string("Z:") + QOR_FIXTURE_DIR + "/" + std::string(relative);
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string copyFixture(std::string_view relative, const TempDir& dir) {
  std::string src = fixturePath(relative);
  auto slash = src.find_last_of('\\');
  std::string dst = dir.path() + src.substr(slash + 1);
  rt::fileCopy(src, dst);
  rt::clearAttributes(dst);
  return dst;
}

std::string testProgram(std::string_view name) {
  std::string exe = rt::exeName();
  auto slash = exe.find_last_of('\\');
  return exe.substr(0, slash + 1) + "testprogs\\" + std::string(name) + ".exe";
}

Process::Process(const std::string& exePath, const std::string& args, const std::string& copyName) {
  std::string exe = exePath;
  if (!copyName.empty()) {
    // Some tests need the program to run under another file name.
    auto slash = exePath.find_last_of('\\');
    exe = exePath.substr(0, slash + 1) + copyName;
    rt::fileCopy(exePath, exe);
  }
  std::wstring cmd = rt::ansiToWide("\"" + exe + "\" " + args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
  }
}

Process::~Process() {
  if (running()) kill();
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

bool Process::running() const {
  return handle_ && WaitForSingleObject(static_cast<HANDLE>(handle_), 0) == WAIT_TIMEOUT;
}

int Process::wait(int timeoutMs) {
  if (!handle_) return -1;
  if (WaitForSingleObject(static_cast<HANDLE>(handle_), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(handle_), &code);
  return static_cast<int>(code);
}

void Process::kill() {
  if (handle_) {
    TerminateProcess(static_cast<HANDLE>(handle_), 99);
    WaitForSingleObject(static_cast<HANDLE>(handle_), 5000);
  }
}

bool waitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (rt::fileExists(path)) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace testing_support
