/*
 * Checks the NIP and PESEL check digits and the micro-account built from them. The validators are
 * tried first on punctuated, short, long and altered ids; the account tests then compare known
 * results, refuse bad ids and recompute the IBAN remainder independently of the generator.
 */
#include <gtest/gtest.h>

#include "domain/domain.h"

namespace {

// For 1234563218 the weighted sum is 118, and 118 mod 11 is 8, the last digit. For 1000000160 it
// is 54, remainder 10, which no single digit can hold.
TEST(Nip, CheckDigit) {
  struct {
    const char* nip;
    bool ok;
  } cases[] = {
      {"1234563218", true},  {" 123-456-32-18 ", true}, {"1234563219", false},
      {"123456321", false},  {"12345632180", false},     {"1000000160", true},  // remainder 10 counts as 0
      {"1000000161", false}, {"PL1234563218", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NIP_OK(c.nip), c.ok) << c.nip;
}

TEST(Nip, TextWithoutDigitsValidOnlyWhenNotRequired) {
  EXPECT_TRUE(NIP_OK(""));
  EXPECT_TRUE(NIP_OK("abc"));
  EXPECT_FALSE(NIP_OK("", true));
  EXPECT_FALSE(NIP_OK("abc", true));
}

// Ten nines give 9 * 44 = 396, so the check digit is 10 - 6 = 4. All zeros give 10 - 0, which must
// wrap to 0.
TEST(Pesel, CheckDigit) {
  struct {
    const char* pesel;
    bool ok;
  } cases[] = {
      {"99999999994", true},  {" 99999999994", true}, {"9999999999-4", true}, {"99999999995", false},
      {"9999999999", false},  {"00000000000", true},  {"44051401359", true},  {"44051401358", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PESEL_OK(c.pesel), c.ok) << c.pesel;
  EXPECT_TRUE(PESEL_OK("--"));
  EXPECT_FALSE(PESEL_OK("--", true));
}

// Both forms come to 26 digits: 2 check digits, a 12-digit prefix, then a NIP with two zeros or a
// PESEL with one.
TEST(MicroAccount, KnownNipAndPesel) {
  EXPECT_EQ(GEN_MIKROBANK("N", "123-456-32-18"), "88101000712222123456321800");
  EXPECT_EQ(GEN_MIKROBANK("P", "99999999994"), "89101000712221999999999940");
}

TEST(MicroAccount, RefusedIds) {
  EXPECT_EQ(GEN_MIKROBANK("N", "12345632180"), "");
  EXPECT_EQ(GEN_MIKROBANK("P", "9999999999"), "");
  EXPECT_EQ(GEN_MIKROBANK("X", "1234563218"), "");
  EXPECT_EQ(GEN_MIKROBANK("", "1234563218"), "");
  EXPECT_EQ(GEN_MIKROBANK("N", "1234563219"), "");
  EXPECT_EQ(GEN_MIKROBANK("P", "99999999995"), "");
  EXPECT_EQ(GEN_MIKROBANK("PN", ""), "");  // "PN" passes the type test; no digits is no PESEL
}

// The check digits are the IBAN rule's: the whole account mod 97 with PL in front is 1.
TEST(MicroAccount, CheckDigitsSatisfyTheIbanRule) {
  for (const char* nip : {"1234563218", "1000000160", "5260250274", "7740001454"}) {
    const std::string acc = GEN_MIKROBANK("N", nip);
    ASSERT_EQ(acc.size(), 26u) << nip;
    int rest = 0;
    // The first two digits move behind the country letters, P as 25 and L as 21. Taking the
    // remainder digit by digit keeps the 30-digit number within an int.
    for (char c : acc.substr(2) + "2521" + acc.substr(0, 2)) rest = (rest * 10 + (c - '0')) % 97;
    EXPECT_EQ(rest, 1) << nip;
  }
}

}  // namespace
