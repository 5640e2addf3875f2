// Runtime errors of the table engine, raised with the file named. fail()
// never returns: when the handler asks to go on, the operation is abandoned
// with Abandoned, which the public entry points turn into their failure result.
#pragma once

#include <string>

#include "platform/rt/error.h"

namespace db {

struct Abandoned {};

[[noreturn]] void fail(int genCode, std::string description, const std::string& file, int osCode = 0,
                       std::string operation = {});
// As fail, but returns when the handler asks for a retry (true) or the default (false).
bool failRetry(int genCode, std::string description, const std::string& file, int osCode,
               std::string operation = {});

}  // namespace db
