// The workstation name: the cleaning table, the padding, the cache and the
// order of its sources.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "winsvc/registry_testing.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using winsvc::NERKA;

namespace {

// Each test starts with no name worked out, no NRV_NAME and the computer
// name read from a key of the test's own.
class NerkaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedEnv_ = rt::getEnv("NRV_NAME");
    // A null value removes the variable, so a name set on the real machine cannot win over the
    // test's registry source.
    SetEnvironmentVariableW(L"NRV_NAME", nullptr);
    rt::vars().nazwa_sieciowa.clear();
    winsvc::setComputerNameSource({winsvc::kHkeyCurrentUser, key_.sub(), "ComputerName"});
    // The finished name is a global that outlives a test; without the reset the next NERKA would
    // return the earlier test's name.
    NERKA(std::nullopt, true);
  }
  void TearDown() override {
    if (!savedEnv_.empty()) rt::setEnv("NRV_NAME", savedEnv_);
    rt::vars().nazwa_sieciowa.clear();
    winsvc::setComputerNameSource({});
    NERKA(std::nullopt, true);
  }
  // Resets first, since a kept name would hide the new configuration; a blank argument lets the
  // later sources be tried.
  std::string nameOf(std::string_view configured) {
    NERKA(std::nullopt, true);
    rt::vars().nazwa_sieciowa = std::string(configured);
    return NERKA();
  }

  winsvc_testing::TestRegistryKey key_;
  std::string savedEnv_;
};

}  // namespace

TEST_F(NerkaTest, CleaningGivesOneUpperCaseAsciiWord) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  Stacja  nr 1 ", "STACJA_NR_1"},
      {"__ab__cd__", "AB_CD"},
      {"A - B", "A__B"},
      {std::string("Księgowość-2"_852), "KSIEGOWOSC2"},
      {std::string("żółć"_852), "ZOLC"},
      {std::string("MÜLLER"_852), "MUELLER"},
      {std::string("ÄRZTE"_852), "ARZTE"},
      {std::string("ÍRIS"_852), "JRIS"},
      {"PC#1 (biuro)", "PC#1_(BIURO)"},
      {"a.b/c\\d-e:f;g,h\"i'j<k>l=m!n@o+p", "ABCDEFGHIJKLMNOP"},
      {"*?&%", "*?&%"},
      {std::string("ĄĆĘŁŃÓŚŻŹÁÄČÇËĚÉÍÖŐŘŠŞŤÜÚŮÝŽ"_852), "ACELNOSZZAACCEEEJOEORSSTUEUUYZ"},
      {std::string("ÔŇĎŰ"_852), std::string("ÔŇĎŰ"_852)},  // not in the table: kept
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(c.in), c.out) << rt::oemToUtf8(c.in);
}

// The dots count as a configured name, so no other source is tried, yet cleaning leaves nothing. A
// blank result is worked out again on the next call, which is how the name set later comes
// through.
TEST_F(NerkaTest, NameOfPunctuationOnlyIsEmptyAndNotKept) {
  EXPECT_EQ(nameOf("..."), "");
  EXPECT_EQ(NERKA(), "");
  EXPECT_EQ(NERKA(rt::Value()), std::string(20, ' '));
  rt::vars().nazwa_sieciowa = "later";
  EXPECT_EQ(NERKA(), "LATER");
}

TEST_F(NerkaTest, PaddedFormIsTwentyCharacters) {
  EXPECT_EQ(NERKA(), "BEZ_NAZWY");
  // Passing the argument at all asks for padding, whatever its value: 9 characters and 11 blanks
  // make 20.
  EXPECT_EQ(NERKA(rt::Value(false)), "BEZ_NAZWY" + std::string(11, ' '));
  EXPECT_EQ(nameOf("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  // The 25 letters are cut after T, the twentieth; the unpadded form above keeps them all.
  EXPECT_EQ(NERKA(rt::Value()), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(NerkaTest, FirstNameOfTheRunIsKeptUntilReset) {
  EXPECT_EQ(nameOf("pierwsza"), "PIERWSZA");
  rt::vars().nazwa_sieciowa = "druga";
  EXPECT_EQ(NERKA(), "PIERWSZA");
  EXPECT_EQ(NERKA(rt::Value(), rt::Value(true)), "");  // reset gives "" even when padded
  EXPECT_EQ(NERKA(), "DRUGA");
}

TEST_F(NerkaTest, SourcesAreTakenInTurn) {
  winsvc_testing::writeRawText(key_.sub(), L"ComputerName", REG_SZ, L"pc-01");
  rt::setEnv("NRV_NAME", rt::oemToAnsi("Księgowa"_852));
  EXPECT_EQ(nameOf("stacja"), "STACJA");
  EXPECT_EQ(nameOf(""), "KSIEGOWA");  // NRV_NAME comes in 1250
  SetEnvironmentVariableW(L"NRV_NAME", nullptr);
  // The name loses its hyphen in cleaning, while NETNAME below still gives the registry's own
  // spelling.
  EXPECT_EQ(nameOf(""), "PC01");
  EXPECT_EQ(winsvc::NETNAME(), "pc-01");

  RegDeleteKeyValueW(HKEY_CURRENT_USER, rt::ansiToWide(key_.sub()).c_str(), L"ComputerName");
  // Setting the source again empties the cache, which would still answer "pc-01" after the value
  // is gone.
  winsvc::setComputerNameSource({winsvc::kHkeyCurrentUser, key_.sub(), "ComputerName"});
  EXPECT_EQ(winsvc::NETNAME(), "");
  EXPECT_EQ(nameOf(""), "BEZ_NAZWY");
}

TEST_F(NerkaTest, ComputerNameIsReadFromTheSystemKey) {
  winsvc::setComputerNameSource({});
  EXPECT_FALSE(winsvc::NETNAME().empty());
}
