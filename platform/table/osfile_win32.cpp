// OsFile over Win32 handles: share modes for exclusive and shared opens (never
// FILE_SHARE_DELETE, so an open table cannot be deleted under its users) and
// non-blocking byte-range locks at virtual offsets past the data.
#include <windows.h>

#include <algorithm>

#include "platform/rt/text.h"
#include "platform/table/osfile.h"

namespace db {
namespace {

// The OVERLAPPED that names a byte offset for positioned reads, writes and locks.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED ov{};
  // Splits the 64-bit offset into the two halves Win32 takes: 0x100000010 becomes Offset 0x10 and
  // OffsetHigh 1. The other members stay zero, so no event is attached.
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// Owns the handle from construction to destruction. Every transfer names its own offset, so no
// method depends on a file position left by an earlier one.
class Win32File : public OsFile {
 public:
  Win32File(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~Win32File() override { CloseHandle(h_); }

  const std::string& path() const override { return path_; }

  // Returns the bytes read, fewer than n when the file ends first. A failure gives -1 even if
  // earlier chunks already reached buf.
  std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) override {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      // The API counts in 32 bits, so a larger request goes in pieces of at most 1 GiB: 2.5 GiB
      // takes chunks of 1, 1 and 0.5.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(h_, p + done, chunk, &got, &ov)) {
        const DWORD e = GetLastError();
        // A positioned read starting at or past the end fails with this code; here it ends the
        // loop as a short read, leaving err_ untouched.
        if (e == ERROR_HANDLE_EOF) break;
        err_ = static_cast<int>(e);
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<std::int64_t>(done);
  }

  bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      OVERLAPPED ov = at(offset + done);
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
      DWORD put = 0;
      // A write that moves no bytes counts as failure, since done would not advance and the loop
      // would never end. Chunks written before a failure stay in the file.
      if (!WriteFile(h_, p + done, chunk, &put, &ov) || put == 0) {
        err_ = static_cast<int>(GetLastError());
        return false;
      }
      done += put;
    }
    return true;
  }

  std::int64_t size() override {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(h_, &li)) {
      err_ = static_cast<int>(GetLastError());
      return -1;
    }
    return li.QuadPart;
  }

  // Sets the end of file in either direction: a size beyond the current one extends the file.
  bool truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO info;
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info)) {
      err_ = static_cast<int>(GetLastError());
      return false;
    }
    return true;
  }

  bool lock(std::uint64_t offset, std::uint64_t length) override {
    OVERLAPPED ov = at(offset);
    // A range held through another handle makes this return false at once instead of waiting. The
    // range may lie wholly past the end of the file.
    if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov)) {
      err_ = static_cast<int>(GetLastError());
      return false;
    }
    return true;
  }

  // Offset and length must be exactly those of an earlier lock; Windows does not release part of a
  // range.
  bool unlock(std::uint64_t offset, std::uint64_t length) override {
    OVERLAPPED ov = at(offset);
    if (!UnlockFileEx(h_, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &ov)) {
      err_ = static_cast<int>(GetLastError());
      return false;
    }
    return true;
  }

  bool flush() override {
    if (!FlushFileBuffers(h_)) {
      err_ = static_cast<int>(GetLastError());
      return false;
    }
    return true;
  }

  // Successful calls do not reset the code, so it means something only right after a method
  // reported failure.
  int lastOsError() const override { return err_; }

 private:
  HANDLE h_;
  std::string path_;
  int err_ = 0;
};

std::unique_ptr<OsFile> openWith(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                                 int* osError) {
  const std::wstring wide = rt::ansiToWide(path);
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read before any other call can replace the thread's last error.
    if (osError) *osError = static_cast<int>(GetLastError());
    return nullptr;
  }
  if (osError) *osError = 0;
  return std::make_unique<Win32File>(h, std::string(path));
}

}  // namespace

std::unique_ptr<OsFile> openFile(std::string_view path, Access access, Sharing sharing, int* osError) {
  const DWORD acc = access == Access::Read ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
  // Share mode 0 also fails when another handle to the file is already open, with code 32.
  const DWORD share = sharing == Sharing::Exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  return openWith(path, acc, share, OPEN_EXISTING, osError);
}

std::string fullPath(std::string_view path) {
  std::wstring wide = rt::ansiToWide(path);
  for (auto& c : wide)
    if (c == L'/') c = L'\\';
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH * 2, buf, nullptr);
  // When the buffer is too small, n is the size needed, not a length. Then, as on failure, the
  // path comes back as given, slashes unchanged.
  if (n == 0 || n >= MAX_PATH * 2) return std::string(path);
  return rt::wideToAnsi(std::wstring_view(buf, n));
}

std::unique_ptr<OsFile> createFile(std::string_view path, int* osError) {
  return openWith(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, osError);
}

}  // namespace db
