// What the tests of the payroll, asset and partner steps add to the firm
// folder of the ledger tests: a step run with its error trapped, one column
// of a table, the tags as one line, and a text picture of the firm's tables
// that can leave the version record out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "steps/step_testing.h"
#include "steps/steps.h"

namespace steps_testing::payroll {

using steps_testing::day;
using steps_testing::padded;
using storage_testing::Row;
using namespace rt::literals;

class FirmTest : public steps_testing::FirmTest {
 protected:
  void SetUp() override {
    steps_testing::FirmTest::SetUp();
    steps::context().terr.clear();
  }
  void TearDown() override {
    steps::context().terr.clear();
    steps_testing::FirmTest::TearDown();
  }

  // One field of every row (deleted rows included), texts without trailing blanks.
  std::vector<rt::Value> column(const std::string& name, std::string_view field) const {
    std::vector<rt::Value> out;
    const db::Structure s = structure(name);
    std::size_t pos = 0;
    while (pos < s.size() && s[pos].name != rt::upper(field)) ++pos;
    EXPECT_LT(pos, s.size()) << name << " has no field " << field;
    if (pos == s.size()) return out;
    for (const Row& r : rows(name)) out.push_back(r.values[pos]);
    return out;
  }
  bool exists(const std::string& file) const { return rt::fileExists(firm + file); }

  // The tags of the table's index file as "name=key,name=key"; "" without one.
  std::string tags(const std::string& name) const {
    std::string out;
    for (const auto& t : tagsOf(name)) {
      if (t == "no index") break;
      const auto eq = t.find('=');
      out += (out.empty() ? "" : ",") + rt::lower(t.substr(0, eq)) + t.substr(eq);
    }
    return out;
  }
  // The values of field in the order of tag.
  std::vector<std::string> inTagOrder(const std::string& name, const std::string& tag, std::string_view field) const {
    std::vector<std::string> out;
    if (db::use(path(name), "tg", true, true)) {
      db::WorkArea& a = db::area();
      a.orderListAdd(firm + name + ".cdx");
      EXPECT_TRUE(a.setOrder(tag));
      for (a.goTop(); !a.eof(); a.skip()) out.push_back(rt::trimRight(rt::textForm(a.get(field))));
      a.close();
    }
    db::selectNone();
    return out;
  }

  // Every table of the firm folder and the names of its other files.
  // withVersion false leaves out the version record, so a picture taken
  // before a step can be compared with one taken after it.
  std::string dump(bool withVersion = true) const {
    std::string out;
    for (const auto& e : rt::directory(firm + "*.dbf"))
      if (withVersion || rt::lower(e.name) != "wersja.dbf") out += e.name + ": " + steps_testing::tableText(firm + e.name);
    for (const auto& e : rt::directory(firm + "*.*")) out += "file " + rt::lower(e.name) + "\n";
    return out;
  }

  using Step = bool (*)(const std::string&, const std::string&, const std::string&, const std::string&);
  // Runs the step as for a firm below its version, with errors trapped;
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
  void expectSecondRunChangesNothing(Step step) {
    expectSameAfterSecondRun([&] { EXPECT_EQ(failure(step), ""); });
  }
  // The step finishes and leaves every table but the version record as it was.
  void expectTablesUnchanged(Step step) {
    const std::string before = dump(false);
    EXPECT_EQ(failure(step), "");
    EXPECT_EQ(dump(false), before);
  }
  // The version record as a step of number nnn writes it.
  static std::string stampOf(const std::string& nnn) { return "025.01." + nnn + "|25.01|" + nnn; }
};

}  // namespace steps_testing::payroll
