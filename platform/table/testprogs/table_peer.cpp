// A second process for the table engine's sharing tests: holds a table
// exclusively, holds a record lock, or appends records to a shared table,
// and reports through small files. Usage:
//   table_peer exclusive <table> <ready> <release>
//   table_peer shared    <table> <ready> <release>
//   table_peer lockrec   <table> <recno> <ready> <release>
//   table_peer append    <table> <count> <ready> <start>
//   table_peer noclose   <table> <count> <ready> <unused>   (appends exclusively, ends without closing)
//   table_peer appendhold <table> <count> <ready> <release> (appends shared, holds the table open)
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/table/table.h"
#include "testsupport/harness/process.h"

namespace {

// The test may start another process before it releases this one: the bound
// outlasts that start.
void waitFor(const std::string& path) {
  for (int waited = 0; waited < harness::startWaitMs() + 10000 && !rt::fileExists(path); waited += 10) Sleep(10);
}

// Written whole under another name first: the test waits for the name, then reads.
void report(const std::string& path, const std::string& text) {
  rt::writeWholeFile(path + ".tmp", text);
  rt::fileRename(path + ".tmp", path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1], table = argv[2];
  // Nobody answers a message box here: every error is the default, and reported.
  static std::string lastError;
  rt::setErrorHandler([](const rt::ErrorPtr& e) {
    lastError = e->description;
    return rt::Recovery::Default;
  });
  std::string result = "ok";
  if (mode == "exclusive" || mode == "shared") {
    const std::string ready = argv[3], release = argv[4];
    if (!db::use(table, "peer", mode == "shared")) result = "fail";
    report(ready, result);
    waitFor(release);
  } else if (mode == "lockrec" && argc >= 6) {
    const std::string ready = argv[4], release = argv[5];
    if (!db::use(table, "peer", true)) {
      result = "fail";
    } else {
      db::area().go(static_cast<std::uint32_t>(std::atoi(argv[3])));
      if (!db::area().lockRecord()) result = "nolock";
    }
    report(ready, result);
    waitFor(release);
  } else if (mode == "append" && argc >= 6) {
    const int count = std::atoi(argv[3]);
    const std::string ready = argv[4], start = argv[5];
    if (!db::use(table, "peer", true)) {
      report(ready, "fail: " + lastError);
      return 1;
    }
    waitFor(start);
    auto& a = db::area();
    int conflicts = 0;
    for (int i = 1; i <= count; ++i) {
      int tries = 0;
      while (!a.append()) {
        ++conflicts;
        if (++tries > 20000) {
          report(ready, "gave up");
          return 1;
        }
        Sleep(tries > 100 ? 1 : 0);
      }
      a.put("NR", rt::Value(100000 + i));
      a.put("NAZWA", rt::Value("PEER"));
      a.unlock();
    }
    result = "done " + std::to_string(conflicts);
    report(ready, result);
  } else if (mode == "appendhold" && argc >= 6) {
    if (!db::use(table, "peer", true)) return 1;
    for (int i = 1; i <= std::atoi(argv[3]); ++i) {
      while (!db::area().append()) Sleep(1);
      db::area().put("NR", rt::Value(200000 + i));
      db::area().unlock();
    }
    report(argv[4], "done");
    waitFor(argv[5]);
  } else if (mode == "noclose" && argc >= 6) {
    if (!db::use(table, "peer", false)) return 1;
    for (int i = 1; i <= std::atoi(argv[3]); ++i) {
      db::area().append();
      db::area().put("NR", rt::Value(i));
    }
    report(argv[4], "done");
    return 0;  // the tables are still open
  } else {
    return 2;
  }
  db::closeAll();
  return 0;
}
