// Time behind one interface: pauses, the time of day, today and a monotonic
// clock. Tests install a TestClock that counts pauses and moves time instead
// of waiting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/scope.h"

namespace rt {

class Clock {
 public:
  virtual ~Clock() = default;
  // Waits n hundredths of a second.
  virtual void pause(int hundredths) = 0;
  // Waits up to ms for window input to arrive (a test clock moves time at once).
  virtual void waitForInput(std::int64_t ms) = 0;
  virtual double secondsSinceMidnight() = 0;  // with hundredths
  virtual Date today() = 0;
  virtual std::int64_t monotonicMs() = 0;
  // "hh:mm:ss" of the current time of day.
  std::string timeOfDay();
};

Clock& clock();
// Installs a clock (nullptr: the system clock again); returns the previous one.
Clock* setClock(Clock* c);

class SystemClock : public Clock {
 public:
  void pause(int hundredths) override;
  void waitForInput(std::int64_t ms) override;
  double secondsSinceMidnight() override;
  Date today() override;
  std::int64_t monotonicMs() override;
};

// A clock that never waits: pauses are recorded and move time forward.
class TestClock : public Clock {
 public:
  explicit TestClock(Date day = Date::fromYmd(2025, 3, 31), double seconds = 10 * 3600.0)
      : day_(day), ms_(static_cast<std::int64_t>(seconds * 1000)) {}
  void pause(int hundredths) override;
  void waitForInput(std::int64_t ms) override;
  double secondsSinceMidnight() override;
  Date today() override { return day_ + static_cast<int>(ms_ / 86400000); }
  std::int64_t monotonicMs() override { return ms_; }
  void advanceMs(std::int64_t ms) { ms_ += ms; }
  const std::vector<int>& pauses() const { return pauses_; }

 private:
  Date day_;
  std::int64_t ms_;
  std::vector<int> pauses_;
};

// Installs a clock for one scope.
using ClockScope = ServiceScope<Clock, setClock>;

}  // namespace rt
