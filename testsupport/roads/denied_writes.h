// A user without the right to change some folders, as the tests put one in
// front of the programs: a file system that passes every call on to the one
// installed when it was made (the real one, or a test's that counts) except
// a change below those folders (an open for writing, a file made,
// renamed, copied to or erased, a folder made or removed, attributes set),
// which fails as access denied (5). Reads pass. In process for a scope, and
// in the test programs (setup/testprogs, stage2/testprogs) for the whole run
// when QOR_DENY_WRITE names the folders, ";" between them. Without it
// nothing is changed. (Permissions on the Unix side cannot serve: a test run
// as root writes through them.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"

namespace roads {

class DeniedWrites final : public rt::FileSystem {
 public:
  // folders: 1250 paths; a final "\" is optional. With newFilesOnly the
  // files there may be written, but none made (a folder of read-only rights
  // whose files are not).
  explicit DeniedWrites(const std::vector<std::string>& folders, bool newFilesOnly = false)
      : next_(rt::fileSystem()), newFilesOnly_(newFilesOnly) {
    for (std::string f : folders) {
      f = rt::upper(rt::fullPath(f));
      if (!f.empty() && f.back() != '\\') f += '\\';
      folders_.push_back(f);
    }
  }

  std::unique_ptr<rt::OsFile> open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                   rt::FileCreation creation, int* osError) override {
    const bool writes = creation == rt::FileCreation::CreateAlways || (!newFilesOnly_ && access != rt::FileAccess::Read);
    if (writes && denied(path)) {
      if (osError) *osError = kAccessDenied;
      return nullptr;
    }
    return next_.open(path, access, sharing, creation, osError);
  }
  int erase(std::string_view path) override { return denied(path) ? kAccessDenied : next_.erase(path); }
  int rename(std::string_view from, std::string_view to) override {
    return denied(from) || denied(to) ? kAccessDenied : next_.rename(from, to);
  }
  int copy(std::string_view from, std::string_view to) override {
    return denied(to) ? kAccessDenied : next_.copy(from, to);
  }
  int makeFolder(std::string_view path) override {
    return denied(path) ? kAccessDenied : next_.makeFolder(path);
  }
  int removeFolder(std::string_view path) override {
    return denied(path) ? kAccessDenied : next_.removeFolder(path);
  }
  int setAttributes(std::string_view path, std::uint32_t attributes) override {
    return denied(path) ? kAccessDenied : next_.setAttributes(path, attributes);
  }
  bool takesBackUnfinished(std::string_view path) const override { return next_.takesBackUnfinished(path); }

 private:
  static constexpr int kAccessDenied = 5;
  // The path lies in one of the folders (a folder itself counts as in its parent).
  bool denied(std::string_view path) const {
    const std::string p = rt::upper(rt::fullPath(path));
    for (const std::string& f : folders_)
      if (p.size() > f.size() && p.compare(0, f.size(), f) == 0) return true;
    return false;
  }
  rt::FileSystem& next_;
  std::vector<std::string> folders_;
  bool newFilesOnly_;
};

// The program's run under DeniedWrites of the folders QOR_DENY_WRITE names.
class DeniedWritesFromEnvironment {
 public:
  DeniedWritesFromEnvironment() {
    const std::string list = rt::getEnv("QOR_DENY_WRITE");
    if (list.empty()) return;
    std::vector<std::string> folders;
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(';', start), list.size());
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
    files_.emplace(folders);
    scope_.emplace(*files_);
  }

 private:
  std::optional<DeniedWrites> files_;
  std::optional<rt::FileSystemScope> scope_;
};

}  // namespace roads
