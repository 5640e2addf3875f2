// Integer parts, rounding and hours.minutes arithmetic. A value's minutes are
// its first two decimals, so every step goes through C_INT to absorb the
// binary error of values like 1.45.
#include <algorithm>
#include <cmath>

#include "domain/domain.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace {

constexpr double kIntTolerance = 1e-7;
constexpr double kRoundNudge = 1e-12;

double minutesOf(double g) { return (g - C_INT(g)) * 100 + C_INT(g) * 60; }

}  // namespace

double C_INT(double n) {
  const double cut = std::trunc(n);
  if (std::round(n) == cut) return cut;  // fraction below a half
  return n > 0 ? std::trunc(n + kIntTolerance) : std::trunc(n - kIntTolerance);
}

double ROUND2(double n, int nDec) {
  if (n > 0) return rt::roundHalfAway(n + kRoundNudge, nDec);
  if (n < 0) return -rt::roundHalfAway(std::fabs(n) + kRoundNudge, nDec);
  return 0;
}

double ROUND_WGORE(double n, int nDec) {
  double f = 1;
  for (int i = 1; i <= nDec; ++i) f *= 10;
  const double m = n * f;
  const double k = C_INT(m);
  return m - k > kRoundNudge ? (k + 1) / f : k / f;
}

std::string ONLY_NUM(std::string_view c) {
  std::string out;
  for (char ch : c)
    if (ch >= '0' && ch <= '9') out.push_back(ch);
  return out;
}

std::string SL(double n) {
  if (n >= 0 && n < 10 && n == std::trunc(n)) return std::string(1, static_cast<char>('0' + static_cast<int>(n)));
  // Wider than the five places of the usual form: the whole number rather than stars.
  return rt::allTrim(rt::str(n, 20, 0));
}

double G1_PLUS_G2(std::span<const double> values) {
  double t = 0;
  for (double g : values) t += minutesOf(g);
  double m = C_INT(std::fmod(t, 60));
  if (std::fabs(m - 60) < 1e-6) m = 0;  // C_INT(t / 60) already counts that hour
  return C_INT(t / 60) + m / 100;
}

double G1_MINUS_G2(double g1, double g2) {
  const double sign = g1 < g2 ? -1 : 1;
  const double t = std::fabs(minutesOf(g1) - minutesOf(g2));
  double m = C_INT(std::fmod(t, 60));
  if (std::fabs(m - 60) < 1e-5) m = 0;
  return (C_INT(t / 60) + m / 100) * sign;
}

double G_NORM(double g) {
  const double h = C_INT(g);
  const double m = C_INT((g - h) * 100);
  if (m < 60) return g;
  const double hours = C_INT(m / 60);
  return h + hours + std::max(m - hours * 60, 0.0) / 100;
}

double G_TO_N(double g) { return C_INT(g) + C_INT((g - C_INT(g)) * 100) / 60; }

double N_TO_G(double n) { return C_INT(n) + ROUND2((n - C_INT(n)) * 60 / 100, 2); }
