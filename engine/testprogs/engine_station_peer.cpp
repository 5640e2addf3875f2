// A second workstation for the speed-record tests: records durations for
// workstations of its own names into a database's shared station table,
// through the same ZAPISZ_PREDKOSC (and so the toolkit's REK_ADD) as the test.
//   engine_station_peer <database folder> <name prefix> <count> <ready file> <start file>
// Records count names (prefix + 1 ...), each with its number as seconds.
// Exits 0 when done, 1 when a runtime error was raised, 2 on bad arguments.
#include <windows.h>

#include <string>
#include <vector>

#include "engine/speed.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::vector<std::string> args(argv, argv + argc);
  std::string baza = args[1];  // given without its final "\", which would escape the quote
  if (baza.back() != '\\') baza += '\\';
  const std::string& prefix = args[2];
  const int count = std::stoi(args[3]);
  // Nobody answers a box here: an error ends the run with its own code.
  rt::setErrorHandler(rt::breakHandler());
  TABSYS();
  STARTINIT();
  rt::writeWholeFile(args[4], "ready");
  for (int waited = 0; waited < 60000 && !rt::fileExists(args[5]); waited += 5) Sleep(5);
  rt::ErrorPtr err = rt::protect([&] {
    for (int i = 1; i <= count; ++i) {
      rt::vars().nazwa_sieciowa = prefix + std::to_string(i);
      winsvc::NERKA(std::nullopt, true);
      engine::ZAPISZ_PREDKOSC(i, baza);
    }
  });
  return err ? 1 : 0;
}
