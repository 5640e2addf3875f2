#include <gtest/gtest.h>

#include "domain/domain.h"

namespace {

VatRow row(const char* code, double kn, double kb, double kv) {
  VatRow r;
  r.p1 = code;
  r.kn = kn;
  r.kb = kb;
  r.kv = kv;
  return r;
}

TEST(KtoryPtu, PositionInTheRateCodeList) {
  EXPECT_EQ(KTORY_PTU("23"), 1);
  EXPECT_EQ(KTORY_PTU(" 8"), 3);
  EXPECT_EQ(KTORY_PTU("ZW"), 10);
  EXPECT_EQ(KTORY_PTU("OO"), 12);
  EXPECT_EQ(KTORY_PTU("8"), 0);
  EXPECT_EQ(KTORY_PTU("U8"), 0);
  EXPECT_EQ(KTORY_PTU(""), 0);
}

TEST(SumujStawki, EmptyRowsGiveZerosAndLeaveSumsAlone) {
  VatSumsByCode sums{};
  sums[0].kn = 5;
  EXPECT_EQ(SUMUJ_STAWKI({}, &sums), VatTotals{});
  EXPECT_EQ(sums[0].kn, 5);
}

TEST(SumujStawki, TotalsPerKindOfCode) {
  const std::vector<VatRow> rows = {row("23", 100, 123, 23), row(" 8", 50, 54, 4), row("ZW", 10, 10, 0),
                                    row("NP", 7, 7, 0),      row("OO", 3, 3, 0),   row("XX", 1000, 1000, 0),
                                    row("23", 10, 12.3, 2.3)};
  VatSumsByCode sums{};
  const VatTotals t = SUMUJ_STAWKI(rows, &sums);
  EXPECT_DOUBLE_EQ(t[0], 180);
  EXPECT_DOUBLE_EQ(t[1], 209.3);
  EXPECT_DOUBLE_EQ(t[2], 29.3);
  EXPECT_DOUBLE_EQ(t[3], 160);  // 23 and 8
  EXPECT_DOUBLE_EQ(t[4], 10);   // ZW
  EXPECT_DOUBLE_EQ(t[5], 10);   // NP and OO
  EXPECT_DOUBLE_EQ(sums[0].kn, 110);
  EXPECT_DOUBLE_EQ(sums[0].kb, 135.3);
  EXPECT_DOUBLE_EQ(sums[0].kv, 25.3);
  EXPECT_DOUBLE_EQ(sums[2].kn, 50);
  EXPECT_DOUBLE_EQ(sums[9].kn, 10);
  EXPECT_DOUBLE_EQ(sums[10].kn, 7);
  EXPECT_DOUBLE_EQ(sums[11].kn, 3);
  EXPECT_EQ(SUMUJ_STAWKI(rows), t);  // without the per-code sums
}

// O3, O8, U3 and U8 stand in the text of untaxed codes but not in the
// rate-code list: their rows count nowhere, so the totals stay the sum of the
// per-code entries.
TEST(SumujStawki, CodesOutsideTheListAreIgnored) {
  const std::vector<VatRow> rows = {row("O3", 10, 10, 0), row("O8", 20, 20, 0), row("U3", 30, 30, 0),
                                    row("U8", 40, 40, 0), row("23", 100, 123, 23)};
  VatSumsByCode sums{};
  const VatTotals t = SUMUJ_STAWKI(rows, &sums);
  EXPECT_EQ(t, (VatTotals{100, 123, 23, 100, 0, 0}));
  double perCode = 0;
  for (const auto& s : sums) perCode += s.kn;
  EXPECT_DOUBLE_EQ(perCode, t[0]);
}

}  // namespace
