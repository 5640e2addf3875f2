// The Win32 file system: positioned reads and writes, share modes that never
// admit deletion, non-blocking byte-range locks.
#include "platform/rt/osfile.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/rt/testing.h"
#include "platform/rt/text.h"

namespace rt {

namespace {

// Whether flush() reaches the disk; only the test programs turn it off.
bool g_diskSync = true;

// The OVERLAPPED that names a byte offset for locks.
OVERLAPPED at(std::uint64_t offset) {
  // Win32 takes the offset in two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// Without a final "\": the W functions refuse "C:\Dane\" for a folder.
std::wstring wideName(std::string_view p) {
  // A drive root such as "C:\" keeps its backslash, since "C:" alone would mean the current folder
  // of that drive; a lone "\" stays too.
  std::string s(p);
  while (s.size() > 1 && (s.back() == '\\' || s.back() == '/') && !(s.size() == 3 && s[1] == ':')) s.pop_back();
  return ansiToWide(s);
}

// Must get the outcome straight from the call, before another one changes the thread's last error.
// A failure that left no error code becomes ERROR_GEN_FAILURE, because 0 would read as success.
int result(bool ok) { return ok ? 0 : static_cast<int>(GetLastError() ? GetLastError() : ERROR_GEN_FAILURE); }

// Owns its handle from construction to destruction. pos_ mirrors the handle's position, so
// whatever moves the handle must update pos_ or set it to kUnknown; otherwise the next seek could
// skip a move it needs.
class Win32File final : public OsFile {
 public:
  Win32File(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~Win32File() override { CloseHandle(h_); }

  const std::string& path() const override { return path_; }

  // Reads and writes move the handle's own position rather than name an
  // offset in an OVERLAPPED: under Wine a call with an OVERLAPPED costs about
  // ten times as much, and the engine makes many small ones. The handle is
  // this object's alone, so the position it keeps is always known.
  std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    // ReadFile counts in 32 bits, so a large request goes in pieces of at most 1 GiB: 2.5 GiB
    // takes reads of 1, 1 and 0.5.
    while (done < n) {
      if (!seek(offset + done)) return -1;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(h_, p + done, chunk, &got, nullptr)) {
        // After a failure the handle's position is not relied on; the next seek sets it anew.
        pos_ = kUnknown;
        const DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF) break;
        err_ = static_cast<int>(e);
        return -1;
      }
      pos_ += got;
      // Success with no bytes is the end of the file; without this break the loop would never
      // finish.
      if (got == 0) break;
      done += got;
    }
    return static_cast<std::int64_t>(done);
  }

  bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      if (!seek(offset + done)) return false;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      DWORD put = 0;
      // A write that puts nothing counts as failed, or the loop would repeat it forever. Pieces
      // written before the failure stay in the file.
      if (!WriteFile(h_, p + done, chunk, &put, nullptr) || put == 0) {
        pos_ = kUnknown;
        return failed();
      }
      pos_ += put;
      done += put;
    }
    return true;
  }

  std::int64_t size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) {
      failed();
      return -1;
    }
    return li.QuadPart;
  }

  bool truncate(std::uint64_t size) override {
    // Setting the end through the file information leaves the handle's position alone, so pos_
    // stays right. A size past the present end lengthens the file.
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info) || failed();
  }

  bool lock(std::uint64_t offset, std::uint64_t length) override {
    OVERLAPPED ov = at(offset);
    // With LOCKFILE_FAIL_IMMEDIATELY a taken range returns at once instead of waiting; retrying is
    // up to the caller.
    return LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(length),
                      static_cast<DWORD>(length >> 32), &ov) ||
           failed();
  }

  bool unlock(std::uint64_t offset, std::uint64_t length) override {
    // The range must be exactly one that was locked: Windows neither unlocks part of a range nor
    // two adjacent ones in one call.
    OVERLAPPED ov = at(offset);
    return UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov) || failed();
  }

  // With syncing off this reports success without a system call.
  bool flush() override { return !g_diskSync || FlushFileBuffers(h_) || failed(); }

  int lastOsError() const override { return err_; }

 private:
  // Returns false so that a method can end in "call || failed()"; it must run before any other
  // system call. A later success does not clear err_.
  bool failed() {
    err_ = static_cast<int>(GetLastError());
    return false;
  }

  // All bits set: no file position reaches it, so seek never takes it for a match.
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

  // Saves the system call when the handle already stands there: on a new handle, reading 100 bytes
  // at 0 and then more at 100 needs no move at all.
  bool seek(std::uint64_t offset) {
    if (pos_ == offset) return true;
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(h_, li, nullptr, FILE_BEGIN)) {
      pos_ = kUnknown;
      return failed();
    }
    pos_ = offset;
    return true;
  }

  HANDLE h_;
  std::string path_;
  std::uint64_t pos_ = 0;  // where the handle stands (a new handle: at 0)
  int err_ = 0;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<OsFile> open(std::string_view path, FileAccess access, FileSharing sharing, FileCreation creation,
                               int* osError) override {
    // Move asks for DELETE alone, so its open is refused while another handle was opened without
    // FILE_SHARE_DELETE, as Shared and Exclusive ones are.
    const DWORD acc = access == FileAccess::Read    ? GENERIC_READ
                      : access == FileAccess::Write ? GENERIC_WRITE
                      : access == FileAccess::Move  ? DELETE
                                                    : GENERIC_READ | GENERIC_WRITE;
    const DWORD share = sharing == FileSharing::Shared ? (FILE_SHARE_READ | FILE_SHARE_WRITE)
                        : sharing == FileSharing::Held ? FILE_SHARE_DELETE
                                                       : 0;
    const DWORD disposition = creation == FileCreation::CreateAlways ? CREATE_ALWAYS : OPEN_EXISTING;
    HANDLE h = CreateFileW(ansiToWide(path).c_str(), acc, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // Read before the path's string or anything else can make another system call.
      if (osError) *osError = static_cast<int>(GetLastError());
      return nullptr;
    }
    if (osError) *osError = 0;
    return std::make_unique<Win32File>(h, std::string(path));
  }
  int erase(std::string_view path) override { return result(DeleteFileW(ansiToWide(path).c_str())); }
  int rename(std::string_view from, std::string_view to) override {
    // MoveFileW does not replace an existing target. Both names go through wideName because either
    // may be a folder.
    return result(MoveFileW(wideName(from).c_str(), wideName(to).c_str()));
  }
  int copy(std::string_view from, std::string_view to) override {
    return result(CopyFileW(ansiToWide(from).c_str(), ansiToWide(to).c_str(), FALSE));
  }
  int makeFolder(std::string_view path) override { return result(CreateDirectoryW(wideName(path).c_str(), nullptr)); }
  int removeFolder(std::string_view path) override { return result(RemoveDirectoryW(wideName(path).c_str())); }
  int setAttributes(std::string_view path, std::uint32_t attributes) override {
    return result(SetFileAttributesW(wideName(path).c_str(), attributes));
  }
};

// Returns a reference so that setFileSystem can exchange the pointer in place; null stands for the
// Win32 file system.
FileSystem*& installed() {
  static FileSystem* fs = nullptr;
  return fs;
}

}  // namespace

FileSystem& systemFileSystem() {
  static Win32FileSystem* fs = new Win32FileSystem;  // never destroyed: files close during the exit
  return *fs;
}

// Looked up at each call, so a swap counts from the next operation; files already open keep
// working through their own objects.
FileSystem& fileSystem() { return installed() ? *installed() : systemFileSystem(); }

// Handing back the previous pointer lets scopes nest, each restoring what it found.
FileSystem* setFileSystem(FileSystem* fs) { return std::exchange(installed(), fs); }

std::unique_ptr<OsFile> openFile(std::string_view path, FileAccess access, FileSharing sharing, int* osError) {
  return fileSystem().open(path, access, sharing, FileCreation::OpenExisting, osError);
}

std::unique_ptr<OsFile> createFile(std::string_view path, FileSharing sharing, int* osError) {
  return fileSystem().open(path, FileAccess::ReadWrite, sharing, FileCreation::CreateAlways, osError);
}

}  // namespace rt

namespace rt_testing {

// Returns the earlier setting so the caller can put it back.
bool setDiskSync(bool on) {
  const bool previous = rt::g_diskSync;
  rt::g_diskSync = on;
  return previous;
}

}  // namespace rt_testing
