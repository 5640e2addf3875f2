/*
 * Builds the weight table in two passes: letters take 65 to 134 by their place in kLetterOrder,
 * then the other codes fill the weights left over.
 */
#include "platform/rt/collation.h"

#include <algorithm>
#include <string_view>

namespace rt {

using namespace literals;

namespace {

constexpr std::string_view kLetterOrder =
    "AĄBCĆDEĘFGHIJKLŁMNŃOÓPQRSŚTUVWXYZŹŻaąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż"_852;

}  // namespace

Weights polishWeights() {
  Weights w{};
  int highestLetter = 0;
  for (int c = 65; c <= 254; ++c) {
    const auto p = kLetterOrder.find(static_cast<char>(c));
    if (p == std::string_view::npos) continue;
    w[c] = static_cast<std::uint8_t>(65 + p);
    highestLetter = std::max(highestLetter, static_cast<int>(65 + p));
  }
  int k = 0;
  for (int c = 0; c <= 255; ++c) {
    if (w[c] != 0) continue;
    w[c] = static_cast<std::uint8_t>(k++);
    // Codes 0 to 64 use up weights 0 to 64, so "[" (91) gets 135.
    if (k == 65) k = highestLetter + 1;
  }
  return w;
}

}  // namespace rt
