// The installed qor.exe during a run, on the test clock: copied aside, the
// copy deleted again or put back where qor.exe is missing, the old copy
// deleted at the start, also while another handle holds the files; and the
// program folder's guard, one run at a time.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "platform/rt/files.h"
#include "stage2/stage2.h"
#include "stage2/install_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/testsupport.h"

namespace {

using stage2_testing::readFile;
using stage2_testing::HeldOpen;
using storage_testing::countPauses;

class ProgramFile : public stage2_testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    exe = program + "qor.exe";
    bak = program + "qor.bak";
  }
  std::string exe, bak;
};

TEST_F(ProgramFile, SwapCopiesTheProgramAsideAtTheFirstAttemptAndKeepsIt) {
  ASSERT_TRUE(rt::writeWholeFile(exe, "old program"));
  ASSERT_TRUE(rt::clearAttributes(exe));
  SetFileAttributesW(rt::ansiToWide(exe).c_str(), FILE_ATTRIBUTE_READONLY);
  const stage2::Swap s = stage2::swapProgramFile();
  EXPECT_TRUE(s.hadProgram);
  EXPECT_TRUE(s.setAside);
  EXPECT_FALSE(s.qorRuns);
  EXPECT_EQ(readFile(exe), "old program");
  EXPECT_EQ(readFile(bak), "old program");
  EXPECT_EQ(rt::directory(program + "qor.*").size(), 2u) << "no work copy left";
  // One copy between its pauses, the pause after the loop, the process check's own.
  EXPECT_EQ(clock.pauses(), (std::vector<int>{50, 20, 50, 50}));
}

// QOR still running on this workstation once its file is set aside: three
// pauses of 1 s, each followed by the process check, then the run goes on.
TEST_F(ProgramFile, SwapWaitsThreeSecondsWhileQorStillRuns) {
  ASSERT_TRUE(rt::writeWholeFile(exe, "old program"));
  const std::string held = dir.file("held.txt"), ready = dir.file("qor-ready.flag"), release = dir.file("qor-go.flag");
  ASSERT_TRUE(rt::writeWholeFile(held, "x"));
  testing_support::Process qor(testing_support::testProgram("storage_holder"),
                               "file \"" + held + "\" \"" + ready + "\" \"" + release + "\"", "qor.exe");
  ASSERT_TRUE(testing_support::waitForFile(ready)) << "a process named qor.exe runs";
  const stage2::Swap s = stage2::swapProgramFile();
  rt::writeWholeFile(release, "go");
  EXPECT_TRUE(s.setAside);
  EXPECT_TRUE(s.qorRuns);
  EXPECT_EQ(readFile(bak), "old program");
  EXPECT_EQ(clock.pauses(), (std::vector<int>{50, 20, 50, 50, 100, 50, 100, 50, 100, 50}));
}

TEST_F(ProgramFile, SwapGivesUpAfterSixtyOneRoundsOnAProgramHeldAgainstItsRename) {
  ASSERT_TRUE(rt::writeWholeFile(exe, "old program"));
  HeldOpen held(exe);
  ASSERT_TRUE(held.holding());
  const stage2::Swap s = stage2::swapProgramFile();
  EXPECT_TRUE(s.hadProgram);
  EXPECT_FALSE(s.setAside);
  EXPECT_EQ(countPauses(clock, 20), 61);
  EXPECT_EQ(countPauses(clock, 50), 61 + 2);
  held.release();
  EXPECT_EQ(readFile(exe), "old program");
  EXPECT_FALSE(rt::fileExists(bak));
}

TEST_F(ProgramFile, SwapWithoutAProgramCopiesNothing) {
  const stage2::Swap s = stage2::swapProgramFile();
  EXPECT_FALSE(s.hadProgram);
  EXPECT_FALSE(s.setAside);
  EXPECT_EQ(clock.pauses(), (std::vector<int>{50, 50}));
  EXPECT_FALSE(rt::fileExists(bak));
}

// The old program never left qor.exe: the restore only deletes its copy,
// also a read-only hidden one; a copy held open stays for the next start.
TEST_F(ProgramFile, RestoreBesideTheProgramDeletesTheCopyOnly) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "copy held" : "copy free");
    ASSERT_TRUE(rt::writeWholeFile(bak, "old program"));
    ASSERT_TRUE(rt::writeWholeFile(exe, "old program"));
    SetFileAttributesW(rt::ansiToWide(bak).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    std::optional<HeldOpen> holder;
    if (held) holder.emplace(bak);
    EXPECT_EQ(stage2::restoreProgramFile(10), stage2::Restore::Restored);
    holder.reset();
    EXPECT_EQ(readFile(exe), "old program");
    EXPECT_EQ(rt::fileExists(bak), held);
    EXPECT_EQ(countPauses(clock, 10), 0) << "no rename";
    rt::clearAttributes(bak);
    rt::fileErase(bak);
  }
}

TEST_F(ProgramFile, RestoreWhereTheProgramIsMissingRenamesTheCopyBack) {
  ASSERT_TRUE(rt::writeWholeFile(bak, "old program"));
  SetFileAttributesW(rt::ansiToWide(bak).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(stage2::restoreProgramFile(10), stage2::Restore::Restored);
  EXPECT_EQ(readFile(exe), "old program");
  EXPECT_FALSE(rt::fileExists(bak));
  EXPECT_EQ(countPauses(clock, 10), 1);
}

TEST_F(ProgramFile, RestoreWithoutACopyLeavesTheProgramAlone) {
  ASSERT_TRUE(rt::writeWholeFile(exe, "kit's program"));
  EXPECT_EQ(stage2::restoreProgramFile(50), stage2::Restore::NothingToRestore);
  EXPECT_EQ(readFile(exe), "kit's program");
  EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(ProgramFile, RestoreOfAHeldCopyEndsAfterAHundredAttempts) {
  ASSERT_TRUE(rt::writeWholeFile(bak, "old program"));
  HeldOpen held(bak);
  ASSERT_TRUE(held.holding());
  EXPECT_EQ(stage2::restoreProgramFile(50), stage2::Restore::BackupStays);
  EXPECT_EQ(countPauses(clock, 50), 100);
  held.release();
  EXPECT_EQ(readFile(bak), "old program");
  EXPECT_FALSE(rt::fileExists(exe));
}

// At the start: beside qor.exe the old copy goes (or the run is told it
// stays); without qor.exe it is the only program and goes back in its place.
TEST_F(ProgramFile, TheOldCopyGoesOrTheRunIsToldItStays) {
  ASSERT_TRUE(rt::writeWholeFile(exe, "program"));
  ASSERT_TRUE(rt::writeWholeFile(bak, "older program"));
  SetFileAttributesW(rt::ansiToWide(bak).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_TRUE(stage2::clearOldBackup());
  EXPECT_FALSE(rt::fileExists(bak));
  EXPECT_EQ(readFile(exe), "program");

  ASSERT_TRUE(rt::writeWholeFile(bak, "older program"));
  HeldOpen held(bak);
  clock = rt::TestClock();
  EXPECT_FALSE(stage2::clearOldBackup());
  EXPECT_EQ(countPauses(clock, 5), 100);
  held.release();
  EXPECT_TRUE(rt::fileExists(bak));
}

TEST_F(ProgramFile, TheOnlyProgramInTheOldCopyGoesBackAtTheStart) {
  ASSERT_TRUE(rt::writeWholeFile(bak, "old program"));
  EXPECT_TRUE(stage2::clearOldBackup());
  EXPECT_EQ(readFile(exe), "old program");
  EXPECT_FALSE(rt::fileExists(bak));

  rt::fileRename(exe, bak);
  HeldOpen held(bak);
  EXPECT_FALSE(stage2::clearOldBackup()) << "held: the run ends with qor.bak named";
  held.release();
  EXPECT_EQ(readFile(bak), "old program");
  EXPECT_FALSE(rt::fileExists(exe));
}

// One run per program folder: a second guard of the same folder finds it
// held; once the first one ends, the next one holds it, and the file goes
// with the holder.
TEST_F(ProgramFile, TheFolderGuardAdmitsOneRunAtATime) {
  using State = stage2::FolderGuard::State;
  std::optional<stage2::FolderGuard> first;
  first.emplace();
  EXPECT_EQ(first->state(), State::Held);
  EXPECT_TRUE(rt::fileExists(program + "velmarch.lck"));
  {
    stage2::FolderGuard second;
    EXPECT_EQ(second.state(), State::HeldElsewhere);
  }
  EXPECT_TRUE(rt::fileExists(program + "velmarch.lck")) << "the refused guard leaves the holder's file";
  first.reset();
  EXPECT_FALSE(rt::fileExists(program + "velmarch.lck"));
  stage2::FolderGuard next;
  EXPECT_EQ(next.state(), State::Held);
}

}  // namespace
