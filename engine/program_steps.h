// The program-folder steps of the 25.01 series. Each brings the program
// folder, and the parts of the database that belong to the program rather
// than to a firm (its own copies of the text templates and their register
// str\wzorce.dbf), to one program version. Most refresh templates: the kit's
// .\txt\ copy replaces the program folder's, and the database's own copy in
// cBaza + "txt\" is deleted. A step tests no version, shows nothing and
// reports nothing: a copy, deletion or erase that fails is passed over. Both
// programs carry the same steps; velmarch's L25_01_024 leaves the register
// alone (the profile's removesQorsetupRegisterRows).
//
// cProgram and cBaza end in "\"; the kit is the current folder.
#pragma once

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

// Runs, in order, every step whose version lies above cOldVersion (text
// order, trailing blanks ignored), each with (cProgram, cBaza). A blank
// cOldVersion is no version at all and runs none.
void runProgramSteps(const std::string& cOldVersion, const std::string& cProgram, const std::string& cBaza);

// The templates the step of that version refreshes, in order; empty for
// L25_01_001 and L25_01_004 and for a version without a step.
const std::vector<std::string_view>& refreshedTemplates(std::string_view version);
// L25_01_001's thirteen templates, copied from the kit without deleting the
// database's copies.
const std::vector<std::string_view>& firstStepTemplates();
// L25_01_001's 148 erasures relative to the program folder: 109 screen masks
// of mask\, 12 templates of txt\, 27 forms of vorlamp\.
const std::vector<std::string>& firstStepErasures();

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
