// Months as "rmc" texts (yyyymm), first and last days, typed dates, and
// working days and due dates under the Polish public holidays. Month numbers
// belong to the installation's year roczek, read at every call.
#include <string>

#include "domain/domain.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// roczek as four digits. A year of another shape would build date texts that
// read as some other year, so it is refused; nullopt when the handler lets it pass.
std::optional<std::string> roczekText() {
  const std::string& r = rt::vars().roczek;
  bool ok = r.size() == 4;
  for (char c : r) ok = ok && rt::isDigitChar(c);
  if (ok) return r;
  rt::raiseError(rt::kErrArg, "Rok instalacji nie jest rokiem z czterech cyfr: \"" + r + "\"", "roczek",
                 {}, 0, false, true);
  return std::nullopt;
}

std::string year4(double y) { return rt::str(y, 4); }
std::string two(double n) { return rt::strZero(n, 2); }

// A date text in the run's format (yyyy.mm.dd) from its parts.
rt::Date runDate(const std::string& y, const std::string& m, const std::string& d) {
  return rt::ctod(y + "." + m + "." + d);
}

// The last day of month m of year y (both as numbers from text or a date).
rt::Date lastDayOf(const std::string& y, double m) {
  if (m == 12) return rt::ctod(y + ".12.31");
  return runDate(y, two(m + 1), "01") - 1;
}

rt::Date lastDayOfMonthNumber(double x) {
  auto r = roczekText();
  if (!r) return {};
  if (x == 12) return rt::ctod(*r + ".12.31");
  if (x == 0) return rt::ctod(year4(rt::val(*r) - 1) + ".12.31");
  return runDate(*r, two(x + 1), "01") - 1;
}

rt::Date firstDayOfMonthNumber(double x) {
  auto r = roczekText();
  if (!r) return {};
  std::string y = *r;
  if (x > 12) {
    y = year4(rt::val(*r) + 1);
    x -= 12;
  } else if (x < 1) {
    y = year4(rt::val(*r) - 1);
    x += 12;
  }
  return runDate(y, two(x), "01");
}

// Upper end of typed years: roczek + 3 in four digits.
std::optional<std::string> lastTypedYear() {
  auto r = roczekText();
  if (!r) return std::nullopt;
  return year4(rt::val(*r) + 3);
}

bool within(const std::string& s, std::string_view lo, std::string_view hi) { return s >= lo && s <= hi; }

// --- Easter and the holiday list ------------------------------------------------

struct MonthDay {
  int month, day;
};

// Gauss's method with the constants 24 and 5, those of the years 1900 to 2099.
MonthDay easterSunday(int y) {
  const int a = y % 19, b = y % 4, c = y % 7;
  const int d = (19 * a + 24) % 30;
  const int e = (2 * b + 4 * c + 6 * d + 5) % 7;
  if (22 + d + e <= 31) return {3, 22 + d + e};
  int day = d + e - 9;
  if (day == 26) day = 19;
  else if (day == 25 && d == 28 && e == 6 && a > 10) day = 18;
  return {4, day};
}

std::string mmdd(rt::Date d) { return rt::substr(rt::dtos(d), 5, 4); }

// ",mmdd,mmdd,...," of the year's public holidays. Epiphany counts from 2011
// and Christmas Eve from 2025, as the law has them.
std::string holidayList(int year, rt::Date easter) {
  std::string list = ",0101,";
  if (year > 2010) list += "0106,";
  list += "0501,0503,1101,0815,1111,";
  if (year >= 2025) list += "1224,";
  list += "1225,1226,";
  for (rt::Date d : {easter, easter + 1, easter + 49, easter + 60}) list += mmdd(d) + ",";
  return list;
}

bool isHoliday(rt::Date d, const std::string& list) { return !d.empty() && rt::at(mmdd(d), list) > 0; }

}  // namespace

// --- months and dates -------------------------------------------------------------

std::string PLUS_RMC(std::string_view cRmc, int n) {
  const double y0 = rt::val(rt::left(cRmc, 4));
  const double m0 = rt::val(rt::substr(cRmc, 5, 2));
  const double t = (y0 - 1) * 12 + m0 + n;
  double y = C_INT(t / 12) + 1;
  double m = t - (y - 1) * 12;
  if (m == 0) {
    y -= 1;
    m = 12;
  }
  return year4(y) + two(m);
}

rt::Date R_LAST_DAY(std::string_view cRmc) {
  const std::string next = PLUS_RMC(cRmc, 1);
  return runDate(next.substr(0, 4), next.substr(4, 2), "01") - 1;
}

rt::Date LAST_DAY(const rt::Value& x) {
  if (x.isDate()) {
    if (x.date().empty()) return {};
    return lastDayOf(year4(x.date().year()), x.date().month());
  }
  if (x.isNumber()) return lastDayOfMonthNumber(x.num());
  if (!x.isText()) return {};
  const std::string& s = x.text();
  if (rt::isBlank(s)) return {};
  switch (s.size()) {
    case 8: return lastDayOf(year4(rt::val(s.substr(0, 4))), rt::val(s.substr(4, 2)));
    case 6: return R_LAST_DAY(s);
    case 2: return lastDayOfMonthNumber(rt::val(s));
    default: return {};
  }
}

rt::Date FIRST_DAY(const rt::Value& x) {
  if (x.isDate()) {
    if (x.date().empty()) return {};
    return rt::ctod(rt::left(rt::dtoc(x.date()), 8) + "01");
  }
  if (x.isNumber()) return firstDayOfMonthNumber(x.num());
  if (!x.isText()) return {};
  const std::string& s = x.text();
  if (s.size() == 6) return runDate(s.substr(0, 4), s.substr(4, 2), "01");
  if (s.size() == 2) return firstDayOfMonthNumber(rt::val(s));
  return {};
}

int MAXDAY(const rt::Value& x) {
  const rt::Date d = LAST_DAY(x);
  return d.empty() ? 0 : d.day();
}

std::string D_TORMC(rt::Date d) { return d.empty() ? std::string(6, ' ') : rt::dtos(d).substr(0, 6); }

rt::Date IS_DATA(const rt::Value& x) {
  if (x.isDate()) return x.date();
  if (!x.isText()) {
    rt::raiseError(rt::kErrDataType, std::string("Argument nie jest tekstem ani datą"_852), "IS_DATA", {}, 0, false, true,
                   rt::Array{x});
    return {};
  }
  const std::string& s = x.text();
  if (s.size() != 8) return {};
  const auto top = lastTypedYear();
  if (!top) return {};
  auto accepted = [&](const std::string& y, const std::string& m, const std::string& d) {
    return within(y, "1950", *top) && within(m, "01", "12") && within(d, "01", "31");
  };
  const std::string y1 = s.substr(0, 4), m1 = s.substr(4, 2), d1 = s.substr(6, 2);
  if (accepted(y1, m1, d1)) return rt::stod(y1 + m1 + d1);
  const std::string d2 = s.substr(0, 2), m2 = s.substr(2, 2), y2 = s.substr(4, 4);
  if (accepted(y2, m2, d2)) return rt::stod(y2 + m2 + d2);
  return {};
}

rt::Date NAPIS_TO_D(std::string_view c) {
  const std::string digits = ONLY_NUM(rt::allTrim(c));
  switch (digits.size()) {
    case 6: {
      const auto top = lastTypedYear();
      if (!top) return {};
      const std::string hi = top->substr(2, 2);
      const std::string p1 = digits.substr(0, 2), p2 = digits.substr(2, 2), p3 = digits.substr(4, 2);
      const bool month = within(p2, "01", "12");
      if (month && within(p1, "00", hi) && within(p3, "01", "31")) return rt::stod("20" + p1 + p2 + p3);
      if (month && within(p1, "50", "99") && within(p3, "01", "31")) return rt::stod("19" + p1 + p2 + p3);
      if (month && within(p3, "00", hi) && within(p1, "01", "31")) return rt::stod("20" + p3 + p2 + p1);
      if (month && within(p3, "50", "99") && within(p1, "01", "31")) return rt::stod("19" + p3 + p2 + p1);
      return {};
    }
    case 7: {
      rt::Date d = IS_DATA(rt::Value("0" + digits));
      if (d.empty()) d = IS_DATA(rt::Value(digits.substr(0, 6) + "0" + digits.substr(6, 1)));
      return d;
    }
    case 8: return IS_DATA(rt::Value(digits));
    default: return {};
  }
}

// --- working days and due dates ---------------------------------------------------

bool OK_DAY(rt::Date d) {
  if (d.empty()) return false;
  const int dow = d.dayOfWeek();
  if (dow == 1 || dow == 7) return false;
  const int y = d.year();
  const MonthDay e = easterSunday(y);
  const rt::Date easter = runDate(year4(y), two(e.month), two(e.day));
  return !isHoliday(d, holidayList(y, easter));
}

rt::Date RMC_TERMIN(const rt::Value& xRmc, std::optional<int> nDay, bool backwards) {
  std::string rmc;
  if (xRmc.isDate()) {
    nDay = xRmc.date().day();
    rmc = rt::dtos(xRmc.date()).substr(0, 6);
  } else if (xRmc.isNumber()) {
    auto r = roczekText();
    if (!r) return {};
    double n = xRmc.num();
    if (n < 0.001) n = 1;
    rmc = n < 13 ? *r + two(n) : year4(rt::val(*r) + 1) + "01";
  } else if (xRmc.isText()) {
    rmc = xRmc.text();
  } else {
    rt::raiseError(rt::kErrDataType, std::string("Miesiąc nie jest datą, liczbą ani tekstem"_852), "RMC_TERMIN", {}, 0, false,
                   true, rt::Array{xRmc});
    return {};
  }
  if (!nDay) {
    rt::raiseError(rt::kErrArg, std::string("Brak dnia terminu"), "RMC_TERMIN", {}, 0, false, true);
    return {};
  }
  const int y = static_cast<int>(rt::val(rt::left(rmc, 4)));
  const MonthDay e = easterSunday(y);
  const rt::Date easter = rt::stod(year4(y) + two(e.month) + two(e.day));

  rt::Date due = rt::stod(rmc + two(*nDay));
  if (due.dayOfWeek() == 1) due = backwards ? due - 2 : due + 1;
  else if (due.dayOfWeek() == 7) due = backwards ? due - 1 : due + 2;

  // The list of the month asked for, also when the weekend moved the date
  // across a year's end; the next call builds the new year's list.
  if (isHoliday(due, holidayList(y, easter)))
    return backwards ? RMC_TERMIN(rt::Value(due - 1), std::nullopt, true) : RMC_TERMIN(rt::Value(due + 1));
  return due;
}
