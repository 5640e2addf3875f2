/*
 * Checks the text helpers on code page 852 literals, from blanks and lists up to the company short
 * names that rest on them. Expected lengths count bytes, which equal letters in that code page.
 * The short-name cases pin down full results, so a change in the order of the abbreviation tables
 * can show up here.
 */
#include <gtest/gtest.h>

#include "domain/domain.h"
#include "platform/rt/text.h"

namespace {

using namespace rt::literals;
using Items = std::vector<std::string>;

TEST(Blanks, UsunSpacjeAndUsunPowielone) {
  EXPECT_EQ(USUN_SPACJE("  a   b  "), "a b");
  EXPECT_EQ(USUN_SPACJE(""), "");
  EXPECT_EQ(USUN_SPACJE("a     b"), "a b");  // an odd run of five
  // The blank before the dot survives: squeezing shortens runs of one character and does not
  // remove separators.
  EXPECT_EQ(USUN_POWIELONE(" x--y ..z ", "-."), "x-y .z");
  EXPECT_EQ(USUN_POWIELONE("a----b", "-"), "a-b");
  EXPECT_EQ(USUN_POWIELONE("a  b", ""), "a b");
}

TEST(Token, AllItemsTrimmed) {
  EXPECT_EQ(TOKEN("a|b|c"), (Items{"a", "b", "c"}));
  EXPECT_EQ(TOKEN("a| b |c|"), (Items{"a", "b", "c"}));
  EXPECT_EQ(TOKEN("a||b"), (Items{"a", "", "b"}));
  EXPECT_EQ(TOKEN("   "), Items{});
  EXPECT_EQ(TOKEN(""), Items{});
  EXPECT_EQ(TOKEN("abc  "), Items{"abc"});
}

TEST(Token, OneItemUntrimmed) {
  EXPECT_EQ(TOKEN("a| b |c", 2), " b ");
  EXPECT_EQ(TOKEN("a| b |c", 3), "c");
  EXPECT_EQ(TOKEN("a| b |c", 4), "");
  // Positions below 1 give nullopt, while position 4 of three items gives an empty string; callers
  // can tell a bad index from a missing item.
  EXPECT_EQ(TOKEN("a| b |c", 0), std::nullopt);
  EXPECT_EQ(TOKEN("a| b |c", -1), std::nullopt);
  EXPECT_EQ(TOKEN("", 1), "");
  EXPECT_EQ(TOKEN("NERKA_1 |x", 1), "NERKA_1 ");
}

TEST(Litery, SeventyLettersOrEightyWithDigits) {
  const std::string set = LITERY();
  // 26 Latin and 9 Polish letters make 35 per case. The count holds only with one byte per letter.
  ASSERT_EQ(set.size(), 70u);
  EXPECT_EQ(set.substr(0, 35), "qwertyuiopasdfghjklzxcvbnmęąśżźćńłó"_852);
  EXPECT_EQ(set.substr(35), "QWERTYUIOPASDFGHJKLZXCVBNMĘĄŚŻŹĆŃŁÓ"_852);
  EXPECT_EQ(LITERY(true), set + "1234567890");
  EXPECT_EQ(LITERY(), set);  // the set lasts
}

TEST(Diacritics, PlLto) {
  EXPECT_EQ(PL_LTO_("Łódź"_852), "Lodz");
  EXPECT_EQ(PL_LTO_("Łódź"_852, true), "LODZ");
  EXPECT_EQ(PL_LTO_("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ "_852), "Zazolc gesla jazn ACELNOSZZ ");
  EXPECT_EQ(PL_LTO_("Müller"_852), "Müller"_852);  // not Polish: untouched
}

TEST(TitleCase, Pl1) {
  // The cases cover the rule for texts under three characters ("AB"), a separator in last place
  // ("ab-") and a doubled separator, whose second half takes the capital's place ("a--b").
  struct {
    std::string_view in;
    bool firstOnly;
    std::string_view out;
  } cases[] = {
      {"a--b", false, "A--b"},
      {"AB", false, "ab"},
      {"  STARE   MIASTO-NOWE ", false, "Stare Miasto-Nowe"},
      {"FIRMA S.C.", false, "Firma S.C."},
      {"FIRMA S.C.", true, "Firma s.c."},
      {"ŁÓDŹ ŚRÓDMIEŚCIE"_852, false, "Łódź Śródmieście"_852},
      {"ab-", false, "Ab-"},
  };
  for (const auto& c : cases) EXPECT_EQ(PL_1(c.in, c.firstOnly), c.out) << c.in;
}

TEST(Koduj, ComplementsEveryByteAndUndoesItself) {
  EXPECT_EQ(KODUJ("A"), "\xBE");
  EXPECT_EQ(KODUJ(KODUJ("Hasło 123"_852)), "Hasło 123"_852);
  // The zero byte is built with an explicit length, because a plain literal would be read as empty
  // text.
  EXPECT_EQ(KODUJ(std::string(1, '\0')), "\xFF");
}

TEST(ShortNames, FitsAtOnceOrAfterTheLegalForm) {
  const std::string name(std::string_view("Alfa Beta Spółka Jawna"_852));
  // The name has 22 characters: it fits the default 33 and the limit of 40, but not 20, where the
  // legal form is shortened to "S.J.".
  EXPECT_EQ(PREP_SKR(name), "ALFA BETA SPÓŁKA JAWNA"_852);
  EXPECT_EQ(PREP_SKR(name, 40), name);
  EXPECT_EQ(PREP_SKR(name, 20), "Alfa Beta S.J.");
  EXPECT_EQ(PREP_SKR("  \"Alfa\"  'Beta' "), "ALFA BETA");
}

TEST(ShortNames, WordAbbreviationsOneAtATime) {
  // The length falls from 42 after "Przed." to 34 after "H." and 25 after "PR.", where the search
  // stops. The hyphen between the last two goes with the dot.
  EXPECT_EQ(PREP_SKR("Przedsiębiorstwo Produkcyjno-Handlowe ALFA spółka z ograniczoną odpowiedzialnością"_852),
            "Przed.PR.H.ALFA Sp.z o.o.");
  const std::string zaklad("Zakład Usług Remontowo-Budowlanych Alfa-Beta Import Export"_852);
  const std::string shortened = PREP_SKR(zaklad);
  EXPECT_EQ(shortened, "Z-D USŁ.REM.BUD.ALFA-BETA IMP.EX."_852);
  EXPECT_EQ(shortened.size(), 33u);
  const std::string titled = PREP_SKR(zaklad, 40);
  // With a limit the first replacement already puts the text in title case. The remaining
  // fragments are capitals and the search is case-sensitive, so only "Z-D" is shortened.
  EXPECT_EQ(titled, "Z-D Usług Remontowo-Budowlanych Alfa-Beta Import Export"_852);
  EXPECT_EQ(titled.size(), 55u);  // never cut
  const std::string longer = PREP_SKR("Zakład Usług Remontowo-Budowlanych Alfa-Beta-Gamma Import Export"_852);
  EXPECT_EQ(longer, "Z-D USŁ.REM.BUD.ALFA-BETA-GAMMA IMP.EX."_852);
  EXPECT_EQ(longer.size(), 39u);
}

TEST(ShortNames, ZastepujeFr) {
  std::string text = "TEXPOL SP.";
  EXPECT_TRUE(ZASTEPUJE_FR(text, "EXP", "EX."));
  EXPECT_EQ(text, "TEX.SP.");

  // Without a match even the outer blanks stay, as text is written back only after a replacement.
  std::string untouched = "  ALFA  ";
  EXPECT_FALSE(ZASTEPUJE_FR(untouched, "BETA", "B."));
  EXPECT_EQ(untouched, "  ALFA  ");

  std::string still = "HANDLOWA FIRMA ALFA BETA GAMMA DELTA EPSILON";
  EXPECT_FALSE(ZASTEPUJE_FR(still, "HANDL", "H."));
  EXPECT_EQ(still, "H.FIRMA ALFA BETA GAMMA DELTA EPSILON");  // changed although false

  std::string titled = "HANDLOWA FIRMA";
  EXPECT_TRUE(ZASTEPUJE_FR(titled, "HANDL", "H.", 33));
  // Nine characters are below 33, and title case raises the letter after the dot as well.
  EXPECT_EQ(titled, "H.Firma");
}

}  // namespace
