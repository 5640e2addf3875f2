// velmarch's refusals on the road: the real program under Wine, started in
// the folder install\ of a generated installation as QOR starts it, one start
// per case (about 5 s each). A damaged kit record, a switch that names no
// database, a lock table nobody can take, a folder the user may not write:
// each is refused with its cause before anything changes, QOR started again
// and every file of the program folder, the kit and the database as it was.
// A shared table another program holds is told, and Retry goes on once it is
// free. A few cases of each kind: every case is tested in process
// (stage2/checks_test.cpp, stage2/start_test.cpp).
#include "testsupport/roads/acceptance.h"
#include "testsupport/roads/damaged_tables.h"

namespace {

using namespace rt::literals;
using roads_test::RoadTest;
using roads_test::snapshot;

class VelmarchRefusals : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    kit = program + "install\\";
  }
  // The installation with the update in install\ beside its archive
  // (Debian's zip), and the stand-in as the installed qor.exe.
  void writeAll() {
    roads::writeInstallation(installation());
    roads::writeKit(kit);
    const harness::UnixResult z = harness::runUnix(
        "t=$(mktemp -u /tmp/qorkitXXXXXX.zip) && zip -q -X -r \"$t\" . && mv \"$t\" " + roads_test::kitQor() + ".zip",
        kit, 120000);
    ASSERT_TRUE(z.ran && z.exitCode == 0) << z.output;
    ASSERT_TRUE(rt::fileCopy(harness::standInQor(), program + "qor.exe"));
  }
  roads::VelmarchRoad road(const std::string& exe = "velmarch.exe") const {
    roads::VelmarchRoad r;
    r.exe = kit + exe;
    r.folder = kit;
    r.arguments = roads::velmarchArguments(database);
    return r;
  }
  // Every file of the program folder (the kit in it) and the database.
  std::map<std::string, std::string> everything() const { return snapshot({program, database}); }
  // QOR started again once, by the run just ended; its record taken away.
  void expectQorRestarted() {
    const std::vector<harness::QorStart> starts = harness::awaitQorStarts(program);
    EXPECT_EQ(starts.size(), 1u);
    rt::fileErase(program + harness::kQorStartsLog);
  }
};

TEST_F(VelmarchRefusals, WhatCannotBeInstalledIsRefusedByItsCauseBeforeAnythingChanges) {
  const std::string damaged = std::string(" jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
  const std::string p852 = rt::ansiToOem(program), d852 = rt::ansiToOem(database);
  struct Case {
    std::string what;
    std::function<void()> spoil;
    std::string base;        // the folder /B names ("" : the database)
    std::string denyWrites;  // a folder the program may not write ("" none)
    std::string text;        // the cause the box tells
  };
  const std::vector<Case> cases = {
      {"wk.dbf cut", [&] { roads::damage(kit + "wk.dbf", roads::Damage::Cut); }, "", "",
       "Plik wk.dbf zestawu instalacyjnego" + damaged},
      {"wb.dbf missing", [&] { roads::damage(kit + "wb.dbf", roads::Damage::Missing); }, "", "",
       "Zestaw instalacyjny nie zawiera pliku wb.dbf"},
      {"wb.dbf of another database version",
       [&] {
         sample::writeTable(kit + "wb.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
                            {sample::Row{{{"rok", rt::Value(roads_test::year())}, {"qor", rt::Value(roads_test::kitQor())},
                                          {"baza", rt::Value("025.01.047")}, {"ok", rt::Value("T")}},
                                         false}});
       },
       "", "", std::string("Wersja bazy w pliku wb.dbf (025.01.047) różni się od wersji w pliku wk.dbf (025.01.048)"_852)},
      {"/B naming the program folder", [] {}, program, "",
       "Przełącznik /B wskazuje katalog " + p852 + std::string(", w którym nie ma bazy danych QOR."_852)},
      {"a lock table that is not a table", [&] { roads::damage(database + "str\\nazwy.dbf", roads::Damage::NotATable); },
       "", "", "Plik " + d852 + "str\\nazwy.dbf" + damaged},
      {"a program folder not to be written", [] {}, "", program,
       std::string("Brak uprawnień do zapisu w katalogu programu "_852)},
  };
  writeAll();
  // The shipped program, with the folders it may not write when told.
  const std::string failing = testing_support::testProgram("velmarch_failing");
  ASSERT_FALSE(failing.empty());
  ASSERT_TRUE(rt::fileCopy(failing, kit + "velmarch_failing.exe"));
  testing_support::TempDir pristine;
  for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(kit + f, pristine.path() + f));
  ASSERT_TRUE(rt::fileCopy(database + "str\\nazwy.dbf", pristine.path() + "nazwy.dbf"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"wk.dbf", "wb.dbf"}) ASSERT_TRUE(rt::fileCopy(pristine.path() + f, kit + f));
    ASSERT_TRUE(rt::fileCopy(pristine.path() + "nazwy.dbf", database + "str\\nazwy.dbf"));
    c.spoil();
    const auto before = everything();
    roads::VelmarchRoad r = road(c.denyWrites.empty() ? "velmarch.exe" : "velmarch_failing.exe");
    if (!c.base.empty()) r.arguments = roads::velmarchArguments(c.base);
    if (!c.denyWrites.empty()) r.environment = {{"QOR_DENY_WRITE", c.denyWrites}};
    const roads::RoadLog log = roads::velmarchRoad(r);
    EXPECT_TRUE(log.ok()) << roads::describe(log);
    EXPECT_EQ(log.exitCode, 1) << roads::describe(log);
    EXPECT_EQ(log.finalBox.title, "Błąd!"_852) << roads::describe(log);
    EXPECT_TRUE(log.finalBox.showsLines(c.text)) << rt::oemToUtf8(c.text) << "\n" << roads::describe(log);
    EXPECT_TRUE(log.finalBox.shows("Instalacja przerwana!")) << roads::describe(log);
    expectQorRestarted();
    EXPECT_TRUE(everything() == before) << "a file changed";
  }
}

// A shared table another program holds open (QOR on a workstation that does
// not take the lock) is told by its cause in the programs' words, and once
// it is free "Ponów" goes on to the end.
TEST_F(VelmarchRefusals, ASharedTableAnotherProgramHoldsIsToldAndRetriedOnceFree) {
  writeAll();
  const std::string puter = database + "public\\puter.dbf";
  std::optional<storage_testing::Holder> holder;
  holder.emplace(dir, "shared", puter);
  ASSERT_TRUE(holder->holding());
  std::optional<roads::Seen> held;
  roads::VelmarchRoad r = road();
  r.buttons = {{std::string("Błąd!"_852), std::string("Ponów"_852)}};
  r.beforeAnswer = [&](const roads::Seen& box) {
    if (held) return;
    held = box;
    holder.reset();  // the other program closes the table
  };
  const roads::RoadLog log = roads::velmarchRoad(r);
  EXPECT_TRUE(log.ok()) << roads::describe(log);
  ASSERT_TRUE(held) << roads::describe(log);
  EXPECT_TRUE(held->shows("Plik " + rt::ansiToOem(puter) +
                          std::string(" jest otwarty w innym programie (np. w QOR na innym stanowisku)"_852)))
      << roads::describe(log);
  EXPECT_EQ(log.exitCode, 0) << roads::describe(log);
  expectQorRestarted();
  expectSharedTablesConverted();
  expectDatabaseRecord("T");
}

}  // namespace
