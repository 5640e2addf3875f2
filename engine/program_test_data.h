// What the program-folder and speed tests share: a generated kit (the
// current folder while a test runs), an installed program folder and a
// database folder, and the few database tables these tests read, written
// here in the shapes the database generator gives them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "sample/program.h"
#include "storage/test_helpers.h"
#include "winsvc/winsvc.h"

namespace engine_test {

using storage_test::makeTable;
using storage_test::Row;
using storage_test::rowsOf;

inline std::string readFile(const std::string& path) {
  std::string bytes;
  if (!rt::readWholeFile(path, bytes)) return "<missing>";
  return bytes;
}

// The database's version record: rok, qor, baza, ok.
inline void writeDatabaseVersion(const std::string& cBaza, const std::string& qor) {
  makeTable(cBaza + "wersja.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
            {{"2025", qor, "025.01.048", "T"}});
}

// The kit's database version record.
inline void writeKitWb(const std::string& cKit, const std::string& qor) {
  makeTable(cKit + "wb.dbf", {{"BAZA", 'C', 10, 0}, {"QOR", 'C', 9, 0}, {"OK", 'C', 1, 0}, {"ROK", 'C', 4, 0}},
            {{"025.01.048", qor, "T", "2025"}});
}

// public\pub_dat.dbf with the seven stamped fields among two others.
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

// str\wzorce.dbf, the template register, with one plik per row.
inline void writeWzorce(const std::string& cBaza, const std::vector<std::string>& files) {
  rt::makeFolder(cBaza + "str");
  std::vector<rt::Array> r;
  for (const std::string& f : files) r.push_back({"WZ", f});
  makeTable(cBaza + "str\\wzorce.dbf", {{"KOD", 'C', 4, 0}, {"PLIK", 'C', 20, 0}}, r);
}

// str\nazwy.dbf as the database generator lays it out: nazwa first,
// qorsetup's classes 1 to 5 in fields 4 to 8, velmarch's in 11 to 15.
inline db::Structure stationStructure() {
  db::Structure s = {{"NAZWA", 'C', 20, 0}, {"OPIS", 'C', 20, 0}, {"DATA", 'D', 8, 0}};
  for (int k = 1; k <= 5; ++k) s.push_back({"S" + std::to_string(k), 'N', 10, 2});
  s.push_back({"X9", 'C', 5, 0});
  s.push_back({"X10", 'C', 5, 0});
  for (int k = 1; k <= 5; ++k) s.push_back({"V" + std::to_string(k), 'N', 10, 2});
  return s;
}
// One row per name; durations[name] sets field pos = value.
inline void writeStations(const std::string& cBaza, const std::vector<std::string>& names,
                          const std::map<int, double>& durations = {}) {
  rt::makeFolder(cBaza + "str");
  const db::Structure s = stationStructure();
  std::vector<rt::Array> r;
  for (const std::string& n : names) {
    rt::Array row(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) row[i] = s[i].type == 'N' ? rt::Value(0) : s[i].type == 'D' ? rt::Value(rt::Date{}) : rt::Value("");
    row[0] = n;
    for (auto [pos, v] : durations) row[static_cast<std::size_t>(pos - 1)] = v;
    r.push_back(row);
  }
  makeTable(cBaza + "str\\nazwy.dbf", s, r);
}

// This workstation's name for the run.
inline void nameWorkstation(const std::string& name) {
  rt::vars().nazwa_sieciowa = name;
  winsvc::NERKA(std::nullopt, true);
}

// A run inside a kit folder, with a program folder and a database beside it.
class InstallationTest : public storage_test::TablesTest {
 protected:
  void SetUp() override {
    storage_test::TablesTest::SetUp();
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
    storage_test::TablesTest::TearDown();
  }
  void writeKit(const sample::KitProgramSpec& spec = {}) {
    sample::writeKitProgramSide(kit, spec);
    writeKitWb(kit, spec.qor);
  }
  void writeProgram(const sample::ProgramFolderSpec& spec = {}) {
    sample::ProgramFolderSpec s = spec;
    s.cBaza = baza;
    sample::writeProgramFolder(program, s);
  }

  std::string kit, program, baza;

 private:
  std::string before_;
};

}  // namespace engine_test
