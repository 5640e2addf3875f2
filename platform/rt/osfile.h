// The one way to the operating system's files: every open, write, flush,
// rename, copy and deletion of every layer goes through the installed
// FileSystem. The Win32 one is installed from the start; a test installs
// another for one scope (as the clock: FileSystemScope) to make a chosen
// write, flush, rename or deletion fail, or to stop every write from a chosen
// point on as a crash would. Paths are 1250 bytes, as in files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/scope.h"

namespace rt {

// Move neither reads nor writes: it asks for the right a rename or deletion
// takes, so an open with it tells whether one would be let through now.
enum class FileAccess { Read, Write, ReadWrite, Move };
// Exclusive admits nobody else; Shared admits other readers and writers but
// never deletion, so an open file cannot be deleted or renamed under its users.
// Held admits nobody else either, but lets its deletion come while it is open:
// the file goes when the last handle closes (and stays when the holder dies
// without deleting it).
enum class FileSharing { Exclusive, Shared, Held };
enum class FileCreation { OpenExisting, CreateAlways };

// One open file, read and written at offsets (no file position).
class OsFile {
 public:
  virtual ~OsFile() = default;
  virtual const std::string& path() const = 0;  // 1250, as opened
  // Bytes read (short at the end of the file), -1 on an error.
  virtual std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) = 0;
  // All n bytes, or false.
  virtual bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  virtual std::int64_t size() = 0;  // -1 on an error
  virtual bool truncate(std::uint64_t size) = 0;
  // Non-blocking exclusive byte-range lock; false when another holder has any of it.
  virtual bool lock(std::uint64_t offset, std::uint64_t length) = 0;
  virtual bool unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // Writes the system's buffers of the file to the disk.
  virtual bool flush() = 0;
  virtual int lastOsError() const = 0;  // of the last failed call
};

// The operations that open or change files and folders. Each returns 0 on
// success or the system's error code; open gives nullptr and sets *osError
// (32: the file is open elsewhere in a way that excludes this open).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<OsFile> open(std::string_view path, FileAccess access, FileSharing sharing,
                                       FileCreation creation, int* osError) = 0;
  virtual int erase(std::string_view path) = 0;
  // Files and folders; fails when the target exists.
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // Copies a file, replacing the target.
  virtual int copy(std::string_view from, std::string_view to) = 0;
  virtual int makeFolder(std::string_view path) = 0;
  virtual int removeFolder(std::string_view path) = 0;  // an empty folder
  // Win32 attribute bits (FILE_ATTRIBUTE_*).
  virtual int setAttributes(std::string_view path, std::uint32_t attributes) = 0;
  // True while every change made through this file system to the file at
  // path belongs to work that is taken back as a whole, also after a crash,
  // unless it finishes (a file of the firm folder in a firm data step under
  // its journal): a journal of a change of its own would never be read then.
  virtual bool takesBackUnfinished(std::string_view path) const {
    (void)path;
    return false;
  }
};

// The Win32 file system, also for test file systems that pass calls on.
FileSystem& systemFileSystem();
FileSystem& fileSystem();
// Installs a file system (nullptr: the Win32 one again); returns the previous one.
FileSystem* setFileSystem(FileSystem* fs);

// Installs a file system for one scope.
using FileSystemScope = ServiceScope<FileSystem, setFileSystem>;

// An existing file; nullptr with *osError set when it cannot be opened.
std::unique_ptr<OsFile> openFile(std::string_view path, FileAccess access, FileSharing sharing, int* osError);
// Creates the file or empties an existing one, open for reading and writing.
std::unique_ptr<OsFile> createFile(std::string_view path, FileSharing sharing, int* osError);

}  // namespace rt
