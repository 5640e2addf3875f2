// Blank normalisation, "|"-lists, the Polish letter set, diacritics and title
// case over code page 852 text, and the company short names built from them.
#include <string>

#include "domain/domain.h"
#include "platform/rt/text.h"

using namespace rt::literals;

namespace {

// Replaces every doubled c by one c until none is left.
std::string squeeze(std::string s, char c) {
  // A single replacement is not enough: a run of five shrinks to three, then two, then one.
  const std::string pair(2, c), one(1, c);
  while (s.find(pair) != std::string::npos) s = rt::strTran(s, pair, one);
  return s;
}

// The list trimmed at the end and closed by "|" unless it holds nothing.
std::string closedList(std::string_view list) {
  std::string s = rt::trimRight(list);
  // The blank test comes first, so back() is not called on an empty string. A blank list gets no
  // bar and therefore yields no items.
  if (!rt::isBlank(s) && s.back() != '|') s += '|';
  return s;
}

// Lets a dot absorb the hyphen on either side, as abbreviating one half of a hyphenated word
// leaves one behind: "PR.-H." becomes "PR.H.".
std::string tidySeparators(std::string s) {
  s = rt::strTran(s, "-.", ".");
  return rt::strTran(s, ".-", ".");
}

}  // namespace

std::string USUN_SPACJE(std::string_view text) { return squeeze(rt::allTrim(text), ' '); }

// Blanks are squeezed whatever chars holds. Each character of chars is then handled separately, so
// "--" shrinks but a mixed run such as "-.-." stays.
std::string USUN_POWIELONE(std::string_view text, std::string_view chars) {
  std::string s = rt::allTrim(squeeze(std::string(text), ' '));
  for (char c : chars) s = squeeze(s, c);
  return s;
}

// Gives item n, counted from 1, with its blanks kept. Below 1 the result is nullopt; past the end
// it is an empty string, the same as for an empty item such as the second of "a||b". Blanks at the
// end of the whole list are lost, because closedList trims them before the search.
std::optional<std::string> TOKEN(std::string_view list, int n) {
  if (n < 1) return std::nullopt;
  std::string s = closedList(list);
  std::string item;
  for (int i = 1; i <= n; ++i) {
    const auto p = s.find('|');
    if (p == std::string::npos) return std::string();
    item = s.substr(0, p);
    s.erase(0, p + 1);
  }
  return item;
}

// Gives the items trimmed, unlike the overload with n. Empty items between two bars are kept, so
// positions stay true: "a||b" has three items.
std::vector<std::string> TOKEN(std::string_view list) {
  std::string s = closedList(list);
  std::vector<std::string> items;
  for (auto p = s.find('|'); p != std::string::npos; p = s.find('|')) {
    items.push_back(rt::allTrim(s.substr(0, p)));
    s.erase(0, p + 1);
  }
  return items;
}

// The set is built once, on the first call, and callers get a copy. Capitals follow in the same
// order as the small letters.
std::string LITERY(bool withDigits) {
  static const std::string letters = [] {
    const std::string lowerSet("qwertyuiopasdfghjklzxcvbnmęąśżźćńłó"_852);
    return lowerSet + rt::upper(lowerSet);
  }();
  return withDigits ? letters + "1234567890" : letters;
}

// Each Polish letter is one byte in code page 852 and gives way to one ASCII letter, so the length
// does not change. Upper case is applied last, after the replacements; other accented letters are
// not in the table.
std::string PL_LTO_(std::string_view text, bool upperCase) {
  static const std::string_view kPairs[][2] = {
      {"ą"_852, "a"}, {"ś"_852, "s"}, {"ż"_852, "z"}, {"ź"_852, "z"}, {"ć"_852, "c"}, {"ę"_852, "e"},
      {"ń"_852, "n"}, {"ł"_852, "l"}, {"ó"_852, "o"}, {"Ś"_852, "S"}, {"Ż"_852, "Z"}, {"Ć"_852, "C"},
      {"Ę"_852, "E"}, {"Ń"_852, "N"}, {"Ł"_852, "L"}, {"Ó"_852, "O"}, {"Ą"_852, "A"}, {"Ź"_852, "Z"},
  };
  std::string s(text);
  for (const auto& p : kPairs) s = rt::strTran(s, p[0], p[1]);
  return upperCase ? rt::upper(s) : s;
}

// Lowers the whole text first, then raises the first letter and, unless firstOnly is set, the
// letter after each blank, dot or hyphen. Texts under three characters come back entirely in lower
// case.
std::string PL_1(std::string_view text, bool firstOnly) {
  std::string s = rt::lower(USUN_SPACJE(text));
  if (s.size() < 3) return s;
  s[0] = rt::upperChar(s[0]);
  if (firstOnly) return s;
  // Each separator gets its own pass over the text. The bound p + 1 < size skips a separator in
  // last place, which has no letter after it.
  for (char sep : {' ', '.', '-'}) {
    // The search goes on two places after a match, so "--" capitalises once.
    for (auto p = s.find(sep); p != std::string::npos && p + 1 < s.size(); p = s.find(sep, p + 2))
      s[p + 1] = rt::upperChar(s[p + 1]);
  }
  return s;
}

// Complements each byte, so a second call restores the text: 65 becomes 190 and 190 becomes 65.
// The result is arbitrary bytes, possibly zeros, and must be handled by length.
std::string KODUJ(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return s;
}

// --- company short names --------------------------------------------------------

bool ZASTEPUJE_FR(std::string& text, std::string_view fragment, std::string_view abbreviation,
                  std::optional<double> limit) {
  // The replaced word runs from the fragment to the next of these separators, not from the word's
  // beginning: "EXP" in "TEXPOL SP." takes out "EXPOL" and leaves the "T".
  static constexpr std::string_view kSeparators = ".,;?=:-\" ";
  // The limit plays two parts: its value is the length to get below, and its mere presence turns
  // on title case.
  const double lim = limit.value_or(33);
  const auto start = text.find(fragment);
  if (fragment.empty() || start == std::string::npos) return false;
  const auto end = text.find_first_of(kSeparators, start);
  const std::string word = rt::allTrim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
  // Replaces the word wherever it occurs in the text, not just at the place found.
  std::string s = rt::allTrim(rt::strTran(text, word, abbreviation));
  s = rt::strTran(tidySeparators(s), ". ", ".");
  if (limit) s = PL_1(s);
  text = s;
  // False covers two cases: the fragment was not found and text is untouched, or text was
  // shortened but has not got below the limit.
  return static_cast<double>(text.size()) < lim;
}

// Shortens in stages and stops as soon as the name fits: legal forms, trade abbreviations, single
// words, then blanks after dots. The limit is a target and not a guarantee, since nothing is cut
// off.
std::string PREP_SKR(std::string_view name, std::optional<double> limit) {
  struct Pair {
    std::string_view from, to;
  };
  static const Pair kLegalForms[] = {
      {"SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ"_852, "Sp. z o.o. "},
      {"SPÓŁKA KOMANDYTOWA"_852, "Sp. Komandytowa"},
      {"SPÓŁKA KOMANDYTOWO-AKCYJNA"_852, "S.K.A. "},
      {"SPÓŁKA KOMANDYTOWO AKCYJNA"_852, "S.K.A. "},
      {"SPÓŁKA CYWILNA"_852, "S.C. "},
      {"SPÓŁKA JAWNA"_852, "S.J. "},
  };
  // The four-letter forms must come first, because "P.U.H" is also part of "P.P.U.H" and "F.P.U.H"
  // and would otherwise replace only their tail.
  static const Pair kTradeAbbreviations[] = {
      {"P.P.U.H", "PPUH."}, {"F.P.U.H", "FPUH."}, {"P.U.H", "PUH."},
      {"F.U.H", "FUH."},    {"P.H.U", "PHU."},    {"F.H.U", "FHU."},
  };
  // Fragments of words, tried in this order. Earlier entries are used up first, since the loop
  // stops once the name is short enough, so reordering them changes the short names.
  static const Pair kWords[] = {
      {"PRZEDSI", "Przed."}, {"WYTWÓR"_852, "WYTW."}, {"SPÓŁ"_852, "SP."},   {"ZAKLAD", "Z-D"},
      {"ZAKŁ"_852, "Z-D"},   {"HANDL", "H."},         {"HANDE", "H."},        {"WYROB", "WYR."},
      {"USŁ"_852, "USŁ."_852}, {"PRODU", "PR."},      {"ROLN", "ROL."},       {"SPOL", "SP."},
      {"SPÓŁ"_852, "SP."},   {"ARTYKU", "ART."},      {"FABRYK", "FAB."},     {"GOSPOD", "GOSP."},
      {"HURTOW", "HURT."},   {"INSTAL", "INST."},     {"MECHA", "MECH."},     {"WIELOBR", "WB."},
      {"BUDO", "BUD."},      {"IMPORT", "IMP."},      {"EXP", "EX."},         {"EKSP", "EX."},
      {"REMON", "REM."},     {"MOTORYZ", "MOT."},     {"AUTORYZ", "AUTOR."},  {"OGRANICZONĄ"_852, "O."},
      {"ODPOWIEDZIALNOŚCIĄ"_852, "O. "},
  };

  const double lim = limit.value_or(33);
  auto len = [](const std::string& s) { return static_cast<double>(s.size()); };
  auto finish = [&](const std::string& s) { return limit ? PL_1(s) : s; };

  std::string s = rt::allTrim(name);
  s = rt::strTran(rt::strTran(s, "\"", " "), "'", " ");
  s = USUN_SPACJE(s);
  // A name that already fits keeps its legal form in full and only changes case.
  if (len(s) < lim) return limit ? PL_1(s) : rt::upper(s);

  // The tables search for capitals, so this must precede them. Replacements such as "Sp. z o.o. "
  // come later and keep their small letters when no limit is given.
  s = rt::upper(s);
  for (const auto& p : kLegalForms) s = rt::strTran(s, p.from, p.to);
  s = rt::allTrim(rt::strTran(s, "..", "."));
  if (len(s) < lim) return finish(s);

  for (const auto& p : kTradeAbbreviations) s = rt::strTran(s, p.from, p.to);
  for (const auto& p : kWords)
    if (ZASTEPUJE_FR(s, p.from, p.to, limit)) return s;

  s = tidySeparators(s);
  // Equality is enough here, whereas the earlier checks want a shorter text: a result of exactly
  // 33 characters is accepted at this point.
  if (len(s) <= lim) return finish(s);
  s = rt::strTran(USUN_SPACJE(s), ". ", ".");
  return limit ? PL_1(s) : rt::allTrim(s);
}
