// A database upgrade on generated installations as the upgrade screen runs
// it: a kit of the newest version as the current folder, an empty program
// folder, the database folder for the test to write, the screen's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/db_testing.h"
#include "engine/window_testing.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

namespace engine_testing {

class KitUpgradeTest : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    rt::vars().wersja_p = "25.01.048";
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
    sample::writeKitDatabaseSide(kit);
    makeFolder(program);
  }
  // The kit as the current folder and the screen's windows: after the test's
  // own files are written.
  void enterKit() {
    here = std::make_unique<CurrentFolder>(kit);
    windows = std::make_unique<UpgradeScreen>();
  }
  // As the upgrade screen at the user's next start: the driver while the
  // database is older than the kit or unfinished, from the version it
  // records; "00" when there is nothing left to do.
  std::string nextRun() {
    const std::optional<std::string> from = versionToUpgradeFrom(base, sample::kNewestVersion);
    return from ? windows->upgrade(program, base, *from) : "00";
  }
  void TearDown() override {
    windows.reset();
    here.reset();
    rt::vars().wersja_p.clear();
    rt::vars().wersja_b.clear();
    TablesTest::TearDown();
  }

  const std::string kit = dir.file("kit\\");
  const std::string base = dir.file("baza\\");
  const std::string program = dir.file("prog\\");
  std::unique_ptr<CurrentFolder> here;
  std::unique_ptr<UpgradeScreen> windows;
};

}  // namespace engine_testing
