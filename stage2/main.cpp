// velmarch's run from its start to QOR's restart. Once qor.exe is set aside
// the rest runs under one guard: whatever error no part traps ends the run
// with its description shown and QOR started again, never without a qor.exe.
#include <exception>
#include <functional>
#include <utility>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/program_start.h"
#include "engine/speed.h"
#include "platform/gui/gui.h"
#include "platform/rt/clock.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/profile.h"
#include "platform/rt/testing.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "stage2/testing.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace stage2_detail {

bool& pastPointOfNoReturn() {
  static bool past = false;
  return past;
}

namespace {
struct TestRun {
  TestRun(std::string path, std::function<void(std::string_view)> point)
      : ownPath(std::move(path)), at(std::move(point)), parts([this](std::string_view part) {
          if (at) at(part);
        }) {}
  std::string ownPath;
  std::function<void(std::string_view)> at;
  rt_testing::PartsScope parts;  // the parts of the run's chains reach at too
};
TestRun* g_testRun = nullptr;
}  // namespace

std::string ownPath() { return g_testRun ? g_testRun->ownPath : rt::exeName(); }

void reach(std::string_view point) {
  if (g_testRun && g_testRun->at) g_testRun->at(point);
}

}  // namespace stage2_detail

namespace stage2_testing {

RunScope::RunScope(std::string ownPath, std::function<void(std::string_view)> at) {
  stage2_detail::g_testRun = new stage2_detail::TestRun{std::move(ownPath), std::move(at)};
}
RunScope::~RunScope() {
  delete stage2_detail::g_testRun;
  stage2_detail::g_testRun = nullptr;
}

}  // namespace stage2_testing

namespace stage2 {

namespace {

using stage2_detail::kCrLf;
using stage2_detail::kTitleError;
using stage2_detail::lines;

constexpr const char* kProductKey = "HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\";

std::string withBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string textOf(const rt::Value& v) { return v.isText() ? v.text() : std::string(); }

void readPreviousInstallation(rt::ProgramVars& v) {
  winsvc::REGKEY key(std::string(kProductKey) + std::string(kRok));
  if (key.Status()) {
    key.MoveDown(kRok);
    v.cProgram = textOf(key.GetValue("Program"));
    v.cBaza = textOf(key.GetValue("Baza"));
  }
  v.cProgram = rt::ansiToOem(v.cProgram);
  v.cBaza = rt::ansiToOem(v.cBaza);
}

gui::Dialog* createWindow() {
  gui::DialogOptions o;
  o.title = "Instalacja programu QOR";
  o.size = {500, 110};
  const gui::Vec desktop = gui::desktopSize();
  o.pos = {static_cast<double>(static_cast<long>(desktop[0] / 2)) - 250,
           static_cast<double>(static_cast<long>(desktop[1] / 2)) - 55};
  o.taskList = true;
  o.minButton = true;
  o.maxButton = false;
  o.sysMenu = true;
  o.titleBar = true;
  o.alwaysOnTop = true;
  o.sizeable = false;
  o.icon = 100;
  gui::Dialog* w = gui::createDialog(o);
  // The run cannot be stopped from its window.
  w->onClose = [] {};
  return w;
}

void showWindow(gui::Dialog* w) {
  gui::Window* area = w->drawingArea();
  area->setBackground(gui::kPaleYellow);
  area->setForeground(gui::kDarkGrey);
  area->setFont(gui::Font::compound("10.Arial"));
  gui::setAppWindow(w);
  w->show();
  w->setFocus();
  LICZNIK({6, 6}, gui::areaSize(w)[0] - 12, 11, "Przygotowanie do instalacji (1)...", area);
}

void closeTables() { db::closeAll(); }

// The kit folder the run started in.
std::string& kitFolder() {
  static std::string folder;
  return folder;
}

// The program folder becomes the current folder and its qor.exe is started
// by its full name (a bare name would find the kit's copy beside velmarch).
void restartQor() {
  rt::changeFolder(kitFolder() + "..\\");
  rt::runDetached("\"" + rt::currentFolder() + "qor.exe\" " + restartArguments());
}

void restoreOrSay(int pauseHundredths) {
  if (restoreProgramFile(pauseHundredths) == Restore::BackupStays)
    messageBox(lines({"Nie udało się przywrócić pliku qor.exe z kopii qor.bak."_852,
                      "Zmień nazwę pliku qor.bak na qor.exe w katalogu programu."_852}),
               kTitleError);
}

// The kit's qor.exe in the program folder when none is there. When it
// cannot be put there either, the user is told what to do with qor.bak:
// the old program does not fit the installation any more. false then.
bool keepKitProgram() {
  if (!rt::fileExists("..\\qor.exe")) FCOPY(".\\qor.exe", "..\\qor.exe");
  if (rt::fileExists("..\\qor.exe")) return true;
  messageBox(lines({"Nie udało się zainstalować pliku qor.exe w katalogu programu."_852,
                    "Poprzedni program został w pliku qor.bak: nie pasuje on już do instalacji."_852,
                    "Skopiuj plik qor.exe z katalogu install\\ do katalogu programu, a plik qor.bak usuń."_852}),
             kTitleError);
  return false;
}

// The guard's handler: an error that can be retried is offered again, as
// the standard handler offers it; Cancel, and any other error, ends the run.
rt::ErrorHandler guardHandler() {
  return [](const rt::ErrorPtr& e) -> rt::Recovery {
    if (e->canRetry && rt::ui().choose(rt::errorMessage(*e), "Error", {"Cancel", "Retry"}) == 2)
      return rt::Recovery::Retry;
    throw rt::Break{e};
  };
}

// The end of a run that upgraded the database: what of it failed, each in
// a box of its own.
void tellDatabaseFailures(const engine::DatabaseOutcome& outcome) {
  if (!outcome.failedFirms.empty())
    messageBox(lines({"Część firm nie została przetworzona!"_852, "zaznaczono je w menu wyboru firmy"}), "Błedy"_852);
  if (outcome.sharedIndexesFailed)
    messageBox(lines({"Nie udało się utworzyć indeksów tabel wspólnych bazy danych."_852,
                      "Szczegóły w pliku public\\ins_raport.txt bazy danych. Uruchom instalację jeszcze raz."_852}),
               "Błedy"_852);
  if (outcome.stampFailed)
    messageBox(lines({"Nie udało się zapisać wersji bazy danych w pliku \"wersja.dbf\"."_852,
                      "Uruchom instalację jeszcze raz."_852}),
               "Błedy"_852);
}

// The lock on the database, asked for again while somebody works with it;
// false when the user said No.
bool takeDatabaseLock(const std::string& cBase) {
  while (!USEEX(cBase + "str\\nazwy.dbf", "sem"))
    if (confirmBox("Ktoś pracuje z bazą danych. Czy spróbować jeszcze raz?"_852, kTitleError, kButtonsYesNo,
                   kIconQuestion) == kAnswerNo)
      return false;
  return true;
}

// The kit's archive kept in the database folder's install\ as the only file
// there. Older kits go only once the new one is in: a kit without its
// archive, or a failed copy, leaves the folder as it was.
void keepZipKit(const std::string& cBase, const std::string& cPrgNew) {
  const std::string folder = cBase + "install\\";
  const std::string name = cPrgNew + ".zip";
  if (rt::fileExists(folder + name) || !rt::fileExists(".\\" + name)) return;
  if (FCOPY(".\\" + name, folder + name)) DEL_KAT(folder, "*.*", "," + rt::upper(rt::ansiToOem(name)) + ",");
}

std::string describe(const rt::Error& e) { return rt::strTran(rt::errorMessage(e), ";", kCrLf); }

// Everything from the swap on; returns the program's level.
int runAfterBackup(const std::string& cBase, gui::Dialog* oWin) {
  const Swap swap = swapProgramFile();

  // The checks' own trap was installed before the swap; errors in them are
  // shown with their description.
  Versions v;
  std::string cErr;
  rt::ErrorPtr checkError = rt::trapped([&] {
    if (swap.hadProgram && !swap.setAside) {
      cErr = lines({"Coś \"trzyma\" plik qor.exe "_852, "Zamknij program QOR i spróbuj jeszcze raz."_852});
      return;
    }
    cErr = versionChecks(cBase, v);
    if (!cErr.empty()) return;
    if (!v.cPrgNew.empty()) oWin->setCaption("Instalacja programu QOR wersja " + v.cPrgNew);
    if (!programFolderOf(stage2_detail::ownPath(), rt::currentFolder()))
      cErr = lines({"Instalator musi być uruchomiony z katalogu install\\ programu QOR."_852, "Instalacja przerwana!"});
  });
  if (checkError) cErr = describe(*checkError);
  if (!cErr.empty()) {
    closeTables();
    rt::clock().pause(50);
    restoreOrSay(50);
    confirmBox(cErr, kTitleError, kButtonsOk, kIconError);
    restartQor();
    oWin->destroy();
    return 1;
  }

  stage2_detail::reach("checked");
  showWindow(oWin);
  if (v.databaseNeedsWork() && !takeDatabaseLock(cBase)) {
    restoreOrSay(10);
    LICZNIK("DEL");
    closeTables();
    restartQor();
    oWin->destroy();
    return 1;
  }

  engine::DatabaseOutcome database;
  const engine::RunTimer timer;
  if (v.databaseNeedsWork()) {
    database = INSTALUJ_BAZE(cBase, v.cDbOld, v.cDbNew, v.cPrgNew);
    stage2_detail::reach("database");
  }
  closeTables();
  keepZipKit(cBase, v.cPrgNew);
  const InstalujPrgResult installed = INSTALUJ_PRG(cBase, v.cDbQor);
  const double elapsed = timer.seconds();

  tellDatabaseFailures(database);
  if (!installed.complete())
    messageBox(lines({"Nie wszystkie pliki programu zostały zainstalowane."_852, "Uruchom instalację jeszcze raz."_852}),
               kTitleError);
  // The old copy goes only once the kit's program is in its place.
  if (keepKitProgram()) stage2_detail::deleteBackupAtEnd();
  closeTables();
  engine::ZAPISZ_PREDKOSC(elapsed, cBase);

  LICZNIK("DEL");
  oWin->destroy();
  restartQor();
  return 0;
}

}  // namespace

void GUISYS() {}

int MAIN(const std::vector<std::string>& args) {
  rt::ProgramVars& v = rt::vars();
  kitFolder() = rt::currentFolder();
  v.roczek = std::string(kRok);
  v.nazwa_sieciowa.clear();
  const Switches switches = readSwitches(args);
  if (switches.name) v.nazwa_sieciowa = rt::upper(rt::ansiToOem(*switches.name));

  v.cPulpit.clear();
  v.cMenu.clear();
  v.cProgram.clear();
  v.cBaza.clear();
  DEL_FILE(".\\error.log");
  const winsvc::ShellFolders shell = winsvc::SHELL_FOLDERS();
  v.cPulpit = shell.desktop;
  v.cMenu = shell.programs;
  readPreviousInstallation(v);
  if (!v.cPulpit.empty()) {
    v.cPulpit = withBackslash(v.cPulpit);
    if (!winsvc::DESKTOP_WRITABLE(v.cPulpit)) v.cPulpit.clear();
  }
  v.cMenu = withBackslash(v.cMenu);
  v.cProgram = withBackslash(v.cProgram);
  v.cBaza = withBackslash(v.cBaza);
  const std::string cBase = databaseFolder(switches.base);

  STARTINIT();
  gui::Dialog* oWin = createWindow();

  if (!deleteOldBackup()) {
    messageBox(lines({"Coś \"trzyma\" plik qor.bak "_852, "Ponownie uruchom komputer i spróbuj jeszcze raz."_852}),
               kTitleError);
    rt::changeFolder(kitFolder() + "..\\");
    oWin->destroy();
    return 1;
  }
  v.lpp_alfabet = collationAlphabet();
  rt::clock().pause(50);

  // The guard: from here on no error leaves the run without a qor.exe.
  stage2_detail::pastPointOfNoReturn() = false;
  int level = 1;
  std::string failure;
  rt::ErrorPtr err;
  {
    rt::ErrorHandlerScope guard(guardHandler());
    err = rt::protect([&] {
      try {
        level = runAfterBackup(cBase, oWin);
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
  }
  if (err) failure = describe(*err);
  if (err || !failure.empty()) {
    closeTables();
    LICZNIK("DEL");
    if (stage2_detail::pastPointOfNoReturn())
      keepKitProgram();
    else
      restoreOrSay(50);
    confirmBox(failure, kTitleError, kButtonsOk, kIconError);
    restartQor();
    if (gui::alive(oWin)) oWin->destroy();
    return 1;
  }
  return level;
}

int runVelmarch(const std::vector<std::string>& args) {
  rt::vars().eventPump = EVENTY;
  return engine::runProgram(rt::velmarchProfile(), GUISYS, [&] { return MAIN(args); });
}

}  // namespace stage2
