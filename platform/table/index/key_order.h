// The one place that decides how character keys are stored and ordered.
// Model in force: the file holds the raw 852 bytes, blank-padded, and the
// engine orders them at comparison time by the run's collation weights.
// Switching to machine order means changing charKeyWeights() only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rt/text.h"

namespace db::cdx::detail {

enum class CharKeyModel { RawCollated, Machine };
inline constexpr CharKeyModel kCharKeyModel = CharKeyModel::RawCollated;

inline const rt::Weights& charKeyWeights() {
  return kCharKeyModel == CharKeyModel::RawCollated ? rt::currentWeights() : rt::machineWeights();
}

// <0, 0, >0 over w for the common length; a shorter key that is a prefix sorts first.
inline int weighedCompare(const rt::Weights& w, std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int d = int(w[static_cast<unsigned char>(a[i])]) - int(w[static_cast<unsigned char>(b[i])]);
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace db::cdx::detail
