// Helpers of the domain module that only its own sources and tests see.
#pragma once

#include <string>
#include <string_view>

#include "platform/rt/error.h"
#include "platform/table/table.h"

namespace domain_internal {

// The open table under alias; a runtime error (notOpen and the alias, under
// operation's name) and null when it is not open.
inline db::WorkArea* openTable(std::string_view alias, std::string_view operation, std::string_view notOpen) {
  db::WorkArea* a = db::find(alias);
  if (!a) rt::raiseError(rt::kErrNoAlias, std::string(notOpen) + std::string(alias), std::string(operation));
  return a;
}

// Byte-wise successor of a 10-byte key, each byte counting 1..127; "" when
// all ten bytes overflowed.
std::string GEN_NUM(std::string_view key);

}  // namespace domain_internal
