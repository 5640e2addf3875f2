// Generated installations for the roads of both programs, as the demo and
// the acceptance tests use them: an installation kit with the real
// velmarch.exe and the stand-in qor.exe, and an installed QOR of an older
// program version with its database and three firms at different versions.
// Built on the sample generator (sample/); the caller runs TABSYS and
// STARTINIT first. Paths are 1250 and end in "\". A file that cannot be
// written is a std::runtime_error naming it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sample/sample.h"

namespace roads {

// The kit's versions and year, as qorsetup is started with them.
inline constexpr std::string_view kKitQor = "25.01.048";
inline const std::string_view kKitBaza = sample::kNewestVersion;
inline constexpr std::string_view kYear = "2025";
std::string qorsetupArguments();  // "25.01.048 025.01.048 2025"

// The older installation's versions: the program folder's and the
// database's recorded program version, and the database's version (below
// the series, so every structure step and every program-folder step runs).
inline constexpr std::string_view kOldQor = "25.01.020";
inline constexpr std::string_view kOldBaza = "024.01.050";
// The name in the program folder's setings\ns.cfg, and as QOR's "/N" gets it.
inline constexpr std::string_view kWorkstation = "Biuro 2";
inline constexpr std::string_view kWorkstationName = "BIURO_2";

struct KitOptions {
  std::string qor = std::string(kKitQor);    // wk.dbf and wb.dbf qor
  std::string baza = std::string(kKitBaza);  // wk.dbf and wb.dbf baza
  std::string rok = std::string(kYear);
};

// The whole kit in kit: both sides of the generator's kit, w001\ with the
// firm forms, str\semafor.dbf, the real velmarch.exe of this build and the stand-in qor.exe
// in place of the generator's placeholder.
void writeKit(const std::string& kit, const KitOptions& options = {});
// The files of the kit's w001\, relative to that folder.
const std::vector<std::string>& w001Files();

// The three firms of the sample database: 1 below the series (every firm
// data step runs), 2 inside it at 025.01.031, 3 current. Their idents name
// them in the upgrade's progress window.
struct SampleFirm {
  int nr;
  std::string version;
  std::string ident;
};
const std::vector<SampleFirm>& sampleFirms();

struct InstallationSpec {
  std::string program;   // the program folder
  std::string database;  // the database folder (baza.dbf PATH)
  std::string qor = std::string(kOldQor);
  std::string baza = std::string(kOldBaza);  // the database's version
  std::string rok = std::string(kYear);
  std::string ok = "T";
  // Tables left out of a firm ("table" or "nr:table"): a firm lacking a
  // table that one of its steps needs fails its upgrade.
  std::vector<std::pair<int, std::string>> omit;
  // Every sample firm at this version when given (the kit's: a database
  // upgrade that visits the firms and changes none of them, in a moment).
  std::string firmVersion;
  bool programFolder = true;  // false: the database alone
  int fillerRows = 0;         // rows in every firm table (the demo's firms take a moment each)
  // The archive an earlier installation left in the database's folder
  // install\ (<qor>.zip, made with Debian's zip); false: no such folder.
  bool earlierArchive = true;
};

// An installed QOR at recipe.qor: the program folder (natlib.dll, baza.dbf,
// wersja.dbf, setings\ns.cfg and station.dbf, the mail logs ...) and its
// database of the year with the three sample firms, its "qor" recipe.qor,
// this workstation's row in str\nazwy.dbf, str\klient.dbf with its memo
// file, public\pub_dat.dbf, rows in public\wpit.dbf and public\puter.dbf,
// and the database's old copies of the program-folder templates in txt\.
void writeInstallation(const InstallationSpec& recipe);
sample::DatabaseSpec databaseSpec(const InstallationSpec& recipe);
// The duration of an earlier run that str\nazwy.dbf records for this
// workstation in every speed class of both programs (s1-s5, v1-v5): the
// estimate shows before an upgrade, and a run writes its own in its class.
inline constexpr double kEarlierDuration = 600;
// public\puter.dbf's rows: lpp, nazwa, the memo opis; the second deleted.
struct PuterRow {
  std::string lpp, nazwa, opis;
  bool deleted;
};
const std::vector<PuterRow>& puterRows();
// public\fpit.dbf holds three rows of "PIT4": 1 and 2 of firm "1" in
// 202501 (2 a duplicate), 3 of firm "2" in 202502; public\pit_zap.dbf pays
// row 1 with 150 (10 of it interest) and 100, row 3 with 80 (5 interest).
// public\wpit.dbf holds three filler rows, the second deleted.
inline constexpr int kWpitRows = 3;

// velmarch's switches for a database folder: "/N<name> /B<folder, blanks
// as #$> /H1".
std::string velmarchArguments(const std::string& database, std::string_view workstation = kWorkstationName);

}  // namespace roads
