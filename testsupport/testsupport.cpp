/*
 * Gives tests scratch folders, fixture files and a way to find and wait on helper programs. A
 * TempDir makes its folder on construction, copyFixture puts a file located by fixturePath into
 * it, and the destructor hands the whole folder to removeTree. The fixture helpers throw on
 * failure, while WideNamedFile and waitForFile report it in their result.
 */
#include "testsupport/testsupport.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <stdexcept>

#include "platform/rt/files.h"
#include "platform/rt/text.h"

namespace testing_support {

// The process id keeps parallel test programs apart and the shared counter keeps folders within
// one program apart. A name that makeFolder refuses is passed over; after 1000 refusals path_
// stays empty and the destructor removes nothing.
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

namespace {

// A path removeTree may walk: absolute below a drive or a share, never a
// drive's root, never empty or relative (which would empty the current folder).
bool removablePath(const std::string& p) {
  // "C:\" has three characters and is refused; "C:\x" passes.
  const bool drive = p.size() > 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\';
  const bool share = p.size() > 2 && p[0] == '\\' && p[1] == '\\';
  return drive || share;
}

}  // namespace

void removeTree(const std::string& path) {
  if (!removablePath(path)) return;
  std::string dir = path;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  for (const auto& e : rt::directory(dir + "*", "DHS")) {
    std::string p = dir + e.name;
    if (e.isFolder() && !rt::isReparsePoint(p)) {
      removeTree(p);
    } else if (e.isFolder()) {
      // A link to a folder is removed itself; walking into it would delete files outside the tree.
      rt::removeFolder(p);
    } else {
      // Windows refuses to delete a read-only file.
      rt::clearAttributes(p);
      rt::fileErase(p);
    }
  }
  // Last, since Windows removes a folder only once it is empty.
  rt::removeFolder(dir);
}

namespace {

std::wstring widePath(const WideNamedFile& f) { return rt::ansiToWide(f.folder) + f.name; }

}  // namespace

bool WideNamedFile::write(std::string_view bytes) const {
  const HANDLE h = CreateFileW(widePath(*this).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  return CloseHandle(h) && ok;
}

// An empty file gives an empty string; nullopt also comes back when the file exists but cannot be
// opened.
std::optional<std::string> WideNamedFile::read() const {
  const HANDLE h = CreateFileW(widePath(*this).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

bool WideNamedFile::erase() const { return DeleteFileW(widePath(*this).c_str()) != 0; }

std::string fixturePath(std::string_view relative) {
  std::string p = "Z:" + std::string(QOR_SOURCE_DIR) + "/platform/table/testdata/" + std::string(relative);
  for (char& c : p)
    if (c == '/') c = '\\';
  // Thrown, so the test that needs the file stops here with its name.
  if (!rt::fileExists(p)) throw std::runtime_error("missing test file " + p);
  return p;
}

std::string copyFixture(std::string_view relative, const TempDir& dir) {
  std::string src = fixturePath(relative);
  auto slash = src.find_last_of('\\');
  std::string dst = dir.path() + src.substr(slash + 1);
  if (!rt::fileCopy(src, dst)) throw std::runtime_error("cannot copy " + src + " to " + dst);
  rt::clearAttributes(dst);
  return dst;
}

std::string testProgram(std::string_view name) {
  std::string exe = rt::exeName();
  auto slash = exe.find_last_of('\\');
  // With no backslash in exe, npos + 1 wraps to 0 and the path becomes relative.
  return exe.substr(0, slash + 1) + "testprogs\\" + std::string(name) + ".exe";
}

// Time is counted in 20 ms sleeps: a timeout of 50 looks at 0, 20 and 40, and a timeout of 0
// returns false without looking.
bool waitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (rt::fileExists(path)) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace testing_support
