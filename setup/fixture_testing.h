// What qorsetup's in-process tests share: a run as the program starts it
// (engines, collation, settings, a test clock, the program-wide variables of
// a kit 25.01.048 / 025.01.048 / 2025), a main window of the program's size
// to lay screens over, and the clean-up that leaves no window, table or
// event behind.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "platform/gui/gui.h"
#include "platform/rt/clock.h"
#include "platform/rt/settings.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "platform/table/testing.h"
#include "sample/sample.h"
#include "setup/internal.h"
#include "setup/user_testing.h"
#include "storage/storage.h"
#include "testsupport/testsupport.h"

namespace setup_testing {

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::closeAll();
    db::resetEnginesForTests();
    rt::resetSettings();
    rt::resetVars();
    TABSYS();
    STARTINIT();
    previousClock_ = rt::setClock(&clock);
    rt::ProgramVars& v = rt::vars();
    v.wersja_p = "25.01.048";
    v.wersja_b = sample::kNewestVersion;
    v.roczek = "2025";
    setup::detail::screen() = {370, ""};
  }
  void TearDown() override {
    closeWindows();
    db::closeAll();
    rt::setClock(previousClock_);
    rt::resetSettings();
    rt::resetVars();
    setup::detail::screen() = {};
    rt::selectCollation(0);
  }
  static void closeWindows() {
    gui::setIdleHook(nullptr);
    NRVDIRSELECT("CLOSE");
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
  }
  // A main window as MAIN builds it (630 x 260 with a fixed border),
  // registered as the application window.
  gui::Dialog* mainWindow() {
    gui::DialogOptions o;
    o.title = "Instalacja programu QOR wersja 25.01.048";
    o.pos = {100, 100};
    o.size = {630, 260};
    o.sizeable = false;
    gui::Dialog* d = gui::createDialog(o);
    d->show();
    gui::setAppWindow(d);
    return d;
  }

  rt::TestClock clock;
  testing_support::TempDir dir;

 private:
  rt::Clock* previousClock_ = nullptr;
};

}  // namespace setup_testing
