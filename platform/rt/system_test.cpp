// The system services behind their scopes: the real answers, and the swap.
#include "platform/rt/system.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/rt/files.h"

namespace {

TEST(System, ReportsItsOwnVersion) {
  const rt::WindowsVersion v = rt::osInfo().windowsVersion();
  EXPECT_EQ(v.family, "WINNT");
  EXPECT_GE(v.build, 2600);
}

TEST(System, ScopesSwapTheServiceAndPutTheSystemBack) {
  // Taken before any scope opens, so the check after the block can show that the very same object
  // is back, not just an equal one.
  rt::OsInfo* system = &rt::osInfo();
  {
    rt::FixedOsInfo eleven("WINNT", 22631);
    rt::OsInfoScope scope(eleven);
    EXPECT_EQ(rt::osInfo().windowsVersion().build, 22631);
    {
      // A scope inside a scope: closing it has to bring back the build 22631 service, not the
      // system's own, so a scope must restore what it found.
      rt::FixedOsInfo old("WIN9X", 2222);
      rt::OsInfoScope inner(old);
      EXPECT_EQ(rt::osInfo().windowsVersion().family, "WIN9X");
    }
    EXPECT_EQ(rt::osInfo().windowsVersion().build, 22631);
  }
  EXPECT_EQ(&rt::osInfo(), system);

  struct Counting : rt::Fonts {
    int calls = 0;
    // The count goes up before the comparison, so the first call already answers true.
    bool removeFontResource(std::string_view) override { return ++calls > 0; }
  } counting;
  rt::Fonts* fonts = &rt::fonts();
  {
    rt::FontsScope scope(counting);
    EXPECT_TRUE(rt::fonts().removeFontResource("C:\\x.ttf"));
  }
  EXPECT_EQ(counting.calls, 1);
  EXPECT_EQ(&rt::fonts(), fonts);
}

TEST(System, FontThatWasNeverRegisteredIsNotRemoved) {
  EXPECT_FALSE(rt::fonts().removeFontResource("C:\\qor_no_such_font.ttf"));
}

}  // namespace

TEST(System, TonesGoThroughTheInstalledService) {
  struct Counting : rt::Tones {
    std::vector<std::pair<int, double>> played;
    void tone(int frequency, double duration) override { played.emplace_back(frequency, duration); }
  } counting;
  {
    rt::TonesScope scope(counting);
    rt::tone(200, 1);
    rt::tone(5000, 1);
  }
  EXPECT_EQ(counting.played, (std::vector<std::pair<int, double>>{{200, 1}, {5000, 1}}));
  // counting is still alive here, so its address can be compared; the scope has ended and the
  // service must be another object.
  EXPECT_NE(&rt::tones(), &counting);
}
