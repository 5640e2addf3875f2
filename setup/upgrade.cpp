// The upgrade of an installed QOR of the kit's year: the program folder and
// the database it names are checked, the estimate asked for, the database
// upgraded when it needs it, then the program files, the registry and the
// kit archive.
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

void INSTALUJ_UPGRADE(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec) {
  const rt::ProgramVars& v = rt::vars();
  koniec = false;
  // A refusal before the database step: the field takes the focus again.
  auto refuse = [&](std::string_view title, const std::string& text) {
    ALARM(nullptr, "3", title, text);
    oDlg->enable();
    oSle1->setFocus();
  };
  auto shown = [](const std::string& path1250) { return rt::ansiToOem(path1250); };

  std::string program = detail::folderOfField(oSle1);
  if (program.empty())
    return refuse("Katalog Programu", std::string("Nie wprowadzono katalogu, z bieżącą wersją QOR"_852));
  program = detail::withBackslash(program);
  for (const char* required : {"natlib.dll", "baza.dbf", "wersja.dbf"})
    if (!rt::fileExists(program + required))
      return refuse("Błąd katalogu"_852, std::string("Wskazany katalog z bieżącym Programem nie zawiera;Programu QOR w wersji Windows"_852));

  const std::optional<VersionRecord> installed = readVersionRecord(program, "wersja.dbf", "wer");
  if (!installed)
    return refuse("Katalog Programu", std::string("Nie można otworzyć pliku;"_852) + shown(program) + "wersja.dbf");
  if (!ofYear(*installed, v.roczek))
    return refuse("Błąd"_852, std::string("Wskazany program obowiązuje w roku "_852) + installed->rok);
  const std::string programVersion = installed->qor;
  if (compareVersions(programVersion, v.wersja_p) > 0)
    return refuse("Błędna wersja"_852, std::string("Instalowana wersja QOR jest niższa od wersji istniejącej.;Bieżąca wersja="_852) +
                                           programVersion);
  if (compareVersions(programVersion, kMinimumVersion) < 0)
    return refuse("Błędna wersja"_852, std::string("Minimalna wersja QOR dla której można wykonać upgrade;wynosi dla roku "_852) +
                                           v.roczek + " " + std::string(kMinimumVersion));

  const std::optional<std::string> path = readBazaDbf(program);
  if (!path) return refuse("Katalog Programu", std::string("Nie można otworzyć pliku;"_852) + shown(program) + "baza.dbf");
  std::string base = rt::oemToAnsi(*path);
  if (base.empty())
    return refuse("Katalog Bazy danych", std::string("Katalog z bazą danych jest pusty;Uruchom QOR i wskaż poprawny katalog z bazą"_852));
  base = detail::withBackslash(base);

  const std::optional<VersionRecord> database = readVersionRecord(base, "wersja.dbf", "wer");
  if (!database) return refuse("Błąd bazy"_852, std::string("Nie można otworzyć pliku;"_852) + shown(base) + "wersja.dbf");
  // From here on the database's record of the program version stands for
  // the installed one (the estimate, the messages).
  const std::string databaseProgramVersion = database->qor;
  if (!ofYear(*database, v.roczek))
    return refuse("Błąd"_852, std::string("Baza wskazanego programu obowiązuje w roku "_852) + database->rok);

  // The name this workstation goes by in the whole run: the estimate, the
  // speed record and the links' "/N" all read it.
  engine::readWorkstationName(program);
  if (!engine::POKAZ_CZAS(base, databaseProgramVersion)) {
    oDlg->enable();
    oSle1->setFocus();
    return;
  }

  std::string result;
  const engine::RunTimer timer;
  gui::Dialog* progress = nullptr;
  gui::Window* progressArea = nullptr;
  const int order = compareVersions(database->baza, v.wersja_b);
  if (order < 0 || (order == 0 && !isFinished(*database))) {
    if (SA_BLEDY(base, "B")) {
      oDlg->enable();
      oSle1->setFocus();
      return;
    }
    result = engine::UPGRADE_NOWEJ_BAZY(oDlg, program, base, database->baza, progress, progressArea);
  } else if (order == 0) {
    result = "00";
  } else {
    return refuse("Błąd bazy"_852,
                  std::string("Bieżąca wersja Bazy jest większa od wymaganej przez program;Zainstaluj nowszą wersję programu!;minimum "_852) +
                      databaseProgramVersion);
  }

  // The program-folder steps run from the lower of the two records: a
  // program folder behind its database (a second workstation's, or one a
  // broken run left) still gets every step it lacks. The steps repeat safely.
  const std::string stepsFrom =
      databaseProgramVersion.empty() || compareVersions(programVersion, databaseProgramVersion) < 0
          ? programVersion
          : databaseProgramVersion;
  auto afterDatabase = [&] {
    detail::closeProgress(progress);
    oDlg->enable();
    oDlg->setFocus();
  };
  auto recordDuration = [&] {
    engine::ZAPISZ_PREDKOSC(timer.seconds(), base);
    engine::wskaznik_czasu() = 1;
  };

  detail::Shortfall shortfall;
  auto installFiles = [&] {
    const engine::Win2WinResult r = engine::WIN2WIN(oDlg, program, base, progress, progressArea, stepsFrom);
    shortfall.files(r.failedCopies);
    if (!r.stamped && r.failedCopies.empty()) shortfall.file(program + "wersja.dbf");
    koniec = true;
  };
  if (result.substr(0, 2) == "01") {
    if (SA_BLEDY(program, "P")) return afterDatabase();
    PAKUJ_DO_ZIPA(base);
    installFiles();
    shortfall.record(winsvc::REJESTRY(program, base, v.roczek, {v.wersja_p, v.wersja_b}));
    ALARM(nullptr, "3", "Ostrzeżenie!"_852, std::string("Część firm nie została zainstalowana.;Zobacz raport z instalacji"_852));
    if (!shortfall.empty()) shortfall.show();
    afterDatabase();
    recordDuration();
    return;
  }
  if (result != "00") {
    ALARM(nullptr, "3", "Błąd instalacji"_852, result);
    afterDatabase();
    return;
  }
  if (SA_BLEDY(program, "P")) return afterDatabase();
  shortfall.record(winsvc::REJESTRY(program, base, v.roczek, {v.wersja_p, v.wersja_b}));
  installFiles();
  PAKUJ_DO_ZIPA(base);
  detail::closeProgress(progress);
  recordDuration();
  if (shortfall.empty())
    ALARM(nullptr, "2", "Powodzenie!", "Instalacja zakończona powodzeniem."_852);
  else
    shortfall.show();
  oDlg->enable();
}

}  // namespace setup
