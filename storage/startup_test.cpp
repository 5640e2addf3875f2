/*
 * Runs STARTINIT on reset settings and checks the values it leaves, then a date's trip from text
 * and back.
 */
#include <gtest/gtest.h>

#include "platform/rt/date.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

using namespace rt::literals;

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
  // Neither call is given a format; both rely on the run's settings.
  const rt::Date d = rt::ctod("2025.03.31");
  EXPECT_EQ(rt::Date::fromYmd(2025, 3, 31), d);
  EXPECT_EQ("2025.03.31", rt::dtoc(d));
  // The settings outlive this test, so later ones would otherwise start with STARTINIT's values.
  rt::resetSettings();
}
