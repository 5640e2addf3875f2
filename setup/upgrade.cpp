// The upgrade of an installed QOR of the kit's year: the program folder and
// the database it names are checked, the estimate asked for, the database
// upgraded when it needs it, then the program files, the registry and the
// kit archive.
#include <initializer_list>
#include <optional>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/program_folder.h"
#include "engine/speed.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/internal.h"
#include "setup/setup.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace setup {

namespace {

constexpr std::string_view kMinimumVersion = "24.01.078";

}  // namespace

namespace {

// One upgrade as its parts in order: each checks or does its share and says
// whether the run goes on; a part that ends it has told the user why and left
// the screen as the next try needs it.
class ProgramUpgrade {
 public:
  ProgramUpgrade(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec) : oDlg_(oDlg), oSle1_(oSle1), koniec_(koniec) {}

  using Part = bool (ProgramUpgrade::*)();
  void run(std::initializer_list<Part> parts) {
    koniec_ = false;
    for (Part part : parts)
      if (!(this->*part)()) return;
  }

  // The program folder the field names: QOR for Windows of the kit's year,
  // not newer than the kit and not older than the oldest it upgrades.
  bool programFolder() {
    program_ = detail::folderOfField(oSle1_);
    if (program_.empty()) return refuse("Katalog Programu", std::string("Nie wprowadzono katalogu, z bieżącą wersją QOR"_852));
    program_ = detail::withBackslash(program_);
    for (const char* required : {"natlib.dll", "baza.dbf", "wersja.dbf"})
      if (!rt::fileExists(program_ + required))
        return refuse("Błąd katalogu"_852,
                      std::string("Wskazany katalog z bieżącym Programem nie zawiera;Programu QOR w wersji Windows"_852));
    const std::optional<VersionRecord> installed = readVersionRecord(program_, "wersja.dbf", "wer");
    if (!installed)
      return refuse("Katalog Programu", std::string("Nie można otworzyć pliku;"_852) + shown(program_) + "wersja.dbf");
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
    return true;
  }

  // The database the program folder's baza.dbf names, of the kit's year.
  bool database() {
    const std::optional<std::string> path = readBazaDbf(program_);
    if (!path) return refuse("Katalog Programu", std::string("Nie można otworzyć pliku;"_852) + shown(program_) + "baza.dbf");
    base_ = rt::oemToAnsi(*path);
    if (base_.empty())
      return refuse("Katalog Bazy danych",
                    std::string("Katalog z bazą danych jest pusty;Uruchom QOR i wskaż poprawny katalog z bazą"_852));
    base_ = detail::withBackslash(base_);
    database_ = readVersionRecord(base_, "wersja.dbf", "wer");
    if (!database_) return refuse("Błąd bazy"_852, std::string("Nie można otworzyć pliku;"_852) + shown(base_) + "wersja.dbf");
    // From here on the database's record of the program version stands for
    // the installed one (the estimate, the messages).
    if (!ofYear(*database_, v_.roczek))
      return refuse("Błąd"_852, std::string("Baza wskazanego programu obowiązuje w roku "_852) + database_->rok);
    return true;
  }

  // The kit's program and its library: the installer deletes the folder's
  // copies before it copies the kit's, so a kit without one is refused here.
  bool kit() {
    const std::string kitLacks = engine::kitLacksText(engine::missingKitFiles(".\\"));
    if (!kitLacks.empty()) return refuse("Błąd zestawu instalacyjnego"_852, kitLacks + ";Instalacja przerwana!");
    return true;
  }

  // The name this workstation goes by in the whole run (the estimate, the
  // speed record and the links' "/N" all read it), and the user's yes to the
  // estimate.
  bool estimate() {
    engine::readWorkstationName(program_);
    if (engine::POKAZ_CZAS(base_, database_->qor)) return true;
    giveScreenBack();
    return false;
  }

  // The database upgraded when it is older than the kit's or unfinished;
  // one newer than the kit's is refused.
  bool upgradeDatabase() {
    timer_.emplace();
    const int order = compareVersions(database_->baza, v_.wersja_b);
    if (order < 0 || (order == 0 && !isFinished(*database_))) {
      if (SA_BLEDY(base_, "B")) {
        giveScreenBack();
        return false;
      }
      result_ = engine::UPGRADE_NOWEJ_BAZY(oDlg_, program_, base_, database_->baza, progress_, progressArea_);
      return true;
    }
    if (order == 0) {
      result_ = "00";
      return true;
    }
    return refuse("Błąd bazy"_852,
                  std::string("Bieżąca wersja Bazy jest większa od wymaganej przez program;Zainstaluj nowszą wersję programu!;minimum "_852) +
                      database_->qor);
  }

  // The program files, the registry and the kit archive after the database
  // step: in that step's order for a partly done database ("01"), and for a
  // whole one ("00"); any other result is the step's error text.
  bool installProgram() {
    if (result_.substr(0, 2) == "01") {
      if (SA_BLEDY(program_, "P")) return afterDatabase();
      PAKUJ_DO_ZIPA(base_);
      installFiles();
      recordInstallation();
      ALARM(nullptr, "3", "Ostrzeżenie!"_852, detail::partlyDoneText(result_));
      if (!shortfall_.empty()) shortfall_.show();
      afterDatabase();
      recordDuration();
      return false;
    }
    if (result_ != "00") {
      ALARM(nullptr, "3", "Błąd instalacji"_852, result_);
      return afterDatabase();
    }
    if (SA_BLEDY(program_, "P")) return afterDatabase();
    recordInstallation();
    installFiles();
    PAKUJ_DO_ZIPA(base_);
    detail::closeProgress(progress_);
    recordDuration();
    if (shortfall_.empty())
      ALARM(nullptr, "2", "Powodzenie!", "Instalacja zakończona powodzeniem."_852);
    else
      shortfall_.show();
    oDlg_->enable();
    return true;
  }

 private:
  static std::string shown(const std::string& path1250) { return rt::ansiToOem(path1250); }

  // A refusal before the database step: the field takes the focus again.
  bool refuse(std::string_view title, const std::string& text) {
    ALARM(nullptr, "3", title, text);
    giveScreenBack();
    return false;
  }
  void giveScreenBack() {
    oDlg_->enable();
    oSle1_->setFocus();
  }
  bool afterDatabase() {
    detail::closeProgress(progress_);
    oDlg_->enable();
    oDlg_->setFocus();
    return false;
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
  std::string program_, base_, programVersion_, result_;
  std::optional<VersionRecord> database_;
  std::optional<engine::RunTimer> timer_;  // from the database step on
  gui::Dialog* progress_ = nullptr;
  gui::Window* progressArea_ = nullptr;
  detail::Shortfall shortfall_;
};

}  // namespace

void INSTALUJ_UPGRADE(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec) {
  using U = ProgramUpgrade;
  ProgramUpgrade(oDlg, oSle1, koniec)
      .run({&U::programFolder, &U::database, &U::kit, &U::estimate, &U::upgradeDatabase, &U::installProgram});
}

}  // namespace setup
