// What one program sets for itself: the settings in which the library's
// calls differ between qorsetup and velmarch, and the waits of its retries.
// Each program's start installs its own (the two tables are side by side in
// profile.cpp); the layers read the settings they use through profile(), and
// tests install one for their scope with ProfileScope. The defaults are
// qorsetup's.
#pragma once

#include <string>

namespace rt {

// How often a call tries, and how long it waits after a failed try.
struct Retries {
  int attempts = 1;
  int pauseHundredths = 0;
};

// Which program's form of a procedure runs where the two programs carry
// forms of their own (step bodies, index orders).
enum class Variant { Qorsetup, Velmarch };

struct FontSizes {
  int fh8 = 8, fh9 = 9, fh10 = 10, fh11 = 11, fh12 = 12;  // point sizes of the screens' texts
};

struct Profile {
  // --- files ---
  // DEL_FILE: an erase, then passes of a pause and an erase; a file held for
  // a moment by a scanner or by the program just closed goes within them.
  int deletePasses = 10;
  int deletePauseHundredths = 2;
  // Whether each pass of DEL_FILE (and FCOPY's move of the old file aside,
  // which has its patience) first clears the file's read-only, system and
  // hidden marks and pauses once more, or only the first pass does.
  bool deleteClearsMarksEveryPass = false;
  // FCOPY: whole copies tried, and the pause after a failed one.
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
  // Whether the program runs in a folder of the program folder it works on
  // (velmarch in install\), so that the folder above the current one is the
  // program folder whose temp\ holds its work files (rt::programFolder).
  bool runsInProgramSubfolder = false;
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

  // --- Windows services ---
  // Whether IS_QOR_RUN's half-second settle comes before the process list is
  // taken (so also when that fails), or after it was taken.
  bool processWalkSettlesFirst = false;

  // --- dialogs ---
  FontSizes fonts;
  // Whether DP and PP keep a button font's own point size, or set fh12.
  bool captionsKeepTheirSize = false;

  // --- upgrade ---
  // Which program's form of the firm steps, the full reindex and the shared
  // indexes runs.
  Variant variant = Variant::Qorsetup;
  // The firm folder's name before its number.
  std::string firmFolderPrefix = "firma";
  // Whether the full reindex of a very old firm deletes its index files and
  // work tables first, or leaves that to INDEKSUJ.
  bool fullReindexClearsFirst = true;
  // Whether a firm's earlier report stays until the new one replaces it.
  bool firmReportKeptUntilReplaced = false;
  // The firm report's title indent and the length of the rule under it.
  int reportTitleIndent = 5;
  int reportRuleLength = 50;
  // Whether the payment passes of the shared indexes move the progress
  // window after rows 100, 200, ... or before rows 1, 101, ...
  bool paymentProgressAfterRow = false;
  // Whether the firm folder check's progress title ends in "...".
  bool folderCheckTitleDotted = true;
  // Whether a time estimate adds the workstation's row when it is missing,
  // and the class count it stores (its base plus the run's time class).
  bool speedRowAdded = true;
  int speedClassBase = 3;
  // Whether the program-folder steps that remove register rows of qorsetup's
  // templates remove them.
  bool removesQorsetupRegisterRows = true;
};

// qorsetup's profile: the defaults.
Profile qorsetupProfile();
// velmarch's, the installer an installed QOR starts: its own builds of the
// calls, which wait less and keep the windows live through its pump.
Profile velmarchProfile();

// The profile in force.
const Profile& profile();
// Installs p as the program's profile for the rest of the run.
void setProfile(const Profile& p);

// Installs a profile for its scope and puts the one before back.
class ProfileScope {
 public:
  explicit ProfileScope(const Profile& p);
  ~ProfileScope();
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  Profile previous_;
};

}  // namespace rt
