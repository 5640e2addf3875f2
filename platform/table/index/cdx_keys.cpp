// The key encodings that make numbers and dates sort as plain bytes, and the
// order of two keys.
#include "platform/table/cdx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/table/index/key_order.h"

namespace db::cdx {

std::string charKey(std::string_view text, int len) {
  std::string k(text.substr(0, static_cast<std::size_t>(len < 0 ? 0 : len)));
  k.resize(static_cast<std::size_t>(len < 0 ? 0 : len), ' ');
  return k;
}

// The IEEE double most significant byte first; negatives inverted whole,
// others with the sign bit set, so byte order is numeric order.
std::string numberKey(double n) {
  if (n == 0.0 || std::isnan(n)) n = 0.0;  // -0.0 would sort below the negatives
  auto bits = std::bit_cast<std::uint64_t>(n);
  bits = (bits >> 63) ? ~bits : (bits | (std::uint64_t(1) << 63));
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  return k;
}

double keyNumber(std::string_view k) {
  if (k.size() != 8) return 0;
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i) bits = bits << 8 | static_cast<unsigned char>(k[i]);
  bits = (bits >> 63) ? (bits & ~(std::uint64_t(1) << 63)) : ~bits;
  return std::bit_cast<double>(bits);
}

namespace {

// Half a unit of the 15th significant digit of x (> 0, finite), the digits
// counted as x is written to 15 of them (log10 lands a hair off at powers of ten).
double halfUnit15(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.14e", x);
  const char* e = std::strchr(text, 'e');
  return 0.5 * std::pow(10.0, (e ? std::atoi(e + 1) : 0) - 14);
}

}  // namespace

// Rounding to 15 digits moves a number by at most half a unit of its 15th
// digit, counted where the smaller of the two has it (a rounding up may carry
// into a new digit: 999999999999.9999 becomes 1e12); each double is a further
// half step of its own off the decimal it stands for.
bool numberKeysAgree(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.size() != 8 || b.size() != 8) return false;
  const double x = keyNumber(a), y = keyNumber(b);
  if (!std::isfinite(x) || !std::isfinite(y) || x == 0 || y == 0 || (x < 0) != (y < 0)) return false;
  const double lo = std::min(std::fabs(x), std::fabs(y)), hi = std::max(std::fabs(x), std::fabs(y));
  return hi - lo <= halfUnit15(lo) + (std::nextafter(hi, HUGE_VAL) - hi);
}

namespace detail {

std::pair<std::string, std::string> agreeingKeys(double v) {
  if (v == 0 || !std::isfinite(v)) return {numberKey(v), numberKey(v)};
  const double a = std::fabs(v);
  // Wider than numberKeysAgree's reach on either side: the one smaller than
  // v counts its digits lower, the one greater has coarser doubles.
  const double reach = halfUnit15(a) + 4 * (std::nextafter(a, HUGE_VAL) - a);
  return {numberKey(v - reach), numberKey(v + reach)};
}

}  // namespace detail

std::string dateKey(rt::Date d) { return numberKey(static_cast<double>(d.dayNumber())); }

std::string logicalKey(bool b) { return b ? "T" : "F"; }

int compareKeys(KeyType type, std::string_view a, std::string_view b) {
  if (type == KeyType::Character) return detail::weighedCompare(detail::charKeyWeights(), a, b);
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace db::cdx
