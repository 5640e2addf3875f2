// The folder-name check and the disk-access test, with their boxes answered
// by a scripted user.
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"

using namespace rt::literals;
using setup_testing::SetupTest;
using setup_testing::User;

namespace {

using ChecksTest = SetupTest;

// Runs each name through ANALIZA_KAT and checks both the answer and the exact text of the refusal.
TEST_F(ChecksTest, FolderNamesAreJudgedByTheirForm) {
  const std::string program = "Katalog do instalacji Programu";
  const std::string base = "Katalog do instalacji Bazy danych";
  const std::string root(" nie może być;głównym katalogiem dysku!"_852);
  const std::string badNet(". Błędna nazwa!!!"_852);
  const std::string badLocal(". Błędna nazwa katalogu!!!"_852);
  const std::string windows(" nie powinien zawierać słowa \"WINDOWS\"!"_852);
  // The cases sit on both sides of each limit: "C:\" is refused and "C:\Q\" passes; a bare share
  // is refused and a folder below it passes. "WINDOWS" is accepted in a network name but not in a
  // local one. The last case shows that the kind is case-sensitive: "p" gets the database wording.
  struct Case {
    std::string dir, kind;
    std::string title, text;  // empty: accepted
  } cases[] = {
      {"C:\\", "P", "Katalog Programu", program + root},
      {"D:", "B", "Katalog Bazy", base + root},
      {"C:\\Q\\", "P", "", ""},
      {"\\\\server\\share\\", "P", "Katalog Programu", program + badNet},
      {"\\\\server\\share\\folder\\", "B", "", ""},
      {"\\\\\\server\\share\\folder\\", "B", "Katalog Bazy", base + badNet},
      {"\\\\server\\WINDOWS\\folder\\", "P", "", ""},
      {"C:\\Windows\\Prog\\", "P", "Katalog Programu", program + windows},
      {"C:\\MyWindowsTools\\", "B", "Katalog Bazy", base + windows},
      {"C:/Prog/", "P", "Katalog Programu", program + badLocal},
      {"Prog\\", "P", "Katalog Programu", program + badLocal},
      {"C:\\", "p", "Katalog Bazy", base + root},
  };
  mainWindow();
  for (const Case& c : cases) {
    User user;
    // Only a refused name is given an answer to script; an accepted one must finish without a box
    // to close.
    if (!c.title.empty()) user.escOnBox(c.title);
    EXPECT_EQ(setup::ANALIZA_KAT(c.dir, c.kind), c.title.empty()) << c.dir;
    EXPECT_TRUE(user.done()) << c.dir;
    if (c.title.empty()) {
      EXPECT_TRUE(user.shown.size() <= 1) << c.dir;  // the main window only
    } else {
      const setup_testing::Shown* box = user.shownTitled(c.title);
      ASSERT_NE(box, nullptr) << c.dir;
      EXPECT_TRUE(box->has(c.text)) << c.dir;
    }
  }
}

// Runs the test directly first, then through SA_BLEDY, so the second run also shows that the first
// left nothing in its way.
TEST_F(ChecksTest, DiskTestPassesAndLeavesNothingBehind) {
  EXPECT_EQ(setup::TEST_QOR(dir.path(), "Test"), 0);
  EXPECT_FALSE(rt::fileExists(dir.path() + "Test"));
  // Both work areas must be closed, not just their files removed.
  EXPECT_TRUE(db::aliases().empty());
  mainWindow();
  User user;
  EXPECT_FALSE(setup::SA_BLEDY(dir.path(), "B"));
  EXPECT_EQ(user.shownTitled("Błąd nr (1)"_852), nullptr);
  EXPECT_FALSE(rt::fileExists(dir.path() + "Test"));
}

// A missing scratch folder passes the ownership check, so stage 1 succeeds. MKDIR under a missing
// parent does not end the test, and creating the table at stage 3 is the first step to fail.
TEST_F(ChecksTest, AFolderWhereNoTableCanBeMadeFailsAtStageThree) {
  const std::string missing = dir.path() + "nie ma\\";
  EXPECT_EQ(setup::TEST_QOR(missing, "Test"), 3);
  EXPECT_TRUE(db::aliases().empty());
  mainWindow();
  const std::string advice(
      " nie można przeprowadzić wszystkich operacji;prawdopodobnie są blokowane przez program antywirusowy, lub;użytkownik ma zbyt ograniczone uprawnienia!"_852);
  // The kind "x" shows that only "B" gets the network wording in the error box; any other kind
  // gets the local one.
  for (auto [kind, where] : {std::pair{"B", "Na dysku sieciowym"_852}, std::pair{"P", "Na dysku lokalnym"_852},
                             std::pair{"x", "Na dysku lokalnym"_852}}) {
    // A new user for each kind, so a box from the previous round cannot satisfy the check.
    User user;
    user.escOnBox(std::string("Błąd nr (3)"_852));
    EXPECT_TRUE(setup::SA_BLEDY(missing, kind));
    const setup_testing::Shown* box = user.shownTitled("Błąd nr (3)"_852);
    ASSERT_NE(box, nullptr) << kind;
    EXPECT_TRUE(box->has(std::string(where) + advice)) << kind;
  }
}

// The disk test takes the first free name beside a user's "Test", as the
// desktop test does beside a user's z.txt; a leftover of its own is reused.
TEST_F(ChecksTest, TheDiskTestGoesBesideAUsersTestFolder) {
  // Folders in users get a foreign file and must be passed over; those in leftovers hold only
  // test.dbf and may be taken. With "Test" a user's and "Test1" a leftover, the answer is "Test1",
  // not "Test2".
  struct Case {
    std::vector<std::string> users, leftovers;
    std::string name;
  } cases[] = {
      {{}, {}, "Test"},
      {{"Test"}, {}, "Test1"},
      {{"Test", "Test1"}, {}, "Test2"},
      {{"Test"}, {"Test1"}, "Test1"},
      {{}, {"Test"}, "Test"},
  };
  mainWindow();
  for (const Case& c : cases) {
    testing_support::TempDir base;
    for (const std::string& u : c.users) {
      rt::makeFolder(base.path() + u);
      rt::writeWholeFile(base.path() + u + "\\notatki.txt", "mine");
    }
    for (const std::string& l : c.leftovers) {
      rt::makeFolder(base.path() + l);
      rt::writeWholeFile(base.path() + l + "\\test.dbf", "old");
    }
    // Asked before the run, while the folders are as set up; SA_BLEDY then works out the name
    // again for itself.
    EXPECT_EQ(setup::scratchFolderName(base.path()), c.name) << c.name;
    User user;
    EXPECT_FALSE(setup::SA_BLEDY(base.path(), "B")) << c.name;
    // Compares only the start of the title, so an error box for any stage number is caught.
    for (const setup_testing::Shown& box : user.shown) EXPECT_EQ(box.title.rfind("Błąd nr"_852, 0), std::string::npos) << c.name;
    for (const std::string& u : c.users) {
      std::string mine;
      EXPECT_TRUE(rt::readWholeFile(base.path() + u + "\\notatki.txt", mine) && mine == "mine") << u;
    }
    // The chosen folder must be gone afterwards, whether it was new or a reused leftover.
    EXPECT_FALSE(rt::fileExists(base.path() + c.name)) << c.name;
  }
}

}  // namespace
