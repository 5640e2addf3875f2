/*
 * Checks the two text conversions in both directions: PL_RTF, which escapes 852 text for RTF, and
 * UTF8_TO_OEM, which turns UTF-8 with XML references into 852. The _852 literals supply text in
 * the system's code page, while plain literals with Polish letters are the UTF-8 input.
 */
#include <gtest/gtest.h>

#include "domain/domain.h"
#include "platform/rt/text.h"

namespace {

using namespace rt::literals;

TEST(PlRtf, EscapesControlCharactersLineBreaksAndLetters) {
  EXPECT_EQ(PL_RTF("   "), "   ");
  // The backslash has to be escaped before the braces, or the backslashes of their own escapes
  // would be escaped again.
  EXPECT_EQ(PL_RTF(" a{b}\\c "), "a\\'7bb\\'7d\\'5cc");
  EXPECT_EQ(PL_RTF(" a{b}\\c ", true), "a{b}\\c");
  const std::string lodz = std::string("Łódź"_852) + "\r\nx";
  EXPECT_EQ(PL_RTF(lodz), "\\'a3\\'f3d\\'9f \\line x");
  EXPECT_EQ(PL_RTF(lodz, true), "\\'a3\\'f3d\\'9f\r\nx");
  // Character 0x15 is the section sign: a line break in full mode, the escaped sign when only
  // letters are converted.
  EXPECT_EQ(PL_RTF("a\x15z"), "a \\line z");
  EXPECT_EQ(PL_RTF("a\x15z", true), "a\\'a7z");
}

TEST(PlRtf, EveryPolishLetterAsItsWindowsCode) {
  EXPECT_EQ(PL_RTF("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_852),
            "\\'b9\\'e6\\'ea\\'b3\\'f1\\'f3\\'9c\\'9f\\'bf\\'a5\\'c6\\'ca\\'a3\\'d1\\'d3\\'8c\\'8f\\'af");
}

TEST(Utf8ToOem, EveryPolishLetter) {
  EXPECT_EQ(UTF8_TO_OEM("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"), "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"_852);
}

// Unlike PL_RTF, which returns blank text unchanged.
TEST(Utf8ToOem, BlankGivesEmpty) {
  EXPECT_EQ(UTF8_TO_OEM(""), "");
  EXPECT_EQ(UTF8_TO_OEM("  "), "");
}

TEST(Utf8ToOem, NamedEntitiesAndBackquote) {
  EXPECT_EQ(UTF8_TO_OEM("a &lt;b&gt;"), "a <b>");
  EXPECT_EQ(UTF8_TO_OEM("&quot;x&apos; `y`"), "\"x' \"y\"");
  EXPECT_EQ(UTF8_TO_OEM("A &amp; B"), "A & B");
  EXPECT_EQ(UTF8_TO_OEM("&#167; 1 &sect; 2 &#x00A7;"), "§ 1 § 2 §"_852);
}

TEST(Utf8ToOem, CharacterReferencesInTheirWrittenForms) {
  // The form with a capital X isn't recognised and stays as written.
  EXPECT_EQ(UTF8_TO_OEM("&#x0142;&#X0142;&#322;"), "ł&#X0142;ł"_852);
  EXPECT_EQ(UTF8_TO_OEM("line&#10;next&#xA;end&#x0a;"), "line next end ");
  EXPECT_EQ(UTF8_TO_OEM("M&#252;ller &#x00FC; &#x00fc;"), "Müller ü ü"_852);
  EXPECT_EQ(UTF8_TO_OEM("&#321;&#243;d&#378;"), "Łódź"_852);
  EXPECT_EQ(UTF8_TO_OEM("&#x015A;&#x015b;&#x0164;"), "ŚśŤ"_852);
}

// An escaped ampersand is text, not the start of another reference.
TEST(Utf8ToOem, DecodesEachReferenceOnce) {
  EXPECT_EQ(UTF8_TO_OEM("&amp;#252;"), "&#252;");
  EXPECT_EQ(UTF8_TO_OEM("&amp;lt;"), "&lt;");
  EXPECT_EQ(UTF8_TO_OEM("&amp;amp;"), "&amp;");
  EXPECT_EQ(UTF8_TO_OEM("R&amp;D &#261;"), "R&D ą"_852);
}

}  // namespace
