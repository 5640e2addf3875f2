// velmarch end to end: the real program under Wine, started in the folder
// install\ of a generated installation with the update unpacked there, as
// QOR starts it, up to its start of the (stand-in) QOR.
#include "engine/program_fill.h"
#include "testsupport/roads/acceptance.h"

namespace {

using namespace rt::literals;
using roads_test::RoadTest;

class VelmarchAcceptance : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    kit = program + "install\\";
  }
  // The installation with the update in install\ beside its own archive
  // (Debian's zip), and the stand-in as the installed qor.exe, so a restart
  // of the old program shows too.
  // without: files the kit comes without (its archive lacks them too).
  void writeAll(roads::InstallationSpec recipe, const roads::KitOptions& kitOptions = {},
                const std::vector<std::string>& without = {}) {
    roads::writeInstallation(recipe);
    roads::writeKit(kit, kitOptions);
    for (const std::string& f : without) ASSERT_EQ(rt::fileErase(kit + f), 0) << f;
    const harness::UnixResult z = harness::runUnix(
        "t=$(mktemp -u /tmp/qorkitXXXXXX.zip) && zip -q -X -r \"$t\" . && mv \"$t\" " + kitOptions.qor + ".zip", kit, 120000);
    ASSERT_TRUE(z.ran && z.exitCode == 0) << z.output;
    ASSERT_TRUE(rt::fileCopy(harness::standInQor(), program + "qor.exe"));
    ASSERT_TRUE(rt::writeWholeFile(kit + "error.log", "a run before\r\n"));
  }
  roads::RoadLog run() {
    roads::VelmarchRoad r;
    r.exe = kit + "velmarch.exe";
    r.folder = kit;
    r.arguments = roads::velmarchArguments(database);
    roads::RoadLog log = roads::velmarchRoad(r);
    EXPECT_TRUE(log.ok()) << roads::describe(log);
    return log;
  }
  // QOR started again once, in its folder, with "/I" and the station's name.
  void expectQorRestarted() {
    const std::vector<harness::QorStart> starts = harness::awaitQorStarts(program);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(rt::lower(starts[0].folder), rt::lower(program));
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"/I", "/N" + std::string(roads::kWorkstationName)}));
    EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
    EXPECT_FALSE(rt::fileExists(kit + "error.log"));
  }
};

TEST_F(VelmarchAcceptance, UpdatesTheDatabaseAndTheProgramAndStartsQorAgain) {
  writeAll(installation());
  const auto current = roads_test::snapshot(firm(3));
  const roads::RoadLog log = run();
  EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
  EXPECT_TRUE(log.finalBox.title.empty()) << "no box: " << roads::describe(log);
  expectQorRestarted();

  expectFirmAtKitVersion(1);
  expectFirmAtKitVersion(2);
  EXPECT_EQ(roads_test::snapshot(firm(3)), current);
  expectStrFromKit(true);
  expectDatabaseRecord("T");
  EXPECT_FALSE(rt::fileExists(database + "public\\ins_raport.txt"));
  expectSharedTablesConverted();

  expectProgramFolderFromKit(program, std::string(roads::kOldQor));
  expectDatabaseStamped();
  expectRegistry(roads_test::year(), program, database);
  expectLinks(roads_test::year(), program, "/N" + std::string(roads::kWorkstationName));
  // The update's own archive is kept once in the database's install\.
  EXPECT_EQ(roads::filesIn(database + "install\\"), std::vector<std::string>{roads_test::kitQor() + ".zip"});
  EXPECT_EQ(roads::bytesOf(database + "install\\" + roads_test::kitQor() + ".zip"),
            roads::bytesOf(kit + roads_test::kitQor() + ".zip"));
  expectStationDuration(14);
}

TEST_F(VelmarchAcceptance, AFailingFirmIsReportedAndTheProgramStillInstalled) {
  roads::InstallationSpec recipe = installation();
  recipe.omit = {{2, "p_dat"}};
  writeAll(recipe);
  const roads::RoadLog log = run();
  EXPECT_TRUE(log.finalBox.shows("Część firm nie została przetworzona!"_852)) << roads::describe(log);
  expectQorRestarted();
  expectFirmAtKitVersion(1);
  EXPECT_LT(roads::record(firm(2) + "wersja.dbf")["baza"], "025.01.046");
  expectDatabaseRecord("N");
  std::string report;
  ASSERT_TRUE(rt::readWholeFile(database + "public\\ins_raport.txt", report));
  EXPECT_NE(report.find("p_dat.dbf"), std::string::npos) << report;
  expectProgramFolderFromKit(program, std::string(roads::kOldQor));
  expectRegistry(roads_test::year(), program, database);
}

// A kit without one of its single files that the program folder keeps: the
// run is complete and the folder certified, and a box names the old file
// that stayed, as qorsetup's closing box does. A kit without
// un_qor.exe, which the uninstall entry names, is refused before anything
// changes, the old program put back and QOR started again.
TEST_F(VelmarchAcceptance, AKitWithoutAnOptionalFileCertifiesTheFolderAndOneWithoutUnQorIsRefused) {
  roads::InstallationSpec recipe = installation();
  recipe.baza = roads_test::kitBaza();  // finished: no database work
  writeAll(recipe, {}, {"msxsl.exe"});
  const std::string oldCopy = roads::bytesOf(program + "msxsl.exe");
  ASSERT_FALSE(oldCopy.empty());
  const roads::RoadLog log = run();
  EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
  EXPECT_EQ(log.finalBox.title, "Informacja") << roads::describe(log);
  EXPECT_TRUE(log.finalBox.shows("Instalacja zakończona powodzeniem."_852)) << roads::describe(log);
  EXPECT_TRUE(log.finalBox.shows(engine::keptCopyLine("msxsl.exe"))) << roads::describe(log);
  expectQorRestarted();
  EXPECT_EQ(roads::bytesOf(program + "msxsl.exe"), oldCopy);
  EXPECT_EQ(roads::bytesOf(program + "wersja.dbf"), roads::bytesOf(kit + "wk.dbf")) << "the folder certified";
  EXPECT_EQ(roads::bytesOf(program + "DllOk.txt"), roads::bytesOf(kit + "wk.dbf"));

  testing_support::removeTree(program);
  testing_support::removeTree(database);
  writeAll(recipe, {}, {"un_qor.exe"});
  const auto programBefore = roads_test::snapshot(program);
  const auto databaseBefore = roads_test::snapshot(database);
  const roads::RoadLog refused = run();
  EXPECT_EQ(refused.exitCode, 1) << roads::describe(refused);
  EXPECT_TRUE(refused.finalBox.shows("Zestaw instalacyjny nie zawiera pliku un_qor.exe")) << roads::describe(refused);
  auto after = roads_test::snapshot(program), before = programBefore;
  after.erase("qor_starts.txt");
  before.erase("install\\error.log");
  EXPECT_EQ(after, before) << "the program folder as it was, qor.exe back in place";
  EXPECT_EQ(roads_test::snapshot(database), databaseBefore);
}

// The database's stamp and the program files in different runs: a run that
// ends with an error at a part between INSTALUJ_BAZE's stamp and the end of
// the program-folder steps leaves the database's copies of the refreshed
// templates, and the next run deletes them as one uninterrupted run does.
TEST_F(VelmarchAcceptance, TheStepsDatabaseHalvesRunInTheNextRunAfterTheStamp) {
  const char* parts[] = {"stamp", "database", "zip kit", "folders", "old files", "kit files"};
  roads::InstallationSpec recipe;
  const std::string marker = std::string(engine::kDatabaseHalvesMarker);
  int n = 0;
  for (const char* part : parts) {
    SCOPED_TRACE(part);
    // Folders of the case's own: an ended run's image may be held for a moment.
    program = dir.path() + "QOR" + std::to_string(++n) + "\\";
    kit = program + "install\\";
    database = root + "Dane QOR " + std::to_string(n) + "\\";
    recipe = installation();
    recipe.baza = roads_test::kitBaza();  // unfinished at the kit's version: stamped, and quickly
    recipe.ok = "N";
    recipe.firmVersion = roads_test::kitBaza();
    writeAll(recipe);
    ASSERT_TRUE(rt::fileExists(database + "txt\\faktura.txt"));
    ASSERT_TRUE(rt::fileCopy(testing_support::testProgram("velmarch_failing"), kit + "velmarch_failing.exe"));
    roads::VelmarchRoad first;
    first.exe = kit + "velmarch_failing.exe";
    first.folder = kit;
    first.arguments = roads::velmarchArguments(database);
    first.environment = {{"QOR_FAIL_AT", part}};
    const roads::RoadLog broken = roads::velmarchRoad(first);
    EXPECT_EQ(broken.exitCode, 1) << roads::describe(broken);
    EXPECT_TRUE(broken.finalBox.shows("Injected failure at " + std::string(part))) << roads::describe(broken);
    expectDatabaseRecord("T");
    EXPECT_TRUE(rt::fileExists(database + "txt\\faktura.txt")) << "the halves have not run";
    EXPECT_TRUE(rt::fileExists(database + marker));

    rt::fileErase(program + harness::kQorStartsLog);
    const roads::RoadLog next = run();
    EXPECT_EQ(next.exitCode, 0) << roads::describe(next);
    expectDatabaseTemplateCopiesGone();
    EXPECT_FALSE(rt::fileExists(database + marker));
    expectQorRestarted();
  }
}

TEST_F(VelmarchAcceptance, AKitOlderThanTheProgramChangesNothing) {
  roads::InstallationSpec recipe = installation();
  recipe.qor = "25.01.050";
  writeAll(recipe);
  const auto programBefore = roads_test::snapshot(program);
  const auto databaseBefore = roads_test::snapshot(database);
  const roads::RoadLog log = run();
  EXPECT_TRUE(log.finalBox.shows("Masz już zainstalowaną wersję 25.01.050"_852)) << roads::describe(log);
  expectQorRestarted();
  // Only what this run itself adds and removes: QOR's start record, the old error log.
  auto after = roads_test::snapshot(program), before = programBefore;
  after.erase("qor_starts.txt");
  before.erase("install\\error.log");
  EXPECT_EQ(after, before) << "the program folder as it was, qor.exe back in place";
  EXPECT_EQ(roads_test::snapshot(database), databaseBefore);
  EXPECT_FALSE(roads::registryKeyExists(roads::productKey(roads_test::year())));
}

}  // namespace
