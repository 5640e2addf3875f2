// The real velmarch.exe of this build under Wine, in the install\ folder of a
// generated program folder with a generated update kit, the database on the
// prefix's mapped drive in a folder with a blank in its name; its boxes
// answered from outside by the driver, QOR's restart recorded by the
// stand-in qor.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>

#include "engine/db_testing.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/text.h"
#include "platform/zip/zip.h"
#include "sample/program.h"
#include "sample/sample.h"
#include "stage2/install_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/driver.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using engine_testing::fieldOf;
using stage2_testing::readFile;
using stage2_testing::rowsOf;
using testing_support::TempDir;

namespace {

constexpr const char* kKitQor = "25.01.048";
const std::string kKitBaza = sample::kNewestVersion;

class VelmarchRun : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    ASSERT_FALSE(harness::builtProgram("velmarch").empty()) << "velmarch.exe is built beside the tests";
    const std::string drive = harness::mappedDrive();
    ASSERT_FALSE(drive.empty()) << "the test prefix maps X:";
    program = dir.file("Qor\\");
    kit = program + "install\\";
    own = drive + "velmarch" + std::to_string(GetCurrentProcessId()) + "\\";
    base = own + "Moje Dane\\";
    ASSERT_TRUE(MAKEDIR(kit));
    ASSERT_TRUE(MAKEDIR(base));
  }
  void TearDown() override {
    if (!own.empty()) testing_support::removeTree(own);
    TablesTest::TearDown();
  }

  // The installation: program folder at programQor, database at dbVersion
  // with its firms, the kit unpacked in install\ with its archive.
  void install(const std::string& dbVersion, std::vector<sample::FirmEntry> firms,
               const std::string& programQor = "25.01.020") {
    sample::DatabaseSpec d;
    d.version = dbVersion;
    d.qor = "25.01.045";  // not the program folder's: the steps follow the folder's own record
    d.firms = std::move(firms);
    sample::writeDatabase(base, d);
    addStation("KOMP1");
    sample::ProgramFolderSpec p;
    p.qor = programQor;
    p.cBaza = base;
    sample::writeProgramFolder(program, p);
    for (const char* lib : {"pscript.dll", "w98_pscript.dll"}) rt::writeWholeFile(program + lib, "old");
    sample::writeKitDatabaseSide(kit);
    sample::writeKitProgramSide(kit);
    ASSERT_TRUE(programs.write(kit, program));
    ASSERT_TRUE(rt::fileCopy(harness::builtProgram("velmarch"), kit + "velmarch.exe"));
    packKit();
    ASSERT_TRUE(rt::writeWholeFile(kit + "error.log", "old log"));
  }
  // The files of a folder itself with their bytes.
  static std::map<std::string, std::string> roadFiles(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const rt::DirEntry& e : rt::directory(folder + "*.*", "DHS")) out[e.name] = readFile(folder + e.name);
    return out;
  }
  void addStation(const std::string& name) {
    ASSERT_TRUE(db::use(base + "str\\nazwy.dbf", "st", false));
    ASSERT_TRUE(db::area().append());
    db::area().put("nazwa", rt::Value(name));
    db::area().close();
  }
  // The kit's archive as the kit comes: every file of its root.
  void packKit() {
    engine_testing::CurrentFolder here(kit);
    zip::ZIPLIBZIP z;
    ASSERT_TRUE(z.open(std::string(kKitQor) + ".zip", zip::kModeCreate));
    for (const rt::DirEntry& e : rt::directory("*.*")) {
      if (e.name.rfind(std::string(kKitQor) + ".zip", 0) == 0) continue;  // the archive being written
      ASSERT_EQ(z.addfile(e.name), zip::kAdded) << e.name;
    }
    ASSERT_TRUE(z.save("QORTarvolex-NB"));
  }

  // velmarch started in the kit folder as QOR starts it.
  std::unique_ptr<harness::Process> start(const std::string& args) {
    harness::StartOptions o;
    o.folder = kit;
    auto p = std::make_unique<harness::Process>(kit + "velmarch.exe", args, o);
    EXPECT_TRUE(p->started()) << p->startError();
    return p;
  }
  std::string road() { return "/NKomp1 /B" + rt::strTran(base, " ", "#$") + " /H1"; }

  // The text of the box of that title, then its button pressed.
  std::string answer(harness::Driver& d, std::string_view title852, int button = IDOK) {
    harness::Hwnd box = d.waitWindow(title852);
    EXPECT_NE(box, nullptr) << title852;
    if (!box) return "<no box>";
    std::string text;
    for (const harness::Control& c : d.controls(box))
      if (c.className == "Static" && !c.text.empty()) text += c.text;
    EXPECT_TRUE(d.pressId(box, button));
    d.waitGone(box);
    return text;
  }
  // The text of the box of a run started while another process holds path,
  // its button pressed; the run's level.
  int refusedWhileHeld(const std::string& path, std::string& text) {
    storage_testing::Holder holder(dir, "file", path);
    EXPECT_TRUE(holder.holding()) << path;
    auto p = start(road());
    harness::Driver d(p->pid());
    d.timeoutMs = 120000;
    text = answer(d, "Błąd!"_852);
    return p->wait(30000);
  }
  std::vector<harness::QorStart> starts() { return stage2_testing::recordedStarts(program); }
  void expectRestarted() {
    const auto s = starts();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(rt::upper(s[0].folder), rt::upper(program));
    EXPECT_EQ(s[0].commandLine, "/I \"/NKOMP1\"");
  }
  // Nothing of the installation changed: the old program back, its folder as it was.
  void expectRestored() {
    EXPECT_TRUE(readFile(program + "qor.exe") == programs.oldProgram) << "the old program";
    EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
    EXPECT_EQ(readFile(program + "natlib.dll"), sample::programFileBytes("old", "25.01.020", "natlib.dll"));
  }

  TempDir desktop, menu;
  harness::ShellFoldersScope folders{desktop.path(), menu.path()};
  stage2_testing::RegistryOf2025Scope registry;
  stage2_testing::StandInPrograms programs;
  std::string program, kit, own, base;
};

sample::FirmEntry firm(int nr, const std::string& version) {
  sample::FirmEntry f;
  f.nr = nr;
  f.firm.version = version;
  return f;
}

TEST_F(VelmarchRun, TheRoad) {
  install("024.12.999", {firm(1, "024.12.999"), firm(7, "025.01.031"), firm(12, kKitBaza)});
  rt::makeFolder(base + "install");
  rt::writeWholeFile(base + "install\\25.01.020.zip", "older kit");
  rt::writeWholeFile(desktop.file("z.txt"), "user's own");
  const std::string firm12 = readFile(base + "firma12\\ks_dok.dbf");

  auto p = start(road());
  EXPECT_EQ(p->wait(300000), 0);

  // The program file.
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.kitProgram) << "the kit's program";
  EXPECT_FALSE(rt::fileExists(kit + "error.log"));
  // The database and its firms.
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"baza", kKitBaza}, {"qor", kKitQor}, {"rok", "2025"}, {"ok", "T"}})
    EXPECT_EQ(fieldOf(base + "wersja.dbf", field), value) << field;
  for (int nr : {1, 7, 12}) EXPECT_EQ(fieldOf(base + "firma" + std::to_string(nr) + "\\wersja.dbf", "baza"), kKitBaza);
  EXPECT_EQ(readFile(base + "firma12\\ks_dok.dbf"), firm12);
  for (const auto& r : rowsOf(base + "install.dbf")) EXPECT_EQ(r.values[2].text(), "") << r.values[0].num();
  EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
  // The kit kept once in the database's install\.
  EXPECT_EQ(rt::directory(base + "install\\*.*").size(), 1u);
  EXPECT_EQ(readFile(base + "install\\25.01.048.zip"), readFile(kit + "25.01.048.zip"));
  // The program folder: the kit's record and completion copy, the steps its own record chose.
  EXPECT_EQ(readFile(program + "wersja.dbf"), readFile(kit + "wk.dbf"));
  EXPECT_EQ(readFile(program + "DllOk.txt"), readFile(kit + "wk.dbf"));
  EXPECT_FALSE(rt::fileExists(program + "pscript.dll"));
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), sample::programFileBytes("kit", kKitQor, "txt\\faktura.txt"));
  // The registry with velmarch's versions, the desktop left as the user had it.
  winsvc::REGKEY key("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\2025");
  ASSERT_TRUE(key.Status());
  EXPECT_EQ(key.GetValue("Wersja_Programu").text(), kKitQor);
  EXPECT_EQ(key.GetValue("Wersja_Bazy").text(), kKitBaza);
  EXPECT_EQ(key.GetValue("Program").text(), rt::oemToAnsi(rt::lower(rt::ansiToOem(program))));
  EXPECT_EQ(key.GetValue("Baza").text(), base);
  EXPECT_EQ(readFile(desktop.file("z.txt")), "user's own");
  EXPECT_TRUE(rt::fileExists(desktop.file("Qor 2025.lnk")));
  // The duration under velmarch's class 4, in the station's own row.
  const auto stations = rowsOf(base + "str\\nazwy.dbf");
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_GT(stations[0].values[13].num(), 0);
  expectRestarted();
}

TEST_F(VelmarchRun, AFailingFirmIsReportedAndTheRunCompletes) {
  sample::FirmEntry broken = firm(7, "025.01.031");
  broken.firm.omit.insert("p_fcfg");  // the step of 025.01.036 widens it
  install("025.01.031", {firm(1, "025.01.031"), broken, firm(9, "025.01.031")});
  auto p = start(road());
  harness::Driver d(p->pid());
  d.timeoutMs = 300000;
  EXPECT_EQ(answer(d, "Błedy"_852), "Część firm nie została przetworzona!\r\nzaznaczono je w menu wyboru firmy"_852);
  EXPECT_EQ(p->wait(60000), 0);

  std::vector<std::string> gdzie;
  for (const auto& r : rowsOf(base + "install.dbf")) gdzie.push_back(r.values[2].text());
  EXPECT_EQ(gdzie, (std::vector<std::string>{"", std::string("Błąd"_852), ""}));
  EXPECT_EQ(fieldOf(base + "firma7\\wersja.dbf", "baza"), "025.01.032");
  EXPECT_EQ(fieldOf(base + "firma9\\wersja.dbf", "baza"), kKitBaza);
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "baza"), kKitBaza);
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "ok"), "N");
  const std::string report = readFile(base + "public\\ins_raport.txt");
  const std::string firstLines = "      Raport z instalacji wersji: 25.01.048\r\n" + std::string(59, '-') + "\r\n" +
                                 rt::oemToAnsi("Błąd instalacji:  (0007): "_852);
  EXPECT_NE(report.find(firstLines), std::string::npos) << report;
  EXPECT_NE(report.find("p_fcfg"), std::string::npos) << "the error's description";
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.kitProgram) << "the kit's program";
  expectRestarted();
}

// A firm whose record of an interrupted step is damaged: the box says which
// firm was left as it is, why, and what to do; the report names the record;
// the firm's files stay as they were and the other firm is upgraded.
TEST_F(VelmarchRun, ADamagedStepJournalIsShownWithWhatToDo) {
  install("025.01.046", {firm(1, "025.01.046"), firm(2, "025.01.046")});
  const std::string firm2 = base + "firma2\\";
  ASSERT_TRUE(
      rt::writeWholeFile(firm2 + "krok.~jr", rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|krok.~kp\\1\n")));
  const auto before = roadFiles(firm2);
  auto p = start(road());
  harness::Driver d(p->pid());
  d.timeoutMs = 300000;
  EXPECT_EQ(answer(d, "Błedy"_852),
            "Część firm nie została przetworzona!\r\nzaznaczono je w menu wyboru firmy\r\n"
            "Pliki firmy nr 0002 pozostawiono bez zmian: zapis przerwanego kroku\r\n"
            "aktualizacji jest uszkodzony albo z firmą pracowano po jego przerwaniu.\r\n"
            "Odtwórz katalog takiej firmy z kopii bazy danych zrobionej przed aktualizacją\r\n"
            "albo poproś o pomoc (szczegóły w pliku public\\ins_raport.txt bazy danych)."_852);
  EXPECT_EQ(p->wait(60000), 0);
  EXPECT_EQ(fieldOf(base + "firma1\\wersja.dbf", "baza"), kKitBaza);
  EXPECT_TRUE(before == roadFiles(firm2)) << "the firm's files were touched";
  const std::string report = readFile(base + "public\\ins_raport.txt");
  EXPECT_NE(report.find(rt::oemToAnsi("Firma nie została zaktualizowana: zapis przerwanego kroku aktualizacji"_852)),
            std::string::npos)
      << report;
  EXPECT_NE(rt::lower(report).find(rt::lower(firm2) + "krok.~jr" + rt::oemToAnsi(" jest uszkodzony."_852)),
            std::string::npos)
      << report;
  expectRestarted();
}

TEST_F(VelmarchRun, AnOlderKitIsRefusedAndTheProgramPutBack) {
  install(kKitBaza, {firm(1, kKitBaza)}, "25.01.050");
  auto p = start(road());
  harness::Driver d(p->pid());
  EXPECT_EQ(answer(d, "Błąd!"_852),
            "Masz już zainstalowaną wersję 25.01.050\r\nPróba zainstalowania starszej wersji 25.01.048"_852);
  EXPECT_EQ(p->wait(30000), 1);
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.oldProgram) << "the old program";
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  expectRestarted();
}

TEST_F(VelmarchRun, WithoutTheDatabaseSwitchNothingIsInstalled) {
  install(kKitBaza, {firm(1, kKitBaza)});
  // Each refusal says what is wrong with the switch and what it must be.
  const std::string form =
      std::string("\r\nPrzełącznik /B musi podawać katalog bazy danych QOR zakończony znakiem \\ (spacje jako #$), np. /BC:\\Dane#$QOR\\"
                  "\r\nInstalacja przerwana!"_852);
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"/NKomp1 /H1", std::string("Brak przełącznika /B z katalogiem bazy danych."_852)},
      {"/NKomp1 /b" + rt::strTran(base, " ", "#$") + " /H1",
       std::string("Przełącznik /b napisano małą literą: katalog bazy danych podaje tylko /B."_852)},
  };
  for (const auto& [args, why] : runs) {
    rt::fileErase(program + harness::kQorStartsLog);
    auto p = start(args);
    harness::Driver d(p->pid());
    EXPECT_EQ(answer(d, "Błąd!"_852), why + form) << args;
    EXPECT_EQ(p->wait(30000), 1);
    expectRestored();
    expectRestarted();
  }
}

TEST_F(VelmarchRun, AKitFileChangedAfterPackingIsRefused) {
  install("025.01.031", {firm(1, "025.01.031")});
  rt::writeWholeFile(kit + "natlib.dll", "changed on the way");
  auto p = start(road());
  harness::Driver d(p->pid());
  EXPECT_EQ(answer(d, "Błąd!"_852),
            "Plik natlib.dll zestawu instalacyjnego różni się od zapisanego w archiwum 25.01.048.zip.\r\n"
            "Instalacja przerwana!"_852);
  EXPECT_EQ(p->wait(30000), 1);
  expectRestored();
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "baza"), "025.01.031");
  expectRestarted();
}

// The installer deletes the folder's library before it copies the kit's: a
// kit without it is refused before anything changes, the file named.
TEST_F(VelmarchRun, AKitWithoutItsLibraryIsRefused) {
  install("025.01.031", {firm(1, "025.01.031")});
  rt::fileErase(kit + "natlib.dll");
  auto p = start(road());
  harness::Driver d(p->pid());
  EXPECT_EQ(answer(d, "Błąd!"_852), "Zestaw instalacyjny nie zawiera pliku natlib.dll\r\nInstalacja przerwana!");
  EXPECT_EQ(p->wait(30000), 1);
  expectRestored();
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "baza"), "025.01.031");
  expectRestarted();
}

TEST_F(VelmarchRun, TheLockHeldElsewhereIsAskedForAgainAndNoRestores) {
  install("025.01.031", {firm(1, "025.01.031")});
  storage_testing::Holder holder(dir, "excl", base + "str\\nazwy.dbf");
  ASSERT_TRUE(holder.holding());
  auto p = start(road());
  harness::Driver d(p->pid());
  const std::string question(std::string_view("Ktoś pracuje z bazą danych. Czy spróbować jeszcze raz?"_852));
  EXPECT_EQ(answer(d, "Błąd!"_852, IDYES), question);
  EXPECT_EQ(answer(d, "Błąd!"_852, IDNO), question);
  EXPECT_EQ(p->wait(30000), 1);
  expectRestored();
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "baza"), "025.01.031");
  expectRestarted();
}

TEST_F(VelmarchRun, AnErrorPastTheDatabaseStartKeepsTheKitsProgram) {
  install("025.01.031", {firm(1, "025.01.031")});
  // A shared table the database's upgrade reads, damaged: the checks do not read it.
  rt::writeWholeFile(base + "public\\puter.dbf", "damaged");
  auto p = start(road());
  harness::Driver d(p->pid());
  d.timeoutMs = 120000;
  EXPECT_NE(answer(d, "Błąd!"_852).find("puter.dbf"), std::string::npos);
  EXPECT_EQ(p->wait(30000), 1);
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.kitProgram) << "the kit's program";
  EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram) << "the old program set aside";
  EXPECT_EQ(fieldOf(base + "wersja.dbf", "baza"), "025.01.031");
  expectRestarted();
}

// The window the run shows while it works: a fixed border, not sizeable.
TEST_F(VelmarchRun, TheProgressWindowHasAFixedBorder) {
  install(kKitBaza, {firm(1, kKitBaza)});
  auto p = start(road());
  harness::Driver d(p->pid());
  harness::Hwnd w = d.waitWindow("Instalacja programu QOR wersja 25.01.048");
  ASSERT_NE(w, nullptr);
  const LONG_PTR style = GetWindowLongPtrW(static_cast<HWND>(w), GWL_STYLE);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_NE(style & WS_CAPTION, 0);
  EXPECT_EQ(p->wait(300000), 0);
  expectRestarted();
}

// The refusals of the start, each with the old program put back and QOR
// started again: a qor.exe held open, velmarch started from another folder
// than its program folder's install\, a runtime error inside the checks.
TEST_F(VelmarchRun, TheStartsRefusalsPutTheOldProgramBack) {
  install(kKitBaza, {firm(1, kKitBaza)});
  std::string text;
  EXPECT_EQ(refusedWhileHeld(program + "qor.exe", text), 1);
  EXPECT_EQ(text, "Coś \"trzyma\" plik qor.exe \r\nZamknij program QOR i spróbuj jeszcze raz."_852);
  // Nothing changed; the held file could not be started again meanwhile.
  expectRestored();

  rt::fileErase(program + harness::kQorStartsLog);
  const std::string elsewhere = own + "inny\\";
  ASSERT_TRUE(MAKEDIR(elsewhere));
  ASSERT_TRUE(rt::fileCopy(kit + "velmarch.exe", elsewhere + "velmarch.exe"));
  {
    harness::StartOptions o;
    o.folder = kit;
    harness::Process p(elsewhere + "velmarch.exe", road(), o);
    ASSERT_TRUE(p.started());
    harness::Driver d(p.pid());
    EXPECT_EQ(answer(d, "Błąd!"_852),
              "Instalator musi być uruchomiony z katalogu install\\ programu QOR.\r\nInstalacja przerwana!"_852);
    EXPECT_EQ(p.wait(30000), 1);
  }
  expectRestored();
  expectRestarted();

  rt::fileErase(program + harness::kQorStartsLog);
  // The database's record without its field baza.
  storage_testing::makeTable(base + "wersja.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"OK", 'C', 1, 0}},
                             {{"2025", "25.01.045", "T"}});
  {
    auto p = start(road());
    harness::Driver d(p->pid());
    const std::string shown = answer(d, "Błąd!"_852);
    EXPECT_NE(rt::lower(shown).find("baza"), std::string::npos) << "the error's description: " << rt::oemToUtf8(shown);
    EXPECT_EQ(p->wait(30000), 1);
  }
  expectRestored();
  const auto s = starts();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].commandLine, "/I \"/NKOMP1\"");
}

// A kit without one of its folders: every other file arrives, the run ends
// normally, and the box tells that the program is not complete; the folder's
// record keeps the old version, so the next run installs again.
TEST_F(VelmarchRun, AnIncompleteCopyIsToldAndCertifiesNothing) {
  install(kKitBaza, {firm(1, kKitBaza)});
  testing_support::removeTree(kit + "vorlamp");
  const std::string oldRecord = readFile(program + "wersja.dbf");
  auto p = start(road());
  harness::Driver d(p->pid());
  d.timeoutMs = 300000;
  EXPECT_EQ(answer(d, "Błąd!"_852),
            "Nie wszystkie pliki programu zostały zainstalowane.\r\nUruchom instalację jeszcze raz."_852);
  EXPECT_EQ(p->wait(60000), 0);
  EXPECT_EQ(readFile(program + "wersja.dbf"), oldRecord);
  EXPECT_FALSE(rt::fileExists(program + "DllOk.txt"));
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.kitProgram) << "the kit's program";
  EXPECT_FALSE(rt::fileExists(program + "qor.bak"));
  expectRestarted();
}

TEST_F(VelmarchRun, AHeldOldCopyEndsTheRunBeforeAnyChange) {
  install(kKitBaza, {firm(1, kKitBaza)});
  rt::writeWholeFile(program + "qor.bak", "older program");
  std::string text;
  EXPECT_EQ(refusedWhileHeld(program + "qor.bak", text), 1);
  EXPECT_EQ(text, "Coś \"trzyma\" plik qor.bak \r\nPonownie uruchom komputer i spróbuj jeszcze raz."_852);
  EXPECT_TRUE(readFile(program + "qor.exe") == programs.oldProgram) << "the old program";
  EXPECT_EQ(readFile(program + "qor.bak"), "older program");
  EXPECT_FALSE(rt::fileExists(program + harness::kQorStartsLog));
}

// velmarch's run ended by an exception at each of its named parts (the
// shipped run with a fault, stage2/testprogs/velmarch_failing.cpp), the
// swap's own inside it among them: every ending shows the error, starts QOR
// again once and leaves the program file as far as the run came: the old
// program in place before the point of no return (the old program files'
// removal), the kit's from it on, qor.bak gone only once the end deleted it.
TEST_F(VelmarchRun, AnExceptionAtEveryPartEndsWithTheProgramFileAsFarAsTheRunCame) {
  struct Case {
    const char* part;
    bool kitsProgram, backupKept;
  } cases[] = {
      {"program start", false, false}, {"guard", false, false},       {"start", false, false},
      {"old backup", false, false},    {"program copied", false, false}, {"swap", false, false},
      {"checks", false, false},        {"window", false, false},
      {"lock", false, false},          {"database", false, false},    {"zip kit", false, false},
      {"folders", false, false},       {"old files", true, true},     {"kit files", true, true},
      {"program steps", true, true},   {"records", true, true},       {"program files", true, true},
      {"report", true, true},          {"old copy", true, false},     {"speed", true, false},
      {"main", true, false},           {"exit procedure", true, false},
  };
  const std::string failing = testing_support::testProgram("velmarch_failing");
  ASSERT_FALSE(failing.empty());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // Folders of the case's own: an ended run's image may be held for a moment.
    program = dir.file("Qor" + std::to_string(++n) + "\\");
    kit = program + "install\\";
    base = own + "Dane " + std::to_string(n) + "\\";
    ASSERT_TRUE(MAKEDIR(kit));
    ASSERT_TRUE(MAKEDIR(base));
    install(kKitBaza, {firm(1, kKitBaza)});
    ASSERT_TRUE(rt::fileCopy(failing, kit + "velmarch.exe"));
    harness::StartOptions o;
    o.folder = kit;
    o.environment = {{"QOR_FAIL_AT", std::string(c.part)}};
    harness::Process p(kit + "velmarch.exe", road(), o);
    ASSERT_TRUE(p.started()) << p.startError();
    harness::Driver d(p.pid());
    d.timeoutMs = 120000;
    EXPECT_EQ(answer(d, "Błąd!"_852), "Injected failure at " + std::string(c.part));
    EXPECT_EQ(p.wait(60000), 1);
    EXPECT_TRUE(readFile(program + "qor.exe") == (c.kitsProgram ? programs.kitProgram : programs.oldProgram))
        << (c.kitsProgram ? "the kit's program" : "the old program");
    EXPECT_EQ(rt::fileExists(program + "qor.bak"), c.backupKept);
    if (c.backupKept) {
      EXPECT_TRUE(readFile(program + "qor.bak") == programs.oldProgram);
    }
    const auto s = starts();
    ASSERT_EQ(s.size(), 1u);
    // Before its start read the switches the run knows no workstation name.
    const bool named = std::string(c.part) != "program start" && std::string(c.part) != "guard";
    EXPECT_EQ(s[0].commandLine, named ? "/I \"/NKOMP1\"" : "/I");
  }
}

}  // namespace
