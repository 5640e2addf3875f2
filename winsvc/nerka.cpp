// The workstation name: which source names this machine, and the cleaning
// that makes it one upper-case ASCII word QOR's shared tables can key on.
#include <string>

#include "domain/domain.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "winsvc/winsvc.h"

namespace winsvc {

using namespace rt::literals;

namespace {

// Works out the station name once and hands out the stored copy until a reset. The first source
// with a non-blank name wins, in the order configuration, NRV_NAME, registry, fixed fallback, and
// its text is cleaned before it is kept. The registry text has a cache of its own: a name reset
// leaves it alone, and a new registry source clears it but not the finished name.
std::string nazwa_stacji;  // the finished name of this run
std::string netnameCache;
RegistryValueRef computerNameSource;

constexpr std::size_t kPaddedWidth = 20;
constexpr std::string_view kDropped = "./\\-:;,\"'<>=!@+";

struct Spelling {
  std::string_view letter;  // one 852 character
  const char* ascii;
};
// Accented capitals spelled in ASCII; those not listed stay as they are.
constexpr Spelling kSpellings[] = {
    {"Ą"_852, "A"}, {"Ć"_852, "C"}, {"Ę"_852, "E"}, {"Ł"_852, "L"},  {"Ń"_852, "N"}, {"Ó"_852, "O"},
    {"Ś"_852, "S"}, {"Ż"_852, "Z"}, {"Ź"_852, "Z"}, {"Á"_852, "A"},  {"Ä"_852, "A"}, {"Č"_852, "C"},
    {"Ç"_852, "C"}, {"Ë"_852, "E"}, {"Ě"_852, "E"}, {"É"_852, "E"},  {"Í"_852, "J"}, {"Ö"_852, "OE"},
    {"Ő"_852, "O"}, {"Ř"_852, "R"}, {"Š"_852, "S"}, {"Ş"_852, "S"},  {"Ť"_852, "T"}, {"Ü"_852, "UE"},
    {"Ú"_852, "U"}, {"Ů"_852, "U"}, {"Ý"_852, "Y"}, {"Ž"_852, "Z"},
};

// Order matters: runs of blanks and underscores shrink before punctuation goes, so "A - B" becomes
// "A_-_B" and then "A__B", with two underscores.
std::string cleaned(const std::string& name) {
  std::string s = rt::upper(name);
  for (char& c : s)
    if (c == '_') c = ' ';
  s = USUN_SPACJE(s);
  for (char& c : s)
    if (c == ' ') c = '_';
  std::string out;
  for (char c : s) {
    if (kDropped.find(c) != std::string_view::npos) continue;
    const char* spelled = nullptr;
    for (const auto& sp : kSpellings)
      if (sp.letter[0] == c) spelled = sp.ascii;
    if (spelled) out += spelled;
    else out += c;
  }
  return out;
}

}  // namespace

std::string NERKA(const std::optional<rt::Value>& xPad, const rt::Value& xReset) {
  // Any non-nil value resets, a logical false included, and the call returns an empty text without
  // padding.
  if (!xReset.isNil()) {
    nazwa_stacji.clear();
    return {};
  }
  if (rt::isBlank(nazwa_stacji)) {
    nazwa_stacji.clear();
    const std::string& configured = rt::vars().nazwa_sieciowa;
    if (!rt::isBlank(configured)) nazwa_stacji = rt::upper(rt::allTrim(configured));
    if (rt::isBlank(nazwa_stacji)) nazwa_stacji = rt::ansiToOem(rt::getEnv("NRV_NAME"));
    if (rt::isBlank(nazwa_stacji)) nazwa_stacji = NETNAME();
    if (rt::isBlank(nazwa_stacji)) nazwa_stacji = "BEZ_NAZWY";
    // Cleaning can leave nothing, as with "..."; the blank name then makes the next call go
    // through the sources again.
    nazwa_stacji = cleaned(nazwa_stacji);
  }
  if (xPad) return rt::padRight(nazwa_stacji, kPaddedWidth);
  return nazwa_stacji;
}

std::string NETNAME() {
  // An empty answer is not remembered, so the registry is asked again next time.
  if (netnameCache.empty())
    netnameCache = QUERYREGISTRY(computerNameSource.root, computerNameSource.key, computerNameSource.name);
  return netnameCache;
}

void setComputerNameSource(const RegistryValueRef& source) {
  computerNameSource = source;
  netnameCache.clear();
}

}  // namespace winsvc
