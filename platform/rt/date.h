// The runtime's date value: a day number, 0 for the empty date. Text forms
// follow the run's date format; an impossible or empty text is the empty date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

class Date {
 public:
  constexpr Date() = default;
  // The empty date when y-m-d is no day of the calendar.
  static Date fromYmd(int year, int month, int day);
  static constexpr Date fromDayNumber(std::int32_t jdn) { Date d; d.jdn_ = jdn; return d; }

  constexpr bool empty() const { return jdn_ == 0; }
  constexpr std::int32_t dayNumber() const { return jdn_; }  // Julian day number
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday, 0 for the empty date

  // Day arithmetic; the empty date stays empty.
  Date operator+(int days) const { return empty() ? Date{} : fromDayNumber(jdn_ + days); }
  Date operator-(int days) const { return *this + (-days); }
  int operator-(Date other) const { return jdn_ - other.jdn_; }
  auto operator<=>(const Date&) const = default;

 private:
  std::int32_t jdn_ = 0;
};

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month outside 1..12

// yyyymmdd, eight blanks for the empty date.
std::string dtos(Date d);
// Eight digits yyyymmdd whatever the settings; anything else is the empty date.
Date stod(std::string_view s);
// By the run's date format ("yyyy.mm.dd" after start-up); blanks and separators for the empty date.
std::string dtoc(Date d);
Date ctod(std::string_view s);
// The same with an explicit format (letters y, m, d; any other character separates).
std::string dateToText(Date d, std::string_view format);
Date textToDate(std::string_view s, std::string_view format, int epoch = 1900);

}  // namespace rt
