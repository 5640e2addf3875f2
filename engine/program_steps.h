// The program-folder steps of the 25.01 series. Each brings the program
// folder, and the parts of the database that belong to the program rather
// than to a firm (its own copies of the text templates and their register
// str\wzorce.dbf), to one program version. Most refresh templates: the kit's
// .\txt\ copy replaces the program folder's, and the database's own copy in
// cBaza + "txt\" is deleted. A step tests no version, shows nothing and
// reports nothing: a copy, deletion or erase that fails is passed over. Both
// programs carry the same steps; velmarch's L25_01_024 leaves the register
// alone (engine::Settings' removesQorsetupRegisterRows).
//
// A step has two halves: the program folder's (templates copied into its
// txt\, erasures, the workstation's settings) and the database's (its
// template copies deleted, the register's rows or file removed). Several
// workstations share one database, so each half runs by its own folder's
// record: the database's half once for the database, the program half once
// for every program folder.
//
// cProgram and cBaza end in "\"; the kit is the current folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using ProgramStepFn = void (*)(const std::string& cProgram, const std::string& cBaza);

struct ProgramStep {
  std::string_view version;  // "25.01.001"
  ProgramStepFn run;
};
// The eighteen steps in ascending version, the order in which they run.
const std::vector<ProgramStep>& programSteps();

// Runs the steps in order, each half by its own record (text order, trailing
// blanks ignored): a step's program half when its version lies above
// cProgramOld (the program folder's qor), its database half when it lies above
// cDatabaseOld (the database's qor as recorded before this run stamped
// anything); the database half first. A blank version is no version at all
// and runs none of its halves.
void runProgramSteps(const std::string& cProgramOld, const std::string& cDatabaseOld, const std::string& cProgram,
                     const std::string& cBaza);

// --- the database halves across runs ----------------------------------------------
//
// The database's stamp copies the kit's wb.dbf, so its qor becomes the kit's
// before the program-folder steps have run their database halves; a run
// broken off in between (an error, Cancel, a kill, a program folder that
// fails its disk test) would leave the next run nothing to choose those
// halves by. So before the stamp the driver keeps the database's qor as it
// was in a marker of its own in the database folder; the program
// installations choose the database halves from it while it is there, and
// remove it only after they ran.

// The marker's name in the database folder.
inline constexpr std::string_view kDatabaseHalvesMarker = "qor_przed.txt";

// Before a stamp: when cBaza holds no marker, writes one holding the qor of
// cBaza + "wersja.dbf" as it is now (blank when the table has no such
// field), whole or not at all (written beside it, on the disk, then renamed;
// a piece left by a run stopped in between goes first). A whole marker there
// already is older, from a run the halves of which have not run, and stays;
// so does one that is not whole, unread (the installation that follows names
// it). false when the record does not open or the marker could not be
// written: the caller then does not stamp.
bool keepDatabaseHalvesVersion(const std::string& cBaza);

// The version the marker of cBaza holds; nullopt when there is none or it is
// not whole (one line ending in CR LF).
std::optional<std::string> markedDatabaseVersion(const std::string& cBaza);
// cBaza holds a marker that is not whole (or cannot be read).
bool damagedDatabaseHalvesMarker(const std::string& cBaza);

// runProgramSteps for a program installation: the database halves above the
// marker's version when cBaza holds a whole one, else above cDatabaseOld;
// once the steps ran, the marker goes. A marker that is not whole is never
// deleted: it stays, and the call returns false for the caller to name it
// (damagedMarkerText). true otherwise.
bool runInstallationSteps(const std::string& cProgramOld, const std::string& cDatabaseOld, const std::string& cProgram,
                          const std::string& cBaza);
// The box's text for such a marker (852, lines split by ";"): the file, that
// the database's template changes it kept are not known, what to do.
std::string damagedMarkerText(const std::string& cBaza);

// The templates the step of that version refreshes, in order; empty for
// L25_01_001 and L25_01_004 and for a version without a step.
const std::vector<std::string_view>& refreshedTemplates(std::string_view version);
// L25_01_001's thirteen templates, copied from the kit without deleting the
// database's copies.
const std::vector<std::string_view>& firstStepTemplates();
// L25_01_001's 148 erasures relative to the program folder: 109 screen masks
// of mask\, 12 templates of txt\, 27 forms of vorlamp\.
const std::vector<std::string>& firstStepErasures();

// A whole step is both halves, the database's first.
// Deletes the database's template register str\wzorce.dbf, copies its
// thirteen templates into cProgram + "txt\" and erases its 148 files, one
// attempt each (a missing file is no failure).
void L25_01_001(const std::string& cProgram, const std::string& cBaza);
// Nothing to do for this version.
void L25_01_004(const std::string& cProgram, const std::string& cBaza);
void L25_01_010(const std::string& cProgram, const std::string& cBaza);
void L25_01_013(const std::string& cProgram, const std::string& cBaza);
void L25_01_014(const std::string& cProgram, const std::string& cBaza);
// Refreshes its templates; then, when setings\station.dbf of the program
// folder exists, the system is not of the Windows 9x family and its build is
// 22000 or later (rt::osInfo()), empties path_word of the table's first
// record. A table that does not open exclusively, lacks the field or has no
// record is left as it is.
void L25_01_019(const std::string& cProgram, const std::string& cBaza);
// Refreshes its templates, then marks deleted every row of the register
// whose plik, trimmed and in lower case, names one of them; a row another
// workstation holds locked (one attempt) stays. A register that does not
// open shared, or has no field plik, changes nothing.
void L25_01_021(const std::string& cProgram, const std::string& cBaza);
// As L25_01_021 with its own templates; velmarch's refreshes them only.
void L25_01_024(const std::string& cProgram, const std::string& cBaza);
void L25_01_026(const std::string& cProgram, const std::string& cBaza);
void L25_01_027(const std::string& cProgram, const std::string& cBaza);
void L25_01_028(const std::string& cProgram, const std::string& cBaza);
void L25_01_030(const std::string& cProgram, const std::string& cBaza);
void L25_01_033(const std::string& cProgram, const std::string& cBaza);
void L25_01_042(const std::string& cProgram, const std::string& cBaza);
void L25_01_043(const std::string& cProgram, const std::string& cBaza);
void L25_01_045(const std::string& cProgram, const std::string& cBaza);
void L25_01_046(const std::string& cProgram, const std::string& cBaza);
void L25_01_048(const std::string& cProgram, const std::string& cBaza);

}  // namespace engine
