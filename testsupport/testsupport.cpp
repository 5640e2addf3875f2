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
  std::string p = std::string("Z:") + QOR_SOURCE_DIR + "/../shared/fixtures/" + std::string(relative);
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
    copyDir_ = std::make_unique<TempDir>();
    exe = copy_ = copyDir_->file(copyName);
    if (!CopyFileW(rt::ansiToWide(exePath).c_str(), rt::ansiToWide(exe).c_str(), TRUE)) {
      startError_ = GetLastError();
      return;
    }
  }
  std::wstring cmd = rt::ansiToWide("\"" + exe + "\" " + args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
  } else {
    startError_ = GetLastError();
  }
}

Process::~Process() {
  if (running()) kill();
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
  // The ended process's image is released a moment later; then its copy goes.
  if (!copy_.empty())
    for (int waited = 0; waited < 5000 && rt::fileExists(copy_) && rt::fileErase(copy_) != 0; waited += 20) Sleep(20);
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
    WaitForSingleObject(static_cast<HANDLE>(handle_), 30000);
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
