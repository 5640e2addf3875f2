// qorsetup's runs that stopped, and the user's next run of them: the real
// program under Wine (qorsetup_failing, the shipped run with a fault at a
// named part) on a generated installation, answered through its windows.
#include "engine/program_steps.h"
#include "testsupport/roads/acceptance.h"

namespace {

using namespace rt::literals;
using roads_test::RoadTest;

class QorsetupStopped : public RoadTest {
 protected:
  roads::RoadLog firstInstallation(const std::string& failAt = {}) {
    roads::QorsetupRoad road = qorsetup();
    if (!failAt.empty()) {
      road.exe = testing_support::testProgram("qorsetup_failing");
      road.environment = {{"QOR_FAIL_AT", failAt}};
    }
    roads::FirstAnswers answers;
    answers.buttons.push_back({"Brak Katalogu", std::string("Założyć"_852)});
    return roads::firstInstallationRoad(road, rt::ansiToOem(program), rt::ansiToOem(database), answers);
  }
};

// A file of the program the kit cannot give (held): its copy fails, and the
// program folder keeps its own one, replaced in place rather than deleted
// first, so the folder still holds a library and a program to start; the
// box names what did not arrive. With the kit readable again the retry
// takes the folder as a QOR for Windows and installs. Two upgrades a case,
// without database work.
TEST_F(QorsetupStopped, AFailedCopyOfTheLibraryOrTheProgramCanBeRetried) {
  struct Case {
    const char* file;
    const char* named;  // in the box of what did not arrive
  } cases[] = {{"natlib.dll", "*.dll"}, {"qor.exe", "qor.exe"}};
  roads::writeKit(kit);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const roads::RegistryKeysScope keys({roads::productKey(roads_test::year()), roads::uninstallKey(roads_test::year())});
    program = dir.path() + "QOR" + std::to_string(++n) + "\\";
    database = root + "Dane QOR " + std::to_string(n) + "\\";
    roads::InstallationSpec recipe = installation();
    recipe.baza = roads_test::kitBaza();  // finished: the program files alone
    roads::writeInstallation(recipe);
    const std::string own = roads::bytesOf(program + c.file);
    ASSERT_FALSE(own.empty());
    {
      storage_testing::Holder held(dir, "file", kit + c.file);
      ASSERT_TRUE(held.holding());
      const roads::RoadLog failed = roads::upgradeRoad(qorsetup(), rt::ansiToOem(program));
      const roads::Seen* shortfall = failed.window("Instalacja niepełna"_852);
      ASSERT_TRUE(shortfall) << roads::describe(failed);
      EXPECT_TRUE(shortfall->shows(rt::ansiToOem(program) + c.named)) << roads::describe(failed);
    }
    EXPECT_EQ(roads::bytesOf(program + c.file), own) << "the folder's own file stays";

    const roads::RoadLog retry = roads::upgradeRoad(qorsetup(), rt::ansiToOem(program));
    EXPECT_EQ(retry.finalBox.title, "Powodzenie!") << roads::describe(retry);
    EXPECT_EQ(roads::bytesOf(program + c.file), roads::bytesOf(kit + c.file));
    EXPECT_EQ(roads::bytesOf(program + "wersja.dbf"), roads::bytesOf(kit + "wk.dbf")) << "the folder certified";
  }
}

// A first installation ended by an error at each of its parts leaves both
// folders as they were, so the next run takes them again; the last run
// installs. The runs follow one another on the same folders: each run after
// a failed one first has to pass the check that both are empty (the
// folders' parts on, its own fault comes later), which is what its
// predecessor's ending must allow. A database that was there stays, and
// upgraded: a run after the database's upgrade runs its halves of the
// program-folder steps. New database: seven failing runs and one that
// installs; existing database: three and one, its upgrade quick.
TEST_F(QorsetupStopped, AFirstInstallationEndedByAnErrorAtAnyPartCanBeRunAgain) {
  struct Chain {
    const char* what;
    bool existingDatabase;
    std::vector<const char*> parts;
  } chains[] = {
      {"a new database", false,
       {"folders", "kit", "folders ready", "database", "program folder", "database halves", "record"}},
      {"an existing database", true, {"database", "program folder", "database halves"}},
  };
  roads::writeKit(kit);
  int n = 0;
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.what);
    const roads::RegistryKeysScope keys({roads::productKey(roads_test::year()), roads::uninstallKey(roads_test::year())});
    program = dir.path() + "QOR" + std::to_string(++n) + "\\";
    database = root + "Dane QOR " + std::to_string(n) + "\\";
    if (c.existingDatabase) {
      roads::InstallationSpec recipe = installation();
      recipe.programFolder = false;
      recipe.baza = roads_test::kitBaza();  // unfinished at the kit's version: the driver runs, and quickly
      recipe.ok = "N";
      recipe.firmVersion = roads_test::kitBaza();
      roads::writeInstallation(recipe);
      ASSERT_TRUE(rt::fileExists(database + "txt\\faktura.txt"));
    }
    for (const char* part : c.parts) {
      SCOPED_TRACE(part);
      const roads::RoadLog failed = firstInstallation(part);
      EXPECT_EQ(failed.exitCode, 1) << roads::describe(failed);
      const roads::Seen* error = failed.window("Błąd!"_852);
      EXPECT_TRUE(error && error->shows("Injected failure at " + std::string(part))) << roads::describe(failed);
      EXPECT_TRUE(roads::treeFiles(program).empty()) << "the program folder as it was";
      if (!c.existingDatabase) {
        EXPECT_TRUE(roads::treeFiles(database).empty()) << "the database folder as it was";
      }
    }
    const roads::RoadLog installed = firstInstallation();
    EXPECT_EQ(installed.finalBox.title, "Koniec instalacji") << roads::describe(installed);
    EXPECT_EQ(installed.exitCode, 0) << roads::describe(installed);
    expectProgramFolderFromKit(program, "", false);
    if (c.existingDatabase) {
      expectDatabaseRecord("T");
      expectDatabaseTemplateCopiesGone();
      EXPECT_FALSE(rt::fileExists(database + std::string(engine::kDatabaseHalvesMarker)));
    }
  }
}

}  // namespace
