// Starting the real programs from a test or the demo: the programs located in
// the build, a second process in a chosen working folder with arguments and
// environment, waited for with a bound. Paths are 1250, as the file layer's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

struct StartOptions {
  std::string folder;  // working folder; "" keeps the caller's
  // Variables set for the program (nullopt: removed); the rest is inherited.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // Runs a copy of the program under this name, made first in a folder of its
  // own under the temporary folder: an ended process's image may still be
  // held for a moment (Wine releases it after the process is signalled), so a
  // copy onto an earlier one's file could fail or find it gone. The copy and
  // its folder go with the object.
  std::string exeCopyName;
};

// How long a test waits for a second process it started to show that it
// runs (its first window, a file it writes, the end of a short job), in ms:
// 60 s, or QOR_START_WAIT seconds where processes start slower still. A bound
// met at once when all is well: on two cores busy with the 32-bit tests a
// start took more than 20 s. Every wait that includes a start is this or longer.
int startWaitMs();

// A second process, started at construction without waiting, ended on destruction.
class Process {
 public:
  Process(const std::string& exePath, const std::string& args, const StartOptions& options = {});
  ~Process();
  bool started() const { return handle_ != nullptr; }
  // Why it did not start: the system's error of the copy or of the start.
  unsigned long startError() const { return startError_; }
  bool running() const;
  // The exit code once it ended, -1 when it still runs after timeoutMs.
  int wait(int timeoutMs = startWaitMs() + 10000);
  void kill();  // ends it and waits until it has ended
  // Holds every thread of the process where it is, and lets them go again
  // (a picture of a moment the program shows only briefly). Each suspend
  // needs its resume; a process that ended is left alone.
  void suspend();
  void resume();
  unsigned long pid() const { return pid_; }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

 private:
  void* handle_ = nullptr;
  unsigned long pid_ = 0;
  unsigned long startError_ = 0;
  std::string copyFolder_;  // ends in "\"; "" without a copy
  std::string copy_;
};

// The build's own folder (ends in "\"): where the running program lies, or
// the folder above when it runs from a sub-folder of the build (testprogs\).
std::string buildFolder();
// A program built in the build folder ("qorsetup", "velmarch"), or in the
// folder that QOR_PROGRAMS names (ending in a backslash) when it is set: the
// 32-bit build, whose programs this build's tests then drive. "" when missing.
std::string builtProgram(std::string_view name);
// The stand-in QOR program built beside them (standin\qor.exe).
std::string standInQor();

// One start of the stand-in QOR as it recorded it in qor_starts.txt beside itself.
struct QorStart {
  std::string folder;       // its working folder, ending in "\"
  std::string commandLine;  // what followed the program's name, as given
  std::vector<std::string> args;
};
// Every start recorded beside the stand-in copy in folder, oldest first.
std::vector<QorStart> readQorStarts(const std::string& folder);
// The same once a first start is recorded (a program starts QOR without
// waiting for it), or empty after timeoutMs.
std::vector<QorStart> awaitQorStarts(const std::string& folder, int timeoutMs = startWaitMs());
// The log's name beside the stand-in.
inline constexpr const char* kQorStartsLog = "qor_starts.txt";

}  // namespace harness
