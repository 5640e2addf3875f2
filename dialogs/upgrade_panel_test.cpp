// The clock arithmetic of the upgrade panel's estimate.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialogs.h"

namespace {

// In the second case 59.5 seconds round to 60 and carry into a minute. The last one, 999 firms at
// ten hours each, shows that long estimates aren't cut to two digits.
TEST(PanelClock, EstimateOfTheTimeLeft) {
  struct Case {
    double firms, start, now, done;
    std::string want;
  } cases[] = {{10, 1000, 1300, 2, "00:20:00"}, {3, 0, 119, 2, "00:01:00"}, {10, 5, 500, 0, "00:00:00"},
               {10, 0, 3600, 1, "09:00:00"},
               {10, 86000, 400, 2, "00:53:20"},  // the loop passed midnight
               {1000, 0, 36000, 1, "9990:00:00"}};
  for (const Case& c : cases) {
    // Stores the firm count that the next call reads.
    EXPECT_EQ(OBLICZ_CZAS(c.firms), "");
    EXPECT_EQ(OBLICZ_CZAS(c.start, c.now, c.done), c.want) << c.want;
  }
}

// Covers the wrap at midnight and "?" counting as zero.
TEST(PanelClock, SumOfTwoClockTexts) {
  EXPECT_EQ(G1_P_G2("23:50:00", "00:20:30"), "00:10:30");
  EXPECT_EQ(G1_P_G2("10:15:00", "?"), "10:15:00");
  EXPECT_EQ(G1_P_G2("00:59:59", "00:00:01"), "01:00:00");
}

}  // namespace
