// The running-program check against Wine's real process list: a helper
// program started under the names that must and must not count as QOR.
#include <gtest/gtest.h>

#include "platform/rt/clock.h"
#include "testsupport/testsupport.h"
#include "winsvc/settings.h"
#include "winsvc/winsvc.h"

TEST(IsQorRun, SeesQorOnlyUnderItsExactNameInAnyCase) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"QOR.EXE", true}, {"qor.exe", true}, {"Qor.Exe", true}, {"XQOR.EXE", false}, {"QOR.EXE.OLD", false},
  };
  rt::TestClock clock;
  rt::ClockScope scope(clock);
  ASSERT_FALSE(winsvc::IS_QOR_RUN()) << "a QOR runs already; the test cannot tell";
  for (const auto& c : cases) {
    testing_support::Process qor(testing_support::testProgram("winsvc_idle"), "", c.name);
    ASSERT_TRUE(qor.started()) << c.name << ": system error " << qor.startError();
    EXPECT_EQ(winsvc::IS_QOR_RUN(), c.found) << c.name;
    qor.kill();
    EXPECT_FALSE(winsvc::IS_QOR_RUN()) << c.name << " after it ended";
  }
}

TEST(IsQorRun, PausesHalfASecondInBothPrograms) {
  for (const bool settlesFirst : {false, true}) {  // qorsetup's, velmarch's
    rt::TestClock clock;
    rt::ClockScope scope(clock);
    winsvc::SettingsScope settings(winsvc::Settings{settlesFirst});
    winsvc::IS_QOR_RUN();
    EXPECT_EQ(clock.pauses(), std::vector<int>{50});
  }
}
