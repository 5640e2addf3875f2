/*
 * Serves the time through one replaceable clock: the system clock waits on Windows and reads local
 * time, while the test clock derives its time of day, date and monotonic time from a single
 * millisecond counter, so they move together.
 */
#include "platform/rt/clock.h"

#include <windows.h>

namespace rt {

namespace {
ServiceSlot<Clock, SystemClock> g_clock;
}  // namespace

Clock& clock() { return g_clock.get(); }

Clock* setClock(Clock* c) { return g_clock.install(c); }

std::string Clock::timeOfDay() {
  // The cast drops the fraction: 36000.98 seconds gives "10:00:00".
  auto s = static_cast<long>(secondsSinceMidnight()) % 86400;
  char buf[16];
  wsprintfA(buf, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

void SystemClock::pause(int hundredths) {
  if (hundredths > 0) Sleep(static_cast<DWORD>(hundredths) * 10);
}

void SystemClock::waitForInput(std::int64_t ms) {
  if (ms <= 0) return;
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
}

double SystemClock::secondsSinceMidnight() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // Whole hundredths only: 987 ms counts as 0.98.
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + (t.wMilliseconds / 10) / 100.0;
}

Date SystemClock::today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return Date::fromYmd(t.wYear, t.wMonth, t.wDay);
}

std::int64_t SystemClock::monotonicMs() { return static_cast<std::int64_t>(GetTickCount64()); }

void TestClock::pause(int hundredths) {
  // Pauses of zero or less are recorded too, but leave the time alone.
  pauses_.push_back(hundredths);
  if (hundredths > 0) ms_ += static_cast<std::int64_t>(hundredths) * 10;
}

void TestClock::waitForInput(std::int64_t ms) {
  if (ms > 0) ms_ += ms;
}

double TestClock::secondsSinceMidnight() {
  std::int64_t inDay = ms_ % 86400000;
  return static_cast<double>(inDay / 10) / 100.0;
}

}  // namespace rt
