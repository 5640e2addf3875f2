// velmarch's run from its start to QOR's restart, as one chain of parts
// under one guard and with one exit. Whatever error no part traps ends the
// run with its description shown and QOR started again, never without a
// qor.exe.
#include <functional>
#include <optional>
#include <utility>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/program_settings.h"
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

std::string describe(const rt::Error& e) { return rt::strTran(rt::userMessage(e), ";", kCrLf); }

// How a run ended, for its one exit.
enum class Ending {
  Finished,     // QOR started again with the kit's program in place
  BackupHeld,   // qor.bak stays at the start: nothing changed, no QOR started
  Refused,      // a failed check: qor.bak put back (after a pause), the reason shown
  LockRefused,  // the user gave up the lock: qor.bak put back, nothing shown
  Failed,       // an error no part trapped: the program file as far as the run came
};

// velmarch's run as a chain of parts (kVelmarchRun below). The parts note
// how the run ends; the exit does, in one order for every ending: the
// tables closed, the progress counter gone, the program file (before the
// swap untouched; after it and before the point of no return qor.bak put
// back; from the point of no return on the kit's qor.exe kept), the box,
// the window gone, QOR started again (not when qor.bak is held at the start).
class VelmarchRun {
 public:
  explicit VelmarchRun(const std::vector<std::string>& args) : args_(args) {
    kitFolder() = rt::currentFolder();
    stage2_detail::pastPointOfNoReturn() = false;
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
      v.cPulpit = withBackslash(v.cPulpit);
      if (!winsvc::DESKTOP_WRITABLE(v.cPulpit)) v.cPulpit.clear();
    }
    v.cMenu = withBackslash(v.cMenu);
    v.cProgram = withBackslash(v.cProgram);
    v.cBaza = withBackslash(v.cBaza);
    base_ = databaseFolder(switches.base);
    STARTINIT();
    window_ = createWindow();
    // A program folder this user may not write: the old copy's deletion and
    // the swap would only wait for files that never move.
    if (!rt::folderWritable(stage2_detail::kProgramFolder)) {
      ending_ = Ending::Refused;
      message_ = lines({std::string("Brak uprawnień do zapisu w katalogu programu "_852) +
                            rt::ansiToOem(rt::fullPath(stage2_detail::kProgramFolder)),
                        "Instalacja przerwana!"});
      return rt::Next::Stop;
    }
    return rt::Next::Go;
  }

  // Reads and writes: ..\qor.bak, deleted. A copy that stays ends the run
  // before anything changed.
  rt::Next oldBackup() {
    if (deleteOldBackup()) return rt::Next::Go;
    ending_ = Ending::BackupHeld;
    message_ = lines({"Coś \"trzyma\" plik qor.bak "_852, "Ponownie uruchom komputer i spróbuj jeszcze raz."_852});
    return rt::Next::Stop;
  }

  // Writes: lpp_alfabet; ..\qor.exe set aside as ..\qor.bak (swap_), so
  // from here on an ending puts back or keeps a program file.
  rt::Next swap() {
    rt::vars().lpp_alfabet = collationAlphabet();
    rt::clock().pause(50);
    swap_ = swapProgramFile();
    swapped_ = true;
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

  // Reads: database_, installed_. Writes: a box for each kind of failure.
  rt::Next report() {
    tellDatabaseFailures(database_);
    if (!installed_.complete())
      messageBox(lines({"Nie wszystkie pliki programu zostały zainstalowane."_852, "Uruchom instalację jeszcze raz."_852}),
                 kTitleError);
    return rt::Next::Go;
  }

  // Writes: ..\qor.bak deleted, only once the kit's program is in its place.
  rt::Next oldCopy() {
    if (keepKitProgram()) stage2_detail::deleteBackupAtEnd();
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
      if (ending_ == Ending::BackupHeld)
        messageBox(message_, kTitleError);
      else if (ending_ == Ending::Refused || ending_ == Ending::Failed)
        confirmBox(message_, kTitleError, kButtonsOk, kIconError);
    });
    duty([this] {
      if (window_ && gui::alive(window_)) window_->destroy();
    });
    duty([this] {
      if (ending_ == Ending::BackupHeld)
        rt::changeFolder(kitFolder() + "..\\");
      else
        restartQor();
    });
    return ending_ == Ending::Finished ? 0 : 1;
  }

 private:
  // What the ending does with the program file: the parts of a finished
  // run put the kit's program in place themselves.
  void programFile() {
    if (!swapped_ || ending_ == Ending::Finished || ending_ == Ending::BackupHeld) return;
    if (stage2_detail::pastPointOfNoReturn()) {
      keepKitProgram();
      return;
    }
    if (ending_ == Ending::Refused) rt::clock().pause(50);
    restoreOrSay(ending_ == Ending::LockRefused ? 10 : 50);
  }

  const std::vector<std::string>& args_;
  Switches switches_;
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
    if (!qorStarted()) restartQor();
  });
  return 1;
}

int runVelmarch(const std::vector<std::string>& args) {
  rt::vars().eventPump = EVENTY;
  // The kit folder as the program starts, for a restart after its start failed.
  kitFolder() = rt::currentFolder();
  qorStarted() = false;
  return engine::runProgram(engine::velmarchSettings(), GUISYS, [&] { return MAIN(args); }, lastCatch);
}

}  // namespace stage2
