/*
 * Runs start-up and exit as whole steps and judges them by what they leave behind. The start-up
 * tests mark drivers or engines as failing, call TABSYS under a scripted user interface and
 * compare the boxes it showed. The exit tests leave work areas open, call APPEXIT and then read
 * the tables and the error log back from the disk. Failure marks and the replaced commit are set
 * through free functions, so the fixture has to clear them after a test.
 */
#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/ui.h"
#include "platform/table/testing.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "storage/testing.h"

using namespace rt::literals;
using storage_testing::makeTable;
using storage_testing::rowsOf;

namespace {

class Startup : public storage_testing::TablesTest {
 protected:
  void TearDown() override {
    // Both settings live outside the fixture object. Left in place, they would make a later test
    // see failing drivers or a commit that raises errors.
    for (const char* c : {"DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV", "DBFNTX", "FOXCDX"}) db::failForTests(c, false);
    storage_testing::setExitCommitForTests({});
    TablesTest::TearDown();
  }

  // Returns the box texts in the order shown. The engines are reset first, so that several calls
  // within one test each go through the loading again, and only then are the failures marked.
  std::vector<std::string> boxesOfTabsys(const std::vector<const char*>& failing) {
    db::resetEnginesForTests();
    for (const char* c : failing) db::failForTests(c, true);
    rt::ScriptedUi ui;
    rt::UiScope us(ui);
    TABSYS();
    std::vector<std::string> texts;
    for (const auto& s : ui.shown()) texts.push_back(s.text);
    return texts;
  }
};

}  // namespace

TEST_F(Startup, TabsysInstallsThePolishCollationAndTheDefaultEngine) {
  EXPECT_EQ(16, rt::currentCollation());
  EXPECT_LT(rt::collate("Lis", "Łąka"_852), 0);
  EXPECT_EQ("FOXCDX", db::defaultEngine());
  EXPECT_TRUE(boxesOfTabsys({}).empty());
}

TEST_F(Startup, TabsysShowsOneBoxPerFailedLoadOrBuildAndGoesOn) {
  EXPECT_EQ((std::vector<std::string>{std::string("Nie mogę utworzyć DBF-NTX (engine)"_852)}),
            boxesOfTabsys({"DBFNTX"}));
  EXPECT_EQ((std::vector<std::string>{std::string("Nie mogę utworzyć FOX-CDX (engine)"_852)}),
            boxesOfTabsys({"FOXCDX"}));
  for (const char* c : {"DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV"}) {
    auto boxes = boxesOfTabsys({c});
    ASSERT_EQ(boxes.size(), 1u) << c;  // one failed load, then start-up goes on
    EXPECT_NE(boxes[0].find("załadować"_852), std::string::npos);
    EXPECT_EQ("FOXCDX", db::defaultEngine());
  }
  // Comparing whole vectors checks the order too. Four marked drivers give six boxes, because an
  // engine with both of its drivers missing cannot be built either; with one driver missing, as in
  // the loop above, only the failed load is shown.
  const std::vector<std::string> all = {
      std::string("Nie mogę załadować DBF-DRV"_852), std::string("Nie mogę załadować NTX-DRV"_852),
      std::string("Nie mogę utworzyć DBF-NTX (engine)"_852), std::string("Nie mogę załadować FOX-DRV"_852),
      std::string("Nie mogę załadować CDX-DRV"_852), std::string("Nie mogę utworzyć FOX-CDX (engine)"_852)};
  EXPECT_EQ(all, boxesOfTabsys({"DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV"}));
  EXPECT_EQ(16, rt::currentCollation());
}

TEST_F(Startup, AppexitWithNoTableDoesNothing) {
  APPEXIT();
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(Startup, AppexitCommitsEveryAreaAndTellsOfTheOneThatCannotBe) {
  for (const char* t : {"t1.dbf", "t2.dbf", "t3.dbf"}) makeTable(dir.file(t), {{"X", 'C', 5, 0}}, {{"old"}});
  for (const char* t : {"t1", "t2", "t3"}) {
    ASSERT_TRUE(OTWORZ(dir.path(), t, t));
    db::area().put(1, rt::Value("new"));
  }
  // For T2 the error is raised before a.commit() is reached, so its changed row is never committed
  // here, while the other areas commit as usual.
  storage_testing::setExitCommitForTests([](db::WorkArea& a) {
    if (a.alias() == "T2") rt::raiseError(rt::kErrWrite, "Write error", "COMMIT", a.path());
    a.commit();
  });
  const std::string before = rt::currentFolder();
  // The log is read from this folder below, so APPEXIT has to run with it as the current one.
  ASSERT_TRUE(rt::changeFolder(dir.path()));
  APPEXIT();
  rt::changeFolder(before);

  // The area whose commit failed must be closed as well, not left open.
  EXPECT_TRUE(db::aliases().empty());
  EXPECT_EQ("new", rowsOf(dir.file("t1.dbf"))[0].values[0].text());
  EXPECT_EQ("old", rowsOf(dir.file("t2.dbf"))[0].values[0].text());
  EXPECT_EQ("new", rowsOf(dir.file("t3.dbf"))[0].values[0].text());
  std::string log;
  ASSERT_TRUE(rt::readWholeFile(dir.file(rt::kErrorLogName), log));
  EXPECT_NE(std::string::npos, log.find("T2"));
  EXPECT_EQ(std::string::npos, log.find("T1"));
}
