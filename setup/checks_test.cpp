// The disk-access test on its scratch folder, without its boxes: leftovers
// of its own cleared, a user's folder or file of that name left alone.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rt/files.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"

using setup_testing::SetupTest;

namespace {

using ChecksTest = SetupTest;

TEST_F(ChecksTest, LeftoversOfAnEarlierTestAreCleared) {
  const std::string scratch = dir.path() + "Test\\";
  ASSERT_TRUE(rt::makeFolder(dir.path() + "Test"));
  for (const std::string& name : setup::scratchFileNames()) ASSERT_TRUE(rt::writeWholeFile(scratch + name, "old"));
  EXPECT_EQ(setup::TEST_QOR(dir.path(), "Test"), 0);
  EXPECT_FALSE(rt::fileExists(dir.path() + "Test"));
}

TEST_F(ChecksTest, AScratchNameHoldingSomethingElseIsLeftAlone) {
  // A user's folder "Test" with a file of its own, one with a sub-folder,
  // and a plain file named Test: the test stops before touching them.
  struct Case {
    std::string what;
    std::function<void(const std::string&)> make;
    std::function<bool(const std::string&)> intact;
  } cases[] = {
      {"a user's file",
       [](const std::string& t) {
         rt::makeFolder(t);
         rt::writeWholeFile(t + "\\test.dbf", "mine");
         rt::writeWholeFile(t + "\\notatki.txt", "mine");
       },
       [](const std::string& t) {
         std::string a, b;
         return rt::readWholeFile(t + "\\test.dbf", a) && a == "mine" && rt::readWholeFile(t + "\\notatki.txt", b);
       }},
      {"a sub-folder",
       [](const std::string& t) {
         rt::makeFolder(t);
         rt::makeFolder(t + "\\dane");
       },
       [](const std::string& t) { return rt::folderExists(t + "\\dane"); }},
      {"a file named Test", [](const std::string& t) { rt::writeWholeFile(t, "mine"); },
       [](const std::string& t) {
         std::string a;
         return rt::readWholeFile(t, a) && a == "mine";
       }},
  };
  for (const Case& c : cases) {
    testing_support::TempDir base;
    const std::string scratch = base.path() + "Test";
    c.make(scratch);
    EXPECT_EQ(setup::TEST_QOR(base.path(), "Test"), 1) << c.what;
    EXPECT_TRUE(c.intact(scratch)) << c.what;
  }
}

}  // namespace
