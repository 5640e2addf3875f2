// The checks before a run changes anything: the version records, the kit's
// program files against its archive, velmarch's own folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <map>
#include <optional>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/zip/zip.h"
#include "engine/db_testing.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "stage2/install_testing.h"
#include "testsupport/roads/damaged_tables.h"
#include "testsupport/roads/denied_writes.h"

using namespace rt::literals;

namespace {

using stage2_testing::makeTable;
using stage2_testing::writeDatabaseRecord;
using stage2_testing::writeKitDatabaseRecord;
using stage2_testing::writeProgramRecord;

// Each test starts from a kit, a program folder and a database that pass every check, then spoils
// what it asks about. The kit is 25.01.048, the program 25.01.020 and the database 025.01.031, so
// the way from one to the other is an upgrade.
class Checks : public stage2_testing::InstallTest {
 protected:
  // The base set-up comes first, because the records go into the folders it provides.
  void SetUp() override {
    InstallTest::SetUp();
    writeRecords();
  }
  // The table-driven tests call this again before each case to undo the damage of the case before.
  // A new case that spoils another file needs that file written here too, or the damage carries
  // over into the cases after it.
  void writeRecords() {
    // Their bytes don't matter here: no 25.01.048.zip is written, so kitArchiveProblem finds no
    // archive and compares nothing.
    for (const char* f : {"qor.exe", "un_qor.exe", "natlib.dll"}) rt::writeWholeFile(kit + f, "kit");
    writeProgramRecord(kit + "wk.dbf", "25.01.048");
    writeKitDatabaseRecord(kit);
    // The database is finished but older than the kit, so databaseNeedsWork() is true and
    // versionChecks goes on to upgradeProblem. The cases about install.dbf, the lock table and new
    // files in the database folder depend on that.
    writeDatabaseRecord(baza, "025.01.031", "T");
    writeProgramRecord(program + "wersja.dbf", "25.01.020", "025.01.031");
    // What the database's upgrade takes: its firm list and its lock table.
    rt::makeFolder(baza + "str");
    // The firm list gets one firm, while the lock table below gets no rows at all: a table without
    // records must still pass as a lock table.
    makeTable(baza + "install.dbf", engine_testing::installFields(), {{1, "V1", ""}});
    makeTable(baza + "str\\nazwy.dbf", engine_testing::stationFields(), {});
  }
  // For the usual case of /B naming the database. Cases with another folder call versionChecks
  // themselves.
  std::string check() { return stage2::versionChecks(baza, v); }
  // Every file of the kit, the program folder and the database with its bytes.
  std::map<std::string, std::string> files() const {
    // The kit is not a root of its own because it lies directly below the program folder, which
    // the checks reach as "..\", so the walk over program takes it in.
    std::map<std::string, std::string> out;
    for (const std::string& root : {program, baza}) addTree(root, out);
    return out;
  }
  // Keys are full paths, so a file added, removed or changed makes two maps differ. A folder
  // without files leaves no key, so a new empty folder would not show. The recursion relies on the
  // listing giving no "." or ".." entry.
  static void addTree(const std::string& folder, std::map<std::string, std::string>& out) {
    for (const rt::DirEntry& e : rt::directory(folder + "*.*", "DHS")) {
      if (e.isFolder())
        addTree(folder + e.name + "\\", out);
      else
        out[folder + e.name] = stage2_testing::readFile(folder + e.name);
    }
  }
  // versionChecks fills this as it goes and does not clear it first. After a refusal, the fields
  // it had not reached still hold the values of the call before, so the refusal tests compare only
  // the message.
  stage2::Versions v;
};

using roads::Damage;
using roads::damage;

TEST_F(Checks, PassAndTellWhatTheDatabaseNeeds) {
  EXPECT_EQ(check(), "");
  // Versions are compared as text, character by character. That gives the right order because the
  // parts are padded with zeros to a fixed width; the database's versions have one more leading
  // zero than the program's, and the two kinds are never compared with each other.
  EXPECT_EQ(v.cPrgNew, "25.01.048");
  EXPECT_EQ(v.cDbNew, "025.01.048");
  EXPECT_EQ(v.cDbOld, "025.01.031");
  EXPECT_EQ(v.cPrgOld, "25.01.020");
  EXPECT_TRUE(v.dbFinished);
  // Work is due although ok is "T", since 025.01.031 sorts before 025.01.048.
  EXPECT_TRUE(v.databaseNeedsWork());
  // Both variables are set from the kit's wk.dbf before the database's record is opened, so a
  // later refusal leaves them set as well.
  EXPECT_EQ(rt::vars().wersja_qor, "25.01.048");
  EXPECT_EQ(rt::vars().wersja_bazy, "025.01.048");
  // The database's and the program's records are opened one after the other under the same alias
  // "wer", so each has to be closed before the checks go on.
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(Checks, DatabaseNeedsWorkWhenOlderOrUnfinished) {
  // An older database needs work even with ok "T". At the kit's own version ok decides, and only a
  // capital "T" counts as finished: "N" and "t" both mean that the upgrade has to run again.
  struct Case {
    std::string old, ok;
    bool work;
  } cases[] = {{"025.01.010", "T", true}, {"025.01.048", "N", true}, {"025.01.048", "T", false},
               {"025.01.048", "t", true}};
  for (const Case& c : cases) {
    writeDatabaseRecord(baza, c.old, c.ok);
    // The checks pass in all four cases, because the firm list and the lock table are in place
    // whenever work is due.
    EXPECT_EQ(check(), "") << c.old;
    EXPECT_EQ(v.databaseNeedsWork(), c.work) << c.old << " " << c.ok;
  }
}

TEST_F(Checks, RefuseWithTheReason) {
  // The ending that stopped() adds. The refusals for an older kit and for a newer database are
  // built without it, so their expected texts stand alone.
  const std::string stop = "\r\nInstalacja przerwana!";
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string cBase;
    // The "minimum" line of the newer database's refusal shows the program version from that
    // database's own record, here 25.02.001, and not a version of the kit.
    std::string message;
  } cases[] = {
      {"no kit record", [&] { rt::fileErase(kit + "wk.dbf"); }, baza,
       std::string("Błąd otwarcia pliku .\\wk.dbf."_852) + stop},
      {"no database record", [&] { rt::fileErase(baza + "wersja.dbf"); }, baza,
       std::string("Błąd otwarcia pliku "_852) + baza + "wersja.dbf" + stop},
      // Without "/B" the record is sought in the kit folder.
      {"no /B", [] {}, "", std::string("Błąd otwarcia pliku wersja.dbf"_852) + stop},
      {"no program record", [&] { rt::fileErase(program + "wersja.dbf"); }, baza,
       std::string("Błąd otwarcia pliku ..\\wersja.dbf"_852) + stop},
      {"older kit", [&] { writeProgramRecord(program + "wersja.dbf", "25.01.050"); }, baza,
       std::string("Masz już zainstalowaną wersję 25.01.050\r\nPróba zainstalowania starszej wersji 25.01.048"_852)},
      {"newer database", [&] { writeDatabaseRecord(baza, "025.02.001", "T", "25.02.001"); }, baza,
       std::string("Bieżąca wersja Bazy jest większa od wymaganej przez program\r\n"
                   "Zainstaluj nowszą wersję programu!\r\nminimum 25.02.001"_852)},
      // The installer deletes the folder's copies before it copies the kit's.
      {"kit without qor.exe", [&] { rt::fileErase(kit + "qor.exe"); }, baza,
       "Zestaw instalacyjny nie zawiera pliku qor.exe" + stop},
      {"kit without natlib.dll", [&] { rt::fileErase(kit + "natlib.dll"); }, baza,
       "Zestaw instalacyjny nie zawiera pliku natlib.dll" + stop},
      // The uninstall entry names it.
      {"kit without un_qor.exe", [&] { rt::fileErase(kit + "un_qor.exe"); }, baza,
       "Zestaw instalacyjny nie zawiera pliku un_qor.exe" + stop},
  };
  for (const Case& c : cases) {
    writeRecords();
    c.change();
    EXPECT_EQ(stage2::versionChecks(c.cBase, v), c.message) << c.what;
    // A refusal must leave no table open either, whether the record failed to open or was read and
    // then turned down.
    EXPECT_TRUE(db::aliases().empty()) << c.what;
  }
}

// Both kit records are read before anything else and must be version
// records the installation can read again as its copies; a damaged one is
// named, and nothing is touched.
TEST_F(Checks, TheKitsRecordsAreReadFirstAndADamagedOneIsNamed) {
  const std::string stop = "\r\nInstalacja przerwana!";
  const std::string damagedText = std::string(" zestawu instalacyjnego jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
  struct Case {
    const char* what;
    std::function<void()> spoil;
    // A missing wk.dbf has a text of its own in versionChecks, and the two differing versions are
    // compared there too. The other messages come from readKitRecords, with the ending added by
    // stopped().
    std::string message;
  } cases[] = {
      {"wk.dbf missing", [&] { damage(kit + "wk.dbf", Damage::Missing); }, std::string("Błąd otwarcia pliku .\\wk.dbf."_852) + stop},
      {"wk.dbf empty", [&] { damage(kit + "wk.dbf", Damage::Empty); },
       "Plik wk.dbf zestawu instalacyjnego jest pusty" + stop},
      {"wk.dbf cut", [&] { damage(kit + "wk.dbf", Damage::Cut); }, "Plik wk.dbf" + damagedText + stop},
      {"wk.dbf not a table", [&] { damage(kit + "wk.dbf", Damage::NotATable); }, "Plik wk.dbf" + damagedText + stop},
      {"wb.dbf missing", [&] { damage(kit + "wb.dbf", Damage::Missing); },
       "Zestaw instalacyjny nie zawiera pliku wb.dbf" + stop},
      {"wb.dbf empty", [&] { damage(kit + "wb.dbf", Damage::Empty); },
       "Plik wb.dbf zestawu instalacyjnego jest pusty" + stop},
      {"wb.dbf cut", [&] { damage(kit + "wb.dbf", Damage::Cut); }, "Plik wb.dbf" + damagedText + stop},
      {"wb.dbf not a table", [&] { damage(kit + "wb.dbf", Damage::NotATable); }, "Plik wb.dbf" + damagedText + stop},
      // What the installation's copy would lack for the next run.
      {"wb.dbf without ok",
       [&] { makeTable(kit + "wb.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}}, {{"2025", "25.01.048", "025.01.048"}}); },
       "Plik wb.dbf zestawu instalacyjnego nie ma pola tekstowego ok" + stop},
      {"wk.dbf without a record",
       [&] { makeTable(kit + "wk.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}}, {}); },
       std::string("Plik wk.dbf zestawu instalacyjnego nie zawiera żadnego rekordu"_852) + stop},
      {"wk.dbf without its version", [&] { writeProgramRecord(kit + "wk.dbf", "", "025.01.048"); },
       "Plik wk.dbf zestawu instalacyjnego nie podaje wersji" + stop},
      // The database would be stamped with another version than it was upgraded to.
      {"wb.dbf of another version", [&] { writeKitDatabaseRecord(kit, "025.01.046"); },
       std::string("Wersja bazy w pliku wb.dbf (025.01.046) różni się od wersji w pliku wk.dbf (025.01.048) "
                   "zestawu instalacyjnego"_852) + stop},
  };
  for (const Case& c : cases) {
    writeRecords();
    c.spoil();
    // Taken after the damage is done, so the comparison below shows only what versionChecks itself
    // changed.
    const auto before = files();
    EXPECT_EQ(check(), c.message) << c.what;
    EXPECT_TRUE(db::aliases().empty()) << c.what;
    EXPECT_EQ(files(), before) << c.what;
  }
}

// A record that does not open, and what the database's upgrade takes, are
// refused by their real cause before anything changes: a file or folder
// that may not be written, a table another program holds, the switch
// naming a folder without a database, a missing or damaged firm list or
// lock table. A lock table another program holds passes: the lock asks.
TEST_F(Checks, ARefusalNamesItsRealCause) {
  const std::string stop = "\r\nInstalacja przerwana!";
  const std::string readOnly = " (plik lub katalog tylko do odczytu)";
  const std::string denied = std::string("Brak uprawnień do zapisu pliku "_852);
  const std::string elsewhere = std::string(" jest otwarty w innym programie (np. w QOR na innym stanowisku)"_852);
  // Nobody may write there, as a user without the right meets it.
  std::optional<roads::DeniedWrites> deniedFiles;
  // Declared after deniedFiles, which it is built on, so that it is destroyed first.
  std::optional<rt::FileSystemScope> deniedScope;
  // With newFilesOnly the existing files can still be written. The database's record then opens as
  // usual, and the refusal comes later, from the folderWritable test in upgradeProblem.
  auto denyBelow = [&](const std::string& folder, bool newFilesOnly = false) {
    deniedFiles.emplace(std::vector<std::string>{folder}, newFilesOnly);
    deniedScope.emplace(*deniedFiles);
  };
  // Keeps a file open, as another program would, until it is reset.
  std::optional<stage2_testing::HeldOpen> held;
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string cBase;  // "" : the database folder
    std::string message;
  } cases[] = {
      {"database folder not to be written", [&] { denyBelow(baza); }, "", denied + baza + "wersja.dbf" + readOnly + stop},
      {"program folder not to be written", [&] { denyBelow(program); }, "", denied + "..\\wersja.dbf" + readOnly + stop},
      {"database record held", [&] { held.emplace(baza + "wersja.dbf"); }, "", "Plik " + baza + "wersja.dbf" + elsewhere + stop},
      // The files may be written, a new one not: the upgrade makes tables.
      {"database folder without new files", [&] { denyBelow(baza, true); }, "",
       std::string("Brak uprawnień do zapisu w katalogu bazy danych "_852) + baza + stop},
      {"/B names the program folder", [] {}, "@program",
       "Przełącznik /B wskazuje katalog " + program + std::string(", w którym nie ma bazy danych QOR.\r\n"_852) +
           std::string(stage2_detail::kBaseSwitchForm) + stop},
      {"no install.dbf", [&] { damage(baza + "install.dbf", Damage::Missing); }, "",
       std::string("Baza danych nie zawiera żadnej firmy,\r\nlub uszkodzony plik \"install.dbf\""_852) + stop},
      {"install.dbf cut", [&] { damage(baza + "install.dbf", Damage::Cut); }, "",
       std::string("Baza danych nie zawiera żadnej firmy,\r\nlub uszkodzony plik \"install.dbf\""_852) + stop},
      {"no lock table", [&] { damage(baza + "str\\nazwy.dbf", Damage::Missing); }, "",
       "Brak pliku " + baza + "str\\nazwy.dbf" + stop},
      {"lock table not a table", [&] { damage(baza + "str\\nazwy.dbf", Damage::NotATable); }, "",
       "Plik " + baza + std::string("str\\nazwy.dbf jest uszkodzony (nie jest tabelą albo jest niepełny)"_852) + stop},
      {"lock table held", [&] { held.emplace(baza + "str\\nazwy.dbf"); }, "", ""},
  };
  for (const Case& c : cases) {
    // The held file and the denied folder of the last case are let go before writeRecords, which
    // has to write those same files again.
    held.reset();
    deniedScope.reset();
    writeRecords();
    c.spoil();
    const auto before = files();
    // The program folder has a wersja.dbf that opens, but without an ok field. That missing field
    // is how versionChecks tells that /B names no database.
    EXPECT_EQ(stage2::versionChecks(c.cBase == "@program" ? program : baza, v), c.message) << c.what;
    EXPECT_TRUE(db::aliases().empty()) << c.what;
    EXPECT_EQ(files(), before) << c.what;
  }
  deniedScope.reset();
}

TEST_F(Checks, AnEqualKitPasses) {
  // Only a kit older than the installed program is refused, so installing 25.01.048 over itself
  // goes on.
  writeProgramRecord(program + "wersja.dbf", "25.01.048");
  EXPECT_EQ(check(), "");
}

TEST_F(Checks, AMissingFieldIsARuntimeErrorForTheCallersTrap) {
  // The record has ok, so it passes as a database's, but it lacks BAZA. Reading that field raises
  // a runtime error instead of returning a refusal text, and the caller has to catch it.
  makeTable(baza + "wersja.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"OK", 'C', 1, 0}}, {{"2025", "25.01.020", "T"}});
  rt::ErrorPtr err = rt::trapped([&] { check(); });
  ASSERT_TRUE(err);
  EXPECT_NE(err->description.find("baza"), std::string::npos) << err->description;
}

// --- the kit's archive ----------------------------------------------------------

class KitArchive : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    // Each file holds its own name, so no two have the same bytes. Qor_Main.DLL is there for its
    // mixed case, and velmarch.exe as a program that isProgramFile does not list.
    for (const char* f : {"qor.exe", "un_qor.exe", "natlib.dll", "Qor_Main.DLL", "velmarch.exe"})
      rt::writeWholeFile(kit + f, std::string("kit ") + f);
    rt::makeFolder(kit + "txt");
    rt::writeWholeFile(kit + "txt\\faktura.txt", "template");
    // Not a real table. kitArchiveProblem never opens it, and the test that runs all the checks
    // writes a proper one over it.
    rt::writeWholeFile(kit + "wk.dbf", "record");
  }
  // The kit's archive as another tool packs it: entries named as given.
  void pack(const std::vector<std::string>& names, int factor = 6) {
    zip::ZIPLIBZIP z;
    z.compressionFactor = factor;
    ASSERT_TRUE(z.open(kit + "25.01.048.zip", zip::kModeCreate));
    // The bare names are found because the kit is the current folder, as the checks' own ".\"
    // paths also need. A failed ASSERT leaves only this helper; the test that called it runs on.
    for (const std::string& n : names) ASSERT_EQ(z.addfile(n), zip::kAdded) << n;
    ASSERT_TRUE(z.save("QORTarvolex-NB"));
  }
  std::optional<std::string> problem() { return stage2::kitArchiveProblem("25.01.048"); }
};

TEST_F(KitArchive, AgreesWithTheKitAsPackedWhateverTheCaseAndCompression) {
  EXPECT_EQ(problem(), std::nullopt) << "a kit without its archive goes on";
  // QOR.EXE in the archive stands for qor.exe on disk: isProgramFile lowers the name, and Windows
  // finds the file in any case.
  pack({"QOR.EXE", "un_qor.exe", "NATLIB.DLL", "qor_main.dll", "txt\\faktura.txt", "wk.dbf"});
  EXPECT_EQ(problem(), std::nullopt);
  // The loop goes over the archive's entries, not the kit's files, so un_qor.exe may be absent
  // from the archive. Size and CRC are those of the unpacked bytes, so the compression factor
  // makes no difference.
  pack({"qor.exe", "Natlib.dll"}, 0);
  EXPECT_EQ(problem(), std::nullopt);
}

TEST_F(KitArchive, RefusesAProgramFileChangedOrMissingAfterPacking) {
  pack({"qor.exe", "natlib.dll", "txt\\faktura.txt", "wk.dbf", "velmarch.exe"});
  // Only the program files it installs count.
  rt::writeWholeFile(kit + "txt\\faktura.txt", "other template");
  // velmarch.exe lies in the kit's root but is not among the names isProgramFile accepts, and
  // txt\faktura.txt is passed over for its backslash.
  rt::writeWholeFile(kit + "velmarch.exe", "other");
  EXPECT_EQ(problem(), std::nullopt);

  // Both texts are 14 bytes long, so the size test passes and only the CRC shows the change.
  rt::writeWholeFile(kit + "natlib.dll", "kit natlib.dlX");  // same size, other bytes
  EXPECT_EQ(problem(), std::string("Plik natlib.dll zestawu instalacyjnego różni się od zapisanego w archiwum "
                                   "25.01.048.zip.\r\nInstalacja przerwana!"_852));
  rt::writeWholeFile(kit + "natlib.dll", "kit natlib.dll");
  // A missing file is reported before its size or CRC is asked for, and with a different text from
  // a changed one.
  rt::fileErase(kit + "qor.exe");
  EXPECT_EQ(problem(), std::string("Brak pliku qor.exe zestawu instalacyjnego (jest w archiwum 25.01.048.zip).\r\n"
                                   "Instalacja przerwana!"));
}

TEST_F(KitArchive, RefusesAnArchiveItCannotRead) {
  rt::writeWholeFile(kit + "25.01.048.zip", "PK not an archive");
  EXPECT_EQ(problem(), std::string("Nie można odczytać archiwum 25.01.048.zip zestawu instalacyjnego.\r\n"
                                   "Instalacja przerwana!"_852));
  // The oncorruption handler answers false, so the failed open must leave the archive's bytes as
  // they were.
  EXPECT_EQ(stage2_testing::readFile(kit + "25.01.048.zip"), "PK not an archive");
}

// This fixture writes no records of its own, so the test adds them. The firm list and the lock
// table can stay away: the archive is checked before upgradeProblem looks for them.
TEST_F(KitArchive, IsPartOfTheChecks) {
  writeProgramRecord(kit + "wk.dbf", "25.01.048");
  writeKitDatabaseRecord(kit);
  writeDatabaseRecord(baza, "025.01.031", "T");
  writeProgramRecord(program + "wersja.dbf", "25.01.020");
  pack({"qor.exe"});
  rt::writeWholeFile(kit + "qor.exe", "changed");
  stage2::Versions v;
  EXPECT_NE(stage2::versionChecks(baza, v).find("Plik qor.exe"), std::string::npos);
}

// --- the program folder from velmarch's own path ----------------------------------

TEST(OwnPath, GivesTheParentOfItsFolderOnlyWhenThatIsTheKitsParent) {
  // "D:\Q\IN\velmarch.exe" is cut to "D:\Q\IN\", whose parent "D:\Q\" is also the kit's parent,
  // and comes back in lower case as "d:\q\". For "C:\velmarch.exe" the folder is a root without a
  // parent, and a bare "velmarch.exe" has no folder at all, so both give nullopt. The program's
  // file name plays no part.
  struct Case {
    std::string exe, kit;
    std::optional<std::string> program;
  } cases[] = {
      {"D:\\PROGRAMY\\FK\\INSTALL\\VELMARCH.EXE", "D:\\PROGRAMY\\FK\\INSTALL\\", "d:\\programy\\fk\\"},
      // A kit folder of fewer than three characters, and another name of the program.
      {"D:\\Q\\IN\\velmarch.exe", "D:\\Q\\IN\\", "d:\\q\\"},
      {"C:\\Qor\\install\\aktualizacja.exe", "c:\\QOR\\INSTALL\\", "c:\\qor\\"},
      {rt::oemToAnsi("C:\\ŁÓDŹ\\install\\velmarch.exe"_852), rt::oemToAnsi("C:\\łódź\\install\\"_852),
       rt::oemToAnsi("c:\\łódź\\"_852)},
      // Started from another folder than the one "..\" names.
      {"C:\\Temp\\velmarch.exe", "C:\\Qor\\install\\", std::nullopt},
      {"C:\\Qor\\install\\velmarch.exe", "C:\\Inny\\install\\", std::nullopt},
      {"C:\\velmarch.exe", "C:\\", std::nullopt},
      {"velmarch.exe", "C:\\Qor\\install\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stage2::programFolderOf(c.exe, c.kit), c.program) << c.exe;
}

// Started by a short (8.3) path while the current folder is in its long
// form, or the other way round, in any letter case: the same folder.
TEST(OwnPath, ShortAndLongNamesOfTheSameFolderAgree) {
  // The folders have to exist on disk, since Windows gives a short name only for a path that is
  // there.
  testing_support::TempDir dir;
  const std::string program = dir.path() + "Katalog Programu QOR\\";
  const std::string install = program + "Instalacja Nowa\\";
  ASSERT_TRUE(MAKEDIR(install));
  wchar_t buf[MAX_PATH * 2];
  // Returns the length without the closing zero, or 0 when it fails, so n is also the length of
  // the text taken from buf below.
  const DWORD n = GetShortPathNameW(rt::ansiToWide(install).c_str(), buf, MAX_PATH * 2);
  ASSERT_GT(n, 0u);
  const std::string shortInstall = rt::wideToAnsi(std::wstring_view(buf, n));
  // Short names can be turned off for a volume; the call then returns the long path and there is
  // nothing to compare.
  if (rt::upper(shortInstall) == rt::upper(install)) GTEST_SKIP() << "this system gives no short names";
  // The temporary folder's own path may already contain a short name, so the expected value goes
  // through longPath and is lowered in the OEM code page, just as programFolderOf does it.
  const std::string expected = rt::oemToAnsi(rt::lower(rt::ansiToOem(rt::longPath(program))));
  // The short form is tried on the program's side first and then on the kit's, since either path
  // may arrive shortened.
  EXPECT_EQ(stage2::programFolderOf(rt::upper(shortInstall) + "VELMARCH.EXE", install), expected) << shortInstall;
  EXPECT_EQ(stage2::programFolderOf(install + "velmarch.exe", rt::lower(shortInstall)), expected) << shortInstall;
  // A short path must not match just any folder: here the kit's parent is "Inny\", so the answer
  // is nullopt.
  EXPECT_EQ(stage2::programFolderOf(shortInstall + "velmarch.exe", dir.path() + "Inny\\install\\"), std::nullopt);
}

}  // namespace
