// The time estimate and the speed record on a generated kit and station
// table, where no question is shown.
#include "engine/speed.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "dialogs/dialogs.h"
#include "engine/program_data_testing.h"

using namespace rt::literals;

namespace {

using Speed = engine_testing::SpeedTest;

TEST(Duration, TextShowsTheNonZeroPartsWithSecondsRounded) {
  struct Case {
    double seconds;
    std::string text;
  } cases[] = {{3725.4, "1 godz. 2 min. 5 sek. "},
               {59.6, "60 sek. "},
               {3600, "1 godz. "},
               {86400 + 3600 + 60 + 1, "1 dni 1 godz. 1 min. 1 sek. "},
               {2 * 86400 + 120, "2 dni 2 min. "},
               {0, ""}};
  for (const Case& c : cases) EXPECT_EQ(engine::durationText(c.seconds), c.text) << c.seconds;
}

// The clock starts 30 seconds before midnight and moves on 90, so the time of day ends at 60. A
// timer that subtracted times of day would give 60 - 86370, a negative duration.
TEST(RunTimer, CountsOnTheMonotonicClockAcrossMidnight) {
  rt::TestClock clock(rt::Date::fromYmd(2025, 3, 31), 86400 - 30);
  rt::ClockScope scope(clock);
  engine::RunTimer timer;
  clock.advanceMs(90 * 1000);
  EXPECT_LT(clock.secondsSinceMidnight(), 86400 - 30);  // the time of day went round
  EXPECT_DOUBLE_EQ(timer.seconds(), 90);
}

// A row counts only when its version is strictly above the old one, and the largest class among
// those rows wins, not the last: after 25.01.020 the rows 4 and 2 give 4. From 25.01.045 no row is
// newer, so the class falls back to 1, which is also the floor for a recorded 0.
TEST_F(Speed, ClassIsTheLargestOfTheKitsNewerSteps) {
  struct Case {
    std::vector<sample::SpeedRow> rows;
    std::string old;
    int k;
  };
  const std::vector<Case> cases = {
      {{{"25.01.001", 1}, {"25.01.021", 4}, {"25.01.045", 5}}, "25.01.020", 5},
      {{{"25.01.001", 1}, {"25.01.021", 4}, {"25.01.045", 5}}, "25.01.044", 5},
      {{{"25.01.001", 1}, {"25.01.021", 4}, {"25.01.045", 5}}, "25.01.045", 1},
      {{{"25.01.021", 4}, {"25.01.030", 2}}, "25.01.020", 4},
      {{{"25.01.021", 0}}, "25.01.020", 1},
      {{}, "25.01.020", 1},
  };
  for (const Case& c : cases) {
    kitSpeed(c.rows);
    EXPECT_EQ(engine::speedClass(c.old), c.k) << c.old;
  }
  // A kit without the table gives the same class 1 as a table without rows.
  rt::fileErase(kit + "str\\speed.dbf");
  EXPECT_EQ(engine::speedClass("25.01.020"), 1);
}

// In each case POKAZ_CZAS must return true, meaning the work goes on, without opening a question.
// The class read from the kit picks the station field three places further on: class 4 reads field
// 7, class 20 would need field 23 and class 6 lands on field 9.
TEST_F(Speed, NoEstimateWithoutADurationOrWithoutTheTables) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::size_t rows;  // station rows after
  };
  const std::vector<Case> cases = {
      {"never recorded: the row is appended", [&] { engine_testing::writeStations(baza, {"INNA"}); }, 2},
      {"recorded 0", [&] { engine_testing::writeStations(baza, {"STACJA_1"}, {{7, 0}}); }, 1},
      {"recorded below 0", [&] { engine_testing::writeStations(baza, {"STACJA_1"}, {{7, -80}}); }, 1},
      {"another class recorded", [&] { engine_testing::writeStations(baza, {"STACJA_1"}, {{8, 300}}); }, 1},
      {"the class's field is past the table's end",
       [&] {
         kitSpeed({{"25.01.031", 20}});
         engine_testing::writeStations(baza, {"STACJA_1"}, {{7, 300}});
       },
       1},
      {"the class's field is not numeric",
       [&] {
         kitSpeed({{"25.01.031", 6}});
         engine_testing::writeStations(baza, {"STACJA_1"}, {{7, 300}});
       },
       1},
      {"no kit speed table",
       [&] {
         rt::fileErase(kit + "str\\speed.dbf");
         engine_testing::writeStations(baza, {"STACJA_1"}, {{7, 300}});
       },
       1},
      {"no station table", [&] { rt::fileErase(baza + "str\\nazwy.dbf"); }, 0},  // and none is made
  };
  for (const Case& c : cases) {
    kitSpeed({{"25.01.031", 4}});
    // The case arranges its tables after the default class 4 is written, so it can replace or
    // erase that kit table.
    c.arrange();
    bool shown = false;
    // If a question does open, the hook notes it and posts Esc, so a failing case ends with a
    // report instead of waiting in the dialog.
    gui::setIdleHook([&] { shown = true; gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, gui::focusWindow()); });
    EXPECT_TRUE(engine::POKAZ_CZAS(baza, "25.01.030")) << c.name;
    gui::setIdleHook(nullptr);
    EXPECT_FALSE(shown) << c.name;
    // Zero rows stands for a missing table, so the file is checked first and stations() is not
    // called for that case.
    EXPECT_EQ(rt::fileExists(baza + "str\\nazwy.dbf"), c.rows > 0) << c.name;
    EXPECT_EQ(c.rows ? stations().size() : 0u, c.rows) << c.name;
    if (c.rows == 2) {
      EXPECT_EQ(stations()[1].values[0].text(), "STACJA_1");
    }
  }
}

// The field is the class plus 3 for qorsetup and plus 10 for velmarch, so class 4 goes to field 7
// or to field 14. Both programs share the row, and a wrong offset would overwrite the other's
// durations.
TEST_F(Speed, RecordGoesIntoTheFieldOfTheRunsClass) {
  struct Case {
    engine::ProgramSettings program;
    int wskaznik;
    int field;
  } cases[] = {{engine::qorsetupSettings(), 4, 7}, {engine::qorsetupSettings(), 5, 8},
               {engine::qorsetupSettings(), 1, 4}, {engine::velmarchSettings(), 4, 14},
               {engine::velmarchSettings(), 5, 15}};
  for (const Case& c : cases) {
    useProgram(c.program);
    engine::wskaznik_czasu() = c.wskaznik;
    engine_testing::writeStations(baza, {"INNA", "STACJA_1"}, {{c.field, 11}});
    engine::ZAPISZ_PREDKOSC(3725.4, baza);
    const auto rows = stations();
    ASSERT_EQ(rows.size(), 2u);
    // Field positions count from 1 and values from 0, hence pos - 1. The loop also proves that the
    // neighbouring fields stay 0 and that the other workstation's 11 is untouched.
    for (int pos = 4; pos <= 15; ++pos) {
      if (pos == 9 || pos == 10) continue;
      EXPECT_EQ(rows[1].values[static_cast<std::size_t>(pos - 1)].num(), pos == c.field ? 3725.4 : 0) << pos;
      EXPECT_EQ(rows[0].values[static_cast<std::size_t>(pos - 1)].num(), pos == c.field ? 11 : 0) << pos;
    }
  }
}

// Velmarch records first, while the table still lacks the workstation. In the reverse order
// qorsetup's row would already be there and the check on velmarch would prove nothing.
TEST_F(Speed, WorkstationWithoutARowIsAppendedByQorsetupOnly) {
  engine_testing::writeStations(baza, {"INNA"});
  asVelmarch();
  engine::ZAPISZ_PREDKOSC(100, baza);
  EXPECT_EQ(stations().size(), 1u);
  useProgram(engine::qorsetupSettings());
  engine::ZAPISZ_PREDKOSC(100, baza);
  const auto rows = stations();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].values[0].text(), "STACJA_1");
  EXPECT_EQ(rows[1].values[6].num(), 100);
}

// Each attempt must return without raising and leave the row's numbers at 0. The attempts share
// one row, so a value let through by an early one would show in the later checks.
TEST_F(Speed, RecordThatCannotBeWrittenIsPassedOver) {
  engine_testing::writeStations(baza, {"STACJA_1"});
  engine::wskaznik_czasu() = 20;  // past the table's end
  engine::ZAPISZ_PREDKOSC(100, baza);
  engine::wskaznik_czasu() = 6;  // field 9 is a date
  engine::ZAPISZ_PREDKOSC(100, baza);
  engine::wskaznik_czasu() = 4;
  // Class 4 is a valid field again, so only the width stops this value: N(10,2) leaves seven
  // digits before the point and 1e12 has thirteen.
  engine::ZAPISZ_PREDKOSC(1e12, baza);  // wider than N(10,2)
  const auto rows = stations();
  for (const rt::Value& v : rows[0].values)
    if (v.isNumber()) {
      EXPECT_EQ(v.num(), 0);
    }
  {
    // The class and the duration would both fit here, so only the hold on the table can keep the
    // value out. The block ends the hold before the field is read back.
    storage_testing::Holder holder(dir, "lock", baza + "str\\nazwy.dbf", 1);
    ASSERT_TRUE(holder.holding());
    engine::ZAPISZ_PREDKOSC(100, baza);
  }
  EXPECT_EQ(field(0, 7), 0);
  // Recording must not create a missing table either.
  rt::fileErase(baza + "str\\nazwy.dbf");
  engine::ZAPISZ_PREDKOSC(100, baza);
  EXPECT_FALSE(rt::fileExists(baza + "str\\nazwy.dbf"));
}

// Two workstations recording at once into the shared table: every row of
// each arrives, each with its own duration.
TEST_F(Speed, TwoProcessesAppendingKeepEveryRow) {
  // The table starts empty, so each of the 80 names has to be appended and the two processes
  // compete for the end of the file.
  engine_testing::writeStations(baza, {});
  // The peer is a separate process running in real time, so this side leaves the fixture's test
  // clock for the system clock.
  rt::SystemClock real;
  rt::ClockScope realTime(real);
  const std::string ready = dir.file("ready.flag"), start = dir.file("start.flag");
  testing_support::Process peer(testing_support::testProgram("engine_station_peer"),
                                "\"" + rt::left(baza, baza.size() - 1) + "\" PEER_ 40 \"" + ready + "\" \"" + start + "\"");
  // The peer reports ready and then polls for the start file. Releasing it only now lets the two
  // loops overlap instead of running one after the other.
  ASSERT_TRUE(testing_support::waitForFile(ready));
  rt::writeWholeFile(start, "go");
  for (int i = 1; i <= 40; ++i) {
    engine_testing::nameWorkstation("TEST_" + std::to_string(i));
    engine::ZAPISZ_PREDKOSC(i, baza);
  }
  // The table is read only after the peer has ended. Its exit code 0 also says that no runtime
  // error was raised there.
  ASSERT_EQ(peer.wait(60000), 0);
  std::set<std::string> names;
  for (const auto& r : stations()) {
    const std::string name = r.values[0].text();
    names.insert(name);
    // The number in the name is the duration that was recorded, so TEST_17 must hold 17. A row
    // whose name and duration came from different writers would fail here.
    EXPECT_EQ(r.values[6].num(), std::stoi(name.substr(name.find('_') + 1))) << name;
  }
  // The two counts work together: 80 distinct names rule out a lost row, and 80 rows rule out a
  // duplicate.
  EXPECT_EQ(names.size(), 80u);
  EXPECT_EQ(stations().size(), 80u);
}

}  // namespace
