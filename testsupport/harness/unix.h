// Running a Linux tool on files from a Windows program under Wine (Debian's
// unzip, python3, lnkinfo ...): the one way tests and the demo do it.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// The Unix path of a Windows path (1250) under Wine; "" elsewhere.
std::string unixPath(std::string_view windowsPath);

// Quotes a text as one word for /bin/sh.
std::string shellQuote(std::string_view s);

struct UnixResult {
  bool ran = false;  // false: not under Wine, or the command did not finish in time
  int exitCode = -1;
  std::string output;  // standard output and error together, as bytes
};

// Runs a command line of /bin/sh on the Unix side and waits for it up to
// timeoutMs. PATH is the system's (/usr/bin, /bin); the command starts in
// folder (a Windows path) when one is given; its input is empty.
UnixResult runUnix(std::string_view shellCommand, std::string_view folder = {}, int timeoutMs = 60000);

// The Unix side has this program on its PATH.
bool haveUnixTool(std::string_view name);

}  // namespace harness
