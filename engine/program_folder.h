// The program-folder installer: WIN2WIN brings the program folder of an
// installed QOR to the kit's program version (its folders, the old files
// removed, the kit's files copied, the program-folder steps, the version
// stamps). The pieces velmarch's installer shares with it are public here:
// the lists, USUN_FONTY, DATA_AKTUALIZACJI, the raise of the database's
// recorded version and the mail logs; the fill itself (deletions and copies)
// is program_fill.h.
//
// The kit is the current folder (".\"); folders end in "\". Nothing here
// shows a message or asks anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"

namespace engine {

// --- the lists -------------------------------------------------------------------

// The fifteen sub-folders of a program folder, parents before children.
const std::vector<std::string_view>& programSubfolders();
// The five mail logs, relative to the program folder (temp\mail_test.txt ...).
const std::vector<std::string_view>& mailLogs();

// The kit's files without which a program folder is no installation
// (qor.exe, un_qor.exe, which the uninstall entry names, and natlib.dll):
// both programs delete the folder's copies before they copy the kit's, so a
// kit lacking one is refused before anything changes.
const std::vector<std::string_view>& requiredKitFiles();
// Those of requiredKitFiles that the kit folder cKit lacks, in that order.
std::vector<std::string> missingKitFiles(const std::string& cKit);
// The refusal's first line naming them (852), "" for none: "Zestaw
// instalacyjny nie zawiera pliku qor.exe" or "... plików qor.exe, un_qor.exe i
// natlib.dll".
std::string kitLacksText(const std::vector<std::string>& missing);

// --- the shared pieces -------------------------------------------------------------

// Unregisters every "*.ttf" file of cDir from the system's font table
// (rt::fonts(), by its path with the name in lower case), deletes every file
// of cDir, and repeats both for the font files still there. A folder without
// a font file keeps all its files. Every listed font is handled, however many.
void USUN_FONTY(const std::string& cDir);

// Stamps the first record of cBaza + "public\pub_dat.dbf" (opened shared as
// pdat, locked with REK_LOCK's 10 attempts): nv_d_check today, nv_t_check the
// time "hh:mm:ss", nv_r_check "Zainstalowano: " + cVersion, nv_d_down0 and
// nv_d_down1 the empty date, nv_t_down0 and nv_t_down1 blank; texts cut to
// their fields. A field the table lacks, or of another type, is passed over;
// nothing else changes. Writes nothing when the table does not open, holds
// no record or its record cannot be locked; never appends.
void DATA_AKTUALIZACJI(const std::string& cBaza, const std::string& cVersion);

// The program version the kit brings: qor of the first record of cKit +
// "wb.dbf" (opened exclusively as wb), trailing blanks removed. nullopt when
// the table does not open, has no record or no field qor, or qor is blank.
std::optional<std::string> kitProgramVersion(const std::string& cKit);

// Raises qor of cBaza + "wersja.dbf" (opened shared as wb, its record locked
// with REK_LOCK's 10 attempts) to cNew when it is below cNew; an equal or
// newer version is never lowered. true when cNew was written.
bool raiseDatabaseVersion(const std::string& cBaza, const std::string& cNew);

// With the kit's version known (kitProgramVersion): raiseDatabaseVersion and
// DATA_AKTUALIZACJI with it. Without it neither happens.
void recordNewVersion(const std::string& cKit, const std::string& cBaza);

// One plain erase (no retry) of each mail log in cProgram.
void eraseMailLogs(const std::string& cProgram);

// --- the installer -------------------------------------------------------------------

struct Win2WinResult {
  // Program-folder targets of the kit's copies that did not receive the
  // kit's file (a file the kit lacks counts where the folder had none); a
  // folder copy is named by its folder.
  std::vector<std::string> failedCopies;
  // Targets that kept their old copy because the kit lacks the file: a
  // notice, the folder is certified all the same.
  std::vector<std::string> keptCopies;
  // wersja.dbf and DllOk.txt of the program folder hold the kit's wk.dbf.
  bool stamped = false;
  // The database's marker of the steps' database halves is not whole: kept,
  // for the caller to name (damagedMarkerText, engine/program_steps.h).
  bool markerDamaged = false;
  bool complete() const { return failedCopies.empty() && stamped; }
};

// Installs the kit's program files into cProgram, in this order: the progress
// window (PREPARE_INS over oParent's drawing area when oDlg is null, handed
// back through oDlg and oProgress and then the caller's to destroy; else
// OPISY on oProgress) with its counter restarted at 37 steps; the fifteen
// folders; the old masks, forms, fonts, executables and libraries deleted;
// the templates the folder lacks, the tools, the libraries, czytaj.to\,
// vorlamp\, mask\ and the two executables copied; the mail logs erased; the
// program-folder steps (runProgramSteps: the program halves above
// cOldProgramVersion, the folder's own qor; the database halves above
// cOldDatabaseVersion, the database's qor as read before this run's database
// step stamped it). Only then,
// and only when every copy before succeeded, the kit's wk.dbf becomes the
// folder's wersja.dbf and DllOk.txt, so a run that stops half-way never
// certifies a folder it did not finish. Last the database's recorded program
// version is raised to the kit's wb.dbf qor and pub_dat.dbf stamped
// (recordNewVersion). Failed deletions and copies do not stop the run.
// The caller's screen closes after any result (the run always ends); what
// did not arrive is in the result for the caller to tell the user.
Win2WinResult WIN2WIN(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                      gui::Dialog*& oDlg, gui::Window*& oProgress, const std::string& cOldProgramVersion,
                      const std::string& cOldDatabaseVersion);

}  // namespace engine
