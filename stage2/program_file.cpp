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

constexpr int kDeleteAttempts = 100;
constexpr int kRenameAttempts = 61;
constexpr int kRestoreAttempts = 100;
constexpr int kRunningPauses = 3;

void pause(int hundredths) { rt::clock().pause(hundredths); }

// Up to 100 attempts of DEL_FILE and 0.05 s, stopping once it is gone.
bool deleteInAttempts(const char* file, bool clearFirst) {
  for (int i = 0; i < kDeleteAttempts; ++i) {
    if (clearFirst) rt::clearAttributes(file);
    DEL_FILE(file);
    if (!rt::fileExists(file)) return true;
    if (!clearFirst) rt::clearAttributes(file);
    pause(5);
  }
  return !rt::fileExists(file);
}

}  // namespace

bool deleteOldBackup() { return deleteInAttempts(kBackup, false); }


Swap swapProgramFile() {
  Swap s;
  s.hadProgram = rt::fileExists(kProgram);
  for (int attempt = 0; attempt < kRenameAttempts && rt::fileExists(kProgram); ++attempt) {
    pause(50);
    rt::clearAttributes(kProgram);
    rt::fileRename(kProgram, kBackup);
    pause(20);
  }
  s.setAside = s.hadProgram && !rt::fileExists(kProgram) && rt::fileExists(kBackup);
  pause(50);
  s.qorRuns = winsvc::IS_QOR_RUN();
  for (int i = 0; i < kRunningPauses && s.qorRuns; ++i) {
    pause(100);
    s.qorRuns = winsvc::IS_QOR_RUN();
  }
  return s;
}

Restore restoreProgramFile(int pauseHundredths) {
  if (!rt::fileExists(kBackup)) return Restore::NothingToRestore;
  rt::clearAttributes(kBackup);
  deleteInAttempts(kProgram, false);
  for (int attempt = 0; attempt < kRestoreAttempts && rt::fileExists(kBackup); ++attempt) {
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
