// What the shared index catalogue's tests share: a database of the shared
// tables with an old index file in pit\, rows appended to a table, and a
// table's values, tags and rows read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/db_testing.h"
#include "engine/program_settings_testing.h"

namespace engine_testing {

using Fields = std::map<std::string, rt::Value>;

class NtxPubTest : public engine_testing::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    makeSharedTables(base);
    makeFolder(base + "pit");
    ASSERT_TRUE(rt::writeWholeFile(base + "pit\\stare.cdx", "old"));
  }
  const std::string base = dir.file("baza\\");
  std::string pub(const std::string& t) const { return base + "public\\" + t + ".dbf"; }

  void append(const std::string& dbf, const std::vector<Fields>& rows) {
    ASSERT_TRUE(db::use(dbf, "add", false));
    for (const Fields& row : rows) {
      ASSERT_TRUE(db::area().append());
      for (const auto& [name, value] : row) db::area().put(name, value);
    }
    db::area().close();
    db::selectNone();
  }
  rt::Value valueAt(const std::string& dbf, std::uint32_t recno, const std::string& field) {
    rt::Value v;
    rt::settings().deletedHidden = false;
    if (db::use(dbf, "peek", true, true)) {
      db::area().go(recno);
      v = db::area().get(field);
      if (v.isText()) v = rt::Value(rt::trimRight(v.text()));
      db::area().close();
    }
    db::selectNone();
    rt::settings().deletedHidden = true;
    return v;
  }
  std::vector<std::string> tagsOf(const std::string& dir, const std::string& table) {
    std::vector<std::string> tags;
    if (OTWORZ(dir, table, "t", std::string(""))) tags = db::area().tagNames();
    ZAMKNIJ("t");
    return tags;
  }
  // Every row's values and mark (the header's index flag aside).
  static std::vector<std::pair<std::vector<std::string>, bool>> content(const std::string& dbf) {
    std::vector<std::pair<std::vector<std::string>, bool>> out;
    for (const auto& r : rowsOf(dbf)) {
      std::vector<std::string> values;
      for (const rt::Value& v : r.values) values.push_back(rt::textForm(v));
      out.push_back({values, r.deleted});
    }
    return out;
  }
  std::size_t indexFiles(const std::string& folder) { return rt::directory(base + folder + "*.cdx").size(); }
};

}  // namespace engine_testing
