// storage's settings: the patience of its file and table calls, and where
// the two programs' calls differ. The defaults are qorsetup's; each program's
// start installs its own (engine/program_settings.cpp, both programs side by
// side), and tests install theirs with SettingsScope.
#pragma once

#include "platform/rt/layer_settings.h"

namespace storage {

// How often a call tries, and how long it waits after a failed try.
struct Retries {
  int attempts = 1;
  int pauseHundredths = 0;
};

struct Settings {
  // DEL_FILE: an erase, then passes of a pause and an erase; a file held for
  // a moment by a scanner or by the program just closed goes within them.
  int deletePasses = 10;
  int deletePauseHundredths = 2;
  // Whether each pass of DEL_FILE (and FCOPY's move of the old file aside,
  // which has its patience) first clears the file's read-only, system and
  // hidden marks and pauses once more, or only the first pass does.
  bool deleteClearsMarksEveryPass = false;
  // FCOPY: whole copies tried, and the pause after a failed one. Each try
  // moves a held old target aside with DEL_FILE's passes first, so a held
  // target waits copy.attempts x (DEL_FILE's pauses + copy's pause): with
  // qorsetup's values 10 x (11 x 2 + 5) hundredths, about 2.7 s.
  Retries copy{10, 5};
  // DEL_KAT: deletions of one file of the folder, and the pause after each
  // that leaves it.
  Retries folderFileDelete{4, 0};
  // INDEXON: deletions of the old index file, and the pause after each that
  // leaves it.
  Retries oldIndexDelete{20, 10};
  // REK_ADD's default tries (a workstation holding the append lock), and the
  // pause after each.
  Retries append{500, 1};
  // Whether REK_ADD beeps once after the first failed try and keeps the
  // windows live through the event poll (where Esc gives up); velmarch has
  // no event poll.
  bool appendBeepsAndPolls = true;
  // Whether ZMIEN_DL_POLA's work table stands in ..\temp\ under the table's
  // name, or beside the table with an "a" before its name.
  bool lengthChangeWorksInTemp = false;
  // Whether OTWORZ of an alias already open goes to its first record, or
  // only selects it.
  bool reopenGoesTop = true;

  // Waits the two programs share: each call meets a file another workstation
  // or a scanner holds for a moment, and gives up after a bounded wait.
  int openAttempts = 6;                  // OTWORZ, without pauses
  Retries recordLock{10, 5};             // REK_LOCK's default (1 to 20 tries asked)
  Retries pack{6, 20};                   // PACKUJ
  Retries exitCommit{3, 10};             // APPEXIT's commit of each open table
  Retries rename{10, 5};                 // a restructure's swap of its files
  Retries oldFileClear{10, 10};          // EXPORTUJ's target, LBCREATE's old file
  Retries tableCreate{10, 10};           // LBCREATE
  Retries tableExport{10, 20};           // EXPORTUJ
  int importOpenAttempts = 10;           // APPENDALL's source, without pauses
  int importAttempts = 10;               // APPENDALL, without pauses
  int keptCopyDeletes = 10;              // DODAJ_POLA's stary.dbf, then one pause of 10
  Retries restructureStep{10, 5};        // DODAJ_POLA's open of the kept copy, its create and open
  int restructureSettleHundredths = 50;  // DODAJ_POLA: a moment for the new file before it is opened
  Retries carriedOpen{100, 5};           // ZMIEN_ID's open of the new table
  Retries indexOpen{11, 5};              // INDEXON's exclusive open
  Retries tagCreate{20, 10};             // INDEXON, each tag
};

// The settings in force.
inline const Settings& settings() { return rt::installedSettings<Settings>(); }
// Installs s for the rest of the run.
inline void setSettings(const Settings& s) { rt::installedSettings<Settings>() = s; }
using SettingsScope = rt::SettingsScope<Settings>;

}  // namespace storage
