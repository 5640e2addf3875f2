// Numbers turned into text and back the way the runtime does it, once for the
// whole system: the expression evaluator and the numeric fields use this too.
// Rounding is decimal, half away from zero (2.675 rounds to 2.68).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

// n rounded to dec decimals (dec may be negative: tens, hundreds).
double roundHalfAway(double n, int dec);

// The runtime's str(): right-aligned in width (default 10), dec decimals
// (default 0). A number that does not fit fills the width with '*'.
std::string str(double n, std::optional<int> width = std::nullopt, std::optional<int> dec = std::nullopt);
// As str(), with leading blanks as zeros ("-005" for -5 in 4).
std::string strZero(double n, std::optional<int> width = std::nullopt, std::optional<int> dec = std::nullopt);
// n formatted exactly into width and dec; nullopt when it does not fit (fields use this).
std::optional<std::string> fitNumber(double n, int width, int dec);

// The runtime's val(): the leading number of the text (blanks, sign, digits,
// one point); 0 when there is none.
double val(std::string_view s);

// The shortest plain text of n (no exponent, no trailing zeros): 5, -1.25.
std::string numberText(double n);

}  // namespace rt
