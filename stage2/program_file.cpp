// The installed qor.exe during the run: copied aside as qor.bak before
// anything changes and never taken away, so a run ended anywhere (a kill
// too) leaves a program to start; only the kit's copy replaces it (FCOPY).
// qor.bak is put back only where qor.exe is missing, and deleted at the start
// and at the end. And the process terminator nobody calls.
#include "platform/rt/chain.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

namespace stage2 {

namespace {

constexpr const char* kProgram = "..\\qor.exe";
constexpr const char* kBackup = "..\\qor.bak";
// The system's answer to an open the file's holder excludes.
constexpr int kHeldElsewhere = 32;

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
// Copying qor.exe aside: kSetAsideRounds rounds of a pause, a look whether
// qor.exe could be replaced later (nobody holds it against a rename) with
// the copy, and a pause: 61 x (50 + 20) hundredths, 42.7 s, for a held file.
constexpr int kSetAsideRounds = 61;
constexpr int kSetAsidePauseBefore = 50;
constexpr int kSetAsidePauseAfter = 20;
// Putting qor.bak back where qor.exe is missing: kRestoreRounds renames,
// each after the caller's pause (restoreProgramFile).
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

// qor.bak renamed back to qor.exe in up to kRestoreRounds rounds, each after
// the pause; true once qor.exe is there.
bool renameBack(int pauseHundredths) {
  rt::clearAttributes(kBackup);
  for (int attempt = 0; attempt < kRestoreRounds && !rt::fileExists(kProgram); ++attempt) {
    pause(pauseHundredths);
    rt::fileRename(kBackup, kProgram);
  }
  return rt::fileExists(kProgram);
}

}  // namespace

bool clearOldBackup() {
  if (!rt::fileExists(kBackup)) return true;
  // qor.bak is then the only program there (a run of an earlier velmarch,
  // which renamed qor.exe aside, was broken off): it goes back first.
  if (!rt::fileExists(kProgram)) return renameBack(kDeletePause);
  return deleteInAttempts(kBackup, false);
}

Swap swapProgramFile() {
  Swap s;
  s.hadProgram = rt::fileExists(kProgram);
  for (int attempt = 0; s.hadProgram && attempt < kSetAsideRounds && !s.setAside; ++attempt) {
    pause(kSetAsidePauseBefore);
    rt::clearAttributes(kProgram);
    // FCOPY makes the copy whole beside qor.bak and only then renames it in.
    s.setAside = rt::canRename(kProgram) && FCOPY(kProgram, kBackup);
    pause(kSetAsidePauseAfter);
  }
  if (s.setAside) rt::partEnded("program copied");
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
  if (rt::fileExists(kProgram)) {
    // The old program never left: its copy goes (a copy that stays goes at the next start).
    deleteInAttempts(kBackup, true);
    return Restore::Restored;
  }
  return renameBack(pauseHundredths) ? Restore::Restored : Restore::BackupStays;
}

FolderGuard::FolderGuard() : path_(rt::fullPath(kFolderGuardFile)) {
  int err = 0;
  file_ = rt::createFile(path_, rt::FileSharing::Exclusive, &err);
  state_ = file_ ? State::Held : err == kHeldElsewhere ? State::HeldElsewhere : State::NotCreated;
}

FolderGuard::~FolderGuard() {
  if (!file_) return;
  file_.reset();
  // Another run may have taken it in between: its file then stays.
  rt::fileErase(path_);
}

bool KILLPROCESS(long nPid) { return winsvc::endProcess(nPid); }

}  // namespace stage2

namespace stage2_detail {

bool deleteBackupAtEnd() { return stage2::deleteInAttempts(stage2::kBackup, true); }

}  // namespace stage2_detail
