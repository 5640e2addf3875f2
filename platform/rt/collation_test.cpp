// The Polish collation's weights and the order they give texts.
#include "platform/rt/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace rt::literals;

namespace {

// The Polish collation in force for one test, the machine order again after it.
class PolishOrder : public ::testing::Test {
 protected:
  // The table must be installed before it is selected; the selection outlives the test, hence the
  // reset in TearDown.
  void SetUp() override {
    rt::installCollation(rt::kPolishCollation, rt::polishWeights());
    rt::selectCollation(rt::kPolishCollation);
  }
  void TearDown() override { rt::selectCollation(0); }

  static std::vector<std::string> sorted(std::vector<std::string> v) {
    // Only a negative result counts as less, so equal texts are less in neither direction, as
    // std::sort requires.
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return rt::collate(a, b) < 0; });
    return v;
  }
};

// Looks at the first byte alone, so the text must not be empty; the cast keeps codes above 127
// from becoming negative indexes.
int weight(std::string_view oneChar) { return rt::polishWeights()[static_cast<unsigned char>(oneChar[0])]; }

}  // namespace

TEST(PolishWeights, EveryWeightOccursOnce) {
  const rt::Weights w = rt::polishWeights();
  // With 256 distinct values in a byte, no two codes share a weight and none is left out.
  EXPECT_EQ(256u, std::set<int>(w.begin(), w.end()).size());
  EXPECT_EQ(0, w[0]);
  EXPECT_EQ(255, w[255]);
}

TEST(PolishWeights, FollowTheTableOfRanges) {
  struct Range {
    int firstCode, lastCode, firstWeight;
  };
  const rt::Weights w = rt::polishWeights();
  // Within a range code and weight climb in step; the codes between ranges are letters. So 133
  // weighs 151 and 135 weighs 152, because 134 is a letter and takes no weight from this sequence.
  for (const Range r : {Range{0, 64, 0}, Range{91, 96, 135}, Range{123, 133, 141}, Range{135, 135, 152},
                        Range{137, 140, 153}, Range{142, 142, 157}, Range{144, 150, 158}, Range{153, 156, 165},
                        Range{158, 161, 169}, Range{163, 163, 173}, Range{166, 167, 174}, Range{170, 170, 176},
                        Range{172, 188, 177}, Range{191, 223, 194}, Range{225, 226, 227}, Range{229, 255, 229}})
    for (int c = r.firstCode; c <= r.lastCode; ++c) EXPECT_EQ(r.firstWeight + c - r.firstCode, w[c]) << c;
  EXPECT_EQ(65, weight("A"));
  EXPECT_EQ(66, weight("Ą"_852));
  EXPECT_EQ(97, weight("Z"));
  EXPECT_EQ(99, weight("Ż"_852));
  EXPECT_EQ(100, weight("a"));
  EXPECT_EQ(134, weight("ż"_852));
}

TEST_F(PolishOrder, SortsUpperCaseFirstAndEachPolishLetterAfterItsBase) {
  const std::vector<std::string> in = {"a", "B", std::string("Ą"_852), std::string("Ż"_852),
                                       std::string("ą"_852), "1", "["};
  // "[" comes last although its code is below that of "a": it weighs 135, past the last letter's
  // 134, while "1" keeps its code, 49, as weight.
  const std::vector<std::string> want = {"1", std::string("Ą"_852), "B", std::string("Ż"_852),
                                         "a", std::string("ą"_852), "["};
  EXPECT_EQ(want, sorted(in));
}

TEST_F(PolishOrder, OrdersWords) {
  const std::vector<std::string_view> ascending = {"Lis", "Łąka"_852, "Mak", "Zorza", "Źrebię"_852,
                                                   "Żaba"_852, "azyl"};
  for (std::size_t i = 1; i < ascending.size(); ++i)
    EXPECT_LT(rt::collate(ascending[i - 1], ascending[i]), 0) << i;
  // "K" weighs 78 and "k" 113, so case alone decides here and the texts are not equal.
  EXPECT_LT(rt::collate("KOT", "kot"), 0);
  EXPECT_NE(0, rt::collate("KOT", "kot"));
}

TEST_F(PolishOrder, ForeignLettersAndTheExtremeCodesSortAfterTheAlphabet) {
  EXPECT_GT(rt::collate("\x81", "ż"_852), 0);  // ü
  EXPECT_GT(rt::collate("\x81", "v"), 0);
  EXPECT_GT(rt::collate("\xFF", "\xFE"), 0);
  // The length is given because a plain literal would end at the zero and make an empty text.
  EXPECT_LT(rt::collate(std::string(1, '\0'), "\x01"), 0);
}

