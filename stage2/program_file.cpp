// The installed qor.exe during the run: set aside as qor.bak before anything
// changes, put back when the run refuses, its old copy deleted at the start
// and at the end; and the process terminator nobody calls.
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

namespace stage2 {

namespace {

constexpr const char* kProgram = "..\\qor.exe";
constexpr const char* kBackup = "..\\qor.bak";

// How long velmarch waits for qor.exe and qor.bak, which the QOR just closed
// or a scanner may hold for a while. The counts are set here and only here.
//
// A deletion: kDeleteRounds rounds of DEL_FILE and kDeletePause. DEL_FILE
// retries inside each round as velmarch's storage settings say
// (deletePasses, deletePauseHundredths, deleteClearsMarksEveryPass in
// engine/program_settings.cpp): 20 pauses of 2/100 s for a held file, so a
// held file is waited for 100 x (20 x 2 + 5) hundredths, 45 s.
constexpr int kDeleteRounds = 100;
constexpr int kDeletePause = 5;
// Setting qor.exe aside: kRenameRounds rounds of a pause, a rename and a
// pause: 61 x (50 + 20) hundredths, 42.7 s, for a held file.
constexpr int kRenameRounds = 61;
constexpr int kRenamePauseBefore = 50;
constexpr int kRenamePauseAfter = 20;
// Putting qor.bak back: kRestoreRounds renames, each after the caller's
// pause (restoreProgramFile), after the deletion of qor.exe above.
constexpr int kRestoreRounds = 100;
// A QOR still running once qor.exe is aside: a settle, then up to
// kRunningPauses pauses of a second, each followed by another look.
constexpr int kRunningSettle = 50;
constexpr int kRunningPauses = 3;
constexpr int kRunningPause = 100;

void pause(int hundredths) { rt::clock().pause(hundredths); }

// Up to kDeleteRounds rounds of DEL_FILE and kDeletePause, stopping once it is gone.
bool deleteInAttempts(const char* file, bool clearFirst) {
  for (int i = 0; i < kDeleteRounds; ++i) {
    if (clearFirst) rt::clearAttributes(file);
    DEL_FILE(file);
    if (!rt::fileExists(file)) return true;
    if (!clearFirst) rt::clearAttributes(file);
    pause(kDeletePause);
  }
  return !rt::fileExists(file);
}

}  // namespace

bool deleteOldBackup() { return deleteInAttempts(kBackup, false); }


Swap swapProgramFile() {
  Swap s;
  s.hadProgram = rt::fileExists(kProgram);
  for (int attempt = 0; attempt < kRenameRounds && rt::fileExists(kProgram); ++attempt) {
    pause(kRenamePauseBefore);
    rt::clearAttributes(kProgram);
    rt::fileRename(kProgram, kBackup);
    pause(kRenamePauseAfter);
  }
  s.setAside = s.hadProgram && !rt::fileExists(kProgram) && rt::fileExists(kBackup);
  pause(kRunningSettle);
  s.qorRuns = winsvc::IS_QOR_RUN();
  for (int i = 0; i < kRunningPauses && s.qorRuns; ++i) {
    pause(kRunningPause);
    s.qorRuns = winsvc::IS_QOR_RUN();
  }
  return s;
}

Restore restoreProgramFile(int pauseHundredths) {
  if (!rt::fileExists(kBackup)) return Restore::NothingToRestore;
  rt::clearAttributes(kBackup);
  deleteInAttempts(kProgram, false);
  for (int attempt = 0; attempt < kRestoreRounds && rt::fileExists(kBackup); ++attempt) {
    pause(pauseHundredths);
    rt::fileRename(kBackup, kProgram);
  }
  return rt::fileExists(kBackup) ? Restore::BackupStays : Restore::Restored;
}

bool KILLPROCESS(long nPid) { return winsvc::endProcess(nPid); }

}  // namespace stage2

namespace stage2_detail {

bool deleteBackupAtEnd() { return stage2::deleteInAttempts(stage2::kBackup, true); }

}  // namespace stage2_detail
