// The run's bracket: engines, collation and date format before MAIN, the
// settings of the run at its start, and committing every table at its end.
#include <functional>

#include "platform/rt/collation.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"
#include "storage/testing.h"

using namespace rt::literals;

namespace {

constexpr unsigned kButtonOk = 0;  // MB_OK

std::function<void(db::WorkArea&)>& commitStep() {
  static std::function<void(db::WorkArea&)> step;
  return step;
}

void commit(db::WorkArea& area) {
  if (commitStep())
    commitStep()(area);
  else
    area.commit();
}

// The runtime's own error log is the one place a change lost at exit can be told.
void noteLostChange(const std::string& alias, const std::string& path, const rt::ErrorPtr& err) {
  rt::ConsoleFile log;
  if (!log.open(rt::kErrorLogName, true)) return;
  log.outLine(rt::oemToAnsi("Exit: the unsaved change of the current record of " + alias + " (") + path +
              rt::oemToAnsi(") could not be written and was dropped: " + rt::errorMessage(*err)));
  log.close();
}

}  // namespace

namespace storage_testing {
void setExitCommitForTests(std::function<void(db::WorkArea&)> step) { commitStep() = std::move(step); }
}  // namespace storage_testing

void TABSYS() {
  rt::settings().dateFormat = rt::settings().century ? "yyyy.mm.dd" : "yy.mm.dd";
  rt::installCollation(rt::kPolishCollation, rt::polishWeights());
  rt::selectCollation(rt::kPolishCollation);

  auto load = [](std::string_view component, std::string_view message) {
    if (!db::loadComponent(component)) rt::ui().messageBox(message, "", kButtonOk);
  };
  auto build = [](std::string_view engine, std::string_view data, std::string_view index,
                  std::string_view message) {
    if (!db::buildEngine(engine, data, index)) rt::ui().messageBox(message, "", kButtonOk);
  };
  load("DBFDRV", "Nie mogę załadować DBF-DRV"_852);
  load("NTXDRV", "Nie mogę załadować NTX-DRV"_852);
  build("DBFNTX", "DBFDRV", "NTXDRV", "Nie mogę utworzyć DBF-NTX (engine)"_852);
  load("FOXDRV", "Nie mogę załadować FOX-DRV"_852);
  load("CDXDRV", "Nie mogę załadować CDX-DRV"_852);
  build("FOXCDX", "FOXDRV", "CDXDRV", "Nie mogę utworzyć FOX-CDX (engine)"_852);
  db::setDefaultEngine("FOXCDX");
  db::setComponentOption("FOXDRV", 1011, true);
  db::setComponentOption("CDXDRV", 6, 2);
  db::setComponentOption("CDXDRV", 1007, 2);
}

void STARTINIT() {
  rt::RunSettings& s = rt::settings();
  s.typeAhead = 100;
  s.century = true;
  s.dateFormat = s.century ? "yyyy.mm.dd" : "yy.mm.dd";
  s.decimals = 0;
  s.deletedHidden = true;
  s.exact = true;
  s.scoreboard = false;
  s.softSeek = true;
  s.printer = false;
  s.exclusive = true;
  s.cancelKey = false;
}

void APPEXIT() {
  rt::ErrorHandlerScope trap(rt::breakHandler());
  for (const std::string& alias : db::aliases()) {
    db::WorkArea* area = db::find(alias);
    if (!area) continue;
    const std::string path = area->path();
    rt::ErrorPtr err;
    // A commit that fails may meet a moment's hold by another workstation.
    storage_detail::retried(storage::settings().exitCommit, [&] {
      err = rt::protect([&] { commit(*area); });
      return !err;
    });
    if (err) {
      rt::protect([&] { area->rollback(); });
      noteLostChange(alias, path, err);
    }
    if (rt::protect([&] { area->close(); }) && db::find(alias)) {
      // A close that failed after the rollback: nothing more can be saved.
      rt::protect([&] { area->close(); });
    }
  }
  rt::protect([] { db::closeAll(); });
}
