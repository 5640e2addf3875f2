#include "platform/rt/num.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rt/text.h"

namespace rt {

namespace {

// n as plain decimal text with dec decimals, rounded half away from zero on
// its 15 significant digits, so binary noise (2.675 = 2.67499...) is ignored;
// a number with more digits than 15 that the double really holds keeps them.
// The common case without printf: |n| scaled by 10^dec fits an integer
// exactly and its fraction is clearly off the half, so rounding cannot depend
// on binary noise. Returns false when the careful path must decide.
bool fastFixed(double n, int dec, std::string& out, double below = 1e14) {
  static const double kPow[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (dec > 8) return false;
  double a = std::fabs(n);
  double x = a * kPow[dec];
  if (!(x < below)) return false;
  double whole = std::floor(x);
  double frac = x - whole;
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  auto k = static_cast<unsigned long long>(whole) + (frac > 0.5 ? 1 : 0);
  char buf[40];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < dec; ++i, k /= 10) *--p = static_cast<char>('0' + k % 10);
  if (dec > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + k % 10);
    k /= 10;
  } while (k);
  bool zero = true;
  for (const char* q = p; q < end; ++q)
    if (*q >= '1' && *q <= '9') zero = false;
  if (n < 0 && !zero) *--p = '-';
  out.assign(p, end);
  return true;
}

// The digits of buf ("d.ddde±x", the magnitude) rounded once, half away from zero, to dec decimals.
std::string roundedDigits(const char* buf, bool neg, int dec) {
  std::string digs;
  int i = 0;
  for (; buf[i] && buf[i] != 'e'; ++i)
    if (buf[i] != '.') digs += buf[i];
  int exp = std::atoi(buf + i + 1);
  int intLen = exp + 1;
  if (intLen < 1) {
    digs.insert(0, std::string(1 - intLen, '0'));
    intLen = 1;
  }
  std::size_t keep = static_cast<std::size_t>(intLen + dec);
  std::string kept;
  bool up = false;
  if (keep >= digs.size()) {
    kept = digs + std::string(keep - digs.size(), '0');
  } else {
    kept = digs.substr(0, keep);
    up = digs[keep] >= '5';
  }
  if (up) {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k < 0) {
      kept.insert(0, "1");
      ++intLen;
    } else {
      ++kept[k];
    }
  }
  std::string ip = kept.substr(0, intLen);
  std::string fp = kept.substr(intLen);
  std::size_t nz = ip.find_first_not_of('0');
  ip = nz == std::string::npos ? "0" : ip.substr(nz);
  bool zero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
  std::string out = (neg && !zero) ? "-" : "";
  out += ip;
  if (dec > 0) out += "." + fp;
  return out;
}

std::string fixedDecimal(double n, int dec) {
  if (!std::isfinite(n)) return "*";
  if (dec < 0) dec = 0;
  if (std::string fast; fastFixed(n, dec, fast)) return fast;
  bool neg = n < 0;
  double a = std::fabs(n);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", a);
  // Fifteen significant digits hide the binary noise of a decimal value; a
  // value farther from them than a few units in its last place carries more
  // digits of its own (123456789012.3456), and keeps them.
  if (a != 0.0) {
    const double ulp = std::nextafter(a, HUGE_VAL) - a;
    if (std::fabs(std::strtod(buf, nullptr) - a) > 4 * ulp) std::snprintf(buf, sizeof buf, "%.16e", a);
  }
  return roundedDigits(buf, neg, dec);
}

}  // namespace

double roundHalfAway(double n, int dec) {
  if (!std::isfinite(n)) return n;
  if (dec >= 0) return std::strtod(fixedDecimal(n, dec).c_str(), nullptr);
  double scale = std::pow(10.0, -dec);
  return std::strtod(fixedDecimal(n / scale, 0).c_str(), nullptr) * scale;
}

std::string str(double n, std::optional<int> width, std::optional<int> dec) {
  int d = dec.value_or(0);
  int w = width.value_or(d > 0 ? 11 + d : 10);
  if (w < 1) w = 1;
  std::string s = fixedDecimal(n, d);
  if (static_cast<int>(s.size()) > w || s == "*") return std::string(w, '*');
  return padLeft(s, w);
}

std::string strZero(double n, std::optional<int> width, std::optional<int> dec) {
  std::string s = str(n, width, dec);
  if (s.find('*') != std::string::npos) return s;
  auto minus = s.find('-');
  if (minus != std::string::npos) s.erase(minus, 1);
  for (char& c : s) {
    if (c != ' ') break;
    c = '0';
  }
  if (minus != std::string::npos) s.insert(0, "-");
  return s;
}

// A field holds the shortest text that reads back as the same double,
// rounded once to its decimals: every digit the double carries, no noise
// below them, and no second rounding of digits already rounded.
std::optional<std::string> fitNumber(double n, int width, int dec) {
  if (!std::isfinite(n)) return std::nullopt;
  if (dec < 0) dec = 0;
  std::string s;
  // Below 1e9 the scaled double is off its exact value by far less than the
  // margin the quick way keeps from a half: both ways give the same digits.
  if (!fastFixed(n, dec, s, 1e9)) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(n), std::chars_format::scientific);
    *r.ptr = '\0';
    s = roundedDigits(buf, n < 0, dec);
  }
  if (static_cast<int>(s.size()) > width) return std::nullopt;
  return padLeft(s, width);
}

double val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string t;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) t += s[i++];
  bool point = false, any = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') { t += c; any = true; }
    else if (c == '.' && !point) { t += c; point = true; }
    else break;
  }
  if (!any) return 0.0;
  return std::strtod(t.c_str(), nullptr);
}

std::string numberText(double n) {
  if (!std::isfinite(n)) return "*";
  std::string s = fixedDecimal(n, 10);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

}  // namespace rt
