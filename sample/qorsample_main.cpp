// qorsample: writes generated sample installations (firm folders, a database
// folder with its firms, the database side of a kit) for tests, benches and
// the demo. Never part of the shipped programs.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sample/program.h"
#include "sample/sample.h"
#include "storage/storage.h"

namespace {

const char kUsage[] =
    "usage: qorsample firm <folder> [--version V] [--filler N] [--no-index]\n"
    "       qorsample database <folder> [--version V] [--qor Q] [--year Y] [--ok T|N]\n"
    "                 [--firm NR[:VERSION]]... [--filler N]\n"
    "       qorsample kit <folder> [--version V] [--qor Q] [--year Y] [--ok T|N]\n"
    "       qorsample program <folder> [--version V] [--qor Q] [--year Y] [--database D]\n"
    "Versions: database versions 0yy.mm.nnn (default: the newest); folders end in \\ or get one.\n";

struct Args {
  std::string command, folder;
  std::string version;  // empty: the newest, or for a program folder the generator's default
  // An empty qor or database leaves the default of the spec in place, while year and ok are handed
  // to the database, kit and program specs as they stand here.
  std::string qor, year = "2025", ok = "T", database;
  int filler = 0;
  bool indexes = true;
  std::vector<std::pair<int, std::string>> firms;
  std::string versionOr() const { return version.empty() ? std::string(sample::kNewestVersion) : version; }
};

// False means a usage error. A number that does not parse makes std::stoi throw instead, so
// "--filler x" ends in the catch block of main with exit code 1, not 2.
bool parse(int argc, char** argv, Args& a) {
  if (argc < 3) return false;
  a.command = argv[1];
  a.folder = argv[2];
  if (a.folder.empty()) return false;
  // The writers join names straight onto the folder, so without a closing separator "out" and
  // "wersja.dbf" would become "outwersja.dbf".
  if (a.folder.back() != '\\' && a.folder.back() != '/') a.folder += '\\';
  for (int i = 3; i < argc; ++i) {
    const std::string opt = argv[i];
    // The one option without a value; it must be handled before the check for a following
    // argument, or it could not stand last.
    if (opt == "--no-index") {
      a.indexes = false;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string val = argv[++i];
    if (opt == "--version")
      a.version = val;
    else if (opt == "--qor")
      a.qor = val;
    else if (opt == "--year")
      a.year = val;
    else if (opt == "--ok")
      a.ok = val;
    else if (opt == "--filler")
      a.filler = std::stoi(val);
    else if (opt == "--database")
      a.database = val;
    else if (opt == "--firm") {
      // "7:024.12.999" gives firm 7 at 024.12.999. Plain "7" finds no colon, so substr takes the
      // whole text and the version stays empty, which run later fills from --version.
      const std::size_t colon = val.find(':');
      a.firms.emplace_back(std::stoi(val.substr(0, colon)),
                           colon == std::string::npos ? std::string() : val.substr(colon + 1));
    } else {
      return false;
    }
  }
  return a.command == "firm" || a.command == "database" || a.command == "kit" || a.command == "program";
}

void run(const Args& a) {
  if (a.command == "firm") {
    sample::FirmSpec f;
    f.version = a.versionOr();
    f.fillerRows = a.filler;
    f.indexes = a.indexes;
    sample::writeFirm(a.folder, f);
  } else if (a.command == "database") {
    sample::DatabaseSpec d;
    d.version = a.versionOr();
    if (!a.qor.empty()) d.qor = a.qor;
    d.rok = a.year;
    d.ok = a.ok;
    d.fillerRows = a.filler;
    // A new DatabaseSpec already holds one default firm. It stays when no --firm was given and
    // must go otherwise, or it would stand beside the listed ones.
    if (!a.firms.empty()) d.firms.clear();
    for (const auto& [nr, version] : a.firms) {
      sample::FirmEntry e;
      e.nr = nr;
      e.firm.version = version.empty() ? a.versionOr() : version;
      e.firm.fillerRows = a.filler;
      d.firms.push_back(e);
    }
    sample::writeDatabase(a.folder, d);
  } else if (a.command == "kit") {
    sample::KitSpec k;
    k.version = a.versionOr();
    if (!a.qor.empty()) k.qor = a.qor;
    k.rok = a.year;
    k.ok = a.ok;
    sample::writeKitDatabaseSide(a.folder, k);
    sample::KitProgramSpec p;
    // Taken from k and not from the arguments, so both sides of the kit agree even where k kept
    // its own default.
    p.qor = k.qor;
    p.baza = k.version;
    p.rok = k.rok;
    sample::writeKitProgramSide(a.folder, p);
  } else {
    sample::ProgramFolderSpec p;
    if (!a.qor.empty()) p.qor = a.qor;
    // Tests version itself, not versionOr(), so that an omitted --version keeps the generator's
    // own default.
    if (!a.version.empty()) p.baza = a.version;
    p.rok = a.year;
    p.cBaza = a.database;
    // An empty path must stay empty: a separator added to it would make it the path "\".
    if (!p.cBaza.empty() && p.cBaza.back() != '\\') p.cBaza += '\\';
    sample::writeProgramFolder(a.folder, p);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  try {
    if (!parse(argc, argv, args)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    // The engines start only after the arguments are accepted, and before run, because writing
    // tables and index files needs them.
    TABSYS();
    STARTINIT();
    run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("qorsample: %s written in %s\n", args.command.c_str(), args.folder.c_str());
  return 0;
}
