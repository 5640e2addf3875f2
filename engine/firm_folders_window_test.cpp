// The firm-folder check's caption in the progress window of each program.
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/firm_folders_testing.h"

using namespace rt::literals;

namespace {

using FirmFolders = engine_testing::FirmFoldersTest;

}  // namespace

TEST_F(FirmFolders, VelmarchsCaptionHasNoDots) {
  lists({{1, false}, {2, false}}, 2);
  gui::DialogOptions o;
  o.size = {400, 300};
  gui::Dialog* owner = gui::createDialog(o);
  // The dotted caption is checked first, under the fixture's own settings. asVelmarch() switches
  // them for the second pass only, so the order of the two values matters.
  for (bool velmarch : {false, true}) {
    if (velmarch) asVelmarch();
    LICZNIK_OPEN(gui::Vec{10, 10}, 300, 1, "x", owner->drawingArea());
    engine::SPRAWDZ_KATALOGI(base());
    EXPECT_EQ(velmarch ? "Sprawdzanie katalogów"_852 : "Sprawdzanie katalogów..."_852, LICZNIK_STATE().box->caption());
    // The check restarts the counter with install.dbf's record count and steps once per row before
    // any row can be passed over, so two rows give 2 of 2.
    EXPECT_EQ(2, LICZNIK_STATE().total);
    EXPECT_EQ(2, LICZNIK_STATE().done);
    LICZNIK_CLOSE();
  }
  owner->destroy();
  gui::clearEvents();
}
