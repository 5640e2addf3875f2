// What the program-folder and speed tests share: a generated kit (the
// current folder while a test runs), an installed program folder and a
// database folder, the rows these tests need in the generated tables, a
// font service that records, and the speed tests' run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/program_settings_testing.h"
#include "engine/speed.h"
#include "platform/rt/files.h"
#include "platform/rt/system.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "sample/program.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"
#include "winsvc/winsvc.h"

namespace engine_testing {

using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;

inline std::string readFile(const std::string& path) {
  std::string bytes;
  if (!rt::readWholeFile(path, bytes)) return "<missing>";
  return bytes;
}

// Every unregistering, with whether the file was still there at that moment.
class RecordingFonts : public rt::Fonts {
 public:
  struct Call {
    std::string path;
    bool present;
    bool operator==(const Call&) const = default;
  };
  bool removeFontResource(std::string_view path) override {
    calls.push_back({std::string(path), rt::fileExists(path)});
    return false;  // as Wine answers for every font
  }
  std::vector<Call> calls;
};

// The names of a folder's files, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const rt::DirEntry& e : rt::directory(folder + "*.*")) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A database folder from the database generator, without firms.
inline void writeDatabase(const std::string& cBaza, const std::string& qor) {
  sample::DatabaseSpec recipe;
  recipe.qor = qor;
  recipe.firms = {};
  sample::writeDatabase(cBaza, recipe);
}

// New rows for a generated table, its structure kept.
inline void setRows(const std::string& dbf, const std::vector<sample::Row>& rows) {
  sample::writeTable(dbf, storage_testing::structureOf(dbf), rows);
}

// The database's recorded program version.
inline void setDatabaseQor(const std::string& cBaza, const std::string& qor) {
  setRows(cBaza + "wersja.dbf", {sample::Row{{{"rok", "2025"}, {"qor", qor}, {"baza", "025.01.048"}, {"ok", "T"}}}});
}

// The template register str\wzorce.dbf, one plik per row.
inline void writeWzorce(const std::string& cBaza, const std::vector<std::string>& files) {
  std::vector<sample::Row> rows;
  for (const std::string& f : files) rows.push_back({{{"nazwa", "WZ"}, {"plik", f}}});
  setRows(cBaza + "str\\wzorce.dbf", rows);
}

// The station table str\nazwy.dbf as the database generator lays it out
// (nazwa first, qorsetup's classes 1 to 5 in fields 4 to 8, velmarch's in 11
// to 15): one row per name, each with the durations given by field position.
inline void writeStations(const std::string& cBaza, const std::vector<std::string>& names,
                          const std::map<int, double>& durations = {}) {
  const std::string dbf = cBaza + "str\\nazwy.dbf";
  const db::Structure structure = storage_testing::structureOf(dbf);
  std::vector<sample::Row> rows;
  for (const std::string& n : names) {
    sample::Row r{{{"nazwa", n}}};
    for (auto [pos, v] : durations) r.values.emplace_back(structure[static_cast<std::size_t>(pos - 1)].name, v);
    rows.push_back(r);
  }
  sample::writeTable(dbf, structure, rows);
}

// public\pub_dat.dbf, which neither generator writes: the seven stamped
// fields among two others.
inline db::Structure pubDatStructure() {
  return {{"NAZWA", 'C', 20, 0},      {"NV_D_CHECK", 'D', 8, 0}, {"NV_T_CHECK", 'C', 8, 0},
          {"NV_R_CHECK", 'C', 40, 0}, {"NV_D_DOWN0", 'D', 8, 0}, {"NV_T_DOWN0", 'C', 8, 0},
          {"NV_D_DOWN1", 'D', 8, 0},  {"NV_T_DOWN1", 'C', 8, 0}, {"ILE", 'N', 5, 0}};
}
inline void writePubDat(const std::string& cBaza, int rows = 1) {
  rt::makeFolder(cBaza + "public");
  std::vector<rt::Array> r;
  for (int i = 1; i <= rows; ++i)
    r.push_back({"firma " + std::to_string(i), rt::Date::fromYmd(2024, 1, 2), "01:02:03", "stare", rt::Date::fromYmd(2024, 1, 3),
                 "04:05:06", rt::Date::fromYmd(2024, 1, 4), "07:08:09", i});
  makeTable(cBaza + "public\\pub_dat.dbf", pubDatStructure(), r);
}

// This workstation's name for the run.
inline void nameWorkstation(const std::string& name) {
  rt::vars().nazwa_sieciowa = name;
  winsvc::NERKA(std::nullopt, true);
}

// A run inside a kit folder, with a program folder and a database beside it.
class InstallationTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    kit = dir.file("kit\\");
    program = dir.file("qor\\");
    baza = dir.file("baza\\");
    for (const std::string& f : {kit, program, baza}) rt::makeFolder(rt::left(f, f.size() - 1));
    before_ = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(kit));
    nameWorkstation("STACJA_1");
  }
  void TearDown() override {
    rt::changeFolder(before_);
    rt::vars().nazwa_sieciowa.clear();
    winsvc::NERKA(std::nullopt, true);
    ProgramTest::TearDown();
  }
  void writeKit(const sample::KitProgramSpec& recipe = {}) {
    sample::KitSpec database;
    database.qor = recipe.qor;
    sample::writeKitDatabaseSide(kit, database);
    sample::writeKitProgramSide(kit, recipe);
  }
  void writeProgram(const sample::ProgramFolderSpec& recipe = {}) {
    sample::ProgramFolderSpec s = recipe;
    s.cBaza = baza;
    sample::writeProgramFolder(program, s);
  }

  std::string kit, program, baza;

 private:
  std::string before_;
};

// The speed tests' run: a database without firms, recorded at 25.01.020, and
// the run's class 4, as a program starts.
class SpeedTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    writeDatabase(baza, "25.01.020");
    engine::wskaznik_czasu() = 4;
  }
  void TearDown() override {
    engine::wskaznik_czasu() = 4;
    InstallationTest::TearDown();
  }
  // The kit's speed table with these rows.
  void kitSpeed(std::vector<sample::SpeedRow> rows) {
    sample::KitProgramSpec recipe;
    recipe.speed = std::move(rows);
    sample::writeKitProgramSide(kit, recipe);
  }
  std::vector<storage_testing::Row> stations() { return rowsOf(baza + "str\\nazwy.dbf"); }
  double field(std::size_t row, int pos) { return stations()[row].values[static_cast<std::size_t>(pos - 1)].num(); }
};

}  // namespace engine_testing
