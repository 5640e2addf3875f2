// What tests of every folder share: temporary folders that clean up after
// themselves, paths of the fixture tables, and second processes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/harness/process.h"

namespace testing_support {

// A fresh folder under the temporary folder, removed with all it holds at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }  // ends in "\", 1250 bytes
  std::string file(std::string_view name) const { return path_ + std::string(name); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

 private:
  std::string path_;
};

// Removes a folder tree (test clean-up only; never follows reparse points).
// An empty or relative path, or a drive's root, is left alone.
void removeTree(const std::string& path);

// Windows path of a table written by another program, kept in
// platform/table/testdata/ ("peer/small.dbf"). Throws std::runtime_error
// naming the path when the file is missing, which fails the calling test.
std::string fixturePath(std::string_view relative);
// Copies a fixture file into dir, writable; returns the copy's path. Throws
// std::runtime_error naming both paths when the file cannot be copied.
std::string copyFixture(std::string_view relative, const TempDir& dir);

// Path of a helper program built beside the tests (name without ".exe").
std::string testProgram(std::string_view name);

// A second process, started without waiting and ended on destruction
// (harness::Process: working folder, environment, bounded wait).
class Process : public harness::Process {
 public:
  Process(const std::string& exePath, const std::string& args, const std::string& exeCopyName = {})
      : harness::Process(exePath, args, harness::StartOptions{{}, {}, exeCopyName}) {}
  Process(const std::string& exePath, const std::string& args, const harness::StartOptions& options)
      : harness::Process(exePath, args, options) {}
};

// A file of folder whose name holds characters that no 1250 path spells
// (a listing shows each as "?"), made, read and removed by its UTF-16 name.
struct WideNamedFile {
  std::string folder;  // 1250, ends in "\"
  std::wstring name;
  bool write(std::string_view bytes) const;
  std::optional<std::string> read() const;  // nullopt when it is not there
  bool erase() const;
};

// Waits (really) until a file exists; for handshakes with a second process.
bool waitForFile(const std::string& path, int timeoutMs = harness::startWaitMs());

}  // namespace testing_support
