// What the domain tests share: a run set up as the programs' start leaves it
// (century on, "yyyy.mm.dd", exact comparison, soft seek, year 2025) with the
// Polish collation of the programs current and lpp_alfabet built in its order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "domain/domain.h"
#include "platform/rt/collation.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

namespace domain_testing {

using namespace rt::literals;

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
    rt::installCollation(rt::kPolishCollation, rt::polishWeights());
    rt::selectCollation(rt::kPolishCollation);
    rt::vars().roczek = "2025";
    rt::vars().lpp_alfabet = collationAlphabet();
  }
  void TearDown() override {
    rt::selectCollation(0);
    rt::resetVars();
    rt::resetSettings();
  }

  // yyyy.mm.dd in the run's format, as the cases are written.
  static rt::Date d(std::string_view text) { return rt::ctod(text); }
};

}  // namespace domain_testing
