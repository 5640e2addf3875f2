// What the tests of the payroll, asset and partner steps share: a database
// folder with its str\ and one firm folder in a run set up as the programs
// start it, small tables made to order, and a dump of every table of the
// firm (structure, rows with their deletion marks, tags) to compare runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "storage/test_helpers.h"
#include "steps/steps.h"

namespace payroll_test {

using storage_test::Row;
using namespace rt::literals;

// The structure s followed by filler fields up to n fields in all.
inline db::Structure withFields(db::Structure s, int n) {
  for (int i = static_cast<int>(s.size()) + 1; i <= n; ++i) s.push_back({"X" + std::to_string(i), 'C', 1, 0});
  return s;
}

inline rt::Value day(int y, int m, int d) { return rt::Value(rt::Date::fromYmd(y, m, d)); }

class FirmTest : public storage_test::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    baza = dir.path();
    firm = baza + "FIRMA1\\";
    ASSERT_TRUE(rt::makeFolder(firm));
    ASSERT_TRUE(rt::makeFolder(baza + "str"));
    storage_test::makeTable(firm + "wersja.dbf", {{"BAZA", 'C', 10, 0}, {"NR", 'N', 6, 2}, {"WARIANT", 'C', 3, 0}},
                            {{rt::Value("025.01.000"), rt::Value(25.01), rt::Value("000")}});
    steps::context().terr.clear();
  }
  void TearDown() override {
    steps::context().terr.clear();
    TablesTest::TearDown();
  }

  // A firm table (name without extension); rows listed in deleted (1-based) carry the mark.
  void table(const std::string& name, const db::Structure& s, const std::vector<rt::Array>& rows = {},
             const std::vector<int>& deleted = {}) {
    storage_test::makeTable(firm + name + ".dbf", s, rows, deleted);
  }
  void templateTable(const std::string& name, const db::Structure& s, const std::vector<rt::Array>& rows = {}) {
    storage_test::makeTable(baza + "str\\" + name + ".dbf", s, rows);
  }
  std::vector<Row> rows(const std::string& name) const { return storage_test::rowsOf(firm + name + ".dbf"); }
  db::Structure fields(const std::string& name) const { return storage_test::structureOf(firm + name + ".dbf"); }
  // One field of every row (deleted rows included), texts without trailing blanks.
  std::vector<rt::Value> column(const std::string& name, std::string_view field) const {
    std::vector<rt::Value> out;
    const db::Structure s = fields(name);
    int pos = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i].name == rt::upper(field)) pos = static_cast<int>(i) + 1;
    EXPECT_NE(pos, 0) << name << " has no field " << field;
    if (!pos) return out;
    for (const Row& r : rows(name)) out.push_back(r.values[static_cast<std::size_t>(pos - 1)]);
    return out;
  }
  bool exists(const std::string& file) const { return rt::fileExists(firm + file); }

  // The tag names of the table's index file ("" when it has none).
  std::string tags(const std::string& name) const {
    if (!rt::fileExists(firm + name + ".cdx")) return "";
    std::string out;
    if (db::use(firm + name + ".dbf", "tg", true, true)) {
      db::WorkArea& a = db::area();
      a.orderListAdd(firm + name + ".cdx");
      for (const auto& t : a.tagNames()) out += (out.empty() ? "" : ",") + rt::lower(t);
      a.close();
    }
    db::selectNone();
    return out;
  }
  // The values of field in the order of tag.
  std::vector<std::string> inTagOrder(const std::string& name, const std::string& tag, std::string_view field) const {
    std::vector<std::string> out;
    if (db::use(firm + name + ".dbf", "tg", true, true)) {
      db::WorkArea& a = db::area();
      a.orderListAdd(firm + name + ".cdx");
      EXPECT_TRUE(a.setOrder(tag));
      for (a.goTop(); !a.eof(); a.skip()) out.push_back(rt::trimRight(rt::textForm(a.get(field))));
      a.close();
    }
    db::selectNone();
    return out;
  }

  // Every table of the firm folder as text: its fields, its rows with their
  // marks, its tags. Two equal dumps are two equal firms. withVersion false
  // leaves out the version record, so a dump before a step can be compared.
  std::string dump(bool withVersion = true) const {
    std::string out;
    for (const auto& e : rt::directory(firm + "*.dbf")) {
      const std::string name = rt::lower(e.name.substr(0, e.name.size() - 4));
      if (!withVersion && name == "wersja") continue;
      out += "== " + name + " [" + tags(name) + "]\n";
      for (const auto& f : fields(name))
        out += f.name + " " + f.type + " " + std::to_string(f.len) + " " + std::to_string(f.dec) + "\n";
      for (const Row& r : rows(name)) {
        out += r.deleted ? "*" : " ";
        for (const auto& v : r.values) out += "|" + rt::textForm(v);
        out += "\n";
      }
    }
    for (const auto& e : rt::directory(firm + "*.*"))
      if (!rt::isBlank(e.name)) out += "file " + rt::lower(e.name) + "\n";
    return out;
  }

  using Step = bool (*)(const std::string&, const std::string&, const std::string&, const std::string&);
  // Runs the step as a firm below its version would, with errors trapped;
  // returns the error that stopped it (null when it finished).
  rt::ErrorPtr run(Step step) {
    rt::ErrorPtr err = rt::trapped([&] { EXPECT_TRUE(step(firm, "", baza, "025.01.000")); });
    db::closeAll();
    db::selectNone();
    return err;
  }
  // "" when the step finished, else what stopped it.
  std::string failure(Step step) {
    const rt::ErrorPtr err = run(step);
    return err ? err->description + " (" + err->filename + ")" : "";
  }
  // Runs the step, expecting it to finish; returns the firm's dump.
  std::string runOnce(Step step) {
    EXPECT_EQ(failure(step), "");
    return dump();
  }
  // A second run right after the first leaves every table as the first did.
  void expectSecondRunChangesNothing(Step step) {
    const std::string once = runOnce(step);
    EXPECT_EQ(runOnce(step), once);
  }
  // The step finishes and leaves every table but the version record as it was.
  void expectTablesUnchanged(Step step) {
    const std::string before = dump(false);
    EXPECT_EQ(failure(step), "");
    EXPECT_EQ(dump(false), before);
  }
  std::string stamp() const {
    const std::vector<Row> w = rows("wersja");
    return w.empty() ? "" : w[0].values[0].text();
  }

  std::string baza, firm;
};

}  // namespace payroll_test
