// The window a database upgrade builds its progress window over, for the
// engine's tests, bench and second processes: a screen with a drawing area
// of 600 by 450, and the upgrade run over it.
#pragma once

#include <string>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "platform/gui/gui.h"

namespace engine_testing {

class UpgradeScreen {
 public:
  UpgradeScreen() {
    gui::DialogOptions o;
    o.size = {800, 700};
    screen_ = gui::createDialog(o);
    host_ = gui::createStatic(screen_->drawingArea(), gui::StaticKind::Text, {0, 0}, {600, 450});
  }
  // Every window gone, the progress window and events included.
  ~UpgradeScreen() {
    LICZNIK_CLOSE();
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
  }
  UpgradeScreen(const UpgradeScreen&) = delete;
  UpgradeScreen& operator=(const UpgradeScreen&) = delete;

  // The run's outcome as the driver's callers outside the programs have it
  // ("00", "01", "01;" + a message, or the error text).
  std::string upgrade(const std::string& cProgram, const std::string& cBaza, const std::string& cOld) {
    oDlg = nullptr;
    oArea = nullptr;
    return engine::UPGRADE_NOWEJ_BAZY(host_, cProgram, cBaza, cOld, oDlg, oArea).reply();
  }

  gui::Dialog* oDlg = nullptr;  // the progress window of the last run, or null
  gui::Window* oArea = nullptr;

 private:
  gui::Dialog* screen_ = nullptr;
  gui::Static* host_ = nullptr;
};

}  // namespace engine_testing
