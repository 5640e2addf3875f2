// The message window's vector helpers.
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"

namespace {

TEST(AlarmVectors, SumAndScale) {
  EXPECT_EQ(V1_PLUS_V2(), (gui::Vec{0, 0}));
  EXPECT_EQ(V1_PLUS_V2({{1, 2}, {3, 4}, {-1, 0.5}}), (gui::Vec{3, 6.5}));
  EXPECT_EQ(R_RAZY_V(0.5, {10, 3}), (gui::Vec{5, 1.5}));
}

}  // namespace
