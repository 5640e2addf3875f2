// What the storage tests share: a second process holding a file or a table,
// and a test clock that can act during a chosen pause.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "platform/table/testing.h"
#include "storage/settings.h"
#include "storage/storage.h"
#include "testsupport/testsupport.h"

namespace storage_testing {

// storage_holder in a second process; holds until release() or destruction.
class Holder {
 public:
  Holder(const testing_support::TempDir& dir, const std::string& mode, const std::string& path,
         int recno = 0) {
    static int counter = 0;
    const std::string tag = std::to_string(++counter);
    ready_ = dir.file("ready" + tag + ".flag");
    release_ = dir.file("release" + tag + ".flag");
    std::string args = mode + " \"" + path + "\" \"" + ready_ + "\" \"" + release_ + "\"";
    if (recno) args += " " + std::to_string(recno);
    process_ = std::make_unique<testing_support::Process>(testing_support::testProgram("storage_holder"), args);
    holding_ = testing_support::waitForFile(ready_);
  }
  ~Holder() { release(); }
  bool holding() const { return holding_; }
  void release() {
    if (!process_) return;
    rt::writeWholeFile(release_, "go");
    process_->wait();
    process_.reset();
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  std::string ready_, release_;
  std::unique_ptr<testing_support::Process> process_;
  bool holding_ = false;
};

// A test clock that runs an action during its n-th pause (1-based).
class ActingClock : public rt::TestClock {
 public:
  ActingClock(int atPause, std::function<void()> action) : at_(atPause), action_(std::move(action)) {}
  void pause(int hundredths) override {
    rt::TestClock::pause(hundredths);
    if (static_cast<int>(pauses().size()) == at_ && action_) action_();
  }

 private:
  int at_;
  std::function<void()> action_;
};

inline int countPauses(const rt::TestClock& c, int hundredths) {
  int n = 0;
  for (int p : c.pauses())
    if (p == hundredths) ++n;
  return n;
}

// A run as the programs start it: engines, collation and settings, a test
// clock; every table closed and the settings back to the runtime's after.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    db::resetEnginesForTests();
    rt::resetSettings();
    TABSYS();
    STARTINIT();
    previousClock_ = rt::setClock(&clock);
  }
  void TearDown() override {
    db::closeAll();
    rt::setClock(previousClock_);
    rt::resetSettings();
    rt::selectCollation(0);
    while (!settings_.empty()) settings_.pop_back();
  }
  // s as its layer's settings (storage::Settings, rt::PlaceSettings, any
  // layer's) until the test ends; a later call installs over it.
  template <class T>
  void useSettings(const T& s) {
    settings_.push_back(std::make_shared<rt::SettingsScope<T>>(s));
  }

  rt::TestClock clock;
  testing_support::TempDir dir;

 private:
  rt::Clock* previousClock_ = nullptr;
  std::vector<std::shared_ptr<void>> settings_;  // scopes, put back last first
};

struct Row {
  rt::Array values;
  bool deleted = false;
};

// Creates a table with the given rows (a NIL value leaves its field blank);
// rows listed in deletedRows (1-based) carry the deletion flag.
inline void makeTable(const std::string& dbf, const db::Structure& s, const std::vector<rt::Array>& rows,
                      const std::vector<int>& deletedRows = {}) {
  db::createTable(dbf, s);
  ASSERT_TRUE(db::use(dbf, "mk", false));
  db::WorkArea& a = db::area();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ASSERT_TRUE(a.append());
    for (std::size_t i = 0; i < rows[r].size(); ++i)
      if (!rows[r][i].isNil()) a.put(static_cast<int>(i + 1), rows[r][i]);
    for (int d : deletedRows)
      if (d == static_cast<int>(r + 1)) a.deleteRecord();
  }
  a.commit();
  a.close();
  db::selectNone();
}

// Every record of a closed table, deleted ones included, texts without trailing blanks.
inline std::vector<Row> rowsOf(const std::string& dbf) {
  std::vector<Row> out;
  const bool hidden = rt::settings().deletedHidden;
  rt::settings().deletedHidden = false;
  if (db::use(dbf, "chk", true, true)) {
    db::WorkArea& a = db::area();
    for (a.goTop(); !a.eof(); a.skip()) {
      Row row;
      for (int i = 1; i <= a.fieldCount(); ++i) {
        rt::Value v = a.get(i);
        row.values.push_back(v.isText() ? rt::Value(rt::trimRight(v.text())) : v);
      }
      row.deleted = a.deleted();
      out.push_back(row);
    }
    a.close();
  }
  db::selectNone();
  rt::settings().deletedHidden = hidden;
  return out;
}

inline db::Structure structureOf(const std::string& dbf) {
  db::Structure s;
  if (db::use(dbf, "chk", true, true)) {
    s = db::area().structure();
    db::area().close();
  }
  db::selectNone();
  return s;
}

}  // namespace storage_testing
