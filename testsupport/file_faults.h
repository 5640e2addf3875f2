// A file system for tests: passes every call to the real one and counts the
// calls that change the disk (writes, flushes, truncations, creations,
// renames, copies, deletions, folder and attribute changes). It can make one
// chosen change fail, or stop every change from a chosen one on, as if the
// process had been killed there. Install it for a scope with
// rt::FileSystemScope; files opened under it stay under it after the scope.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rt/osfile.h"

namespace testing_support {

class FaultyFiles final : public rt::FileSystem {
 public:
  enum Kind : unsigned {
    kWrite = 1, kFlush = 2, kTruncate = 4, kCreate = 8, kRename = 16, kErase = 32, kCopy = 64,
    kFolder = 128, kAttributes = 256, kAnyChange = 511,
  };

  FaultyFiles();
  ~FaultyFiles() override;

  // The n-th change of the given kinds from now (1-based) fails once; the
  // others go through.
  void failAt(int n, unsigned kinds = kAnyChange);
  // From the n-th change from now on nothing reaches the disk: each change
  // fails, as the process would have ended there.
  void crashAt(int n);
  // Besides what is armed (after failAt or crashAt): the n-th change from now
  // of the given kinds to a path that contains pathPart (case-blind) fails once.
  void alsoFailAt(int n, unsigned kinds, const std::string& pathPart);
  // As alsoFailAt, but that change and every later one of its kinds to its
  // paths fail (a disk that stays full).
  void alsoFailFrom(int n, unsigned kinds, const std::string& pathPart);
  // Instead of what was armed: the n-th write from now to a path that
  // contains pathPart (case-blind) is cut short, as a kill inside it would
  // leave it: only its first `keep` bytes reach the disk (keep < 0: all but
  // its last -keep bytes), and from it on nothing does.
  void tearAt(int n, long keep, const std::string& pathPart);
  // No fault armed, counts from zero again, the disk reachable again.
  void reset();
  // Changes counted since the last arming or reset (failed ones included).
  int changes() const;
  bool crashed() const;
  // One line per change since the last arming or reset, for messages: "write C:\...\a.dbf".
  const std::vector<std::string>& journal() const;

  std::unique_ptr<rt::OsFile> open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                   rt::FileCreation creation, int* osError) override;
  int erase(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int copy(std::string_view from, std::string_view to) override;
  int makeFolder(std::string_view path) override;
  int removeFolder(std::string_view path) override;
  int setAttributes(std::string_view path, std::uint32_t attributes) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A file system that passes every call on to the real one, after a look at
// it: look(call, path) is told the path opened (kCreate when the open makes
// the file anew), the rename's or copy's target, the file erased, the folder
// made or removed, the path whose attributes change, before it happens;
// false from it makes that call fail as access denied.
class WatchedFiles : public rt::FileSystem {
 public:
  enum Call { kOpen, kCreate, kRename, kCopy, kErase, kMakeFolder, kRemoveFolder, kAttributes };
  explicit WatchedFiles(std::function<bool(Call call, std::string_view path)> look) : look_(std::move(look)) {}

  std::unique_ptr<rt::OsFile> open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                   rt::FileCreation creation, int* osError) override;
  int erase(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int copy(std::string_view from, std::string_view to) override;
  int makeFolder(std::string_view path) override;
  int removeFolder(std::string_view path) override;
  int setAttributes(std::string_view path, std::uint32_t attributes) override;

 private:
  std::function<bool(Call, std::string_view)> look_;
};

// For each of the first `changes` changes: fresh(), then work() under faults
// with that change failing, and again with a crash there (every change from
// it on stopped). check(what, crash) follows each run, what naming the fault
// ("a crash at change 7 of 20 (rename ...)"); false from it stops the loop.
void atEveryChange(FaultyFiles& faults, int changes, const std::function<void()>& fresh,
                   const std::function<void()>& work,
                   const std::function<bool(const std::string& what, bool crash)>& check);

}  // namespace testing_support
