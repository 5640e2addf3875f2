// What velmarch works out at its start: the switches and the restart's
// arguments; and the process terminator.
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "stage2/stage2.h"
#include "testsupport/testsupport.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using testing_support::TempDir;

namespace {

// readSwitches overwrites a value each time its switch comes up, so "/BX:\A\" then "/BX:\B\"
// leaves X:\B\. A bare "/N" gives an empty name, which is not the same as nullopt, no "/N" at all.
TEST(Switches, AreKnownByTheirFirstTwoCharactersAndTheLastOfAKindWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> name;
    // Expected as typed, with the #$ marks still in it: databaseFolder replaces them later. A bare
    // "/B" and a missing one both leave this empty; baseGiven tells them apart.
    std::string base;
  } cases[] = {
      {{"/NKomp1", "/BX:\\Moje#$Dane\\", "/H1"}, "Komp1", "X:\\Moje#$Dane\\"},
      {{}, std::nullopt, ""},
      {{"/bX:\\Dane\\", "/nKomp1", "-BX:\\"}, std::nullopt, ""},  // only capitals select a switch
      {{"/BX:\\A\\", "/BX:\\B\\", "/N", "/NDrugi"}, "Drugi", "X:\\B\\"},
      {{"/N"}, "", ""},
      {{"/H", "/Hxyz", "/", "N", "/NA B"}, "A B", ""},
  };
  for (const Case& c : cases) {
    const stage2::Switches s = stage2::readSwitches(c.args);
    EXPECT_EQ(s.name, c.name) << testing::PrintToString(c.args);
    EXPECT_EQ(s.base, c.base) << testing::PrintToString(c.args);
  }
}

TEST(Switches, AWrongOrMissingDatabaseSwitchIsRefusedSayingWhatItMustBe) {
  struct Case {
    std::vector<std::string> args;
    std::string_view why;  // empty: accepted
  } cases[] = {
      {{"/NKomp1", "/BX:\\Moje#$Dane\\"}, ""},
      {{"/BX:\\"}, ""},
      {{}, "Brak przełącznika /B"_852},
      {{"/NKomp1", "/H1"}, "Brak przełącznika /B"_852},
      {{"/bX:\\Dane\\"}, "/b napisano małą literą"_852},
      {{"/B"}, "nie podaje katalogu"_852},
      {{"/BX:\\Moje#$Dane"}, "nie kończy się znakiem \\: X:\\Moje Dane"_852},
      // The last of a kind wins, so a good switch before a bad one does not help.
      {{"/BX:\\Dane\\", "/BX:\\Dane"}, "nie kończy się"_852},
  };
  for (const Case& c : cases) {
    const std::string text = stage2::baseSwitchProblem(stage2::readSwitches(c.args));
    SCOPED_TRACE(testing::PrintToString(c.args));
    // An empty string is found in any text, so the accepted cases need an exact comparison of
    // their own.
    if (c.why.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    // The reason is only one part of the message, so a fragment is searched for. The folder is
    // shown with its marks replaced: X:\Moje#$Dane reads X:\Moje Dane.
    EXPECT_NE(text.find(c.why), std::string::npos) << rt::oemToAnsi(text);
    EXPECT_NE(text.find("musi podawać katalog bazy danych QOR zakończony znakiem \\"_852), std::string::npos)
        << rt::oemToAnsi(text);
    EXPECT_NE(text.find("Instalacja przerwana!"), std::string::npos) << rt::oemToAnsi(text);
  }
}

TEST(Switches, TheDatabaseFolderHasOneBlankForEachMark) {
  EXPECT_EQ(stage2::databaseFolder("X:\\Moje#$Dane\\"), "X:\\Moje Dane\\");
  // Two marks in a row give two blanks; # and $ with a backslash between them are no mark and
  // stay.
  EXPECT_EQ(stage2::databaseFolder("X:\\A#$#$B#\\$"), "X:\\A  B#\\$");
  EXPECT_EQ(stage2::databaseFolder(""), "");
}

// restartArguments looks at nazwa_sieciowa to decide whether to add "/N" but takes the text from
// NERKA, so NERKA is called again after every change of the variable, in that order.
class Restart : public ::testing::Test {
 protected:
  // The variable outlives the test, so it is emptied for the tests that follow.
  void TearDown() override {
    rt::vars().nazwa_sieciowa.clear();
    winsvc::NERKA(std::nullopt, true);
  }
  void name(const std::string& n) {
    rt::vars().nazwa_sieciowa = n;
    winsvc::NERKA(std::nullopt, true);
  }
};

TEST_F(Restart, CarriesTheWorkstationInQuotesOrNothing) {
  name("KOMP1");
  EXPECT_EQ(stage2::restartArguments(), "/I \"/NKOMP1\"");
  name("");
  EXPECT_EQ(stage2::restartArguments(), "/I");
  // The name as the workstation name is cleaned: no quote can reach the command line.
  name(rt::upper("Łódź \"x\""_852));
  // The blank and the opening quote together leave one underscore, the closing quote nothing.
  EXPECT_EQ(stage2::restartArguments(), "/I \"/NLODZ_X\"");
}

TEST(KillProcess, EndsTheProcessItIsGivenAndNothingElse) {
  TempDir dir;
  ASSERT_TRUE(rt::writeWholeFile(dir.file("held.txt"), "x"));
  // The test never creates the release file, so the holder is still running when KILLPROCESS is
  // called.
  testing_support::Process holder(testing_support::testProgram("storage_holder"),
                                  "file \"" + dir.file("held.txt") + "\" \"" + dir.file("ready") + "\" \"" +
                                      dir.file("release") + "\"");
  ASSERT_TRUE(testing_support::waitForFile(dir.file("ready")));
  EXPECT_FALSE(stage2::KILLPROCESS(0));
  EXPECT_FALSE(stage2::KILLPROCESS(-4));
  // Checked after both refused numbers, 0 and -4, to show that neither call ended the holder.
  EXPECT_TRUE(holder.running());
  EXPECT_TRUE(stage2::KILLPROCESS(static_cast<long>(holder.pid())));
  EXPECT_EQ(holder.wait(10000), 1);
}

}  // namespace
