// qorsetup's refusals on the road: the real program under Wine on a
// generated installation, one start per case (about 4 s each). A damaged kit
// record, started with arguments another kit's, a folder the user may not
// write, a lock table nobody can take: each is refused with its cause before
// anything changes, every file of the kit, the program folder and the
// database as it was. A shared table another program holds is told, and
// Retry goes on once it is free. A few cases of each kind: every case is
// tested in process (setup/upgrade_window_test.cpp, engine's driver tests).
#include "testsupport/roads/acceptance.h"
#include "testsupport/roads/damaged_tables.h"

namespace {

using namespace rt::literals;
using roads_test::RoadTest;
using roads_test::snapshot;

class QorsetupRefusals : public RoadTest {
 protected:
  // Every file of the kit, the program folder and the database.
  std::map<std::string, std::string> everything() const { return snapshot({kit, program, database}); }
};

TEST_F(QorsetupRefusals, WhatCannotBeInstalledIsRefusedByItsCauseBeforeAnythingChanges) {
  const std::string stop = ";Instalacja przerwana!";
  const std::string damaged = std::string(" jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
  const std::string denied = std::string("Brak uprawnień do zapisu pliku "_852);
  const std::string kitTitle(std::string_view("Błąd zestawu instalacyjnego"_852));
  const std::string disagree = std::string("Parametry uruchomienia nie zgadzają się z zestawem instalacyjnym:;"_852);
  const std::string p852 = rt::ansiToOem(program);
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string arguments;     // "" : the kit's
    std::string denyWrites;    // a folder the program may not write ("" none)
    std::string title, text;   // of the box that refuses
  };
  const std::vector<Case> cases = {
      {"wk.dbf empty", [&] { roads::damage(kit + "wk.dbf", roads::Damage::Empty); }, "", "", kitTitle,
       "Plik wk.dbf zestawu instalacyjnego jest pusty" + stop},
      {"wb.dbf not a table", [&] { roads::damage(kit + "wb.dbf", roads::Damage::NotATable); }, "", "", kitTitle,
       "Plik wb.dbf zestawu instalacyjnego" + damaged + stop},
      {"a kit of 2026 started as one of 2025",
       [&] {
         const db::Structure wk{{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}};
         db::Structure wb = wk;
         wb.push_back({"OK", 'C', 1, 0});
         const std::vector<std::pair<std::string, rt::Value>> values{
             {"rok", rt::Value("2026")}, {"qor", rt::Value(roads_test::kitQor())}, {"baza", rt::Value(roads_test::kitBaza())}};
         sample::writeTable(kit + "wk.dbf", wk, {sample::Row{values, false}});
         auto withOk = values;
         withOk.push_back({"ok", rt::Value("T")});
         sample::writeTable(kit + "wb.dbf", wb, {sample::Row{withOk, false}});
       },
       "", "", kitTitle, disagree + "rok: 2025 w parametrach, 2026 w pliku wk.dbf" + stop},
      {"versions another kit's", [] {}, "25.01.050 025.01.050 2025", "", kitTitle,
       disagree + "wersja programu: 25.01.050 w parametrach, 25.01.048 w pliku wk.dbf;" +
           "wersja bazy: 025.01.050 w parametrach, 025.01.048 w pliku wk.dbf;" +
           "wersja bazy: 025.01.050 w parametrach, 025.01.048 w pliku wb.dbf" + stop},
      {"a program folder not to be written", [] {}, "", program, "Katalog Programu",
       denied + p852 + "wersja.dbf (plik lub katalog tylko do odczytu)"},
      {"a lock table that is not a table", [&] { roads::damage(database + "str\\nazwy.dbf", roads::Damage::NotATable); },
       "", "", std::string("Błąd instalacji"_852),
       "Plik str\\nazwy.dbf bazy danych" + damaged + std::string(";Kontynuacja instalacji jest niemożliwa!"_852)},
  };
  roads::writeKit(kit);
  roads::writeInstallation(installation());
  testing_support::TempDir pristine;
  for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(kit + f, pristine.path() + f));
  ASSERT_TRUE(rt::fileCopy(database + "str\\nazwy.dbf", pristine.path() + "nazwy.dbf"));
  const std::string failing = testing_support::testProgram("qorsetup_failing");
  ASSERT_FALSE(failing.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(pristine.path() + f, kit + f));
    ASSERT_TRUE(rt::fileCopy(pristine.path() + "nazwy.dbf", database + "str\\nazwy.dbf"));
    c.spoil();
    const auto before = everything();
    roads::QorsetupRoad road = qorsetup();
    if (!c.arguments.empty()) road.arguments = c.arguments;
    if (!c.denyWrites.empty()) {
      road.exe = failing;
      road.environment = {{"QOR_DENY_WRITE", c.denyWrites}};
    }
    const roads::RoadLog log = roads::upgradeRoad(road, p852);
    EXPECT_TRUE(log.ok()) << roads::describe(log);
    EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
    EXPECT_EQ(log.finalBox.title, c.title) << roads::describe(log);
    EXPECT_TRUE(log.finalBox.showsLines(c.text)) << rt::oemToUtf8(c.text) << "\n" << roads::describe(log);
    EXPECT_TRUE(everything() == before) << "a file changed";
    EXPECT_FALSE(roads::registryKeyExists(roads::productKey(roads_test::year())));
  }
}

// A shared table another program holds open (QOR on a workstation that does
// not take the lock) is told by its cause in a box of the programs' own, and
// once it is free "Ponów" goes on to the end.
TEST_F(QorsetupRefusals, ASharedTableAnotherProgramHoldsIsToldAndRetriedOnceFree) {
  roads::writeKit(kit);
  roads::writeInstallation(installation());
  const std::string puter = database + "public\\puter.dbf";
  std::optional<storage_testing::Holder> holder;
  holder.emplace(dir, "shared", puter);
  ASSERT_TRUE(holder->holding());
  std::optional<roads::Seen> held;
  roads::QorsetupRoad road = qorsetup();
  road.beforeAnswer = [&](const roads::Seen& box) {
    if (box.title != "Błąd!"_852 || held) return;
    held = box;
    holder.reset();  // the other program closes the table
  };
  roads::FirstAnswers answers;
  answers.buttons = {{std::string("Błąd!"_852), std::string("Ponów"_852)}};
  const roads::RoadLog log = roads::upgradeRoad(road, rt::ansiToOem(program), answers);
  ASSERT_TRUE(held) << roads::describe(log);
  EXPECT_TRUE(held->shows("Plik " + rt::ansiToOem(puter) +
                          std::string(" jest otwarty w innym programie (np. w QOR na innym stanowisku)"_852)))
      << roads::describe(log);
  EXPECT_TRUE(held->shows(std::string("wybierz \"Ponów\""_852))) << roads::describe(log);
  EXPECT_EQ(log.finalBox.title, "Powodzenie!") << roads::describe(log);
  EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
  expectSharedTablesConverted();
  expectDatabaseRecord("T");
}

}  // namespace
