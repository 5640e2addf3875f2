// Record identifiers "lpp": 10 characters counted like an odometer over the
// 255 characters of lpp_alfabet (collation order), place 10 the lowest.
#include <algorithm>
#include <string>

#include "domain/domain.h"
#include "domain/internal.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

constexpr std::size_t kLppLength = 10;
constexpr int kDigits = 255;
constexpr char kResetChar = '0';  // what the jumps leave below the stepped place

// The alphabet and the identifier checked; false after the handler let a bad one pass.
bool usable(const std::string& alphabet, std::string_view lpp) {
  if (alphabet.size() != kDigits) {
    rt::raiseError(rt::kErrArg, std::string("Alfabet identyfikatorów (lpp_alfabet) nie został zbudowany"_852), "NEXT_LPP", {}, 0,
                   false, true);
    return false;
  }
  if (lpp.size() != kLppLength) {
    rt::raiseError(rt::kErrArg, std::string("Identyfikator nie ma 10 znaków: \""_852) + std::string(lpp) + "\"", "NEXT_LPP", {},
                   0, false, true);
    return false;
  }
  return true;
}

// Steps place `from` (1-based) with carry toward place 1; false when place 1 carried.
bool step(std::string& lpp, std::size_t from, const std::string& alphabet) {
  for (std::size_t i = from; i >= 1; --i) {
    const auto p = alphabet.find(lpp[i - 1]);
    const int n = p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    if (n < kDigits) {
      lpp[i - 1] = alphabet[n];
      return true;
    }
    lpp[i - 1] = alphabet[0];
  }
  return false;
}

std::string jump(std::string_view cLpp, std::size_t place) {
  const std::string& alphabet = rt::vars().lpp_alfabet;
  if (!usable(alphabet, cLpp)) return {};
  std::string lpp(cLpp);
  if (!step(lpp, place, alphabet)) return {};
  for (std::size_t i = place; i < kLppLength; ++i) lpp[i] = kResetChar;
  return lpp;
}

}  // namespace

std::string collationAlphabet() {
  std::string a;
  for (int c = 1; c <= kDigits; ++c) a.push_back(static_cast<char>(c));
  std::stable_sort(a.begin(), a.end(), [](char x, char y) {
    return rt::collate(std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
  });
  return a;
}

std::string NEXT_LPP(std::string_view cLpp) {
  const std::string& alphabet = rt::vars().lpp_alfabet;
  if (!usable(alphabet, cLpp)) return {};
  std::string lpp(cLpp);
  if (!step(lpp, kLppLength, alphabet)) return {};
  // No identifier begins with "F": that range moves on to "G".
  if (lpp[0] == 'F') lpp[0] = 'G';
  return lpp;
}

std::string SKOK_LPP(std::string_view cLpp, std::optional<int> nJump) {
  const int n = nJump.value_or(0);
  if (n == 0) return jump(cLpp, 8);
  if (n < 0) return jump(cLpp, 7);
  std::string lpp(cLpp);
  for (int i = 0; i < n && !lpp.empty(); ++i) lpp = NEXT_LPP(lpp);
  return lpp;
}

namespace domain_internal {

std::string GEN_NUM(std::string_view key) {
  constexpr unsigned char kTop = 127;
  std::string k(key);
  for (std::size_t i = k.size(); i >= 1; --i) {
    auto b = static_cast<unsigned char>(k[i - 1]);
    if (b < kTop) {
      k[i - 1] = static_cast<char>(b + 1);
      return k;
    }
    k[i - 1] = 1;
  }
  return {};
}

}  // namespace domain_internal
