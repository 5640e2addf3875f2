// What the engine's tests share: small databases, firms and kits made from
// the fields the engine reads, and the current folder as the kit's.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"

namespace engine_testing {

using storage_testing::makeTable;
using storage_testing::Row;
using storage_testing::rowsOf;

inline const db::Structure& versionFields() {
  static const db::Structure s{{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}};
  return s;
}
inline db::Structure firmVersionFields() {
  db::Structure s = versionFields();
  s.push_back({"NR", 'N', 5, 2});
  s.push_back({"WARIANT", 'C', 3, 0});
  return s;
}

// The first row's text field, trimmed; "" when the table does not open.
inline std::string fieldOf(const std::string& dbf, const std::string& field) {
  std::string out;
  if (db::use(dbf, "peek", true, true)) {
    out = rt::trimRight(db::area().get(field).text());
    db::area().close();
  }
  db::selectNone();
  return out;
}

// The version the database's record names while the database is below
// newest or unfinished: a next start upgrades from it. nullopt once it is at
// newest and finished. Read as the programs' version checks read it (a
// shared open).
inline std::optional<std::string> versionToUpgradeFrom(const std::string& cBaza, std::string_view newest) {
  EXPECT_TRUE(S_OTWORZ(cBaza, "wersja.dbf", "wer"));
  const std::string version = rt::trimRight(db::area().get("baza").text());
  const bool finished = db::area().get("ok").text() == "T";
  ZAMKNIJ("wer");
  if (version == newest && finished) return std::nullopt;
  return version;
}

inline void makeFolder(const std::string& path) { ASSERT_TRUE(MAKEDIR(path)); }

// A firm folder cBaza + "firma" + nr with its marker tables at a version.
inline std::string makeFirm(const std::string& cBaza, int nr, const std::string& version,
                            const std::string& ident = "FIRMA") {
  const std::string f = cBaza + "firma" + std::to_string(nr) + "\\";
  makeFolder(f);
  makeTable(f + "wersja.dbf", firmVersionFields(), {{"2025", "25.01.001", version, "T", 0.0, ""}});
  makeTable(f + "firma.dbf", {{"IDENT", 'C', 30, 0}}, {{ident}});
  makeTable(f + "ks_dok.dbf", {{"LPP", 'C', 10, 0}}, {});
  makeTable(f + "ntx.dbf", {{"OK", 'L', 1, 0}}, {{false}});
  return f;
}

// The fields a table needs for the key expressions of its tags.
inline db::Structure fieldsForKeys(const std::vector<TagDef>& tags) {
  db::Structure s;
  auto add = [&](std::string name, char type, int len) {
    name = rt::upper(name);
    for (const auto& f : s)
      if (f.name == name) return;
    s.push_back({name, type, len, 0});
  };
  for (const TagDef& t : tags) {
    std::string key = t.key;
    std::size_t start = 0;
    while (start <= key.size()) {
      std::size_t plus = key.find('+', start);
      if (plus == std::string::npos) plus = key.size();
      std::string term = key.substr(start, plus - start);
      auto inner = [&](std::size_t from) {
        const std::size_t end = term.find_first_of(",)", from);
        return term.substr(from, end - from);
      };
      if (term.rfind("dtos(", 0) == 0) {
        add(inner(5), 'D', 8);
      } else if (term.rfind("str(", 0) == 0) {
        add(inner(4), 'N', 4);
      } else if (term.rfind("left(", 0) == 0) {
        add(inner(5), 'C', 20);
      } else {
        add(term, 'C', 10);
      }
      start = plus + 1;
    }
  }
  return s;
}

inline db::Structure withFields(db::Structure s, const db::Structure& more) {
  for (const auto& f : more) s.push_back(f);
  return s;
}

// The shared tables of the index catalogue, empty, each with the fields its
// keys and the repair passes read; public\firmy.dbf and public\puter.dbf too.
inline void makeSharedTables(const std::string& cBaza) {
  makeFolder(cBaza + "public");
  makeFolder(cBaza + "str");
  for (const engine::PublicIndex& e : engine::publicCatalogue()) {
    // A second field at least: a table file under 67 bytes counts as damaged.
    db::Structure s = withFields(fieldsForKeys(e.tags), {{"OPIS", 'C', 20, 0}});
    const std::string table(e.table);
    if (table == "fpit") s = withFields(s, {{"KW_ZAP", 'N', 12, 2}, {"KW_ODSETEK", 'N', 12, 2}});
    if (table == "wpit") {
      s = withFields(s, {{"KW_ZAP", 'N', 12, 2}, {"KW_ODS", 'N', 12, 2}});
      while (s.size() < 18) s.push_back({"POLE" + std::to_string(s.size()), 'C', 5, 0});
    }
    if (table == "pit_zap")
      s = withFields(s, {{"KWOTA_GL", 'N', 12, 2}, {"ODSETKI", 'N', 12, 2}, {"NRFIR", 'C', 10, 0},
                         {"LPP_O", 'C', 10, 0}});
    db::createTable(cBaza + std::string(e.folder) + table + ".dbf", s);
  }
  db::createTable(cBaza + "public\\firmy.dbf", {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}});
  db::createTable(cBaza + "public\\puter.dbf", {{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}});
  // The templates of the public steps, as the structure steps leave them.
  db::createTable(cBaza + "str\\pt.dbf", {{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}});
}

inline const db::Structure& installFields() {
  static const db::Structure s{{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}, {"GDZIE", 'C', 10, 0}};
  return s;
}
inline const db::Structure& stationFields() {
  static const db::Structure s = [] {
    db::Structure f{{"NAZWA", 'C', 20, 0}};
    for (int k = 2; k <= 15; ++k) f.push_back({"CZAS" + std::to_string(k), 'N', 10, 0});
    return f;
  }();
  return s;
}

// A database at a version with the given firm numbers in install.dbf (each
// firm folder made at firmVersion) and every shared table.
inline void makeDatabase(const std::string& cBaza, const std::string& version, const std::vector<int>& firms,
                         const std::string& firmVersion) {
  makeSharedTables(cBaza);
  makeTable(cBaza + "wersja.dbf", versionFields(), {{"2025", "25.01.001", version, "T"}});
  std::vector<rt::Array> rows;
  for (int nr : firms) rows.push_back({nr, "V" + std::to_string(nr), ""});
  makeTable(cBaza + "install.dbf", installFields(), rows);
  makeTable(cBaza + "str\\nazwy.dbf", stationFields(), {});
  makeFolder(cBaza + "str\\xml");
  for (int nr : firms) makeFirm(cBaza, nr, firmVersion, "FIRMA " + std::to_string(nr));
}

// A kit: wb.dbf at the kit's version with ok as the kit carries it, the
// station table and the reference files in str\, one file in xml\.
inline void makeKit(const std::string& kit, const std::string& version, const std::string& ok = "T") {
  makeFolder(kit + "str");
  makeFolder(kit + "xml");
  makeTable(kit + "wb.dbf", versionFields(), {{"2025", "25.01.001", version, ok}});
  makeTable(kit + "str\\nazwy.dbf", stationFields(), {});
  for (const char* ref : {"wersja", "wersje", "euro", "ebc_euro", "speed", "pity", "pl_min", "min_zus", "pl_ulga",
                          "st_ref", "p_wolne"}) {
    // The shared index catalogue indexes some of them: they carry its fields.
    db::Structure s{{"KIT", 'C', 3, 0}};
    for (const engine::PublicIndex& e : engine::publicCatalogue())
      if (e.table == ref) s = withFields(s, fieldsForKeys(e.tags));
    makeTable(kit + "str\\" + ref + ".dbf", withFields(s, {{"OPIS", 'C', 20, 0}}), {{"kit"}});
  }
  ASSERT_TRUE(rt::writeWholeFile(kit + "str\\fix_cfg.xml", "<kit/>"));
  ASSERT_TRUE(rt::writeWholeFile(kit + "str\\rcx.acc", "kit"));
  ASSERT_TRUE(rt::writeWholeFile(kit + "xml\\Wzor.XML", "<kit/>"));
}

// The current folder for one scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(rt::currentFolder()) { rt::changeFolder(folder); }
  ~CurrentFolder() { rt::changeFolder(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::string previous_;
};

// The Win32 file system with a look at every open first: onOpen sees the
// path (and may throw, as a failing file layer would).
class WatchedFiles final : public testing_support::WatchedFiles {
 public:
  explicit WatchedFiles(std::function<void(std::string_view path)> onOpen)
      : testing_support::WatchedFiles([onOpen = std::move(onOpen)](Call call, std::string_view path) {
          if (call == kOpen || call == kCreate) onOpen(path);
          return true;
        }) {}
};

inline bool deletedAt(const std::vector<Row>& rows, std::size_t i) { return i < rows.size() && rows[i].deleted; }

}  // namespace engine_testing
