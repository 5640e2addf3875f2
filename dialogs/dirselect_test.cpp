// The folder chooser's list of drives, read from the system's buffer.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/internal.h"

namespace {

TEST(ChooserDrives, TheBufferListsEveryDriveUpToTheEmptyEntry) {
  std::string all;
  for (char d = 'A'; d <= 'Z'; ++d) all += std::string(1, d) + ":\\" + std::string(1, '\0');
  all += '\0';
  ASSERT_EQ(all.size(), 105u);
  std::string buf = all + std::string(200 - all.size(), ' ');
  auto roots = dialogs::chooser::driveRoots(buf);
  ASSERT_EQ(roots.size(), 26u);
  EXPECT_EQ(roots.front(), "A:\\");
  EXPECT_EQ(roots.back(), "Z:\\");
  EXPECT_TRUE(dialogs::chooser::driveRoots(std::string(200, ' ')).empty());
}

}  // namespace
