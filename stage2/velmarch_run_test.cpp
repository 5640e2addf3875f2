// The real velmarch.exe of this build, started under Wine in the folder
// install\ of a program folder, as an installed QOR starts it.
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using testing_support::TempDir;

namespace {

TEST(VelmarchRun, StartsInTheInstallFolderAndEnds) {
  const std::string exe = harness::builtProgram("velmarch");
  ASSERT_FALSE(exe.empty()) << "velmarch.exe is built beside the tests";
  TempDir program, desktop, menu;
  ASSERT_TRUE(rt::makeFolder(program.file("install")));
  harness::ShellFoldersScope folders(desktop.path(), menu.path());
  harness::StartOptions o;
  o.folder = program.file("install\\");
  harness::Process p(exe, "/NKOMP1 /BX:\\Moje#$Dane\\ /H1", o);
  ASSERT_TRUE(p.started());
  EXPECT_EQ(p.wait(60000), 0);
}

}  // namespace
