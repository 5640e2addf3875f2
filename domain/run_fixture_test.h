// What the domain tests share: a run set up as the programs' start leaves it
// (century on, "yyyy.mm.dd", exact comparison, soft seek, year 2025) with the
// Polish collation current and lpp_alfabet built in its order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

namespace domain_test {

using namespace rt::literals;

// The weights of the Polish collation: the letters of the order string weigh
// 64 + their position, every other code takes the next free weight in code
// order, the codes above "A" starting after the last letter.
inline rt::Weights polishWeights() {
  const std::string_view order = "AĄBCĆDEĘFGHIJKLŁMNŃOÓPQRSŚTUVWXYZŹŻaąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż"_852;
  rt::Weights w{};
  int highest = 0;
  for (int c = 65; c <= 254; ++c) {
    auto p = order.find(static_cast<char>(c));
    if (p != std::string_view::npos) {
      w[c] = static_cast<std::uint8_t>(65 + p);
      highest = std::max(highest, static_cast<int>(65 + p));
    }
  }
  int k = 0;
  for (int c = 0; c < 256; ++c) {
    if (w[c] != 0) continue;
    w[c] = static_cast<std::uint8_t>(k++);
    if (k == 65) k = highest + 1;
  }
  return w;
}

inline constexpr int kPolishCollation = 16;

// The codes 1..255 sorted in the current collation.
inline std::string alphabetInCollationOrder() {
  std::string a;
  for (int c = 1; c < 256; ++c) a.push_back(static_cast<char>(c));
  std::stable_sort(a.begin(), a.end(), [](char x, char y) {
    return rt::collate(std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
  });
  return a;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::resetSettings();
    rt::resetVars();
    auto& s = rt::settings();
    s.century = true;
    s.dateFormat = "yyyy.mm.dd";
    s.exact = true;
    s.softSeek = true;
    s.deletedHidden = true;
    rt::installCollation(kPolishCollation, polishWeights());
    rt::selectCollation(kPolishCollation);
    rt::vars().roczek = "2025";
    rt::vars().lpp_alfabet = alphabetInCollationOrder();
  }
  void TearDown() override {
    rt::selectCollation(0);
    rt::resetVars();
    rt::resetSettings();
  }

  // yyyy.mm.dd in the run's format, as the cases are written.
  static rt::Date d(std::string_view text) { return rt::ctod(text); }
};

}  // namespace domain_test
