// The Polish collation both programs run with: a weight for each of the 256
// codes of page 852, built from the order of the letters. The table toolkit's
// start-up installs it under kPolishCollation and makes it current.
#pragma once

#include "platform/rt/text.h"

namespace rt {

inline constexpr int kPolishCollation = 16;

// Upper-case letters first, then lower case, each Polish letter after its base:
// the letters weigh 65 on in that order; every other code takes the next free
// weight in code order, those from "A" on starting after the last letter.
Weights polishWeights();

}  // namespace rt
