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
  // Whether another program could take the table now: an exclusive open of the test's own.
  static bool freeToTake(const std::string& dbf) {
    bool opened = false;
    rt::trapped([&] { opened = db::use(dbf, "probe", false); });
    if (db::WorkArea* probe = db::find("probe")) probe->close();
    db::selectNone();
    return opened;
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

// A kit without some of its single files: where the folder keeps its old
// copy nothing is missing, the closing box says which old files stayed, and
// the folder is certified. A kit without un_qor.exe, which the uninstall
// entry names, is refused before anything changes.
TEST_F(QorsetupAcceptance, AKitWithoutAnOptionalFileCertifiesTheFolderAndOneWithoutUnQorIsRefused) {
  roads::InstallationSpec recipe = installation();
  recipe.baza = roads_test::kitBaza();  // finished: no database step
  writeAll(recipe);
  const std::vector<std::string> lacking{"msxsl.exe", "7z.exe"};
  std::map<std::string, std::string> oldCopies;
  for (const std::string& f : lacking) {
    oldCopies[f] = roads::bytesOf(program + f);
    ASSERT_FALSE(oldCopies[f].empty()) << f;
    ASSERT_EQ(rt::fileErase(kit + f), 0) << f;
  }
  const roads::RoadLog log = upgrade();
  EXPECT_EQ(log.finalBox.title, "Powodzenie!") << roads::describe(log);
  EXPECT_TRUE(log.finalBox.shows("Instalacja zakończona powodzeniem."_852)) << roads::describe(log);
  for (const std::string& f : lacking) {
    EXPECT_TRUE(log.finalBox.shows(rt::ansiToOem(program) + f + std::string(" - brak w zestawie"_852))) << f << roads::describe(log);
    EXPECT_EQ(roads::bytesOf(program + f), oldCopies[f]) << f;
  }
  EXPECT_EQ(roads::bytesOf(program + "wersja.dbf"), roads::bytesOf(kit + "wk.dbf")) << "the folder certified";
  EXPECT_EQ(roads::bytesOf(program + "DllOk.txt"), roads::bytesOf(kit + "wk.dbf"));

  ASSERT_EQ(rt::fileErase(kit + "un_qor.exe"), 0);
  const auto programBefore = roads_test::snapshot(program);
  const auto databaseBefore = roads_test::snapshot(database);
  const roads::RoadLog refused = upgrade();
  EXPECT_EQ(refused.finalBox.title, "Błąd zestawu instalacyjnego"_852) << roads::describe(refused);
  EXPECT_TRUE(refused.finalBox.shows("Zestaw instalacyjny nie zawiera pliku un_qor.exe")) << roads::describe(refused);
  EXPECT_EQ(roads_test::snapshot(program), programBefore);
  EXPECT_EQ(roads_test::snapshot(database), databaseBefore);
}

// qorsetup's run ended by an exception at one of its named parts (the
// shipped run with a fault, setup/testprogs/qorsetup_failing.cpp): the parts
// of the program itself, and of an upgrade up to the driver's firm list,
// while it holds the lock and the firm list open. When the error shows,
// every table is closed (another workstation can take the lock); the error
// is named and the level is 1.
TEST_F(QorsetupAcceptance, AnExceptionAtAPartClosesTheTablesAndShowsTheError) {
  struct Case {
    const char* part;
    bool upgrade;  // on the upgrade's road, else the program's start and end
  } cases[] = {
      {"program start", false}, {"main", false},        {"exit procedure", false}, {"program folder", true},
      {"estimate", true},       {"lock", true},         {"firm list", true},       {"installation", true},
  };
  roads::writeKit(kit);
  roads::InstallationSpec recipe = installation();
  recipe.baza = roads_test::kitBaza();  // unfinished at the kit's version: the driver runs, and quickly
  recipe.ok = "N";
  recipe.firmVersion = roads_test::kitBaza();
  const std::string failing = testing_support::testProgram("qorsetup_failing");
  ASSERT_FALSE(failing.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    testing_support::removeTree(program);
    testing_support::removeTree(database);
    roads::writeInstallation(recipe);
    std::optional<roads::Seen> box;
    bool lockFree = false;
    auto atBox = [&](const roads::Seen& b) {
      if (b.title != "Błąd!"_852) return;
      box = b;
      lockFree = freeToTake(database + "str\\nazwy.dbf");
    };
    const roads::Environment fault{{"QOR_FAIL_AT", c.part}};
    int level = -1;
    if (c.upgrade) {
      roads::QorsetupRoad road = qorsetup();
      road.exe = failing;
      road.environment = fault;
      road.beforeAnswer = atBox;
      level = roads::upgradeRoad(road, rt::ansiToOem(program)).exitCode;
    } else {
      harness::StartOptions o;
      o.folder = kit;
      o.environment = {{"QOR_FAIL_AT", std::string(c.part)}};
      harness::Process p(failing, roads::qorsetupArguments(), o);
      ASSERT_TRUE(p.started());
      harness::Driver d(p.pid());
      d.timeoutMs = 60000;
      if (std::string(c.part) != "program start") {
        harness::Hwnd w = d.waitWindow("Instalacja programu QOR wersja " + roads_test::kitQor());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(d.press(w, "Zakończ instalację"_852));
      }
      harness::Hwnd b = d.waitWindow("Błąd!"_852);
      ASSERT_NE(b, nullptr);
      atBox({d.title(b), d.texts(b)});
      EXPECT_TRUE(d.pressId(b, IDOK));
      level = p.wait(60000);
    }
    EXPECT_EQ(level, 1);
    ASSERT_TRUE(box) << "no error box";
    EXPECT_TRUE(box->shows("Instalacja przerwana przez nieoczekiwany błąd:"_852));
    EXPECT_TRUE(box->shows("Injected failure at " + std::string(c.part)));
    EXPECT_TRUE(lockFree) << "the tables closed before the error is shown";
  }
}

// The database's stamp and the program files in different runs: a run that
// ends between the stamp and the end of the program-folder steps (a program
// folder that fails its disk test; an error at each part in between) leaves
// the database's copies of the refreshed templates, and the next run deletes
// them as one uninterrupted run does: the stamp kept the database's version
// for the steps' database halves.
TEST_F(QorsetupAcceptance, TheStepsDatabaseHalvesRunInTheNextRunAfterTheStamp) {
  struct Case {
    const char* what;
    const char* failAt;  // a part of the run, or the program folder's disk test
  } cases[] = {
      {"the disk test", nullptr},      {"the stamp", "stamp"}, {"the database step", "database"},
      {"the disk test's part", "program disk test"}, {"the progress window", "progress window"},
      {"the fill", "fill"},
  };
  roads::writeKit(kit);
  roads::InstallationSpec recipe = installation();
  recipe.baza = roads_test::kitBaza();  // unfinished at the kit's version: the driver stamps, and quickly
  recipe.ok = "N";
  recipe.firmVersion = roads_test::kitBaza();
  const std::string marker = std::string(engine::kDatabaseHalvesMarker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::removeTree(program);
    testing_support::removeTree(database);
    roads::writeInstallation(recipe);
    ASSERT_TRUE(rt::fileExists(database + "txt\\faktura.txt"));
    roads::QorsetupRoad first = qorsetup();
    std::optional<storage_testing::Holder> held;
    if (c.failAt) {
      first.exe = testing_support::testProgram("qorsetup_failing");
      first.environment = {{"QOR_FAIL_AT", c.failAt}};
    } else {
      // A scratch table of the disk test held open: the test fails in the program folder.
      ASSERT_TRUE(MAKEDIR(program + "Test"));
      ASSERT_TRUE(rt::writeWholeFile(program + "Test\\test.dbf", "held"));
      held.emplace(dir, "file", program + "Test\\test.dbf");
      ASSERT_TRUE(held->holding());
    }
    const roads::RoadLog broken = roads::upgradeRoad(first, rt::ansiToOem(program));
    if (c.failAt) {
      EXPECT_EQ(broken.exitCode, 1) << roads::describe(broken);
    } else {
      EXPECT_TRUE(broken.window("Błąd nr (3)"_852)) << roads::describe(broken);
      held.reset();
      testing_support::removeTree(program + "Test");
    }
    expectDatabaseRecord("T");
    EXPECT_EQ(roads::record(database + "wersja.dbf")["qor"], roads_test::kitQor()) << "the stamp's";
    EXPECT_TRUE(rt::fileExists(database + "txt\\faktura.txt")) << "the halves have not run";
    EXPECT_TRUE(rt::fileExists(database + marker));

    const roads::RoadLog next = upgrade();
    EXPECT_EQ(next.finalBox.title, "Powodzenie!") << roads::describe(next);
    expectDatabaseTemplateCopiesGone();
    EXPECT_FALSE(rt::fileExists(database + marker));
    expectProgramFolderFromKit(program, std::string(roads::kOldQor));
  }
}

// A firm whose upgrade a break without an error object ends (here after
// its steps): the firm fails and is reported, with no error description to
// give, as velmarch reports it.
TEST_F(QorsetupAcceptance, AFirmEndedByABreakWithoutAnErrorIsReportedWithoutADescription) {
  roads::writeKit(kit);
  roads::InstallationSpec recipe = installation();
  recipe.baza = "025.01.046";
  recipe.firmVersion = "025.01.046";  // one step each
  roads::writeInstallation(recipe);
  roads::QorsetupRoad road = qorsetup();
  road.exe = testing_support::testProgram("qorsetup_failing");
  road.environment = {{"QOR_FAIL_AT", "firm steps"}, {"QOR_FAIL_KIND", "break"}};
  const roads::RoadLog log = roads::upgradeRoad(road, rt::ansiToOem(program));
  EXPECT_TRUE(log.ok()) << roads::describe(log);
  const roads::Seen* warning = log.window("Ostrzeżenie!"_852);
  ASSERT_TRUE(warning) << roads::describe(log);
  EXPECT_TRUE(warning->shows("Część firm nie została zainstalowana."_852));
  std::string report;
  ASSERT_TRUE(rt::readWholeFile(database + "public\\ins_raport.txt", report));
  EXPECT_NE(report.find(rt::oemToAnsi("Firma nr: 1 Błąd podczas instalacji:"_852)), std::string::npos) << report;
  EXPECT_EQ(report.find("Argumenty"), std::string::npos) << "no description: " << report;
  EXPECT_EQ(report.find("genCode"), std::string::npos) << report;
  expectDatabaseRecord("N");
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

// A kit without a folder the new database is filled from: nothing is
// stamped or recorded, what the run copied is removed, the box names what
// did not arrive and the screen stays for a retry.
TEST_F(FirstInstallation, AKitWithoutAFolderOfTheNewDatabaseInstallsNothing) {
  for (const char* folder : {"public", "xml"}) {
    SCOPED_TRACE(folder);
    testing_support::removeTree(kit);
    roads::writeKit(kit);
    testing_support::removeTree(kit + folder);
    testing_support::removeTree(program);
    testing_support::removeTree(database);
    const roads::RoadLog log = install();
    EXPECT_EQ(log.finalBox.title, "Instalacja niepełna"_852) << roads::describe(log);
    const std::string target = rt::ansiToOem(database) + (std::string(folder) == "xml" ? "str\\xml\\" : "public\\");
    EXPECT_TRUE(log.finalBox.shows(target)) << roads::describe(log);
    EXPECT_FALSE(log.window("Koniec instalacji")) << roads::describe(log);
    EXPECT_TRUE(log.steps.back() == std::string("Zakończ instalację"_852)) << "the screen stayed: " << roads::describe(log);
    EXPECT_TRUE(roads::treeFiles(database).empty()) << "the new database removed";
    EXPECT_TRUE(roads::treeFiles(program).empty()) << "the program folder removed";
    EXPECT_FALSE(roads::registryKeyExists(roads::productKey(roads_test::year())));
  }
}

// The desktop write test of the real program: the user's files of its
// scratch names stay as they were, nothing of the test is left, and the
// writable desktop gets its link.
TEST_F(FirstInstallation, TheDesktopTestKeepsTheUsersFilesAndTheLinkIsMade) {
  roads::writeKit(kit);
  ASSERT_TRUE(rt::writeWholeFile(desktop + "z.txt", "moje notatki"));
  ASSERT_TRUE(rt::writeWholeFile(desktop + "z1.txt", "lista zakupow"));
  const roads::RoadLog log = install();
  EXPECT_EQ(log.finalBox.title, "Koniec instalacji") << roads::describe(log);
  EXPECT_EQ(roads::bytesOf(desktop + "z.txt"), "moje notatki");
  EXPECT_EQ(roads::bytesOf(desktop + "z1.txt"), "lista zakupow");
  std::vector<std::string> files = roads::filesIn(desktop);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Qor 2025.lnk", "z.txt", "z1.txt"}));
  expectLinks(roads_test::year(), program, "");
}

// The run that upgraded the database also runs the database's halves of
// the program-folder steps once the program folder is filled: the
// database's own copies of the refreshed templates go, and the marker with them.
TEST_F(FirstInstallation, ExistingOlderDatabaseIsUpgradedBeforeTheProgramIsInstalled) {
  roads::InstallationSpec recipe = installation();
  recipe.programFolder = false;
  writeAll(recipe);
  ASSERT_TRUE(rt::fileExists(database + "txt\\faktura.txt"));
  const roads::RoadLog log = install();
  EXPECT_EQ(log.finalBox.title, "Koniec instalacji") << roads::describe(log);
  expectDatabaseTemplateCopiesGone();
  EXPECT_FALSE(rt::fileExists(database + std::string(engine::kDatabaseHalvesMarker)));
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
