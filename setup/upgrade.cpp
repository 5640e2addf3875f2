// The upgrade of an installed QOR of the kit's year: the program folder and
// the database it names are checked, the estimate asked for, the database
// upgraded when it needs it, then the program files, the registry and the
// kit archive.
#include <optional>
#include <utility>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/program_folder.h"
#include "engine/program_steps.h"
#include "engine/refusals.h"
#include "engine/speed.h"
#include "platform/rt/chain.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/internal.h"
#include "setup/setup.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace setup {

namespace {

constexpr std::string_view kMinimumVersion = "24.01.078";

}  // namespace

namespace {

// One upgrade as a chain of parts (kProgramUpgrade below): each checks or
// does its share and goes on or stops. A check that refuses notes its box
// for the exit; the exit shows what the run came to and gives the screen
// back as the next try needs it.
class ProgramUpgrade {
 public:
  ProgramUpgrade(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec) : oDlg_(oDlg), oSle1_(oSle1), koniec_(koniec) {
    koniec_ = false;
  }

  // Reads: the field, the folder's natlib.dll, baza.dbf and wersja.dbf, the
  // kit's year and program version. Writes: program_, programVersion_.
  // QOR for Windows of the kit's year, not newer than the kit and not older
  // than the oldest it upgrades.
  rt::Next programFolder() {
    program_ = detail::folderOfField(oSle1_);
    if (program_.empty()) return refuse("Katalog Programu", std::string("Nie wprowadzono katalogu, z bieżącą wersją QOR"_852));
    program_ = rt::withBackslash(program_);
    for (const char* required : {"natlib.dll", "baza.dbf", "wersja.dbf"})
      if (!rt::fileExists(program_ + required))
        return refuse("Błąd katalogu"_852,
                      std::string("Wskazany katalog z bieżącym Programem nie zawiera;Programu QOR w wersji Windows"_852));
    const std::optional<VersionRecord> installed = readVersionRecord(program_, "wersja.dbf", "wer");
    if (!installed) return refuse("Katalog Programu", cannotOpen(program_, "wersja.dbf"));
    if (!ofYear(*installed, v_.roczek))
      return refuse("Błąd"_852, std::string("Wskazany program obowiązuje w roku "_852) + installed->rok);
    programVersion_ = installed->qor;
    if (compareVersions(programVersion_, v_.wersja_p) > 0)
      return refuse("Błędna wersja"_852,
                    std::string("Instalowana wersja QOR jest niższa od wersji istniejącej.;Bieżąca wersja="_852) + programVersion_);
    if (compareVersions(programVersion_, kMinimumVersion) < 0)
      return refuse("Błędna wersja"_852,
                    std::string("Minimalna wersja QOR dla której można wykonać upgrade;wynosi dla roku "_852) + v_.roczek + " " +
                        std::string(kMinimumVersion));
    return rt::Next::Go;
  }

  // Reads: the program folder's baza.dbf, the database's wersja.dbf.
  // Writes: base_, database_. The database of the kit's year.
  rt::Next databaseFolder() {
    const std::optional<std::string> path = readBazaDbf(program_);
    if (!path) return refuse("Katalog Programu", cannotOpen(program_, "baza.dbf"));
    base_ = rt::oemToAnsi(*path);
    if (base_.empty())
      return refuse("Katalog Bazy danych",
                    std::string("Katalog z bazą danych jest pusty;Uruchom QOR i wskaż poprawny katalog z bazą"_852));
    base_ = rt::withBackslash(base_);
    database_ = readVersionRecord(base_, "wersja.dbf", "wer");
    if (!database_) return refuse("Błąd bazy"_852, cannotOpen(base_, "wersja.dbf"));
    // From here on the database's record of the program version stands for
    // the installed one (the estimate, the messages).
    if (!ofYear(*database_, v_.roczek))
      return refuse("Błąd"_852, std::string("Baza wskazanego programu obowiązuje w roku "_852) + database_->rok);
    // The database step's firm list, judged before its first change rather
    // than after the reference files and the structure steps.
    if (databaseNeedsWork())
      if (const std::string firms = detail::firmListRefusal(base_); !firms.empty()) return refuse("Błąd bazy"_852, firms);
    return rt::Next::Go;
  }

  // Reads: the kit folder, the arguments. Writes: nothing. The kit's program
  // and its library (the installer deletes the folder's copies before it
  // copies the kit's), and its version records, which the installation
  // receives as they are, agreeing with the arguments it is recorded under.
  rt::Next kit() {
    const std::string refusal = detail::kitRefusal();
    if (!refusal.empty()) return refuse(detail::kKitRefusalTitle, refusal);
    return rt::Next::Go;
  }

  // Reads: the program folder's setings\ns.cfg, the database's speed
  // record. Writes: the workstation name the whole run goes by (the
  // estimate, the speed record and the links' "/N" all read it). Stops
  // silently when the user declines the estimate.
  rt::Next estimate() {
    engine::readWorkstationName(program_);
    return engine::POKAZ_CZAS(base_, database_->qor) ? rt::Next::Go : rt::Next::Stop;
  }

  // Reads: database_, the kit's database version. Writes: timer_, outcome_
  // (whole without an upgrade), the database upgraded when it is older than
  // the kit's or unfinished; one newer than the kit's is refused.
  rt::Next upgradeDatabase() {
    timer_.emplace();
    const int order = compareVersions(database_->baza, v_.wersja_b);
    if (databaseNeedsWork()) {
      if (SA_BLEDY(base_, "B")) return rt::Next::Stop;
      databaseReached_ = true;
      outcome_ = engine::UPGRADE_NOWEJ_BAZY(oDlg_, program_, base_, database_->baza, progress_, progressArea_);
      return rt::Next::Go;
    }
    if (order == 0) {
      databaseReached_ = true;
      return rt::Next::Go;
    }
    return refuse("Błąd bazy"_852,
                  std::string("Bieżąca wersja Bazy jest większa od wymaganej przez program;Zainstaluj nowszą wersję programu!;minimum "_852) +
                      database_->qor);
  }

  // Reads: outcome_, the program folder. Writes: nothing. An error of the
  // database step, or a program folder that fails the disk test, ends the
  // run with the database as the step left it.
  rt::Next programDiskTest() {
    if (outcome_.failed()) return rt::Next::Stop;
    return SA_BLEDY(program_, "P") ? rt::Next::Stop : rt::Next::Go;
  }

  // Reads: outcome_, the kit. Writes: the program files, the registry and
  // the kit archive in that step's order for a partly done database, and
  // for a whole one; shortfall_, koniec_.
  rt::Next installProgram() {
    if (outcome_.partlyDone()) {
      PAKUJ_DO_ZIPA(base_);
      installFiles();
      recordInstallation();
    } else {
      recordInstallation();
      installFiles();
      PAKUJ_DO_ZIPA(base_);
    }
    installed_ = true;
    return rt::Next::Go;
  }

  // The run's one way out. Before the database step: the refusal's box, and
  // the field takes the focus again. After it: a partly done run's warning
  // before the progress windows close, a whole run's closing box after; an
  // error text of the database step before they close; the duration of a
  // run that installed the program recorded. Last, a box naming the
  // database's marker of the steps' halves when it was found damaged.
  void exit() {
    closingBoxes();
    if (markerDamaged_) ALARM(nullptr, "3", "B", engine::damagedMarkerText(base_));
  }

 private:
  // The boxes and the screen as the run's ending leaves them.
  void closingBoxes() {
    if (!databaseReached_) {
      if (refusal_) ALARM(nullptr, "3", refusal_->first, refusal_->second);
      oDlg_->enable();
      oSle1_->setFocus();
      return;
    }
    if (installed_ && outcome_.partlyDone()) {
      ALARM(nullptr, "3", "Ostrzeżenie!"_852,
            detail::partlyDoneText(outcome_) + (shortfall_.empty() ? shortfall_.keptLines() : std::string()));
      if (!shortfall_.empty()) shortfall_.show();
      giveDialogBack();
      recordDuration();
      return;
    }
    if (installed_) {
      detail::closeProgress(progress_);
      recordDuration();
      if (shortfall_.empty())
        ALARM(nullptr, "2", "Powodzenie!", std::string("Instalacja zakończona powodzeniem."_852) + shortfall_.keptLines());
      else
        shortfall_.show();
      oDlg_->enable();
      return;
    }
    if (outcome_.failed()) ALARM(nullptr, "3", "Błąd instalacji"_852, outcome_.errorText());
    giveDialogBack();
  }

  static std::string shown(const std::string& path1250) { return rt::ansiToOem(path1250); }

  // The refusal of a record of folder1250 that did not open: its cause when
  // it can be told, else "Nie można otworzyć pliku;" with the path.
  static std::string cannotOpen(const std::string& folder1250, const char* file) {
    const std::string path852 = shown(folder1250) + file;
    const TableFault fault = TABLE_FAULT(folder1250 + file, true);
    if (fault != TableFault::kMissing) {
      const std::string cause = engine::tableFaultText(fault, path852);
      if (!cause.empty()) return cause;
    }
    return std::string("Nie można otworzyć pliku;"_852) + path852;
  }

  // The database is older than the kit's, or of its version unfinished.
  bool databaseNeedsWork() const {
    const int order = compareVersions(database_->baza, v_.wersja_b);
    return order < 0 || (order == 0 && !isFinished(*database_));
  }

  // A refusal before the database step, shown by the exit.
  rt::Next refuse(std::string_view title, const std::string& text) {
    refusal_.emplace(std::string(title), text);
    return rt::Next::Stop;
  }
  void giveDialogBack() {
    detail::closeProgress(progress_);
    oDlg_->enable();
    oDlg_->setFocus();
  }
  void recordDuration() {
    engine::ZAPISZ_PREDKOSC(timer_->seconds(), base_);
    engine::wskaznik_czasu() = 1;
  }
  void installFiles() {
    // Each half of the program-folder steps by its own record: the folder's,
    // and the database's as read above, before the database step stamped it.
    const engine::Win2WinResult r =
        engine::WIN2WIN(oDlg_, program_, base_, progress_, progressArea_, programVersion_, database_->qor);
    shortfall_.files(r.failedCopies);
    shortfall_.kept(r.keptCopies);
    markerDamaged_ = r.markerDamaged;
    if (!r.stamped && r.failedCopies.empty()) shortfall_.file(program_ + "wersja.dbf");
    koniec_ = true;
  }
  void recordInstallation() {
    shortfall_.record(winsvc::REJESTRY(program_, base_, v_.roczek, {v_.wersja_p, v_.wersja_b}));
  }

  gui::Dialog* oDlg_;
  gui::Entry* oSle1_;
  bool& koniec_;
  const rt::ProgramVars& v_ = rt::vars();
  std::string program_, base_, programVersion_;
  engine::DatabaseOutcome outcome_;  // whole until the database step says otherwise
  std::optional<VersionRecord> database_;
  std::optional<std::pair<std::string, std::string>> refusal_;  // title, text
  bool databaseReached_ = false;  // the database step ran or was not needed
  bool installed_ = false;
  bool markerDamaged_ = false;  // the database's marker of the steps' halves, kept unread
  std::optional<engine::RunTimer> timer_;  // from the database step on
  gui::Dialog* progress_ = nullptr;
  gui::Window* progressArea_ = nullptr;
  detail::Shortfall shortfall_;
};

using U = ProgramUpgrade;
constexpr rt::Part<U> kProgramUpgrade[] = {
    {"program folder", &U::programFolder}, {"database folder", &U::databaseFolder}, {"kit", &U::kit},
    {"estimate", &U::estimate},             {"database", &U::upgradeDatabase},       {"program disk test", &U::programDiskTest},
    {"installation", &U::installProgram},
};

}  // namespace

void INSTALUJ_UPGRADE(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec) {
  ProgramUpgrade upgrade(oDlg, oSle1, koniec);
  rt::runParts(upgrade, kProgramUpgrade);
  upgrade.exit();
}

}  // namespace setup
