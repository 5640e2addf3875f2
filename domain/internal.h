// Helpers of the domain module that only its own sources and tests see.
#pragma once

#include <string>
#include <string_view>

namespace domain_internal {

// Byte-wise successor of a 10-byte key, each byte counting 1..127; "" when
// all ten bytes overflowed.
std::string GEN_NUM(std::string_view key);

}  // namespace domain_internal
