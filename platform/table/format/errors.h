// Every runtime error of the table engine is built here: subsystem DBFCDX,
// the file named (its path shown in 852 wherever the description holds it,
// as every text of the runtime is), the generic code saying what kind of
// fault it is. kErrCorruption means a damaged file and nothing else.
//
// fail() never returns: when the handler asks to go on, the operation is
// abandoned by throwing Abandoned, and the public entry point that began it
// ends with its failure result through guarded(). A local trap's handler
// leaves by rt::Break instead, straight to the trap.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/rt/error.h"

namespace db {

struct Abandoned {};

[[noreturn]] void fail(int genCode, std::string description, const std::string& file, int osCode = 0,
                       std::string operation = {});
// As fail, but returns when the handler asks for a retry (true) or the default (false).
bool failRetry(int genCode, std::string description, const std::string& file, int osCode,
               std::string operation = {});
// A file whose bytes do not add up: "Damaged <kind> <file>: <fault>", or,
// for a file of a table (an index, a memo file), "Damaged <kind> <file> of
// table <table>: <fault>".
[[noreturn]] void damaged(const char* kind, const std::string& file, const std::string& fault,
                          std::string operation = {}, const std::string& table = {});

// While it lives, every error raised adds the record the failing work was
// about to its description: "... (record 617 of C:\t.dbf, not added)". Nests:
// the innermost one speaks. Costs nothing until an error is raised (the
// table's path, 1250, is shown in 852 then); table and outcome must outlive it.
class ErrorContext {
 public:
  ErrorContext(const std::string& table, std::uint32_t record, const char* outcome);
  ~ErrorContext();
  ErrorContext(const ErrorContext&) = delete;
  ErrorContext& operator=(const ErrorContext&) = delete;
  std::string text() const;

 private:
  const std::string& table_;
  std::uint32_t record_;
  const char* outcome_;
  ErrorContext* outer_;
};

// The body of a public entry point: its result, or fallback when an error
// abandoned the operation.
template <class F, class R = std::invoke_result_t<F>>
R guarded(F&& body, R fallback) {
  try {
    return body();
  } catch (const Abandoned&) {
    return fallback;
  }
}
template <class F>
void guarded(F&& body) {
  try {
    body();
  } catch (const Abandoned&) {
  }
}

}  // namespace db
