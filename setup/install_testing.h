// Generated installations for qorsetup's tests, in process and end to end:
// a kit (both sides from the generator, this build's velmarch.exe, and what a
// first installation takes from the kit beyond the generator's files), an
// installed program folder and a database of the kit's year. The run's
// engines must be loaded (TABSYS).
#pragma once

#include <string>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "sample/program.h"
#include "sample/sample.h"
#include "storage/storage.h"
#include "testsupport/harness/process.h"

namespace setup_testing {

// The tables a first installation looks for beside the generator's: the
// semaphore table and str\klient.dbf with its memo file.
inline void writeFirstInstallationMarkers(const std::string& folder, const std::string& semaphore) {
  MAKEDIR(folder + "str");
  sample::writeTable(folder + semaphore, {{"NR", 'N', 4, 0}}, {});
  sample::writeTable(folder + "str\\klient.dbf", {{"NAZWA", 'C', 40, 0}, {"UWAGI", 'M', 10, 0}}, {});
}

struct KitOptions {
  sample::KitSpec database;
  sample::KitProgramSpec program;
};

// A kit of program 25.01.048, database 025.01.048, year 2025 in kit (ends in "\").
inline void writeKit(const std::string& kit, const KitOptions& o = {}) {
  sample::writeKitDatabaseSide(kit, o.database);
  sample::writeKitProgramSide(kit, o.program);
  writeFirstInstallationMarkers(kit, "str\\semafor.dbf");
  MAKEDIR(kit + "w001");
  rt::writeWholeFile(kit + "w001\\pit37.xml", "<pit/>");
  const std::string velmarch = harness::builtProgram("velmarch");
  if (!velmarch.empty()) rt::fileCopy(velmarch, kit + "velmarch.exe");
}

// A database of the year in base, with the markers of an existing database.
inline void writeBase(const std::string& base, const sample::DatabaseSpec& recipe = {}) {
  sample::writeDatabase(base, recipe);
  writeFirstInstallationMarkers(base, "semafor.dbf");
}

// An installed program folder whose baza.dbf names base, with the
// workstation name in setings\ns.cfg when one is given.
inline void writeProgram(const std::string& program, const std::string& base, const std::string& station = "",
                         sample::ProgramFolderSpec recipe = {}) {
  recipe.cBaza = base;
  sample::writeProgramFolder(program, recipe);
  if (!station.empty()) rt::writeWholeFile(program + "setings\\ns.cfg", station + "|drukarka\r\n");
}

// Copies the folder tree from into to (both end in "\"), replacing what is there.
inline void copyTree(const std::string& from, const std::string& to) {
  MAKEDIR(to);
  for (const rt::DirEntry& e : rt::directory(from + "*.*", "DHS")) {
    if (e.isFolder())
      copyTree(from + e.name + "\\", to + e.name + "\\");
    else
      rt::fileCopy(from + e.name, to + e.name);
  }
}

}  // namespace setup_testing
