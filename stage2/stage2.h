// velmarch, the second-stage installer: it runs in the install\ folder of an
// installed QOR, where an unpacked update kit lies, sets the old qor.exe
// aside, checks the versions, upgrades the database and every firm, replaces
// the program files one folder up, records the installation and starts QOR
// again with "/I".
//
// Folders: the kit is the current folder ".\", the program folder its parent
// "..\", the database folder the "/B" switch's text (ending in "\"). Texts
// are 852, paths 1250 (platform/rt/files.h). velmarch reports through the
// system's message boxes (rt::ui()).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "platform/rt/ui.h"

namespace rt {
class OsFile;
}

namespace stage2 {

// The year of this kit's installations: the product key's sub-key, the
// registry record and the date functions' year.
inline constexpr std::string_view kRok = "2025";

// --- start --------------------------------------------------------------------------------

// The program's run as its entry hands it over (engine::runProgram):
// velmarch's settings of every layer, EVENTY as the progress window's pump, APPEXIT
// as the exit procedure, TABSYS, GUISYS and MAIN, and the exit procedure,
// under the program's last catch: an exception that leaves its start or its
// exit procedure closes the tables, is shown ("Błąd!") and starts QOR again
// when the run had not, with level 1. Returns MAIN's level otherwise.
int runVelmarch(const std::vector<std::string>& args);

// Builds no default window.
void GUISYS();

// The run (see the file's head), one chain of parts under one guard: any
// error no part traps, from its first part on, ends it through the one
// exit. Returns 0 after the normal end (QOR started again) and 1 on every
// path that refused or stopped: another run holds the program folder's
// guard (FolderGuard; a message, no restart), qor.bak could not be deleted
// (a message, no restart), a failed check (the old program given back, the
// reason shown, QOR started again), the lock refused (given back, QOR
// started again silently), an error (its description shown, the program
// file as far as the run came: untouched before the swap, the old program
// given back before the point of no return, the kit's kept from it on; QOR
// started again). qor.exe is never taken away: the swap copies it. Every
// ending closes the tables, the progress counter and the window.
int MAIN(const std::vector<std::string>& args);

// --- switches and the restart -------------------------------------------------------------

// The switches as given: each argument's first two characters, compared
// exactly, select it; a later one of a kind wins; others are ignored.
struct Switches {
  std::optional<std::string> name;  // "/N": the rest of the argument (1250)
  std::string base;                 // "/B": the rest, "#$" still in it; "" without one
  bool baseGiven = false;           // a "/B" argument came
  bool lowerCaseBase = false;       // an argument began with "/b", which is not the switch
};
Switches readSwitches(const std::vector<std::string>& args);

// The refusal of a database switch that cannot name a database folder (852,
// lines split by CR LF, the last "Instalacja przerwana!"): "/B" missing (or
// only written "/b"), empty, or its folder not ending in "\"; each says
// what "/B" must be. "" when it has the form.
std::string baseSwitchProblem(const Switches& s);

// The database folder of a "/B" value: every "#$" becomes one blank.
std::string databaseFolder(std::string_view bValue);

// What QOR is started with: "/I", and when nazwa_sieciowa is set, a blank
// and "/N" + NERKA() in 1250, the two in double quotes.
std::string restartArguments();

// --- boxes --------------------------------------------------------------------------------

// The system's button and icon codes velmarch uses, and the answer No.
inline constexpr unsigned kButtonsOk = rt::kBoxOk;
inline constexpr unsigned kButtonsYesNo = rt::kBoxYesNo;
inline constexpr unsigned kIconError = rt::kBoxIconError;
inline constexpr unsigned kIconQuestion = rt::kBoxIconQuestion;
inline constexpr int kAnswerNo = rt::kAnswerNo;

// The plain box: the text, the title and one OK button.
void messageBox(std::string_view text852, std::string_view title852);
// The confirmation box with a buttons and an icon code; the pressed button's code.
int confirmBox(std::string_view text852, std::string_view title852, unsigned buttons, unsigned icon);

// --- the program file ----------------------------------------------------------------------

// The run's start with "..\qor.bak" there: when "..\qor.exe" is missing,
// qor.bak is the only program (a run of an earlier velmarch broken off after
// it renamed qor.exe aside) and is renamed back; otherwise the copy is
// deleted in bounded rounds (each DEL_FILE's own retries, the attributes
// cleared, a pause; the counts and the whole wait in program_file.cpp).
// false when qor.bak stays.
bool clearOldBackup();

// What the swap did.
struct Swap {
  bool hadProgram = false;  // "..\qor.exe" was there
  bool setAside = false;    // "..\qor.bak" holds a whole copy of it
  bool qorRuns = false;     // QOR still ran after the last pause
};
// Copies "..\qor.exe" to "..\qor.bak" (FCOPY: whole or not at all) in
// bounded rounds, a pause before and after each, once nobody holds qor.exe
// against the rename its replacement will need (rt::canRename); qor.exe
// itself stays. The part "program copied" ends after the copy. Then waits
// through a few pauses while QOR still runs; the counts and pauses are
// program_file.cpp's.
Swap swapProgramFile();

enum class Restore { NothingToRestore, Restored, BackupStays };
// Gives the old program back before the run changed anything it relies on.
// With "..\qor.exe" there (the swap never takes it away) the copy
// "..\qor.bak" is deleted (as clearOldBackup deletes; one that stays is no
// failure: the next start deletes it). Only with qor.exe missing is qor.bak
// renamed back, in bounded rounds (program_file.cpp), each after a pause of
// pauseHundredths: BackupStays when it could not be. Nothing is touched when
// qor.bak is missing.
Restore restoreProgramFile(int pauseHundredths);

// --- one run per program folder ------------------------------------------------------------

// The program folder's guard: "..\velmarch.lck", created and held open so
// that nobody else can open it, for as long as the object lives. It lies in
// the program folder itself, so every run that reaches the folder (from this
// workstation or another, by a drive letter or a share's name) meets the
// same file; the system lets it go when its holder ends, however it ends (a
// share's server once the holder's connection is gone). Its end closes and
// deletes the file.
class FolderGuard {
 public:
  enum class State { Held, HeldElsewhere, NotCreated };
  FolderGuard();
  ~FolderGuard();
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  State state() const { return state_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // full: the run changes its current folder before it ends
  std::unique_ptr<rt::OsFile> file_;
  State state_ = State::NotCreated;
};
// The guard's file relative to the kit folder.
inline constexpr const char* kFolderGuardFile = "..\\velmarch.lck";

// Ends the process nPid (open with access 0x411, terminated with exit code
// 1); false for a number not above 0, a process that cannot be opened or a
// failed termination. Nothing calls it.
bool KILLPROCESS(long nPid);

// --- version checks -------------------------------------------------------------------------

// What the checks read.
struct Versions {
  std::string cPrgNew, cDbNew;  // the kit's wk.dbf qor and baza
  std::string cDbOld;           // the database's wersja.dbf baza
  std::string cDbQor;           // and its qor: the program the database asks for, and the
                                // version above which the steps' database halves run
  bool dbFinished = false;      // its ok is exactly "T"
  std::string cPrgOld;          // ..\wersja.dbf qor
  // The database needs the upgrade: older than the kit's, or of its version unfinished.
  bool databaseNeedsWork() const;
};

// The checks before anything of the installation changes, in this order:
// the kit's records .\wk.dbf and .\wb.dbf (engine::readKitRecords; sets
// wersja_qor and wersja_bazy) with the same database version in both, the
// database's wersja.dbf (one without ok is no database's: the "/B" switch
// names another folder), ..\wersja.dbf, the kit not older than the installed
// program, the database not newer than the kit, the kit holding qor.exe,
// un_qor.exe and natlib.dll (engine::missingKitFiles), the kit's program
// files against the kit's archive (kitArchiveProblem), and when the database
// needs work, what its upgrade takes: a folder that may be written, its
// install.dbf and its lock table str\nazwy.dbf (one held elsewhere passes:
// the lock asks for it). A record that does not open is told by its cause
// (engine::tableFaultText) when it shows one, else "Błąd otwarcia pliku ...".
// Returns the message to show (852, lines split by CR LF), or "" when every
// check passed. Runtime errors inside are left to the caller's trap.
std::string versionChecks(const std::string& cBase, Versions& v);

// The kit's executables and libraries (qor.exe, un_qor.exe, 7z.exe,
// msxsl.exe, openssl.exe and every *.dll of the kit's root) against the
// kit's own archive .\ + cPrgNew + ".zip", made outside this program: each
// such file the archive holds (names compared case-blind, any compression)
// must be in the kit with the archive's size and CRC-32. An integrity check
// only: the archive and the files arrive together. nullopt when they agree
// or the kit has no archive; the message when a file differs or is missing,
// or the archive cannot be read.
std::optional<std::string> kitArchiveProblem(const std::string& cPrgNew);

// The program folder from velmarch's own path exePath (1250): the parent of
// the folder it runs from, ending in "\", in lower case. nullopt when that
// is not the parent of kitFolder (the current folder, ending in "\"), so the
// mail logs, the program-folder steps and the registry never act on another
// folder than the one "..\" names.
std::optional<std::string> programFolderOf(std::string_view exePath, std::string_view kitFolder);

// --- the database -------------------------------------------------------------------------------

// velmarch's database upgrade driver, while the caller holds the lock
// (str\nazwy.dbf as sem): the 13 reference files, str\xml\ below 025.01.048,
// the structure steps above cOld, every firm of install.dbf through MAKEFIR
// (each in a protected block; a failed one gets gdzie "Błąd", the others an
// empty gdzie), the public steps above cOld and the shared indexes, and only
// then the kit's wb.dbf as the database's wersja.dbf with ok "T", or "N" when
// a firm failed; a shared index that fails leaves the database unstamped.
// The outcome names each failed firm (its number in four digits), and tells
// failed shared indexes and a record that could not be written apart (its
// stoppedBy stays ""). public\ins_raport.txt is written when something failed
// or a step listed a firm: before the shared indexes, and again when they or
// the record added an entry. An install.dbf that is missing or does not open
// is a runtime error before any firm, the database left unstamped for the
// next run. The run reaches its point of no return (stage2_detail) at the
// first structure step that runs, a firm's upgrade or the shared indexes.
engine::DatabaseOutcome INSTALUJ_BAZE(const std::string& cBaza, const std::string& cOldDbVersion,
                                      const std::string& cNewDbVersion, const std::string& cNewProgramVersion);

// velmarch's one-firm upgrade of cFirm to cNewDbVersion: every firm step
// above the firm's version, with no program folder, the firm's report in
// velmarch's layout when a step collected lines (an older report stays
// otherwise), and for a firm below 014.01.015 the full reindex, which keeps
// every file but the index files. Traps nothing. cNewProgramVersion is not read.
void MAKEFIR(const std::string& cBaza, const std::string& cFirm, const std::string& cNewDbVersion,
             const std::string& cNewProgramVersion, const std::string& cOldDbVersion);

// --- the program files ---------------------------------------------------------------------------

// Waits for the product's libraries of "..\" to go: deletes "Qor_*.dll",
// lists "qor*.dll" (at most 20 names) and, while any is listed, pauses
// 0.2 s, clears the listed files' attributes and tones: 200 Hz from the third
// pass, 5000 Hz on the eleventh, after which it gives up.
void libraryWait();

struct InstalujPrgResult {
  // Program-folder targets that did not receive the kit's file.
  std::vector<std::string> failedCopies;
  // Targets that kept their old copy because the kit lacks the file: the
  // folder is certified all the same.
  std::vector<std::string> keptCopies;
  // ..\wersja.dbf and ..\DllOk.txt hold the kit's wk.dbf.
  bool stamped = false;
  // The program folder's own path could not be told: no mail logs, steps or registry.
  bool folderUnknown = false;
  // The database's marker of the steps' database halves is not whole: kept,
  // for MAIN to name (engine::damagedMarkerText).
  bool markerDamaged = false;
  bool complete() const { return failedCopies.empty() && stamped && !folderUnknown; }
};

// Brings the program folder "..\" to the kit's files: its fifteen folders
// made when missing, the library wait, the old fonts, masks, forms and
// libraries removed, the kit's templates the folder lacks, tools, libraries,
// czytaj.to\, mask\, vorlamp\, un_qor.exe and qor.exe copied, DllOk.txt; in
// the program folder's own path the mail logs erased, the program-folder
// steps (their program halves above the version ..\wersja.dbf recorded when
// the call began, their database halves above cDbQor, the database's qor as
// the version checks read it), and only then, over a complete copy,
// ..\wersja.dbf replaced by the kit's wk.dbf; the database's recorded program
// version raised to the kit's wb.dbf qor with pub_dat.dbf stamped, and the
// registry record with its shortcuts for kRok.
InstalujPrgResult INSTALUJ_PRG(const std::string& cBase, const std::string& cDbQor);

}  // namespace stage2
