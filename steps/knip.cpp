// The counterparty tax-id statistics: one ksef_nip row per valid tax id with
// a counter per kind of use, and the column totals in the row "0000000000",
// which sorts before every tax id.
#include "steps/knip.h"

#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "domain/domain.h"
#include "platform/rt/text.h"
#include "steps/frame.h"

namespace steps {

namespace {

constexpr std::string_view kTotalsNip = "0000000000";
constexpr int kFirstCounter = 2;
constexpr int kLastCounter = 15;
constexpr double kEpsilon = 1e-06;

// The counters one source row raises; none: the row is not counted.
using Counters = std::vector<std::string_view>;
using KindOfRow = std::function<Counters(db::WorkArea&)>;

class Statistics {
 public:
  explicit Statistics(const std::string& cFirm) : knip_(frame::open(cFirm, "ksef_nip.dbf", "knip", "nip")) {
    appendRow(std::string(kTotalsNip));
  }

  void count(const std::string& nip, const Counters& counters) {
    if (!knip_.seek(rt::Value(nip), false)) appendRow(nip);
    for (std::string_view c : counters) knip_.put(c, rt::Value(knip_.get(c).num() + 1));
  }

  void writeTotals() {
    std::array<double, kLastCounter - kFirstCounter + 1> sums{};
    knip_.goTop();
    for (knip_.skip(); !knip_.eof(); knip_.skip())
      for (int pos = kFirstCounter; pos <= kLastCounter; ++pos) sums[pos - kFirstCounter] += knip_.get(pos).num();
    knip_.goTop();
    for (int pos = kFirstCounter; pos <= kLastCounter; ++pos) knip_.put(pos, rt::Value(sums[pos - kFirstCounter]));
  }

 private:
  // A new row is blank: its counters read as 0.
  void appendRow(const std::string& nip) {
    frame::append(knip_);
    knip_.put("nip", rt::Value(nip));
  }

  db::WorkArea& knip_;
};

void scan(Statistics& stats, const std::string& cFirm, std::string_view file, std::string_view alias,
          std::string_view nipField, const KindOfRow& kind) {
  db::WorkArea& src = frame::open(cFirm, file, alias);
  for (src.goTop(); !src.eof(); src.skip()) {
    const std::string nip = ONLY_NUM(src.get(nipField).text());
    if (!NIP_OK(nip, true)) continue;
    const Counters counters = kind(src);
    if (!counters.empty()) stats.count(nip, counters);
  }
  ZAMKNIJ(std::string(alias));
}

bool datedFrom2024(db::WorkArea& a, std::string_view field) {
  const rt::Date d = a.get(field).date();
  return !d.empty() && d.year() >= 2024;
}

bool is(db::WorkArea& a, std::string_view field, std::string_view value) {
  return rt::textEquals(a.get(field).text(), value);
}

// A purchase ("Z") of goods, of services, or both: equal amounts are a
// service only; otherwise goods, and a service as well when the second amount is there.
Counters purchase(double kwota1, double kwota2) {
  if (std::fabs(kwota1 - kwota2) < kEpsilon && std::fabs(kwota1) > kEpsilon) return {"ubo"};
  if (std::fabs(kwota2) > kEpsilon) return {"tow", "ubo"};
  return {"tow"};
}

Counters ledgerDocument(db::WorkArea& dok) {
  if (rt::at(dok.get("tk").text(), "PRW") || rt::at(dok.get("p35").text(), "NMDZSTA")) return {};
  if (rt::textSame(dok.get("tm").text(), "Z") && rt::textSame(dok.get("typr").text(), "M")) return {"mrl"};
  if (is(dok, "tk", "Z")) return purchase(dok.get("kwota1").num(), dok.get("kwota2").num());
  if (is(dok, "tm", "B")) return {"pal"};
  if (is(dok, "tm", "L")) return {"lea"};
  if (is(dok, "tm", "U")) return {"pzu"};
  if (is(dok, "tk", "I")) return {"inn"};
  return {};
}

Counters warehouseDocument(db::WorkArea& mg) {
  if (!datedFrom2024(mg, "data") || is(mg, "rodzaj", "K")) return {};
  return {is(mg, "rodzaj", "T") ? "mtp" : "mru"};
}

}  // namespace

void PREPARE_KNIP(const std::string& cFirm) {
  Statistics stats(cFirm);
  scan(stats, cFirm, "ks_dok.dbf", "dok", "nip", ledgerDocument);
  scan(stats, cFirm, "ks_mag.dbf", "mg", "nip", warehouseDocument);
  scan(stats, cFirm, "mtua.dbf", "mtua", "nip",
       [](db::WorkArea& a) { return is(a, "typ", "1") ? Counters{"mtz"} : Counters{}; });
  scan(stats, cFirm, "ks_auto.dbf", "mag", "nip_z",
       [](db::WorkArea& a) { return datedFrom2024(a, "data_z") ? Counters{"mag"} : Counters{}; });
  scan(stats, cFirm, "st_fn.dbf", "stf", "nip",
       [](db::WorkArea& a) { return datedFrom2024(a, "data") ? Counters{"sti"} : Counters{}; });
  scan(stats, cFirm, "st_en.dbf", "ste", "nip",
       [](db::WorkArea& a) { return datedFrom2024(a, "data_zak") ? Counters{"sts"} : Counters{}; });
  stats.writeTotals();
  ZAMKNIJ("knip");
}

}  // namespace steps
