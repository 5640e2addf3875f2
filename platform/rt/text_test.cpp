/*
 * Checks the conversions between 852, 1250, UTF-8 and UTF-16, the case mapping, the text functions
 * and the text comparison against known results. One table of the 18 Polish letters drives the
 * conversion test in both directions; the other tests use short samples, some of them _852
 * literals, which the compiler has already converted. Only the comparison test changes shared
 * state, the runtime settings.
 */
#include "platform/rt/text.h"

#include <gtest/gtest.h>

#include "platform/rt/settings.h"

using namespace rt::literals;

namespace {

struct Letter {
  const char* utf8;
  unsigned char oem;
  unsigned char ansi;
};

// Every Polish letter with its 852 and 1250 codes.
const Letter kPolish[] = {
    {"Ą", 164, 0xA5}, {"Ć", 143, 0xC6}, {"Ę", 168, 0xCA}, {"Ł", 157, 0xA3}, {"Ń", 227, 0xD1},
    {"Ó", 224, 0xD3}, {"Ś", 151, 0x8C}, {"Ź", 141, 0x8F}, {"Ż", 189, 0xAF}, {"ą", 165, 0xB9},
    {"ć", 134, 0xE6}, {"ę", 169, 0xEA}, {"ł", 136, 0xB3}, {"ń", 228, 0xF1}, {"ó", 162, 0xF3},
    {"ś", 152, 0x9C}, {"ź", 171, 0x9F}, {"ż", 190, 0xBF},
};

TEST(CodePages, EveryPolishLetterBothWays) {
  for (const auto& l : kPolish) {
    std::string oem(1, static_cast<char>(l.oem));
    std::string ansi(1, static_cast<char>(l.ansi));
    EXPECT_EQ(rt::utf8ToOem(l.utf8), oem) << l.utf8;
    EXPECT_EQ(rt::oemToAnsi(oem), ansi) << l.utf8;
    EXPECT_EQ(rt::ansiToOem(ansi), oem) << l.utf8;
    EXPECT_EQ(rt::oemToUtf8(oem), l.utf8);
    // The wide forms are only checked as round trips, so no UTF-16 value is compared directly.
    EXPECT_EQ(rt::wideToOem(rt::oemToWide(oem)), oem);
    EXPECT_EQ(rt::wideToAnsi(rt::ansiToWide(ansi)), ansi);
  }
}

TEST(CodePages, CompileTimeLiteralMatchesRuntimeConversion) {
  constexpr std::string_view s = "Zażółć gęślą jaźń ŁĄKA"_852;
  EXPECT_EQ(std::string(s), rt::utf8ToOem("Zażółć gęślą jaźń ŁĄKA"));
  // Z and a take one byte each, so index 2 is ż, stored as its single 852 code.
  EXPECT_EQ(static_cast<unsigned char>(s[2]), 190);  // ż
}

TEST(CodePages, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(rt::utf8ToOem("a€b"), "a?b");        // no euro sign in 852
  EXPECT_EQ(rt::oemToAnsi("\xC9"), "?");         // box drawing has no 1250 code
  EXPECT_EQ(rt::utf8ToOem("x\xC3"), "x?");       // cut sequence
}

TEST(Case, OnlyAsciiLettersAndTheNinePolishPairs) {
  EXPECT_EQ(rt::upper("zażółć gęślą jaźń"_852), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_852);
  EXPECT_EQ(rt::lower("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_852), "zażółć gęślą jaźń"_852);
  EXPECT_EQ(rt::upper("ü"_852), "ü"_852);  // not a Polish letter: unchanged
  EXPECT_EQ(rt::upper("1[x]"), "1[X]");
}

TEST(TextFunctions, RuntimeSemantics) {
  EXPECT_EQ(rt::substr("abcdef", 3, 2), "cd");
  EXPECT_EQ(rt::substr("abc", 5), "");
  EXPECT_EQ(rt::at("cd", "abcdcd"), 3u);
  EXPECT_EQ(rt::rat("cd", "abcdcd"), 5u);
  EXPECT_EQ(rt::at("", "abc"), 0u);
  EXPECT_EQ(rt::padLeft("12", 4, '0'), "0012");
  EXPECT_EQ(rt::padRight("abcdef", 3), "abc");
  EXPECT_EQ(rt::allTrim("  a b  "), "a b");
  EXPECT_EQ(rt::strTran("a;b;c", ";", "\r\n"), "a\r\nb\r\nc");
}

TEST(TextEquality, ExactSetting) {
  // The settings are shared, so they are reset before and after; EXPECT does not stop a test, so
  // the last reset runs even when a check fails.
  rt::resetSettings();
  rt::settings().exact = false;
  EXPECT_TRUE(rt::textEquals("abc", "ab"));
  EXPECT_FALSE(rt::textEquals("ab", "abc"));
  EXPECT_TRUE(rt::textEquals("abc", ""));
  rt::settings().exact = true;
  EXPECT_FALSE(rt::textEquals("abc", "ab"));
  EXPECT_TRUE(rt::textEquals("ab  ", "ab"));
  rt::resetSettings();
}

}  // namespace
