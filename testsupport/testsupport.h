// What tests of every folder share: temporary folders that clean up after
// themselves, paths of the shared fixture tables, and second processes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
void removeTree(const std::string& path);

// Windows path of a file in the shared fixtures ("peer/small.dbf").
std::string fixturePath(std::string_view relative);
// Copies a fixture file into dir; returns the copy's path.
std::string copyFixture(std::string_view relative, const TempDir& dir);

// Path of a helper program built beside the tests (name without ".exe").
std::string testProgram(std::string_view name);

// A second process, started without waiting and ended on destruction.
// With exeCopyName the program runs as a copy under that name, made in a
// folder of its own: an ended process's image may still be held for a moment
// (Wine releases it after the process is signalled), so a copy onto the file
// of an earlier one could fail or find it gone. The copy goes with the object.
class Process {
 public:
  Process(const std::string& exePath, const std::string& args, const std::string& exeCopyName = {});
  ~Process();
  bool running() const;
  int wait(int timeoutMs = 30000);  // exit code, -1 on time-out
  void kill();                      // ends it and waits until it has ended
  bool started() const { return handle_ != nullptr; }
  // Why it did not start: the system's error of the copy or of the start.
  unsigned long startError() const { return startError_; }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

 private:
  void* handle_ = nullptr;
  unsigned long startError_ = 0;
  std::unique_ptr<TempDir> copyDir_;
  std::string copy_;
};

// Waits (really) until a file exists; for handshakes with a second process.
bool waitForFile(const std::string& path, int timeoutMs = 20000);

}  // namespace testing_support
