// Code-page tables, case mapping, the runtime's text functions and the collation.
#include "platform/rt/text.h"

#include <map>
#include <unordered_map>

#include "platform/rt/settings.h"

namespace rt {

namespace {

// Turns a table of byte to code point round, so that a code point finds its byte; find() gives -1
// when the page has none, and the callers make that '?'.
struct ReverseTable {
  std::unordered_map<char16_t, unsigned char> toByte;
  explicit ReverseTable(const char16_t (&t)[256]) {
    // Runs downwards so that the lowest byte is written last and wins where two bytes share a code
    // point. oemCode() in text.h searches upwards and picks the same one, which keeps literals and
    // run-time conversions equal.
    for (int b = 255; b >= 0; --b) toByte[t[b]] = static_cast<unsigned char>(b);
  }
  int find(char32_t cp) const {
    // Without this test the cast would cut the code point to 16 bits: 0x10041 would pass for 0x41,
    // 'A'.
    if (cp > 0xFFFF) return -1;
    auto it = toByte.find(static_cast<char16_t>(cp));
    return it == toByte.end() ? -1 : it->second;
  }
};

const ReverseTable& oemReverse() {
  static const ReverseTable t(codepage::kOem852);
  return t;
}
const ReverseTable& ansiReverse() {
  static const ReverseTable t(codepage::kAnsi1250);
  return t;
}

std::string recode(std::string_view s, const char16_t (&from)[256], const ReverseTable& to) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    int b = to.find(from[c]);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

std::wstring widen(std::string_view s, const char16_t (&t)[256]) {
  std::wstring out;
  out.reserve(s.size());
  for (unsigned char c : s) out.push_back(static_cast<wchar_t>(t[c]));
  return out;
}

std::string narrow(std::wstring_view w, const ReverseTable& t) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = static_cast<char16_t>(w[i]);
    // A surrogate pair counts as one character: its second unit is skipped, the first is not in
    // the table, and D83D DE00 yields one '?', not two.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size()) ++i;  // no code page holds astral characters
    int b = t.find(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

// The nine Polish pairs in 852: upper, lower.
constexpr unsigned char kPolishPairs[9][2] = {
    {164, 165}, {143, 134}, {168, 169}, {157, 136}, {227, 228},
    {224, 162}, {151, 152}, {141, 171}, {189, 190}};

// Each byte first maps to itself, then the letters are overwritten. isUpperLetter() and
// isLowerLetter() rest on this: a byte is a letter only if one of the tables changes it.
struct CaseTables {
  unsigned char up[256], low[256];
  CaseTables() {
    for (int i = 0; i < 256; ++i) up[i] = low[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) {
      up[c] = static_cast<unsigned char>(c - 32);
      low[c - 32] = static_cast<unsigned char>(c);
    }
    for (auto& p : kPolishPairs) {
      // For {164, 165}: up[165] = 164 and low[164] = 165.
      up[p[1]] = p[0];
      low[p[0]] = p[1];
    }
  }
};
const CaseTables& cases() {
  static const CaseTables t;
  return t;
}

}  // namespace

std::string oemToAnsi(std::string_view s) { return recode(s, codepage::kOem852, ansiReverse()); }
std::string ansiToOem(std::string_view s) { return recode(s, codepage::kAnsi1250, oemReverse()); }
std::wstring oemToWide(std::string_view s) { return widen(s, codepage::kOem852); }
std::string wideToOem(std::wstring_view w) { return narrow(w, oemReverse()); }
std::wstring ansiToWide(std::string_view s) { return widen(s, codepage::kAnsi1250); }
std::string wideToAnsi(std::wstring_view w) { return narrow(w, ansiReverse()); }

std::string utf8ToOem(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    // nextCodePoint() moves i on even when it fails, by one byte, so the loop ends. A cut "x\xC3"
    // gives "x?", while a whole character without a code costs one '?' however many bytes it has.
    int b = detail::nextCodePoint(s.data(), s.size(), i, cp) ? oemReverse().find(cp) : -1;
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

// Three lengths are enough, as the table holds 16-bit units. U+0105 becomes C4 85, U+2554 becomes
// E2 95 94.
std::string oemToUtf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    char32_t cp = codepage::kOem852[c];
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

char upperChar(char c) { return static_cast<char>(cases().up[static_cast<unsigned char>(c)]); }
char lowerChar(char c) { return static_cast<char>(cases().low[static_cast<unsigned char>(c)]); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperChar(c);
  return out;
}
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerChar(c);
  return out;
}
bool isUpperLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  return cases().low[u] != u;
}
bool isLowerLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  return cases().up[u] != u;
}
bool isAlphaChar(char c) { return isUpperLetter(c) || isLowerLetter(c); }
bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

std::string trimRight(std::string_view s) {
  // Only the space goes; tabs and line ends stay, though isBlank() counts them as blank.
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}
std::string trimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}
std::string allTrim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string padRight(std::string_view s, std::size_t width, char fill) {
  std::string out(s.substr(0, width));
  out.resize(width, fill);
  return out;
}
std::string padLeft(std::string_view s, std::size_t width, char fill) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  return std::string(width - s.size(), fill) + std::string(s);
}
std::string padCenter(std::string_view s, std::size_t width, char fill) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  // An odd fill character goes to the right: "ab" in width 5 gets one before and two after.
  std::size_t before = (width - s.size()) / 2;
  return std::string(before, fill) + std::string(s) + std::string(width - s.size() - before, fill);
}
std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }
std::string right(std::string_view s, std::size_t n) {
  // The test comes first because s.size() - n is unsigned and would wrap for a larger n.
  return n >= s.size() ? std::string(s) : std::string(s.substr(s.size() - n));
}
std::string substr(std::string_view s, std::size_t start1, std::size_t count) {
  if (start1 == 0) start1 = 1;
  // string_view::substr throws for a position beyond the end, so such a start leaves here. Start 5
  // of "abc" gives "", and start 0 reads as 1.
  if (start1 > s.size()) return {};
  return std::string(s.substr(start1 - 1, count));
}
std::size_t at(std::string_view needle, std::string_view s) {
  // find() would report an empty needle at position 0, which would come out as 1.
  if (needle.empty()) return 0;
  auto p = s.find(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}
std::size_t rat(std::string_view needle, std::string_view s) {
  if (needle.empty()) return 0;
  auto p = s.rfind(needle);
  return p == std::string_view::npos ? 0 : p + 1;
}
std::string replicate(std::string_view s, std::size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}
std::string strTran(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at i without moving it, and the loop would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t i = 0;
  while (true) {
    auto p = s.find(from, i);
    if (p == std::string_view::npos) break;
    out.append(s.substr(i, p - i));
    out.append(to);
    // Goes on behind the match in the source, so inserted text is not searched again: replacing
    // "a" by "aa" ends.
    i = p + from.size();
  }
  out.append(s.substr(i));
  return out;
}
bool isBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// --- collation ---------------------------------------------------------------

namespace {
// weights points at machine or into a map node. A std::map keeps its nodes in place when others
// are added, so the pointer survives later installs. The state is shared by the whole program and
// has no lock.
struct CollationState {
  Weights machine{};
  std::map<int, Weights> installed;
  int current = 0;
  const Weights* weights = nullptr;
  CollationState() {
    for (int i = 0; i < 256; ++i) machine[i] = static_cast<std::uint8_t>(i);
    weights = &machine;
  }
};
CollationState& collationState() {
  static CollationState s;
  return s;
}
}  // namespace

const Weights& machineWeights() { return collationState().machine; }

void installCollation(int number, const Weights& weights) {
  auto& s = collationState();
  s.installed[number] = weights;
  // Replacing the collation in use takes effect at once, without another selectCollation().
  if (s.current == number) s.weights = &s.installed[number];
}

bool selectCollation(int number) {
  auto& s = collationState();
  if (number == 0) {
    s.current = 0;
    s.weights = &s.machine;
    return true;
  }
  auto it = s.installed.find(number);
  if (it == s.installed.end()) return false;
  s.current = number;
  s.weights = &it->second;
  return true;
}

const Weights& currentWeights() { return *collationState().weights; }
int currentCollation() { return collationState().current; }

// Compares weights, not bytes: two different bytes of equal weight count as the same, so 0 need
// not mean identical texts.
int collate(std::string_view a, std::string_view b) {
  const Weights& w = currentWeights();
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int d = int(w[static_cast<unsigned char>(a[i])]) - int(w[static_cast<unsigned char>(b[i])]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// With exact off the order of the arguments matters: "abc" against "ab" is cut to "ab" and gives
// 0, "ab" against "abc" gives -1, and an empty right text equals everything. With exact on only
// trailing spaces are dropped, on the views, so nothing is copied.
int textCompare(std::string_view a, std::string_view b) {
  if (settings().exact) {
    std::string_view ta = a, tb = b;
    while (!ta.empty() && ta.back() == ' ') ta.remove_suffix(1);
    while (!tb.empty() && tb.back() == ' ') tb.remove_suffix(1);
    return collate(ta, tb);
  }
  // Exact off: the left text only counts as far as the right one reaches.
  if (a.size() >= b.size()) return collate(a.substr(0, b.size()), b);
  return collate(a, b);
}

bool textEquals(std::string_view a, std::string_view b) { return textCompare(a, b) == 0; }

}  // namespace rt
