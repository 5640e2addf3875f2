// The real qorsetup.exe of this build, started under Wine in a kit folder of
// its own with the desktop and menu folders pointed at temporary folders.
#include <gtest/gtest.h>

#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using testing_support::TempDir;

namespace {

TEST(QorsetupRun, StartsInTheKitFolderAndEnds) {
  const std::string exe = harness::builtProgram("qorsetup");
  ASSERT_FALSE(exe.empty()) << "qorsetup.exe is built beside the tests";
  TempDir kit, desktop, menu;
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  harness::StartOptions o;
  o.folder = kit.path();
  harness::Process p(exe, "25.01.048 025.01.048 2025", o);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.wait(60000), 0);
}

}  // namespace
