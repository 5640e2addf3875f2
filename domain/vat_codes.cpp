// The rate codes of QOR's VAT rows and the totals of a document's rows.
#include <string>

#include "domain/domain.h"
#include "platform/rt/text.h"

namespace {

// The rate codes in the order of the per-code sums; rates right-aligned in two.
const std::string_view kRateCodeList[kRateCodes] = {"23", "22", " 8", " 7", " 6", " 5",
                                                    " 4", " 3", " 0", "ZW", "NP", "OO"};
// Codes whose net amounts are totalled apart. Only codes of the list reach
// the totals, so of these NP and OO count; a row under O3, O8, U3 or U8 has no
// per-code entry and counts nowhere, which keeps the totals equal to the sum
// of the per-code entries.
constexpr std::string_view kUntaxedCodes = ",NP,OO,O3,O8,U3,U8";

}  // namespace

VatTotals SUMUJ_STAWKI(const std::vector<VatRow>& rows, VatSumsByCode* sums) {
  VatTotals t{};
  for (const VatRow& r : rows) {
    const int pos = KTORY_PTU(r.p1);
    if (pos == 0) continue;  // a code outside the list counts nowhere
    if (sums) {
      VatSums& s = (*sums)[pos - 1];
      s.kn += r.kn;
      s.kb += r.kb;
      s.kv += r.kv;
    }
    t[0] += r.kn;
    t[1] += r.kb;
    t[2] += r.kv;
    if (r.p1 == "ZW") t[4] += r.kn;
    else if (rt::at(r.p1, kUntaxedCodes) > 0) t[5] += r.kn;
    else t[3] += r.kn;
  }
  return t;
}

int KTORY_PTU(std::string_view st) {
  for (int i = 0; i < kRateCodes; ++i)
    if (kRateCodeList[i] == st) return i + 1;
  return 0;
}
