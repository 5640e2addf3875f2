// The database half of an upgrade: qorsetup's driver with its reports, the
// one-firm upgrade, the public-table steps, the shared index catalogue, the
// error description of a failed firm and the firm-folder check. velmarch's
// driver reuses everything here but the driver and its reports; where the two
// programs differ, the engine's settings (engine/settings.h) decide.
//
// Texts are 852; paths are 1250 as platform/rt/files.h says. Folder
// arguments end in "\". The kit folder is the current folder ".\".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/rt/error.h"
#include "storage/storage.h"

namespace engine {

// --- the database upgrade ----------------------------------------------------------

// What a database upgrade came to, as both drivers record it. Only
// UPGRADE_NOWEJ_BAZY's callers outside the programs have it as text
// (reply()); inside them the fields are asked.
struct DatabaseOutcome {
  // The message of a check that ended the run before any firm was done or
  // the database stamped (852, ";" breaks lines): the lock refused, no firm
  // list, no firm, the first mark not written, the user's stop. "" when the
  // run went through to its end.
  std::string stoppedBy;
  // The failed firms' numbers as their folders name them, in loop order.
  std::vector<std::string> failedFirms;
  // Those of them whose step an earlier run left unfinished and which were
  // not touched (steps::frame::untouchedFirmReport): no run finishes them by
  // itself.
  std::vector<std::string> untouchedFirms;
  // A shared index could not be built: the database is left unstamped, so
  // the next run repeats the public steps and the rebuild.
  bool sharedIndexesFailed = false;
  // The database's record could not be written: it stays unfinished at its
  // old version.
  bool stampFailed = false;

  // Every firm and every shared index done, the database stamped "T".
  bool whole() const { return stoppedBy.empty() && failedFirms.empty() && !sharedIndexesFailed && !stampFailed; }
  // The run went through, but a firm or a shared index failed: the database
  // counts as unfinished, and the program files are installed all the same.
  bool partlyDone() const { return stoppedBy.empty() && !stampFailed && !whole(); }
  // Neither: the run ended with an error to show (stoppedBy, or the record
  // that could not be written).
  bool failed() const { return !stoppedBy.empty() || stampFailed; }
  // The error to show when failed() (852, ";" breaks lines), else "".
  std::string errorText() const;
  // What a partly done run says beyond its failed firms: the shared indexes'
  // message when every firm went through, else "".
  std::string partlyDoneMessage() const;
  // What the end-of-run box adds for untouchedFirms (852, a line each): the
  // firms, why they were left as they are and what to do. Empty when none.
  std::vector<std::string> untouchedFirmsLines() const;
  // UPGRADE_NOWEJ_BAZY's result as text: "00" (whole), "01" (partly done),
  // "01;" + partlyDoneMessage() when it has one, or errorText().
  std::string reply() const;
};

// Brings the database cBaza from version cOld (as its wersja.dbf records it)
// to the kit's: takes the lock str\nazwy.dbf (alias sem) and holds it to the
// end, refreshes the kit's reference files, runs the structure steps above
// cOld, marks the database unfinished, upgrades every firm of install.dbf
// under the firm-loop trap while the progress window built over oParent
// shows the firm, the time left and the firms left (Esc offers to stop), runs
// the public steps and the shared index rebuild, and only then stamps the
// database with the kit's wb.dbf and its outcome in ok ("T" when whole, else
// "N"). A firm or a shared index that failed leaves public\ins_raport.txt
// and .\error.log written. oDlg and oArea receive the progress window and
// its drawing area once it is built; the caller destroys it. A runtime error
// in the public steps or the shared index rebuild reaches the caller's
// handler and leaves the database unstamped, so the next run repeats them.
DatabaseOutcome UPGRADE_NOWEJ_BAZY(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                                   const std::string& cOld, gui::Dialog*& oDlg, gui::Window*& oArea);

// The driver's refusal of a database whose install.dbf is missing, too short
// or does not open; qorsetup's checks give it before a database step begins.
std::string_view noFirmListText();

// Sets the workstation name from the first "|"-separated item of cProgram +
// "setings\ns.cfg" (trimmed of blanks, tabs, CR and LF) when the file holds
// one; a changed name empties NERKA's cache. The driver calls it first;
// qorsetup's upgrade calls it before its estimate, so every use of the name
// in a run is the same.
void readWorkstationName(const std::string& cProgram);

// --- what both drivers share -----------------------------------------------------------

// The number of the firm being upgraded (rt::vars().num_fir) is 0 for the
// scope and what it was afterwards.
class FirmNumberScope {
 public:
  FirmNumberScope();
  ~FirmNumberScope();
  FirmNumberScope(const FirmNumberScope&) = delete;
  FirmNumberScope& operator=(const FirmNumberScope&) = delete;

 private:
  int previous_;
};

// Copies the 13 reference files from the kit's str\ into cBaza + "str\", in
// order (rcx.acc last), calling afterEach after each copy; str\euro.cdx and
// str\ebc_euro.cdx, which would describe the old rows, go (the shared index
// rebuild makes them anew). A failed copy keeps the old file and is not told.
void refreshReferenceFiles(const std::string& cBaza, const std::function<void()>& afterEach = {});

// The database's stamp in one piece: the kit's wb.dbf copied to cProgram +
// "temp\wb.dbf", its ok set there ("T" when finished, else "N"), the
// database's qor kept for the program-folder steps' database halves
// (keepDatabaseHalvesVersion, engine/program_steps.h), and that copy over
// cBaza + "wersja.dbf". false when a part failed: the database's record then
// stays as it was.
bool stampDatabase(const std::string& cBaza, const std::string& cProgram, bool finished);

// install.dbf (alias ins, opened again from cBaza when a firm's work closed
// it) selected at record recno.
db::WorkArea& firmListAt(const std::string& cBaza, std::uint32_t recno);

// --- one firm ------------------------------------------------------------------------

// qorsetup's one-firm upgrade of cFirm to the kit's database version
// rt::vars().wersja_b; cErr is neither read nor changed. Traps nothing: a
// runtime error ends it at once and reaches the caller's trap, leaving the
// firm at the version of its last completed step.
void MAKE_WINFIR(const std::string& cFirm, const std::string& cProgram, std::string& cErr,
                 const std::string& cBaza, const std::string& cOldDbVersion);

// The one-firm upgrade both programs run (velmarch's MAKEFIR calls it with an
// empty cProgram). A folder without wersja.dbf is a runtime error (the firm
// fails and is reported, nothing touched); no folder at all, one without
// firma.dbf or ks_dok.dbf, and a firm at or past cNewDbVersion, are left as
// they are. Otherwise: the old
// report removed (qorsetup only), bak\ and bak\k\ made and emptied unless
// bak\w51.txt is there, every firm step above the firm's version in run order
// (each once, with the version read before the first), the firm's report when
// a step collected lines, bak\ emptied again, and for a firm below
// "014.01.015" the full reindex, after which the steps' own indexes that the
// catalogue does not list are rebuilt too, and wskaznik_czasu is raised to 5.
// Before all that, a step an earlier run left unfinished is put back
// (steps::frame::recoverFirm), and a full reindex it left unfinished is done
// again even for a firm at cNewDbVersion. A firm recorded below "023.01.001"
// counts as at cOldDbVersion when that is "023.01.001" or later, except when
// it is cNewDbVersion itself (the firm failed in an earlier run of this kit).
void upgradeFirm(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cOldDbVersion, const std::string& cNewDbVersion);

// Runs one firm's work as a protected block under the firm-loop handler, which
// turns any runtime error into a jump out of the block. Returns the error
// that ended it (an error of the C++ kind becomes one with its text as the
// description), or null when the work finished. The caller's handler is in
// force again on return.
rt::ErrorPtr protectFirm(const std::function<void()>& work);
// As protectFirm; withErrorObject tells whether what ended the work came
// with an error object (a break may carry none): only such an error is
// described in a report.
rt::ErrorPtr protectFirm(const std::function<void()>& work, bool& withErrorObject);

// The firm's number as its folder names it: a whole number of at most four
// digits, without leading blanks or zeros. nullopt for a number that does not
// fit (it names no folder either program can tell apart).
std::optional<std::string> firmNumberText(double nr);
// cBaza + "firma" (velmarch "FIRMA") + number + "\".
std::string firmFolder(const std::string& cBaza, const std::string& number);
// The firm's short name from cFirm + firma.dbf (alias fir, closed again),
// without surrounding blanks; nullopt when the table does not open. A table
// without the field is a runtime error. A step an earlier run left unfinished
// in the firm is put back first (steps::frame::recoverFirm, which may raise).
std::optional<std::string> firmIdent(const std::string& cFirm);

// --- reports --------------------------------------------------------------------------

// "(yyyy.mm.dd/hh:mm)" of now, the date in the run's format.
std::string reportStamp();
// An 852 report entry as the report files carry it: in 1250, ";" as CR LF.
std::string reportEntry(std::string_view entry852);
// public\ins_raport.txt of qorsetup: the stamp, "  Raport z instalacji wersji: "
// + rt::vars().wersja_p, 48 "-", and each entry on a row of its own.
// Replaces an older report; false when it could not be written whole.
bool writeInstallReport(const std::string& cBaza, const std::vector<std::string>& entries);
// A firm's ins_raport.txt from its report lines (852), without a final line
// break; qorsetup's and velmarch's layouts differ in the title's blanks and
// the rule's length.
bool writeFirmReport(const std::string& cFirm, const std::vector<std::string>& lines);

// --- error description ------------------------------------------------------------------

// The error object as report lines, each introduced by ";": the failed
// operation's arguments, the eleven properties under labels of 18 columns,
// a rule of 78 "-", and a closing ";".
std::string ERR_PIS(const rt::Error& err);

// --- public-table steps -------------------------------------------------------------------

// wpit.dbf of public\ onto the template str\wpit.dbf when it has fewer than
// 18 fields; rows marked deleted are not carried. A missing wpit.dbf has
// nothing to convert; one that exists but cannot be opened exclusively is a
// runtime error (the caller may retry).
void PUB_25_01_002(const std::string& cBaza);
// Each firm's vnr from install.dbf into the row of public\firmy.dbf whose
// record number is the firm's nr; a number with no such row writes nothing.
void PUB_25_01_013(const std::string& cBaza);
// puter.dbf with its memo file onto the template str\pt.dbf/pt.fpt, deleted
// rows carried with their mark, through the work copy temp\pt.dbf of the
// program folder (qorsetup makes temp\ and temp\arch\; velmarch's form uses
// ..\temp\ and makes no folder). The pair is replaced together or not at all,
// and the run hides deleted rows again on every way out.
void PUB_25_01_048(const std::string& cBaza, const std::string& cProgram);
void PUB_25_01_048(const std::string& cBaza);

struct PublicStep {
  std::string_view version;  // runs when the database's old version is below it
  void (*qorsetup)(const std::string& cBaza, const std::string& cProgram);
  void (*velmarch)(const std::string& cBaza);
};
// 002, 013, 048 in that order.
const std::vector<PublicStep>& publicSteps();

// --- shared index catalogue -----------------------------------------------------------------

struct PublicIndex {
  std::string_view folder;  // "str\" or "public\"
  std::string_view table;
  std::vector<TagDef> tags;
  bool onlyWhenPresent = false;  // built only when its data file exists
};
// The 43 shared tables with their tags, in qorsetup's build order.
const std::vector<PublicIndex>& publicCatalogue();

// One build of NTX_PUB: a catalogue entry (1-based) and the progress
// window's advances after it; onlyWhenPresent: built only when its table
// exists, as the catalogue's optional entries are.
struct SharedIndexBuild {
  int entry;
  int advances;
  bool onlyWhenPresent = false;
};
// Every entry once: in the catalogue's order, and in velmarch's.
const std::vector<SharedIndexBuild>& sharedIndexesInCatalogueOrder();
const std::vector<SharedIndexBuild>& sharedIndexesInVelmarchOrder();

// Deletes the CDX files of public\, str\ and pit\ and builds the catalogue's
// indexes anew in the order of the program's settings
// (engine::settings().sharedIndexOrder), moving the progress window the
// caller has open. Without indexesOnly it then marks duplicate rows of
// fpit.dbf and wpit.dbf deleted and recomputes their payment totals and the
// payments' links from pit_zap.dbf. Returns the tables ("public\fpit") whose
// build failed: then every CDX of the three folders is gone again and the
// repair passes have not run. A table of the repair passes that cannot be
// opened exclusively is a runtime error; rows changed before it stay changed.
std::vector<std::string> NTX_PUB(const std::string& cBaza, bool indexesOnly = false);

// --- firm-folder check -------------------------------------------------------------------------

// Renumbers the rows of install.dbf and public\firmy.dbf by record number,
// marks deleted the rows whose firm folder holds fewer than 100 tables and
// removes such folders, and recalls the rows whose folder holds 100 or more.
// Guarded: a row is renumbered only when no folder bears its old number, and
// a folder another row names is neither removed nor given to this row. The
// caller has the progress window open. Does nothing when either table does
// not open exclusively.
void SPRAWDZ_KATALOGI(const std::string& cBaza);

}  // namespace engine
