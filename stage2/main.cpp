// velmarch's run from its start to QOR's restart, as one chain of parts
// under one guard and with one exit. Whatever error no part traps ends the
// run with its description shown and QOR started again, never without a
// qor.exe.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/program_fill.h"
#include "engine/program_settings.h"
#include "engine/program_steps.h"
#include "engine/program_start.h"
#include "engine/speed.h"
#include "platform/gui/gui.h"
#include "platform/rt/chain.h"
#include "platform/rt/clock.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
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
  rt_testing::PartsScope parts;  // each part of the run's chains reaches at
};
TestRun* g_testRun = nullptr;
}  // namespace

std::string ownPath() { return g_testRun ? g_testRun->ownPath : rt::exeName(); }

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
  LICZNIK_OPEN({6, 6}, gui::areaSize(w)[0] - 12, 11, "Przygotowanie do instalacji (1)...", area);
}

void closeTables() { db::closeAll(); }

// The kit folder the run started in.
std::string& kitFolder() {
  static std::string folder;
  return folder;
}

// Whether this run has started QOR again.
bool& qorStarted() {
  static bool started = false;
  return started;
}

// Whether QOR may still be started: not after an ending that leaves the
// program folder to another run or to the user (qor.bak held at the start,
// another run's update of the folder), whatever follows that ending.
bool& qorMayStart() {
  static bool may = true;
  return may;
}

// The program folder becomes the current folder and its qor.exe is started
// by its full name (a bare name would find the kit's copy beside velmarch).
void restartQor() {
  rt::changeFolder(kitFolder() + "..\\");
  qorStarted() = true;
  rt::runDetached("\"" + rt::currentFolder() + "qor.exe\" " + restartArguments());
}

void restoreOrSay(int pauseHundredths) {
  if (restoreProgramFile(pauseHundredths) == Restore::BackupStays)
    messageBox(lines({"Nie udało się przywrócić pliku qor.exe z kopii qor.bak."_852,
                      "Zmień nazwę pliku qor.bak na qor.exe w katalogu programu."_852}),
               kTitleError);
}

// The kit's qor.exe in the program folder, copied there unless the program
// files brought it (kitProgramIn). When it cannot be, the old program stays
// (qor.exe, or put back from qor.bak where qor.exe is missing: a program that
// does not fit beats none) and the user is told that it does not fit the
// installation any more and what to copy. false then.
bool keepKitProgram(bool kitProgramIn) {
  if (kitProgramIn || FCOPY(".\\qor.exe", "..\\qor.exe")) return true;
  if (!rt::fileExists("..\\qor.exe")) restoreProgramFile(10);
  const std::string_view copy = "Skopiuj plik qor.exe z katalogu install\\ do katalogu programu."_852;
  messageBox(rt::fileExists("..\\qor.exe")
                 ? lines({"Nie udało się zainstalować pliku qor.exe w katalogu programu."_852,
                          "Został w nim poprzedni program: nie pasuje on już do instalacji."_852, copy})
                 : lines({"Nie udało się zainstalować pliku qor.exe w katalogu programu."_852, copy}),
             kTitleError);
  return false;
}

// The guard's handler: an error that can be retried is offered again, as
// the standard handler offers it; Cancel, and any other error, ends the run.
rt::ErrorHandler guardHandler() {
  return [](const rt::ErrorPtr& e) -> rt::Recovery {
    // A cause the programs know is told in their words.
    const bool told = !e->message.empty();
    if (e->canRetry && rt::ui().choose(rt::userMessage(*e), told ? kTitleError : std::string_view("Error"),
                                       told ? std::vector<std::string>{"Przerwij", std::string("Ponów"_852)}
                                            : std::vector<std::string>{"Cancel", "Retry"}) == 2)
      return rt::Recovery::Retry;
    throw rt::Break{e};
  };
}

// The end of a run that upgraded the database: what of it failed, each in
// a box of its own.
void tellDatabaseFailures(const engine::DatabaseOutcome& outcome) {
  if (!outcome.failedFirms.empty()) {
    std::string text = lines({"Część firm nie została przetworzona!"_852, "zaznaczono je w menu wyboru firmy"});
    for (const std::string& line : outcome.untouchedFirmsLines()) text += std::string(kCrLf) + line;
    messageBox(text, "Błedy"_852);
  }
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

std::string programFolderNotWritable() {
  return lines({std::string("Brak uprawnień do zapisu w katalogu programu "_852) +
                    rt::ansiToOem(rt::fullPath(stage2_detail::kProgramFolder)),
                "Instalacja przerwana!"});
}

std::string describe(const rt::Error& e) { return rt::strTran(rt::userMessage(e), ";", kCrLf); }

// How a run ended, for its one exit.
enum class Ending {
  Finished,     // QOR started again with the kit's program in place
  Guarded,      // another run holds the folder: nothing changed, no QOR started (that run starts it)
  BackupHeld,   // qor.bak stays at the start: nothing changed, no QOR started
  Refused,      // a failed check: the old program given back (after a pause), the reason shown
  LockRefused,  // the user gave up the lock: the old program given back, nothing shown
  Failed,       // an error no part trapped: the program file as far as the run came
};

// velmarch's run as a chain of parts (kVelmarchRun below). The parts note
// how the run ends; the exit does, in one order for every ending: the
// tables closed, the progress counter gone, the program file (before the
// swap untouched; after it and before the point of no return the old
// program given back, qor.exe having never left; from the point of no
// return on the kit's qor.exe kept), the box, the window gone, QOR started
// again (not when the folder's guard or qor.bak stopped the run at its start).
class VelmarchRun {
 public:
  explicit VelmarchRun(const std::vector<std::string>& args) : args_(args) {
    kitFolder() = rt::currentFolder();
    stage2_detail::pastPointOfNoReturn() = false;
  }

  // Reads and writes: the program folder's guard. Held by another run it
  // ends this one before anything changed, and that run starts QOR; not to
  // be made (a folder this user may not write) it ends the run refused.
  rt::Next guard() {
    guard_.emplace();
    switch (guard_->state()) {
      case FolderGuard::State::Held:
        return rt::Next::Go;
      case FolderGuard::State::HeldElsewhere:
        ending_ = Ending::Guarded;
        message_ = lines({std::string("Trwa już aktualizacja programu w katalogu "_852) +
                              rt::ansiToOem(rt::folderOf(guard_->path())),
                          "Poczekaj na jej zakończenie i spróbuj jeszcze raz."_852});
        return rt::Next::Stop;
      case FolderGuard::State::NotCreated:
        break;
    }
    ending_ = Ending::Refused;
    message_ = rt::folderWritable(stage2_detail::kProgramFolder)
                   ? lines({std::string("Nie można utworzyć pliku "_852) + rt::ansiToOem(guard_->path()),
                            "Sprawdź dostęp do katalogu programu. Instalacja przerwana!"_852})
                   : programFolderNotWritable();
    return rt::Next::Stop;
  }

  // Reads: the switches, the registry's shell folders and product key, the
  // desktop. Writes: the program-wide variables, .\error.log deleted, the
  // run's settings (STARTINIT), switches_, base_, the window (hidden). A
  // program folder that may not be written ends the run refused, nothing set aside.
  rt::Next start() {
    rt::ProgramVars& v = rt::vars();
    v.roczek = std::string(kRok);
    v.nazwa_sieciowa.clear();
    switches_ = readSwitches(args_);
    const Switches& switches = switches_;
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
      v.cPulpit = rt::withBackslash(v.cPulpit);
      if (!winsvc::DESKTOP_WRITABLE(v.cPulpit)) v.cPulpit.clear();
    }
    v.cMenu = rt::withBackslash(v.cMenu);
    v.cProgram = rt::withBackslash(v.cProgram);
    v.cBaza = rt::withBackslash(v.cBaza);
    base_ = databaseFolder(switches.base);
    STARTINIT();
    window_ = createWindow();
    // A program folder this user may not write: the old copy's deletion and
    // the swap would only wait for files that never move.
    if (!rt::folderWritable(stage2_detail::kProgramFolder)) {
      ending_ = Ending::Refused;
      message_ = programFolderNotWritable();
      return rt::Next::Stop;
    }
    return rt::Next::Go;
  }

  // Reads and writes: ..\qor.bak, deleted, or put back as the only program
  // there. A copy that stays ends the run before anything changed.
  rt::Next oldBackup() {
    if (clearOldBackup()) return rt::Next::Go;
    ending_ = Ending::BackupHeld;
    message_ = lines({"Coś \"trzyma\" plik qor.bak "_852, "Ponownie uruchom komputer i spróbuj jeszcze raz."_852});
    return rt::Next::Stop;
  }

  // Writes: lpp_alfabet; ..\qor.exe copied aside as ..\qor.bak (swap_), so
  // from here on, and from inside the swap on, an ending gives the old
  // program back or keeps the kit's.
  rt::Next swap() {
    rt::vars().lpp_alfabet = collationAlphabet();
    rt::clock().pause(50);
    swapped_ = true;
    swap_ = swapProgramFile();
    return rt::Next::Go;
  }

  // Reads: the database switch, .\wk.dbf and .\wb.dbf, the database's and
  // the program folder's wersja.dbf, the kit's files and archive, what the
  // database's upgrade takes, velmarch's own path. Writes: versions_, the
  // window's caption. A failed check, or an error in the checks (their own
  // trap), ends the run refused.
  rt::Next checks() {
    std::string problem;
    rt::ErrorPtr checkError = rt::trapped([&] {
      if (swap_.hadProgram && !swap_.setAside) {
        problem = lines({"Coś \"trzyma\" plik qor.exe "_852, "Zamknij program QOR i spróbuj jeszcze raz."_852});
        return;
      }
      problem = baseSwitchProblem(switches_);
      if (!problem.empty()) return;
      problem = versionChecks(base_, versions_);
      if (!problem.empty()) return;
      if (!versions_.cPrgNew.empty()) window_->setCaption("Instalacja programu QOR wersja " + versions_.cPrgNew);
      if (!programFolderOf(stage2_detail::ownPath(), rt::currentFolder()))
        problem = lines({"Instalator musi być uruchomiony z katalogu install\\ programu QOR."_852, "Instalacja przerwana!"});
    });
    if (checkError) problem = describe(*checkError);
    if (problem.empty()) return rt::Next::Go;
    ending_ = Ending::Refused;
    message_ = problem;
    return rt::Next::Stop;
  }

  // Writes: the window shown with its progress counter.
  rt::Next window() {
    showWindow(window_);
    return rt::Next::Go;
  }

  // Reads: versions_. Writes: the database lock (alias sem) when the
  // database needs work, asked for again while somebody works with it; No
  // ends the run.
  rt::Next lock() {
    if (!versions_.databaseNeedsWork() || takeDatabaseLock(base_)) return rt::Next::Go;
    ending_ = Ending::LockRefused;
    return rt::Next::Stop;
  }

  // Reads: versions_. Writes: timer_, the database upgraded when it needs it
  // (database_), every table closed, the lock freed.
  rt::Next database() {
    timer_.emplace();
    if (versions_.databaseNeedsWork())
      database_ = INSTALUJ_BAZE(base_, versions_.cDbOld, versions_.cDbNew, versions_.cPrgNew);
    closeTables();
    return rt::Next::Go;
  }

  // Reads: the kit's archive. Writes: the database folder's install\.
  rt::Next zipKit() {
    keepZipKit(base_, versions_.cPrgNew);
    return rt::Next::Go;
  }

  // Reads: the kit. Writes: the program folder (INSTALUJ_PRG), installed_,
  // the run's duration.
  rt::Next programFiles() {
    installed_ = INSTALUJ_PRG(base_, versions_.cDbQor);
    elapsed_ = timer_->seconds();
    return rt::Next::Go;
  }

  // Reads: database_, installed_. Writes: a box for each kind of failure;
  // the old copies a kit without the file left in place are told in the
  // program's box, or in one of their own.
  rt::Next report() {
    tellDatabaseFailures(database_);
    std::string kept;
    for (const std::string& k : installed_.keptCopies)
      kept += std::string(kCrLf) + engine::keptCopyLine(rt::ansiToOem(k));
    if (!installed_.complete())
      messageBox(lines({"Nie wszystkie pliki programu zostały zainstalowane."_852,
                        "Uruchom instalację jeszcze raz."_852}) + kept,
                 kTitleError);
    else if (!kept.empty())
      messageBox(std::string("Instalacja zakończona powodzeniem."_852) + kept, "Informacja");
    if (installed_.markerDamaged)
      messageBox(rt::strTran(engine::damagedMarkerText(base_), ";", kCrLf), "Błedy"_852);
    return rt::Next::Go;
  }

  // Writes: ..\qor.bak deleted, only once the kit's program is in its place.
  rt::Next oldCopy() {
    const std::vector<std::string>& failed = installed_.failedCopies;
    if (keepKitProgram(std::find(failed.begin(), failed.end(), "..\\qor.exe") == failed.end()))
      stage2_detail::deleteBackupAtEnd();
    return rt::Next::Go;
  }

  // Writes: the run's duration in this workstation's speed record.
  rt::Next speed() {
    closeTables();
    engine::ZAPISZ_PREDKOSC(elapsed_, base_);
    ending_ = Ending::Finished;
    return rt::Next::Go;
  }

  // An error no part trapped ended the run.
  void failed(const std::string& description) {
    ending_ = Ending::Failed;
    message_ = description;
  }

  // The run's one way out, in one order for every ending (see the class).
  // Each duty alone: one that fails leaves the others to do, and a runtime
  // error in one ends that duty only.
  int exit() {
    rt::ErrorHandlerScope trap(rt::breakHandler());
    auto duty = [](const std::function<void()>& f) { engine::failureOf(f); };
    duty(closeTables);
    duty([] { LICZNIK_CLOSE(); });
    duty([this] { programFile(); });
    duty([this] {
      if (ending_ == Ending::BackupHeld || ending_ == Ending::Guarded)
        messageBox(message_, kTitleError);
      else if (ending_ == Ending::Refused || ending_ == Ending::Failed)
        confirmBox(message_, kTitleError, kButtonsOk, kIconError);
    });
    duty([this] {
      if (window_ && gui::alive(window_)) window_->destroy();
    });
    duty([this] {
      if (ending_ == Ending::BackupHeld || ending_ == Ending::Guarded) {
        qorMayStart() = false;
        rt::changeFolder(kitFolder() + "..\\");
      } else {
        restartQor();
      }
    });
    return ending_ == Ending::Finished ? 0 : 1;
  }

 private:
  // What the ending does with the program file: the parts of a finished
  // run put the kit's program in place themselves.
  void programFile() {
    if (!swapped_ || ending_ == Ending::Finished) return;
    if (stage2_detail::pastPointOfNoReturn()) {
      keepKitProgram(false);
      return;
    }
    if (ending_ == Ending::Refused) rt::clock().pause(50);
    restoreOrSay(ending_ == Ending::LockRefused ? 10 : 50);
  }

  const std::vector<std::string>& args_;
  Switches switches_;
  std::optional<FolderGuard> guard_;  // let go after the exit, as the run ends
  std::string base_;
  gui::Dialog* window_ = nullptr;
  Swap swap_;
  bool swapped_ = false;
  Versions versions_;
  std::optional<engine::RunTimer> timer_;
  engine::DatabaseOutcome database_;
  InstalujPrgResult installed_;
  double elapsed_ = 0;
  // An ending no part noted is an error's: the guard notes it with its text.
  Ending ending_ = Ending::Failed;
  std::string message_;
};

using V = VelmarchRun;
constexpr rt::Part<V> kVelmarchRun[] = {
    {"guard", &V::guard},
    {"start", &V::start},       {"old backup", &V::oldBackup},      {"swap", &V::swap},
    {"checks", &V::checks},     {"window", &V::window},             {"lock", &V::lock},
    {"database", &V::database}, {"zip kit", &V::zipKit},            {"program files", &V::programFiles},
    {"report", &V::report},     {"old copy", &V::oldCopy},          {"speed", &V::speed},
};

}  // namespace

void GUISYS() {}

int MAIN(const std::vector<std::string>& args) {
  VelmarchRun run(args);
  {
    // The guard: an error no part traps ends the run through its exit.
    rt::ErrorHandlerScope guard(guardHandler());
    if (std::optional<std::string> failure = engine::failureOf([&] { rt::runParts(run, kVelmarchRun); }))
      run.failed(*failure);
  }
  return run.exit();
}

// The program's last catch, for its start and its exit procedure (MAIN's
// own guard takes the rest): tables closed, the counter gone, the error
// shown, QOR started again when the run has not done so.
int lastCatch(const std::function<int()>& run) {
  int level = 0;
  const std::optional<std::string> failure = engine::failureOf([&] { level = run(); });
  if (!failure) return level;
  rt::ErrorHandlerScope trap(rt::breakHandler());
  engine::failureOf(closeTables);
  engine::failureOf([] { LICZNIK_CLOSE(); });
  engine::failureOf([&] { confirmBox(*failure, kTitleError, kButtonsOk, kIconError); });
  engine::failureOf([] {
    if (!qorStarted() && qorMayStart()) restartQor();
  });
  return 1;
}

int runVelmarch(const std::vector<std::string>& args) {
  rt::vars().eventPump = EVENTY;
  // The kit folder as the program starts, for a restart after its start failed.
  kitFolder() = rt::currentFolder();
  qorStarted() = false;
  qorMayStart() = true;
  return engine::runProgram(engine::velmarchSettings(), GUISYS, [&] { return MAIN(args); }, lastCatch);
}

}  // namespace stage2
