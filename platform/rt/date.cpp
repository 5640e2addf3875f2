/*
 * Turns calendar dates into Julian day numbers and back with integer arithmetic, and reads and
 * writes them as text. The parsers only pick out numbers; Date::fromYmd alone judges whether they
 * form a real day, so impossible dates become empty there. dtoc and ctod take the format and epoch
 * from the shared settings, while dtos and stod do not depend on them.
 */
#include "platform/rt/date.h"

#include "platform/rt/settings.h"

namespace rt {

namespace {

std::int32_t toJdn(int y, int m, int d) {
  // a is 1 for January and February, which count as months 10 and 11 of the year before; the leap
  // day thus ends the year. 2025-03-31 gives 2460766.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void fromJdn(std::int32_t j, int& y, int& m, int& d) {
  std::int32_t a = j + 32044;
  // Peels off centuries, then years, then months: 146097 days make 400 years and 1461 make four.
  std::int32_t b = (4 * a + 3) / 146097;
  std::int32_t c = a - 146097 * b / 4;
  std::int32_t dd = (4 * c + 3) / 1461;
  std::int32_t e = c - 1461 * dd / 4;
  std::int32_t mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

}  // namespace

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

Date Date::fromYmd(int y, int m, int d) {
  // An impossible month has 0 days, so any d from 1 up fails here as well.
  if (y < 1 || y > 9999 || d < 1 || d > daysInMonth(y, m)) return Date{};
  return fromDayNumber(toJdn(y, m, d));
}

int Date::year() const { int y = 0, m = 0, d = 0; if (!empty()) fromJdn(jdn_, y, m, d); return y; }
int Date::month() const { int y = 0, m = 0, d = 0; if (!empty()) fromJdn(jdn_, y, m, d); return m; }
int Date::day() const { int y = 0, m = 0, d = 0; if (!empty()) fromJdn(jdn_, y, m, d); return d; }
// Day 2460766, a Monday, leaves remainder 1 and gives 2.
int Date::dayOfWeek() const { return empty() ? 0 : static_cast<int>((jdn_ + 1) % 7) + 1; }

static std::string digits(int v, int width) {
  std::string s(width, '0');
  // Fills from the right: 3 in width 2 gives "03", and 2025 in width 2 gives "25".
  for (int i = width - 1; i >= 0; --i, v /= 10) s[i] = static_cast<char>('0' + v % 10);
  return s;
}

std::string dtos(Date d) {
  if (d.empty()) return std::string(8, ' ');
  return digits(d.year(), 4) + digits(d.month(), 2) + digits(d.day(), 2);
}

Date stod(std::string_view s) {
  if (s.size() != 8) return Date{};
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return Date{};
    v[i] = s[i] - '0';
  }
  return Date::fromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

std::string dateToText(Date d, std::string_view fmt) {
  std::string out(fmt);
  int y = d.year(), m = d.month(), dd = d.day();
  // Each run of a letter takes the value's last digits, as wide as the run.
  for (std::size_t i = 0; i < out.size();) {
    char c = static_cast<char>(out[i] | 0x20);
    if (c != 'y' && c != 'm' && c != 'd') { ++i; continue; }
    std::size_t j = i;
    while (j < out.size() && static_cast<char>(out[j] | 0x20) == c) ++j;
    int width = static_cast<int>(j - i);
    std::string part = d.empty() ? std::string(width, ' ') : digits(c == 'y' ? y : c == 'm' ? m : dd, width);
    // The new part is as wide as the run, so j still points just past it.
    out.replace(i, width, part);
    i = j;
  }
  return out;
}

Date textToDate(std::string_view s, std::string_view fmt, int epoch) {
  // The order of y, m and d in the format decides which number is which.
  char order[3];
  int n = 0;
  for (std::size_t i = 0; i < fmt.size() && n < 3; ++i) {
    // Setting bit 0x20 folds upper case to lower; a repeated letter counts once, so "yyyy.mm.dd"
    // gives y, m, d.
    char c = static_cast<char>(fmt[i] | 0x20);
    if ((c == 'y' || c == 'm' || c == 'd') && (n == 0 || order[n - 1] != c)) order[n++] = c;
  }
  if (n != 3) return Date{};
  int vals[3] = {0, 0, 0};
  int lens[3] = {0, 0, 0};
  int k = 0;
  std::size_t i = 0;
  while (i < s.size() && k < 3) {
    if (s[i] < '0' || s[i] > '9') { ++i; continue; }
    int v = 0, len = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // Digits past the ninth are counted but not added, which keeps v from overflowing.
      if (len < 9) v = v * 10 + (s[i] - '0');
      ++len;
      ++i;
    }
    vals[k] = v;
    lens[k] = len;
    ++k;
  }
  if (k != 3) return Date{};
  int y = 0, m = 0, d = 0;
  for (int j = 0; j < 3; ++j) {
    if (order[j] == 'y') {
      y = vals[j];
      // One or two digits fall in the hundred years from the epoch: with 1950, 75 becomes 1975 and
      // 25 becomes 2025.
      if (lens[j] <= 2) y = (y >= epoch % 100 ? epoch / 100 * 100 : epoch / 100 * 100 + 100) + y;
    } else if (order[j] == 'm') m = vals[j];
    else d = vals[j];
  }
  return Date::fromYmd(y, m, d);
}

std::string dtoc(Date d) { return dateToText(d, settings().dateFormat); }
Date ctod(std::string_view s) { return textToDate(s, settings().dateFormat, settings().epoch); }

}  // namespace rt
