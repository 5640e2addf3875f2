/*
 * Checks the record identifiers, which count in base 255 over lpp_alfabet, and the separate byte
 * counter GEN_NUM. The tests go from the order of the alphabet to single steps, carries and jumps,
 * then to the used-up space and bad input. Expected values are mostly built from the alphabet's
 * first and last characters, the ones a carry writes and starts from.
 */
#include <gtest/gtest.h>

#include "domain/domain.h"
#include "domain/internal.h"
#include "domain/run_testing.h"
#include "platform/rt/error.h"

namespace {

using namespace rt::literals;

class Identifiers : public domain_testing::RunTest {
 protected:
  // Reads the alphabet at the call, so it must not be used once a test has cleared it.
  static char first() { return rt::vars().lpp_alfabet.front(); }
  static char last() { return rt::vars().lpp_alfabet.back(); }
};

TEST_F(Identifiers, AlphabetFollowsTheCollation) {
  const std::string& a = rt::vars().lpp_alfabet;
  ASSERT_EQ(a.size(), 255u);
  EXPECT_EQ(a.find('0'), 47u);  // position 48
  // In byte order F would be at index 69; three more characters sort before it here, Ą and Ę among
  // them.
  EXPECT_EQ(a.find('F'), 72u);
  EXPECT_EQ(a.find("ż"_852), 133u);
  EXPECT_EQ(first(), '\x01');
  EXPECT_EQ(last(), '\xFF');
}

TEST_F(Identifiers, NextCountsLikeAnOdometer) {
  EXPECT_EQ(NEXT_LPP("0000000009"), "000000000:");
  EXPECT_EQ(NEXT_LPP("000000000Z"), "000000000Ź"_852);
  EXPECT_EQ(NEXT_LPP("000000000z"), "000000000ź"_852);
  // The last place holds the highest character, so it wraps to the first one, which is code 1 and
  // not "0", and the place before it moves from 1 to 2.
  const std::string carry = std::string("00000000") + "1" + last();
  EXPECT_EQ(NEXT_LPP(carry), std::string("000000002") + first());
  const std::string twoPlaces = std::string("0000000") + "A" + last() + last();
  EXPECT_EQ(NEXT_LPP(twoPlaces), std::string("0000000") + std::string("Ą"_852) + first() + first());
}

TEST_F(Identifiers, SuccessorAlwaysSortsAfter) {
  std::string id = std::string("00000000") + "A" + last();
  // 600 steps cross three carries, at steps 1, 256 and 511. The comparison uses the collation,
  // because the byte codes of Polish letters do not follow it.
  for (int i = 0; i < 600; ++i) {
    const std::string next = NEXT_LPP(id);
    ASSERT_LT(rt::collate(id, next), 0) << i;
    id = next;
  }
}

TEST_F(Identifiers, NoIdentifierBeginsWithF) {
  EXPECT_EQ(NEXT_LPP("F000000000"), "G000000001");
  // The carry turns Ę into F, so the move to G has to come after the step and not before it.
  const std::string carriesIntoFirst = std::string("Ę"_852) + std::string(9, last());
  EXPECT_EQ(NEXT_LPP(carriesIntoFirst), "G" + std::string(9, first()));
  // The jumps leave an "F" in front alone.
  EXPECT_EQ(SKOK_LPP("F000000123"), "F000000200");
  // A positive jump goes through NEXT_LPP and therefore does leave the F range.
  EXPECT_EQ(SKOK_LPP("F000000123", 1), "G000000124");
}

// The jumps step place 8 or place 7 and set the places below to "0"; the size of a negative jump
// does not matter, so -5 equals -1.
TEST_F(Identifiers, HundredAndThousandJumps) {
  EXPECT_EQ(SKOK_LPP("0000000123"), "0000000200");
  EXPECT_EQ(SKOK_LPP("0000000123", 0), "0000000200");
  EXPECT_EQ(SKOK_LPP("0000000123", -1), "0000001000");
  EXPECT_EQ(SKOK_LPP("0000000123", -5), "0000001000");
  const std::string f(1, first()), l(1, last());
  // Place 8 and place 7 wrap to the first character and place 6 takes the carry; only places 9 and
  // 10 become "0".
  EXPECT_EQ(SKOK_LPP("000000" + l + l + "99"), "000001" + f + f + "00");
  EXPECT_EQ(SKOK_LPP("00000" + l + l + "123", -1), "00001" + f + f + "000");
}

TEST_F(Identifiers, PositiveJumpStepsOneByOne) {
  const std::string start = "000000009Z";
  EXPECT_EQ(SKOK_LPP(start, 3), NEXT_LPP(NEXT_LPP(NEXT_LPP(start))));
  EXPECT_EQ(SKOK_LPP(start, 1), NEXT_LPP(start));
}

TEST_F(Identifiers, UsedUpSpaceGivesEmptyText) {
  const std::string full(10, last());
  EXPECT_EQ(NEXT_LPP(full), "");
  EXPECT_EQ(SKOK_LPP(full), "");
  EXPECT_EQ(SKOK_LPP(full, -1), "");
  // The first step already gives "", and the loop must stop there, since NEXT_LPP would raise an
  // error for a text that is not 10 characters long.
  EXPECT_EQ(SKOK_LPP(full, 2), "");
  // The two lowest places still have room, but the jump starts at place 8 and finds nothing left
  // to carry into.
  EXPECT_EQ(SKOK_LPP(std::string(8, last()) + "00"), "");
  EXPECT_EQ(SKOK_LPP(std::string(7, last()) + "000", -1), "");
}

TEST_F(Identifiers, CharacterOutsideTheAlphabetCountsAsZero) {
  // The alphabet starts at code 1, so NUL is not found in it and steps to the first character.
  const std::string withNul = std::string("000000000") + '\0';
  EXPECT_EQ(NEXT_LPP(withNul), std::string("000000000") + first());
}

TEST_F(Identifiers, WrongLengthOrMissingAlphabetIsAnError) {
  auto err = rt::trapped([] { NEXT_LPP("123"); });
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->genCode, rt::kErrArg);
  // The identifiers below have the right length, so the error can come only from the empty
  // alphabet.
  rt::vars().lpp_alfabet.clear();
  EXPECT_NE(rt::trapped([] { NEXT_LPP("0000000000"); }), nullptr);
  EXPECT_NE(rt::trapped([] { SKOK_LPP("0000000000"); }), nullptr);
}

TEST(GenNum, ByteWiseSuccessor) {
  using domain_internal::GEN_NUM;
  EXPECT_EQ(GEN_NUM(std::string(9, 'a') + '\x7E'), std::string(9, 'a') + '\x7F');
  EXPECT_EQ(GEN_NUM(std::string(9, 'a') + '\x7F'), std::string(8, 'a') + "b\x01");
  // Byte 200 has to be compared as unsigned; as a signed char it would be -56 and would be
  // incremented instead of carrying.
  EXPECT_EQ(GEN_NUM(std::string(9, 'a') + '\xC8'), std::string(8, 'a') + "b\x01");  // above 127 carries too
  EXPECT_EQ(GEN_NUM(std::string(10, '\x7F')), "");
}

}  // namespace
