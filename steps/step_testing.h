// What the tests of the steps (and of the engine and sample around them)
// share: a database folder with one firm folder, small tables built field by
// field, a text picture of a folder (structures, records, deletion marks,
// memo texts, tags, plain files) to compare runs, and copies for the Linux
// DBF reader.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/cdx.h"
#include "platform/table/osfile.h"
#include "platform/table/table.h"
#include "platform/table/table_testing.h"
#include "steps/frame.h"
#include "storage/tables_testing.h"

namespace steps_testing {

using Fields = db::Structure;
using Rows = std::vector<rt::Array>;

// A structure of total fields: the named ones at their 1-based positions,
// fillers ("X01", "X02" ...) of 4 characters in the others.
inline Fields layout(int total, const std::vector<std::pair<int, db::FieldDef>>& placed) {
  Fields s;
  for (int pos = 1; pos <= total; ++pos) {
    auto it = std::find_if(placed.begin(), placed.end(), [&](const auto& p) { return p.first == pos; });
    if (it != placed.end()) {
      s.push_back(it->second);
    } else {
      char name[8];
      std::snprintf(name, sizeof name, "X%02d", pos);
      s.push_back({name, 'C', 4, 0});
    }
  }
  return s;
}

// The named fields first, then fillers up to total.
inline Fields padded(Fields named, int total) {
  for (int pos = static_cast<int>(named.size()) + 1; pos <= total; ++pos) {
    char name[8];
    std::snprintf(name, sizeof name, "X%02d", pos);
    named.push_back({name, 'C', 4, 0});
  }
  return named;
}

inline rt::Value day(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

// The tags of path + ".cdx" as "NAME=key", in file order; {"no index"} without the file.
inline std::vector<std::string> tagsOf(const std::string& pathWithoutExtension) {
  const std::string cdx = pathWithoutExtension + ".cdx";
  if (!rt::fileExists(cdx)) return {"no index"};
  int err = 0;
  auto file = db::openFile(cdx, db::Access::Read, db::Sharing::Shared, &err);
  if (!file) return {"unreadable index"};
  std::vector<std::string> out;
  for (const auto& t : db::cdx::IndexFile::open(std::move(file))->tags()) out.push_back(t.name + "=" + t.keyExpr);
  return out;
}

// Upper-case names, as the index file keeps them.
inline std::vector<std::string> tags(const std::vector<std::pair<std::string, std::string>>& list) {
  std::vector<std::string> out;
  for (const auto& [name, key] : list) out.push_back(rt::upper(name) + "=" + key);
  return out;
}

inline std::string valueText(const rt::Value& v) {
  if (v.isDate()) return v.date().empty() ? "-" : rt::dtos(v.date());
  if (v.isLogical()) return v.logical() ? "T" : "F";
  if (v.isNumber()) return rt::textForm(v);
  return "'" + v.text() + "'";
}

inline std::string structureText(const Fields& s) {
  std::string out;
  for (const auto& f : s)
    out += f.name + " " + f.type + std::to_string(f.len) + (f.dec ? "." + std::to_string(f.dec) : "") + ", ";
  return out;
}

// One table as text: structure, every record with its mark, the tags.
inline std::string tableText(const std::string& dbf) {
  std::string out = structureText(storage_testing::structureOf(dbf)) + "\n";
  for (const auto& row : storage_testing::rowsOf(dbf)) {
    out += row.deleted ? " *" : "  ";
    for (const auto& v : row.values) out += valueText(v) + "|";
    out += "\n";
  }
  for (const auto& t : tagsOf(dbf.substr(0, dbf.size() - 4))) out += "  tag " + t + "\n";
  return out;
}

// Every file of a folder tree: tables as tableText, memo and index files by
// their table, other files with their content.
inline std::string folderText(const std::string& folder) {
  std::string out;
  for (const auto& e : rt::directory(folder + "*.*", "D")) {
    const std::string path = folder + e.name;
    const std::string lowerName = rt::lower(e.name);
    if (e.isFolder()) {
      out += "[" + e.name + "]\n" + folderText(path + "\\");
    } else if (lowerName.size() > 4 && lowerName.substr(lowerName.size() - 4) == ".dbf") {
      out += e.name + ": " + tableText(path);
    } else if (lowerName.size() > 4 && (lowerName.substr(lowerName.size() - 4) == ".cdx" ||
                                        lowerName.substr(lowerName.size() - 4) == ".fpt")) {
      out += e.name + "\n";
    } else {
      std::string content;
      rt::readWholeFile(path, content);
      out += e.name + " = " + content + "\n";
    }
  }
  return out;
}


// For each record of a table file, which of its numeric and logical fields
// hold blanks only: this engine reads them as 0 and .F., other readers as no value.
inline std::vector<std::vector<bool>> blankNumbers(const std::string& dbf) {
  std::string b;
  if (!rt::readWholeFile(dbf, b) || b.size() < 32) return {};
  const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(b[at])); };
  const std::size_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
  const std::size_t headerLen = byte(8) | byte(9) << 8, recordLen = byte(10) | byte(11) << 8;
  struct Field {
    std::size_t offset, len;
    bool numeric;
  };
  std::vector<Field> fields;
  std::size_t offset = 1;  // after the deletion mark
  for (std::size_t d = 32; d + 32 <= headerLen && b[d] != '\r'; d += 32) {
    fields.push_back({offset, byte(d + 16), b[d + 11] == 'N' || b[d + 11] == 'F' || b[d + 11] == 'L'});
    offset += byte(d + 16);
  }
  std::vector<std::vector<bool>> out;
  for (std::size_t r = 0; r < count && headerLen + (r + 1) * recordLen <= b.size(); ++r) {
    std::vector<bool> blank;
    for (const Field& f : fields)
      blank.push_back(f.numeric && rt::isBlank(std::string_view(b).substr(headerLen + r * recordLen + f.offset, f.len)));
    out.push_back(blank);
  }
  return out;
}

// Copies a closed table (with its memo file) into the check folder as
// name + ".dbf", with the records our engine reads from it as the
// expectation the Linux reader must meet (blank numbers and logicals as no
// value), and the structure as our engine reads it.
inline void keepForPythonDbf(const std::string& dbf, const std::string& name) {
  const std::string folder = table_testing::dbfCheckFolder();
  const std::string base = dbf.substr(0, dbf.size() - 4);
  ASSERT_TRUE(rt::fileCopy(dbf, folder + name + ".dbf"));
  rt::fileErase(folder + name + ".fpt");
  if (rt::fileExists(base + ".fpt")) {
    ASSERT_TRUE(rt::fileCopy(base + ".fpt", folder + name + ".fpt"));
  }
  const Fields s = storage_testing::structureOf(dbf);
  const auto blank = blankNumbers(dbf);
  std::string json = "{\"table\": \"" + name + ".dbf\", \"records\": [";
  bool first = true;
  std::size_t r = 0;
  for (const auto& row : storage_testing::rowsOf(dbf)) {
    json += std::string(first ? "" : ",") + "\n {\"deleted\": " + (row.deleted ? "true" : "false") + ", \"fields\": {";
    for (std::size_t i = 0; i < s.size(); ++i) {
      const rt::Value& v = row.values[i];
      std::string value;
      if (v.isDate()) value = v.date().empty() ? "null" : "\"" + rt::dtos(v.date()) + "\"";
      else if (v.isLogical()) value = blank.at(r).at(i) ? "null" : v.logical() ? "true" : "false";
      else if (v.isNumber()) value = blank.at(r).at(i) ? "null" : rt::textForm(v);
      else value = table_testing::jsonText(v.text());
      json += std::string(i ? ", " : "") + table_testing::jsonText(s[i].name) + ": " + value;
    }
    json += "}}";
    first = false;
    ++r;
  }
  json += "], \"structure\": [";
  for (std::size_t i = 0; i < s.size(); ++i)
    json += std::string(i ? ", " : "") + "{\"name\": " + table_testing::jsonText(s[i].name) + ", \"type\": \"" +
            s[i].type + "\", \"len\": " + std::to_string(s[i].len) + ", \"dec\": " + std::to_string(s[i].dec) + "}";
  json += "]}\n";
  ASSERT_TRUE(rt::writeWholeFile(folder + name + ".json", json));
}

// A run as the programs start it, with a database folder (dir) whose "str"
// folder holds the templates, and one firm folder, firm 7's.
class FirmTest : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // A runtime error nobody traps fails the test with its text.
    previous_ = rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Recovery {
      throw std::runtime_error("untrapped runtime error: " + rt::errorMessage(*e));
    });
    baza = dir.path();
    firm = baza + "FIRMA7\\";
    ASSERT_TRUE(rt::makeFolder(firm));
    ASSERT_TRUE(rt::makeFolder(baza + "str"));
    rt::vars().num_fir = 7;
    table("wersja", {{"BAZA", 'C', 10, 0}, {"NR", 'N', 6, 2}, {"WARIANT", 'C', 3, 0}}, {{"025.01.000", 25.01, "000"}});
  }
  void TearDown() override {
    rt::setErrorHandler(previous_);
    rt::vars().num_fir = 0;
    TablesTest::TearDown();
  }

  // A firm table (name without extension, may hold a sub-folder).
  void table(const std::string& name, const Fields& s, const Rows& rows = {}, const std::vector<int>& deleted = {}) {
    storage_testing::makeTable(firm + name + ".dbf", s, rows, deleted);
  }
  // A template in the database's str\.
  void templ(const std::string& name, const Fields& s, const Rows& rows = {}) {
    storage_testing::makeTable(baza + "str\\" + name + ".dbf", s, rows);
  }
  // An index of the firm's table as it stands, tag "old" on key.
  void oldIndex(const std::string& name, const std::string& key) {
    ASSERT_EQ(kIndexDone, INDEXON(firm + name, {{"old", key}}));
  }

  std::string path(const std::string& name) const { return firm + name + ".dbf"; }
  std::vector<storage_testing::Row> rows(const std::string& name) const { return storage_testing::rowsOf(path(name)); }
  Fields structure(const std::string& name) const { return storage_testing::structureOf(path(name)); }
  std::vector<std::string> tagsOf(const std::string& name) const { return steps_testing::tagsOf(firm + name); }
  int fieldLen(const std::string& name, const std::string& field) const {
    for (const auto& f : structure(name))
      if (f.name == rt::upper(field)) return f.len;
    return 0;
  }
  rt::Value value(const std::string& name, int row, const std::string& field) const {
    const Fields s = structure(name);
    const auto r = rows(name);
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i].name == rt::upper(field)) return r.at(row - 1).values.at(i);
    throw std::out_of_range("no field " + field + " in " + name);
  }
  // The firm's version record as "baza|nr|wariant".
  std::string stamp() const {
    return value("wersja", 1, "baza").text() + "|" + rt::textForm(value("wersja", 1, "nr")) + "|" +
           value("wersja", 1, "wariant").text();
  }

  // Runs fn once, then again, and asks the firm folder to be the same after both.
  // Each run stands for an upgrade of the firm of its own, so the report lines
  // kept for the firm by an earlier run are gone before each.
  template <class F>
  void expectSameAfterSecondRun(F&& fn) {
    steps::frame::dropKeptReport(firm);
    fn();
    const std::string once = folderText(firm);
    steps::frame::dropKeptReport(firm);
    fn();
    EXPECT_EQ(once, folderText(firm));
  }

  std::string baza, firm;

 private:
  rt::ErrorHandler previous_;
};

}  // namespace steps_testing
