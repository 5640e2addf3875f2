// The de minimis aid equivalent of spreading a payment over instalments.
#include <algorithm>
#include <array>
#include <cmath>

#include "domain/domain.h"
#include "steps/computations.h"

namespace steps {

namespace {

struct ReferenceRate {
  rt::Date from;
  double percent;
};

// Newest first; built on the first call and kept for the run.
const std::vector<ReferenceRate>& referenceRates() {
  static const std::vector<ReferenceRate> rates = [] {
    const struct {
      int y, m, d;
      double percent;
    } rows[] = {{2016, 1, 1, 1.83}, {2015, 6, 1, 1.76}, {2015, 1, 1, 2.16}, {2014, 1, 1, 2.75}, {2013, 7, 1, 3.18},
                {2013, 4, 1, 3.9},  {2013, 1, 1, 4.8},  {2012, 1, 1, 4.91}, {2011, 1, 1, 4.26}, {2010, 1, 1, 4.49},
                {2009, 6, 1, 4.53}, {2009, 1, 1, 6.78}, {2008, 7, 1, 6.42}, {2008, 1, 1, 6.42}, {2007, 1, 1, 5.94},
                {2006, 1, 1, 5.56}, {2005, 6, 1, 6.24}, {2005, 1, 1, 7.62}, {2004, 9, 21, 9.46}};
    std::vector<ReferenceRate> out;
    for (const auto& r : rows) out.push_back({rt::Date::fromYmd(r.y, r.m, r.d), r.percent});
    return out;
  }();
  return rates;
}

// Basis points by rating (rows, best first) and collateral (high, normal, low).
constexpr std::array<std::array<int, 3>, 5> kMarginGrid{{
    {60, 75, 100},
    {75, 100, 220},
    {100, 220, 400},
    {220, 400, 650},
    {400, 650, 1000},
}};

// A whole number 1..size as an index, or -1.
int gridIndex(double n, std::size_t size) {
  if (!(n >= 1 && n <= static_cast<double>(size)) || n != std::floor(n)) return -1;
  return static_cast<int>(n) - 1;
}

}  // namespace

std::vector<double> deMinimisInstalments(double nKwota, double nRata) {
  // An amount or share that is no number would never be paid off.
  if (!std::isfinite(nKwota) || !std::isfinite(nRata)) return {};
  const double rate = ROUND2(nKwota * (nRata / 100));
  if (rate < 1) return {};
  std::vector<double> out;
  for (double sum = 0;;) {
    if (sum + rate >= nKwota - 0.009) {
      out.push_back(std::max(nKwota - sum, 0.0));
      return out;
    }
    out.push_back(rate);
    sum += rate;
  }
}

double OBLICZ_DE_MINIMIS(double nKwota, double nRata, double nProcent, rt::Date dData, double nKolumna,
                         double nWiersz, bool lMarza400) {
  if (dData.empty() || dData < rt::Date::fromYmd(2008, 7, 1)) return 0;
  if (!std::isfinite(nKwota) || !std::isfinite(nRata) || !std::isfinite(nProcent)) return 0;
  if (nKwota < 10 || nRata < 1 || nProcent < 1) return 0;

  double margin = 0.04;
  if (!lMarza400) {
    const int row = gridIndex(nWiersz, kMarginGrid.size());
    const int column = gridIndex(nKolumna, kMarginGrid[0].size());
    if (row < 0 || column < 0) return 0;
    margin = kMarginGrid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] / 100.0 / 100.0;
  }
  const auto rate = std::find_if(referenceRates().begin(), referenceRates().end(),
                                 [&](const ReferenceRate& r) { return r.from <= dData; });
  const double r = rate->percent / 100;

  const std::vector<double> instalments = deMinimisInstalments(nKwota, nRata);
  if (instalments.empty()) return 0;
  const double share = nProcent / 100;
  const double v = 1 / (1 + r + margin);
  const double inFull = ROUND2(nKwota * share * v);
  double spread = 0;
  for (std::size_t i = 0; i < instalments.size(); ++i)
    spread += instalments[i] * share * std::pow(v, static_cast<double>(i + 1));
  // Amounts near the largest number overflow on the way: refused as well.
  const double aid = inFull - spread;
  return std::isfinite(aid) ? std::max(aid, 0.0) : 0;
}

}  // namespace steps
