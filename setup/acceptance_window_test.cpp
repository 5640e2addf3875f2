// qorsetup end to end: the real program under Wine on a generated
// installation, answered through its windows as a user would, and checked
// by what a user or QOR can see afterwards.
#include "testsupport/roads/acceptance.h"

namespace {

using namespace rt::literals;
using roads_test::RoadTest;

class QorsetupAcceptance : public RoadTest {
 protected:
  void writeAll(const roads::InstallationSpec& recipe) {
    roads::writeKit(kit);
    roads::writeInstallation(recipe);
    ASSERT_TRUE(rt::writeWholeFile(kit + "error.log", "a run before\r\n"));
  }
  roads::RoadLog upgrade() {
    roads::RoadLog log = roads::upgradeRoad(qorsetup(), rt::ansiToOem(program));
    EXPECT_TRUE(log.ok()) << roads::describe(log);
    EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
    return log;
  }
  // What no run leaves behind: the desktop test's file, the disk tests' folders.
  void expectNothingLeftBehind() {
    EXPECT_TRUE(roads::filesIn(desktop).size() == 1 || roads::filesIn(desktop).empty());
    EXPECT_FALSE(rt::fileExists(desktop + "z.txt"));
    EXPECT_FALSE(rt::folderExists(program + "Test"));
    EXPECT_FALSE(rt::folderExists(database + "Test"));
  }
};

TEST_F(QorsetupAcceptance, UpgradeRoadBringsEveryFirmAndTheProgramToTheKit) {
  writeAll(installation());
  // Reports of an earlier run: a run in which nothing fails leaves neither.
  for (const char* report : {"public\\ins_raport.txt", "public\\hif_raport.rtf"})
    ASSERT_TRUE(rt::writeWholeFile(database + report, "an earlier run")) << report;
  const auto current = roads_test::snapshot(firm(3));
  const roads::RoadLog log = upgrade();

  const bool estimated = std::any_of(log.windows.begin(), log.windows.end(), [](const roads::Seen& w) {
    return w.shows("Instalacja potrwa w przybliżeniu"_852);
  });
  EXPECT_TRUE(estimated) << "the estimate from the earlier run: " << roads::describe(log);
  EXPECT_EQ(log.finalBox.title, "Powodzenie!");
  EXPECT_TRUE(log.finalBox.shows("Instalacja zakończona powodzeniem."_852)) << roads::describe(log);
  EXPECT_FALSE(rt::fileExists(kit + "error.log"));
  expectNothingLeftBehind();

  expectFirmAtKitVersion(1);
  expectFirmAtKitVersion(2);
  EXPECT_EQ(roads_test::snapshot(firm(3)), current) << "the current firm is left as it was";
  expectStrFromKit();
  expectDatabaseRecord("T");
  for (const char* report : {"public\\ins_raport.txt", "public\\hif_raport.rtf"})
    EXPECT_FALSE(rt::fileExists(database + report)) << report;
  expectSharedTablesConverted();

  expectRegistry(roads_test::year(), program, database);
  expectLinks(roads_test::year(), program, "/N" + std::string(roads::kWorkstationName));
  expectProgramFolderFromKit(program, std::string(roads::kOldQor));
  expectDatabaseTemplateCopiesGone();
  expectDatabaseStamped();
  expectKitArchive();
  expectStationDuration(7);
}

TEST_F(QorsetupAcceptance, UpgradeRoadWithAFailingFirmInstallsTheRestAndASecondRunFinishesIt) {
  // Firm 2 lacks p_dat.dbf, which a step above its version widens.
  roads::InstallationSpec recipe = installation();
  recipe.omit = {{2, "p_dat"}};
  writeAll(recipe);
  const roads::RoadLog first = upgrade();

  const roads::Seen* warning = first.window("Ostrzeżenie!"_852);
  ASSERT_TRUE(warning) << roads::describe(first);
  EXPECT_TRUE(warning->shows("Część firm nie została zainstalowana."_852));
  expectFirmAtKitVersion(1);
  const std::string stamp = roads::record(firm(2) + "wersja.dbf")["baza"];
  EXPECT_GE(stamp, "025.01.031");
  EXPECT_LT(stamp, "025.01.046") << "the firm keeps the stamp of its last step";
  expectDatabaseRecord("N");

  // The reports name the firm and its error, in 1250.
  std::string report, errors;
  ASSERT_TRUE(rt::readWholeFile(database + "public\\ins_raport.txt", report));
  ASSERT_TRUE(rt::readWholeFile(kit + "error.log", errors));
  EXPECT_NE(report.find(rt::oemToAnsi("Firma nr: 2 Błąd podczas instalacji"_852)), std::string::npos) << report;
  EXPECT_NE(report.find("firma2\\p_dat.dbf"), std::string::npos) << report;
  EXPECT_NE(errors.find(rt::oemToAnsi("Nie udało się zainstalować firmy nr: 2"_852)), std::string::npos) << errors;

  // The kit archive, the program files and the registry come all the same.
  expectKitArchive();
  expectProgramFolderFromKit(program, std::string(roads::kOldQor));
  expectRegistry(roads_test::year(), program, database);

  // The table is back: a second run upgrades that firm only.
  sample::FirmSpec back;
  back.version = stamp;
  sample::writeFirmTable(firm(2), "p_dat", back);
  const auto one = roads_test::snapshot(firm(1));
  const auto three = roads_test::snapshot(firm(3));
  const roads::RoadLog second = upgrade();
  EXPECT_EQ(second.finalBox.title, "Powodzenie!") << roads::describe(second);
  expectFirmAtKitVersion(2);
  EXPECT_EQ(roads_test::snapshot(firm(1)), one);
  EXPECT_EQ(roads_test::snapshot(firm(3)), three);
  expectDatabaseRecord("T");
}

class FirstInstallation : public QorsetupAcceptance {
 protected:
  roads::RoadLog install(const roads::FirstAnswers& answers = {}) {
    roads::FirstAnswers a = answers;
    a.buttons.push_back({"Brak Katalogu", std::string("Założyć"_852)});
    roads::RoadLog log = roads::firstInstallationRoad(qorsetup(), rt::ansiToOem(program), rt::ansiToOem(database), a);
    EXPECT_TRUE(log.ok()) << roads::describe(log);
    EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
    return log;
  }
  // The program folder of a first installation (no DllOk.txt there), its
  // record wk.dbf with this year, baza.dbf naming the database in 852.
  void expectNewProgramFolder(const std::string& yearKey) {
    expectProgramFolderFromKit(program, "", false);
    for (const std::string& f : roads::w001Files())
      EXPECT_EQ(roads::bytesOf(program + "dek\\" + f), roads::bytesOf(kit + "w001\\" + f)) << f;
    roads::Fields want = roads::record(kit + "wk.dbf");
    want["rok"] = yearKey;
    EXPECT_EQ(roads::record(program + "wersja.dbf"), want);
    const db::Structure baza = roads::structure(program + "baza.dbf");
    ASSERT_EQ(baza.size(), 1u);
    EXPECT_EQ(rt::upper(baza[0].name), "PATH");
    EXPECT_EQ(baza[0].len, 60);
    EXPECT_EQ(roads::record(program + "baza.dbf")["path"], rt::ansiToOem(database));
  }
};

TEST_F(FirstInstallation, NewDatabaseGetsTheKitsTablesAndTheProgramItsFolder) {
  roads::writeKit(kit);
  const roads::RoadLog log = install();
  EXPECT_EQ(log.finalBox.title, "Koniec instalacji") << roads::describe(log);
  EXPECT_TRUE(log.finalBox.shows("Instalacja programu zakończyła się powodzeniem."_852));
  expectNothingLeftBehind();

  for (const char* f : {"install", "public", "str", "str\\xml"}) EXPECT_TRUE(rt::folderExists(database + f)) << f;
  for (const char* folder : {"str\\", "public\\"})
    for (const std::string& f : roads::filesIn(kit + folder))
      EXPECT_EQ(roads::bytesOf(database + folder + f), roads::bytesOf(kit + folder + f)) << folder << f;
  for (const std::string& f : roads::filesIn(kit + "xml\\"))
    EXPECT_EQ(roads::bytesOf(database + "str\\xml\\" + f), roads::bytesOf(kit + "xml\\" + f)) << f;
  EXPECT_EQ(roads::bytesOf(database + "wersja.dbf"), roads::bytesOf(kit + "wb.dbf"));
  EXPECT_TRUE(rt::fileExists(database + "semafor.dbf"));
  EXPECT_FALSE(rt::fileExists(database + "install.dbf"));
  expectKitArchive();

  expectNewProgramFolder(roads_test::year());
  expectRegistry(roads_test::year(), program, database);
  expectLinks(roads_test::year(), program, "");
}

TEST_F(FirstInstallation, ExistingOlderDatabaseIsUpgradedBeforeTheProgramIsInstalled) {
  roads::InstallationSpec recipe = installation();
  recipe.programFolder = false;
  writeAll(recipe);
  const roads::RoadLog log = install();
  EXPECT_EQ(log.finalBox.title, "Koniec instalacji") << roads::describe(log);
  expectFirmAtKitVersion(1);
  expectFirmAtKitVersion(2);
  expectDatabaseRecord("T");
  expectKitArchive();
  expectNewProgramFolder(roads_test::year());
  expectRegistry(roads_test::year(), program, database);
}

TEST_F(FirstInstallation, ExistingDatabaseVariants) {
  struct Case {
    const char* what;
    std::string baza, rok, ok;
  };
  const Case cases[] = {
      {"finished at the kit's version", roads_test::kitBaza(), "2025", "T"},
      {"of the year after", std::string(roads::kOldBaza), "2026", "T"},
      {"newer than the kit", "025.01.050", "2025", "T"},
  };
  roads::writeKit(kit);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const roads::RegistryKeysScope caseKeys({roads::productKey("2025"), roads::uninstallKey("2025"),
                                             roads::productKey("2026"), roads::uninstallKey("2026")});
    // A fresh pair of folders per case; the kit stays.
    program = dir.path() + "QOR" + std::to_string(++n) + "\\";
    database = root + "Dane QOR " + std::to_string(n) + "\\";
    roads::InstallationSpec recipe = installation();
    recipe.programFolder = false;
    recipe.baza = c.baza;
    recipe.rok = c.rok;
    recipe.ok = c.ok;
    roads::writeInstallation(recipe);
    const std::string earlier = roads::bytesOf(database + "install\\" + std::string(roads::kOldQor) + ".zip");
    const auto before = roads_test::snapshot(database);

    roads::FirstAnswers answers;
    std::string lastYear;
    if (c.rok == "2026") {
      // The installed program folder of the kit's year, chosen when asked.
      lastYear = root + "QOR 2025\\";
      sample::ProgramFolderSpec p;
      p.cBaza = root + "stara baza\\";
      sample::writeProgramFolder(lastYear, p);
      ASSERT_TRUE(rt::writeWholeFile(lastYear + "setings\\ns.cfg", "Biuro 2\r\n"));
      answers.buttons.push_back({"Uwaga!", std::string("Potwierdzam"_852)});
      answers.chooseFolders.push_back(rt::ansiToOem(lastYear));
    }
    const roads::RoadLog log = install(answers);

    if (c.baza > roads_test::kitBaza()) {
      EXPECT_TRUE(log.window("Błąd instalacji"_852)) << roads::describe(log);
      EXPECT_TRUE(roads::treeFiles(program).empty()) << "nothing copied";
      EXPECT_EQ(roads_test::snapshot(database), before);
      continue;
    }
    EXPECT_EQ(log.finalBox.title, "Koniec instalacji") << roads::describe(log);
    if (c.rok == "2025") {
      // Nothing to upgrade: the database and its archives as they were.
      EXPECT_EQ(roads_test::snapshot(database), before);
      EXPECT_EQ(roads::bytesOf(database + "install\\" + std::string(roads::kOldQor) + ".zip"), earlier);
      expectNewProgramFolder("2025");
      expectRegistry("2025", program, database);
    } else {
      expectFirmAtKitVersion(1);
      expectKitArchive();
      EXPECT_TRUE(log.window("Uwaga!")) << roads::describe(log);
      EXPECT_EQ(roads::bytesOf(program + "setings\\ns.cfg"), roads::bytesOf(lastYear + "setings\\ns.cfg"));
      EXPECT_EQ(roads::bytesOf(program + "setings\\station.dbf"), roads::bytesOf(lastYear + "setings\\station.dbf"));
      expectNewProgramFolder("2026");
      expectRegistry("2026", program, database);
      EXPECT_FALSE(roads::registryKeyExists(roads::productKey("2025")));
    }
  }
}

}  // namespace
