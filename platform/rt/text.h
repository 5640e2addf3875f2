// Text of the system: code page 852 bytes in std::string. Conversions to
// 1250 and UTF-16 happen only at the Windows boundary, by our own tables.
// Source literals are UTF-8; "..."_852 turns them into 852 at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rt/codepages.h"

namespace rt {

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
};

template <std::size_t N>
struct OemText {
  char bytes[N]{};
  std::size_t size = 0;
};

consteval unsigned char oemCode(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  for (int b = 0x80; b < 256; ++b)
    if (codepage::kOem852[b] == cp) return static_cast<unsigned char>(b);
  throw "character has no code in page 852";
}

// Reads the code point at s[i] and moves i past it; false (i moved by one)
// for a malformed or cut sequence. Serves the literals and the runtime alike.
constexpr bool nextCodePoint(const char* s, std::size_t n, std::size_t& i, char32_t& cp) {
  auto c = static_cast<unsigned char>(s[i]);
  int more;
  if (c < 0x80) { cp = c; more = 0; }
  else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; more = 1; }
  else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; more = 2; }
  else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; more = 3; }
  else { ++i; return false; }
  std::size_t j = i + 1;
  for (int k = 0; k < more; ++k, ++j) {
    if (j >= n || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) { ++i; return false; }
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  i = j;
  return true;
}

template <std::size_t N>
consteval OemText<N> toOem(const Utf8Literal<N>& in) {
  OemText<N> out;
  std::size_t i = 0;
  const std::size_t n = N - 1;  // the terminating zero stays out
  while (i < n) {
    char32_t cp = 0;
    if (!nextCodePoint(in.bytes, n, i, cp)) throw "bad UTF-8 in literal";
    out.bytes[out.size++] = static_cast<char>(oemCode(cp));
  }
  return out;
}

template <Utf8Literal L>
inline constexpr auto kOemLiteral = toOem(L);

}  // namespace detail

inline namespace literals {
// "Łąka"_852: the 852 bytes of a UTF-8 source literal, made by the compiler.
template <detail::Utf8Literal L>
constexpr std::string_view operator""_852() {
  return {detail::kOemLiteral<L>.bytes, detail::kOemLiteral<L>.size};
}
}  // namespace literals

// --- code pages -------------------------------------------------------------

std::string oemToAnsi(std::string_view oem852);
std::string ansiToOem(std::string_view ansi1250);
std::wstring oemToWide(std::string_view oem852);
std::string wideToOem(std::wstring_view wide);
std::wstring ansiToWide(std::string_view ansi1250);
std::string wideToAnsi(std::wstring_view wide);
// UTF-8 to 852; a character without an 852 code becomes '?'.
std::string utf8ToOem(std::string_view utf8);
std::string oemToUtf8(std::string_view oem852);

// --- case: A-Z and the nine Polish pairs only --------------------------------

char upperChar(char c);
char lowerChar(char c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool isUpperLetter(char c);
bool isLowerLetter(char c);
bool isAlphaChar(char c);  // A-Z, a-z and the Polish letters
bool isDigitChar(char c);

// --- the runtime's text functions -------------------------------------------

std::string trimRight(std::string_view s);   // trailing blanks
std::string trimLeft(std::string_view s);    // leading blanks
std::string allTrim(std::string_view s);
std::string padRight(std::string_view s, std::size_t width, char fill = ' ');
std::string padLeft(std::string_view s, std::size_t width, char fill = ' ');
std::string padCenter(std::string_view s, std::size_t width, char fill = ' ');
std::string left(std::string_view s, std::size_t n);
std::string right(std::string_view s, std::size_t n);
// 1-based start as the runtime counts; a start past the end gives "".
std::string substr(std::string_view s, std::size_t start1, std::size_t count = std::string::npos);
// 1-based position of needle in s, 0 when absent (an empty needle is absent).
std::size_t at(std::string_view needle, std::string_view s);
std::size_t rat(std::string_view needle, std::string_view s);
std::string replicate(std::string_view s, std::size_t times);
std::string strTran(std::string_view s, std::string_view from, std::string_view to);
bool isBlank(std::string_view s);  // empty or blanks only (tabs, CR, LF count as blanks)

// --- collation ---------------------------------------------------------------

using Weights = std::array<std::uint8_t, 256>;

// The machine order: each code weighs itself. In force until a program installs its own.
const Weights& machineWeights();
void installCollation(int number, const Weights& weights);
bool selectCollation(int number);  // false: no collation under that number
const Weights& currentWeights();
int currentCollation();  // 0: machine order

// <0, 0, >0 over the current collation, character by character. A shorter text
// that is a prefix of the longer sorts first.
int collate(std::string_view a, std::string_view b);

// The runtime's "=" on texts: with exact on, trailing blanks do not count;
// with exact off, a text equals another that it begins with.
bool textEquals(std::string_view a, std::string_view b);
// The runtime's "==": the same bytes.
inline bool textSame(std::string_view a, std::string_view b) { return a == b; }
// The runtime's "<" etc. on texts, honouring the exact setting like "=".
int textCompare(std::string_view a, std::string_view b);

}  // namespace rt
