// The folders the installation's links go to, and the desktop write test.
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/testsupport.h"
#include "winsvc/winsvc.h"

using testing_support::TempDir;

namespace {

// Runs the folder lookup and the desktop probe against temporary folders, checking both the
// results and what is left on disk. The lookup test swaps the process-wide USERPROFILE before its
// blocks and puts it back after them; inside, scoped substitutes stand in for the registry key,
// one per block. The probe test fills a folder with the user's files and reads them back
// afterwards.
TEST(ShellFolders, FromTheKeyAndOnlyWithoutItFromTheProfile) {
  TempDir desktop, menu, profile;
  ASSERT_TRUE(rt::makeFolder(profile.file("Desktop")));
  const std::string before = rt::getEnv("USERPROFILE");
  // The path ends in a backslash, which is cut because SHELL_FOLDERS puts its own before Desktop.
  rt::setEnv("USERPROFILE", rt::left(profile.path(), profile.path().size() - 1));
  {
    harness::ShellFoldersScope folders(desktop.path(), menu.path());
    const winsvc::ShellFolders f = winsvc::SHELL_FOLDERS();
    EXPECT_EQ(f.desktop, desktop.path());
    EXPECT_EQ(f.programs, menu.path());
  }
  {
    // The key opens but lacks a value: that folder stays empty.
    harness::ShellFoldersScope folders(std::nullopt, menu.path());
    const winsvc::ShellFolders f = winsvc::SHELL_FOLDERS();
    EXPECT_EQ(f.desktop, "");
    EXPECT_EQ(f.programs, menu.path());
  }
  {
    harness::ShellFoldersScope folders = harness::ShellFoldersScope::withoutKey();
    const winsvc::ShellFolders f = winsvc::SHELL_FOLDERS();
    EXPECT_EQ(f.desktop, profile.file("Desktop"));
    EXPECT_EQ(f.programs, "") << "the profile has no Start-menu folder";
  }
  rt::setEnv("USERPROFILE", before);
}

TEST(DesktopTest, NeverTouchesAFileTheUserKeepsThere) {
  TempDir desktop;
  ASSERT_TRUE(rt::writeWholeFile(desktop.file("z.txt"), "moje"));
  ASSERT_TRUE(rt::writeWholeFile(desktop.file("z1.txt"), "też moje"));
  EXPECT_TRUE(winsvc::DESKTOP_WRITABLE(desktop.path()));
  std::string bytes;
  ASSERT_TRUE(rt::readWholeFile(desktop.file("z.txt"), bytes));
  EXPECT_EQ(bytes, "moje");
  ASSERT_TRUE(rt::readWholeFile(desktop.file("z1.txt"), bytes));
  EXPECT_EQ(bytes, "też moje");
  // Only the user's two files remain: z2.txt, the first free name, was written and deleted.
  EXPECT_EQ(rt::directory(desktop.file("*.*")).size(), 2u);

  // The folder does not exist, so the trial file cannot be created.
  EXPECT_FALSE(winsvc::DESKTOP_WRITABLE(desktop.file("brak\\")));
}

}  // namespace
