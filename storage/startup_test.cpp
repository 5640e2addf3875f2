#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/rt/date.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace {

// The Polish collation in force for one test, the machine order again after it.
class PolishOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::installCollation(16, polishWeights());
    rt::selectCollation(16);
  }
  void TearDown() override { rt::selectCollation(0); }

  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) { return rt::collate(a, b) < 0; });
    return v;
  }
};

int weight(std::string_view oneChar) { return polishWeights()[static_cast<unsigned char>(oneChar[0])]; }

}  // namespace

TEST(PolishWeights, EveryWeightOccursOnce) {
  const rt::Weights w = polishWeights();
  EXPECT_EQ(256u, std::set<int>(w.begin(), w.end()).size());
  EXPECT_EQ(0, w[0]);
  EXPECT_EQ(255, w[255]);
}

TEST(PolishWeights, FollowTheTableOfRanges) {
  struct Range {
    int firstCode, lastCode, firstWeight;
  };
  const rt::Weights w = polishWeights();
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
  const std::vector<std::string> want = {"1", std::string("Ą"_852), "B", std::string("Ż"_852),
                                         "a", std::string("ą"_852), "["};
  EXPECT_EQ(want, sorted(in));
}

TEST_F(PolishOrder, OrdersWords) {
  const std::vector<std::string_view> ascending = {"Lis", "Łąka"_852, "Mak", "Zorza", "Źrebię"_852,
                                                   "Żaba"_852, "azyl"};
  for (std::size_t i = 1; i < ascending.size(); ++i)
    EXPECT_LT(rt::collate(ascending[i - 1], ascending[i]), 0) << i;
  EXPECT_LT(rt::collate("KOT", "kot"), 0);
  EXPECT_NE(0, rt::collate("KOT", "kot"));
}

TEST_F(PolishOrder, ForeignLettersAndTheExtremeCodesSortAfterTheAlphabet) {
  EXPECT_GT(rt::collate("\x81", "ż"_852), 0);  // ü
  EXPECT_GT(rt::collate("\x81", "v"), 0);
  EXPECT_GT(rt::collate("\xFF", "\xFE"), 0);
  EXPECT_LT(rt::collate(std::string(1, '\0'), "\x01"), 0);
}

TEST(StartInit, SetsTheSettingsOfTheRun) {
  rt::resetSettings();
  STARTINIT();
  const rt::RunSettings& s = rt::settings();
  EXPECT_TRUE(s.century);
  EXPECT_EQ("yyyy.mm.dd", s.dateFormat);
  EXPECT_TRUE(s.deletedHidden);
  EXPECT_TRUE(s.exact);
  EXPECT_TRUE(s.softSeek);
  EXPECT_TRUE(s.exclusive);
  EXPECT_EQ(0, s.decimals);
  EXPECT_EQ(100, s.typeAhead);
  EXPECT_FALSE(s.cancelKey);
  const rt::Date d = rt::ctod("2025.03.31");
  EXPECT_EQ(rt::Date::fromYmd(2025, 3, 31), d);
  EXPECT_EQ("2025.03.31", rt::dtoc(d));
  rt::resetSettings();
}
