// Check digits of the tax id (NIP, 10 digits) and the personal id (PESEL, 11
// digits), and the 26-digit tax micro-account derived from either.
#include <string>

#include "domain/domain.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace {

int digitAt(const std::string& s, std::size_t i) { return s[i] - '0'; }

}  // namespace

bool NIP_OK(std::string_view nip, bool required) {
  static constexpr int kWeights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  const std::string d = ONLY_NUM(rt::allTrim(nip));
  if (d.empty()) return !required;
  if (d.size() != 10) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 9; ++i) sum += digitAt(d, i) * kWeights[i];
  const int check = sum % 11 == 10 ? 0 : sum % 11;
  return check == digitAt(d, 9);
}

bool PESEL_OK(std::string_view pesel, bool required) {
  static constexpr int kWeights[] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
  const std::string d = ONLY_NUM(pesel);
  if (d.empty()) return !required;
  if (d.size() != 11) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 10; ++i) sum += digitAt(d, i) * kWeights[i];
  const int check = (10 - sum % 10) % 10;
  return check == digitAt(d, 10);
}

std::string GEN_MIKROBANK(std::string_view type, std::string_view id) {
  if (rt::at(type, "PN") == 0) return {};
  const std::string d = ONLY_NUM(id);
  // "PN" passes the type test too and is read as a PESEL, so it needs 11
  // digits as well: an id without digits would pass PESEL_OK and build a
  // 15-digit "account".
  if (d.size() != (type == "N" ? 10u : 11u)) return {};
  std::string base;
  if (type == "N") {
    if (!NIP_OK(d)) return {};
    base = "101000712222" + d + "00";
  } else {
    if (!PESEL_OK(d)) return {};
    base = "101000712221" + d + "0";
  }
  // IBAN check digits for PL (P = 25, L = 21): 98 - (base + "252100") mod 97.
  int rest = 0;
  for (char c : base + "252100") rest = (rest * 10 + (c - '0')) % 97;
  return rt::strZero(98 - rest, 2) + base;
}
