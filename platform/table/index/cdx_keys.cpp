// The key encodings that make numbers and dates sort as plain bytes, and the
// order of two keys.
#include "platform/table/cdx.h"

#include <bit>
#include <cmath>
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

std::string dateKey(rt::Date d) { return numberKey(static_cast<double>(d.dayNumber())); }

std::string logicalKey(bool b) { return b ? "T" : "F"; }

int compareKeys(KeyType type, std::string_view a, std::string_view b) {
  if (type == KeyType::Character) return detail::weighedCompare(detail::charKeyWeights(), a, b);
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace db::cdx
