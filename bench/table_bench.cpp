// Speed of the table engine under Wine, in records per second: appends,
// a copy into a widened structure, tag builds through the work area (one
// character tag, one compound tag), a walk in tag order, appends with two
// open tags, and four processes appending to one shared table with its tags
// open against one alone; the ratios the engine aims at, and peak memory.
// Usage: table_bench [records] [--without-checks]   (default 1,000,000)
// --without-checks turns the checks reads make for damage off, to show what they cost.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
#include <string>

#include "bench/testing.h"
#include "platform/rt/date.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/table/table.h"
#include "platform/table/testing.h"
#include "testsupport/testsupport.h"

namespace {

using bench::Clock;
using bench::peakMb;
using bench::seconds;

// Records per second of `writers` processes appending `each` records at once
// to one shared table with two open tags.
double sharedAppends(const testing_support::TempDir& dir, int writers, int each) {
  const std::string path = dir.file(("shared" + std::to_string(writers) + ".dbf").c_str());
  db::createTable(path, {{"NR", 'N', 8, 0}, {"NAZWA", 'C', 10, 0}});
  db::use(path, "s", false);
  db::area().createOrder("", "NR", "NR");
  db::area().createOrder("", "NAZWA", "NAZWA");
  db::closeAll();
  std::vector<std::unique_ptr<testing_support::Process>> peers;
  const std::string start = dir.file(("start" + std::to_string(writers)).c_str());
  std::vector<std::string> ready;
  for (int w = 0; w < writers; ++w) {
    ready.push_back(dir.file(("ready" + std::to_string(writers) + "_" + std::to_string(w)).c_str()));
    peers.push_back(std::make_unique<testing_support::Process>(
        testing_support::testProgram("table_peer"),
        "append \"" + path + "\" " + std::to_string(each) + " \"" + ready.back() + "\" \"" + start + "\""));
  }
  Sleep(500);  // every writer has its table open and waits for the start
  const auto t0 = Clock::now();
  rt::writeWholeFile(start, "go");
  for (auto& p : peers) p->wait(600000);
  const double s = seconds(t0);
  return s > 0 ? writers * each / s : 0.0;
}

void report(const char* what, long n, double s) {
  std::printf("%-48s %9ld records %7.2f s %12.0f records/s  peak %4.0f MB\n", what, n, s, s > 0 ? n / s : 0.0,
              peakMb());
  std::fflush(stdout);
}

const db::Structure kStructure = {{"NAME", 'C', 20, 0}, {"DATE", 'D', 8, 0}, {"N", 'N', 12, 2}, {"KOD", 'C', 10, 0}};

// n appends in the selected area, keys in scattered order.
void fill(long n) {
  auto& a = db::area();
  const rt::Date base = rt::Date::fromYmd(2020, 1, 1);
  char name[32];
  for (long i = 0; i < n; ++i) {
    a.append();
    const unsigned long h = static_cast<unsigned long>(i) * 2654435761u;
    std::snprintf(name, sizeof name, "N%08lu", h % 100000000u);
    a.put(1, rt::Value(std::string(name)));
    a.put(2, rt::Value(base + static_cast<int>(h % 3000)));
    a.put(3, rt::Value(static_cast<double>(h % 1000000) / 100.0));
    a.put(4, rt::Value(std::string(name + 3)));
  }
  a.commit();
}

}  // namespace

int main(int argc, char** argv) {
  long n = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--without-checks") {
      db::setReadChecksForBench(false);
      std::printf("reads check nothing for damage in this run\n");
    } else {
      n = std::atol(argv[i]);
    }
  }
  rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Recovery {
    std::fprintf(stderr, "error: %s\n", rt::errorMessage(*e).c_str());
    std::exit(1);
  });
  rt::settings().exclusive = true;
  testing_support::TempDir dir;
  const std::string plain = dir.file("plain.dbf");
  db::createTable(plain, kStructure);
  db::use(plain, "plain");
  auto t0 = Clock::now();
  fill(n);
  report("appends without tags", n, seconds(t0));
  db::closeAll();

  const std::string wide = dir.file("wide.dbf");
  db::createTable(wide, {{"NAME", 'C', 30, 0}, {"DATE", 'D', 8, 0}, {"N", 'N', 14, 2}, {"KOD", 'C', 10, 0},
                         {"EXTRA", 'C', 5, 0}});
  db::use(wide, "wide");
  t0 = Clock::now();
  db::area().appendFrom(plain);
  db::area().commit();
  report("copy into a widened structure", static_cast<long>(db::area().recCount()), seconds(t0));
  db::closeAll();

  db::use(plain, "plain");
  auto& a = db::area();
  t0 = Clock::now();
  a.createOrder("", "NAME", "NAME");
  const double build = seconds(t0);
  report("tag build: NAME", n, build);
  t0 = Clock::now();
  a.createOrder("", "CMP", "NAME+DTOS(DATE)+STR(N,12,2)");
  report("tag build: NAME+DTOS(DATE)+STR(N,12,2)", n, seconds(t0));
  a.setOrder("NAME");
  t0 = Clock::now();
  long k = 0;
  for (a.goTop(); !a.eof(); a.skip()) ++k;
  const double walk = seconds(t0);
  report("walk in tag order (NAME)", k, walk);
  std::printf("%-48s %9.2f x (the aim: 1.5 x at least)\n", "walk of NAME / its build, records a second", walk > 0 ? build / walk : 0.0);
  a.setOrder("");
  t0 = Clock::now();
  for (long i = 0; i < n; ++i) a.go(static_cast<std::uint32_t>((static_cast<unsigned long>(i) * 2654435761u) % n + 1));
  report("go() to records in scattered order", n, seconds(t0));
  db::closeAll();

  const std::string tagged = dir.file("tagged.dbf");
  db::createTable(tagged, kStructure);
  db::use(tagged, "tagged");
  db::area().createOrder("", "NAME", "NAME");
  db::area().createOrder("", "KOD", "KOD");
  t0 = Clock::now();
  fill(n);
  report("appends with two open tags", n, seconds(t0));
  db::closeAll();

  const int each = static_cast<int>(std::min<long>(n / 100, 5000));
  const double one = sharedAppends(dir, 1, each * 4);
  const double four = sharedAppends(dir, 4, each);
  std::printf("%-48s %9d records %24.0f records/s\n", "shared appends, one writer", each * 4, one);
  std::printf("%-48s %9d records %24.0f records/s\n", "shared appends, four writers together", each * 4, four);
  std::printf("peak memory %.0f MB (the aim: 64 MB at most)\n", peakMb());
  return 0;
}
