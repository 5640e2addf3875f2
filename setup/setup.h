// qorsetup, the setup program: its start and main window, the upgrade and
// first-installation screens with their procedures, the folder and
// disk-access checks, the kit's ZIP archive and the version records.
//
// The kit is the current folder (".\"). Texts are 852; paths handed to files,
// folders and the registry are 1250 (platform/rt/files.h). Folder texts end
// in "\". Every message goes through ALARM; the library functions of this
// header that are not screens or procedures show nothing unless they say so.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/refusals.h"
#include "platform/gui/gui.h"
#include "platform/zip/zip.h"

namespace setup {

// --- start and main window ---------------------------------------------------------

// The whole program as its entry runs it (engine::runProgram): the table
// engines (TABSYS), GUISYS, APPEXIT as the exit procedure, then MAIN with the
// command-line arguments (after the program's name), and the exit procedure,
// all under lastCatch. Returns the exit level: 0, or 1 when the arguments
// were refused or an exception no trap took ended the run.
int runQorsetup(const std::vector<std::string>& args);

// The last catch of the run: run's level, or, when an exception no trap took
// leaves it (a runtime error's break, a C++ exception, anything else), the
// tables closed, the progress window gone, a system error box naming the
// exception, and level 1. Nothing these duties raise leaves it.
int lastCatch(const std::function<int()>& run);

// Takes the place of the runtime's default application window: none is made.
void GUISYS();

// The program: the program-wide variables, STARTINIT, the three arguments
// (refused with a message when missing or not of their forms, before
// anything is written), .\error.log deleted, the question while QOR runs,
// the desktop and Start-menu folders, the earlier installation of the year,
// the desktop write test, the main window with its event loop. Returns 0 when
// the user ended it (also by declining while QOR runs), 1 for refused arguments.
int MAIN(const std::vector<std::string>& args);

// The forms the arguments must have: yy.mm.nnn, 0yy.mm.nnn and four digits.
bool isProgramVersion(std::string_view s);
bool isDatabaseVersion(std::string_view s);
bool isYearText(std::string_view s);
// The message (852, ";" breaks lines) refusing the arguments, or nullopt when
// the three are there in their forms; further arguments are not looked at.
std::optional<std::string> argumentsProblem(const std::vector<std::string>& args);
// The arguments against the kit's records: the program version and the
// database version against wk.dbf's qor and baza, the year against its rok
// (trailing blanks ignored), the database version against wb.dbf's baza. One
// line per value that disagrees, naming both ("wersja programu: 25.01.050 w
// parametrach, 25.01.048 w pliku wk.dbf"), ";" between them; "" when all agree.
std::string argumentsAgainstKit(const engine::KitRecords& kit, std::string_view wersja_p, std::string_view wersja_b,
                                std::string_view roczek);

// --- the two screens ---------------------------------------------------------------

// The upgrade screen over the main window oWin (its drawing area disabled by
// the caller): the program folder field, its folder button, "Zainstaluj
// Program" and "Poprzedni ekran", and the screen's event loop. Returns when
// the screen closed.
void UPGRADE(gui::Dialog* oWin);

// The first-installation screen over oWin: program and database folder
// fields with their folder buttons, "Zainstaluj Program", "Poprzedni ekran".
void PIERWSZA_INSTALACJA(gui::Dialog* oWin);

// The folder chooser of one entry field: opens at the field's text ("C:\"
// when empty), keeps the chooser for later calls, puts a chosen folder into
// the field and gives the focus to oDlg.
void WEZ_KAT(gui::Dialog* oDlg, gui::Entry* oSle);

// --- the procedures ------------------------------------------------------------------

// The upgrade of the installed QOR whose program folder oSle1 names; koniec
// becomes true after a completed run (the screen then closes).
void INSTALUJ_UPGRADE(gui::Dialog* oDlg, gui::Entry* oSle1, bool& koniec);

// The first installation into the program folder of oSle1 with the database
// folder of oSle2; koniec becomes true after a complete installation.
void INSTALUJ_PIERWSZA(gui::Dialog* oDlg, gui::Entry* oSle1, gui::Entry* oSle2, bool& koniec);

// --- folder and disk-access checks ------------------------------------------------------

// The name check of a program folder (kind "P") or a database folder (any
// other kind): no drive root, a network path below a share, a local path of
// the form "X:\...", no "WINDOWS" in a local path. false after its error box.
bool ANALIZA_KAT(const std::string& cDir, const std::string& cKind);

// The file names the disk-access test makes and leaves in its scratch folder
// (upper case), so a leftover scratch folder of ours is told from anything else.
const std::vector<std::string>& scratchFileNames();

// The disk-access test in cBase + cSub (cBase ends in "\"): creates, fills,
// exports, indexes, relates, deletes, packs, zaps and restructures two small
// tables there and removes everything again. 0 when all 19 stages passed,
// else the stage in which an error occurred. A scratch folder that holds
// anything but the test's own files (scratchFileNames), or that is not a
// plain folder, is left alone and gives 1. Shows nothing.
int TEST_QOR(const std::string& cBase, const std::string& cSub);

// The scratch folder's name in cDir for the disk-access test: "Test", or
// when a folder or file of that name is the user's, the first of "Test1",
// "Test2", ... that is missing or a leftover of the test's own.
std::string scratchFolderName(const std::string& cDir);

// TEST_QOR on cDir + scratchFolderName(cDir) under a please-wait box; true
// when a stage failed and the error box "Błąd nr (n)" was shown: the caller stops.
bool SA_BLEDY(const std::string& cDir, const std::string& cKind);

// --- the kit's archive ---------------------------------------------------------------------

// The 16 masks of the kit's files, in packing order.
const std::vector<std::string>& kitMasks();
// cBaza + "install\" + wersja_p + ".zip".
std::string kitArchivePath(const std::string& cBaza);

// Keeps the kit as cBaza + "install\" + wersja_p + ".zip": nothing when that
// archive exists; otherwise the folder is made, MAKEZIP packs the kit's
// masks, and only once the archive is saved every other file of the folder
// (older kits) is deleted. Shows nothing; the outcome is not reported.
void PAKUJ_DO_ZIPA(const std::string& cBaza);

// Packs the files of the masks (each mask one folder, no sub-folders; its
// folder part as spelled) into a new archive with the comment "QOR" + tag,
// advancing the caller's progress counter once per file. true when the
// archive was saved; false for no matching file (no archive is made), an
// archive that cannot be opened, the first add that fails (no further file
// is tried) and a save that fails. A failed run leaves no archive and no
// part of one under the archive's name.
bool MAKEZIP(const std::string& cArchive, const std::vector<std::string>& aMasks,
             const std::optional<std::string>& cTag = std::nullopt);

// The archive's comment; "" when the file is missing or does not open.
std::string ZIPMETRYKA(const std::string& cArchive);

// The corruption handler: the archive repairs itself; its result.
bool ZIPBLEDY(zip::ZIPLIBZIP& archive);

// --- version records -------------------------------------------------------------------------

// The first record of a version table (wersja.dbf, wk.dbf, wb.dbf), texts
// without trailing blanks except ok, which is kept as stored ("" in a table
// without it: the program folder's and wk.dbf).
struct VersionRecord {
  std::string rok, qor, baza, ok;
};
// Reads cDir + cFile opened shared (exclusive with lExclusive) under cAlias
// and closes it again; nullopt when it does not open. A table without rok,
// qor or baza is a runtime error.
std::optional<VersionRecord> readVersionRecord(const std::string& cDir, const std::string& cFile,
                                               const std::string& cAlias, bool lExclusive = false);
// ok is exactly "T".
bool isFinished(const VersionRecord& r);
// rok equals the year, trailing blanks ignored.
bool ofYear(const VersionRecord& r, std::string_view year);
// Versions compare as text: <0, 0, >0.
int compareVersions(std::string_view a, std::string_view b);

// The width of baza.dbf's PATH: a database folder longer than this is refused.
inline constexpr std::size_t kBazaPathWidth = 60;
// Creates cProgram + "baza.dbf" (PATH C 60) with one record holding
// cBaza852; false when it could not be made or written.
bool writeBazaDbf(const std::string& cProgram, const std::string& cBaza852);
// PATH of cProgram + "baza.dbf" opened shared as baza, trimmed (852);
// nullopt when the table does not open.
std::optional<std::string> readBazaDbf(const std::string& cProgram);

}  // namespace setup
