// The one file interface the engine uses for DBF, FPT and CDX files: open with
// a Windows share mode, read and write at an offset, size, truncate,
// byte-range locks, flush. The Win32 implementation is the only OS code here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace db {

enum class Access { Read, ReadWrite };
// Exclusive admits nobody else; Shared admits other readers and writers but never delete.
enum class Sharing { Exclusive, Shared };

class OsFile {
 public:
  virtual ~OsFile() = default;
  virtual const std::string& path() const = 0;  // 1250
  // Bytes read (short at the end of the file), -1 on an error.
  virtual std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) = 0;
  virtual bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  virtual std::int64_t size() = 0;
  virtual bool truncate(std::uint64_t size) = 0;
  // Non-blocking byte-range lock; false when another holder has any of it.
  virtual bool lock(std::uint64_t offset, std::uint64_t length) = 0;
  virtual bool unlock(std::uint64_t offset, std::uint64_t length) = 0;
  virtual bool flush() = 0;
  virtual int lastOsError() const = 0;
};

// nullptr with osError set when the file cannot be opened (32: shared elsewhere).
std::unique_ptr<OsFile> openFile(std::string_view path, Access access, Sharing sharing, int* osError);
// The full path of path, with "\" separators: one name per file for the
// engine's one-handle-per-file rule (1250 in, 1250 out).
std::string fullPath(std::string_view path);

// Creates or empties the file, opened exclusively for reading and writing.
std::unique_ptr<OsFile> createFile(std::string_view path, int* osError);

}  // namespace db
