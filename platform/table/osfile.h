// The table engine's names for the runtime's one file layer
// (platform/rt/osfile.h): the same files, the same installed file system.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/files.h"
#include "platform/rt/osfile.h"

namespace db {

using OsFile = rt::OsFile;
using Access = rt::FileAccess;
using Sharing = rt::FileSharing;

// An existing file; nullptr with *osError set (32: shared elsewhere).
inline std::unique_ptr<OsFile> openFile(std::string_view path, Access access, Sharing sharing, int* osError) {
  return rt::openFile(path, access, sharing, osError);
}
// Creates or empties the file, opened exclusively for reading and writing.
inline std::unique_ptr<OsFile> createFile(std::string_view path, int* osError) {
  return rt::createFile(path, rt::FileSharing::Exclusive, osError);
}
inline std::string fullPath(std::string_view path) { return rt::fullPath(path); }

}  // namespace db
