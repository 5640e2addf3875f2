// Text leaving for RTF documents and UTF-8 text arriving from XML files.
#include <string>

#include "domain/domain.h"
#include "platform/rt/text.h"

using namespace rt::literals;

namespace {

constexpr char kSection = 21;  // the section sign of the system's texts

// One character of 852 and the forms XML writes it in: decimal reference,
// hexadecimal references (upper- and lower-case digits) and the UTF-8 bytes
// that the conversion may leave. An empty form is skipped.
struct Entity {
  std::string_view oem, decimal, hexUpper, hexLower, utf8;
};

const Entity kEntities[] = {
#include "domain/entities.inc"
};

}  // namespace

std::string PL_RTF(std::string_view text, bool lettersOnly) {
  static const std::string_view kLetters[][2] = {
      {"ą"_852, "\\'b9"}, {"ć"_852, "\\'e6"}, {"ę"_852, "\\'ea"}, {"ł"_852, "\\'b3"}, {"ń"_852, "\\'f1"},
      {"ó"_852, "\\'f3"}, {"ś"_852, "\\'9c"}, {"ź"_852, "\\'9f"}, {"ż"_852, "\\'bf"}, {"Ą"_852, "\\'a5"},
      {"Ć"_852, "\\'c6"}, {"Ę"_852, "\\'ca"}, {"Ł"_852, "\\'a3"}, {"Ń"_852, "\\'d1"}, {"Ó"_852, "\\'d3"},
      {"Ś"_852, "\\'8c"}, {"Ź"_852, "\\'8f"}, {"Ż"_852, "\\'af"},
  };
  if (rt::isBlank(text)) return std::string(text);
  std::string s = rt::allTrim(text);
  if (!lettersOnly) {
    s = rt::strTran(s, "\\", "\\'5c");
    s = rt::strTran(s, "{", "\\'7b");
    s = rt::strTran(s, "}", "\\'7d");
    s = rt::strTran(s, "\r\n", " \\line ");
    s = rt::strTran(s, std::string(1, kSection), " \\line ");
  }
  for (const auto& l : kLetters) s = rt::strTran(s, l[0], l[1]);
  s = rt::strTran(s, std::string(1, kSection), "\\'a7");
  return rt::allTrim(s);
}

// Every reference is resolved once: "&amp;" is turned into "&" only after all
// other forms, so "&amp;#252;" stays the text "&#252;" that the file meant.
std::string UTF8_TO_OEM(std::string_view utf8) {
  static constexpr std::string_view kAmp = "&amp;";
  if (rt::isBlank(utf8)) return {};
  std::string s = rt::utf8ToOem(utf8);
  s = rt::strTran(s, "&#167;", "§"_852);
  s = rt::strTran(s, "&lt;", "<");
  s = rt::strTran(s, "&gt;", ">");
  s = rt::strTran(s, "&quot;", "\"");
  s = rt::strTran(s, "&apos;", "'");
  s = rt::strTran(s, "`", "\"");
  for (const Entity& e : kEntities)
    for (std::string_view form : {e.decimal, e.hexUpper, e.hexLower, e.utf8})
      if (!form.empty() && form != kAmp) s = rt::strTran(s, form, e.oem);
  return rt::strTran(s, kAmp, "&");
}
