/*
 * Builds the table engine's runtime errors and hands them to rt::raise. fail, failRetry and
 * damaged all go through tableError, which converts the file's path and adds the text of the
 * innermost ErrorContext. Contexts form a stack linked by outer_, so they must end in the reverse
 * order of their creation. When raise returns, fail throws Abandoned for guarded to catch, while
 * failRetry gives true only for Retry.
 */
#include "platform/table/format/errors.h"

#include "platform/rt/text.h"

namespace db {

namespace {

ErrorContext*& innermost() {
  static ErrorContext* c = nullptr;
  return c;
}

rt::ErrorPtr tableError(int genCode, std::string description, const std::string& file, int osCode,
                        std::string operation) {
  auto e = std::make_shared<rt::Error>();
  e->genCode = genCode;
  // Paths come in 1250; the texts of errors are 852 like every other text.
  if (!file.empty()) {
    const std::string shown = rt::ansiToOem(file);
    // The search goes on behind the inserted text: a plain ASCII path is unchanged by the
    // conversion and would otherwise be found again forever.
    for (std::size_t at = description.find(file); at != std::string::npos;
         at = description.find(file, at + shown.size()))
      description.replace(at, file.size(), shown);
    e->filename = shown;
  }
  // Added after the replacement above, because text() has already converted its own path.
  if (innermost()) description += " (" + innermost()->text() + ")";
  e->description = std::move(description);
  e->osCode = osCode;
  e->operation = std::move(operation);
  e->subSystem = "DBFCDX";
  return e;
}

}  // namespace

ErrorContext::ErrorContext(const std::string& table, std::uint32_t record, const char* outcome)
    : table_(table), record_(record), outcome_(outcome), outer_(innermost()) {
  innermost() = this;
}

ErrorContext::~ErrorContext() { innermost() = outer_; }

std::string ErrorContext::text() const {
  return "record " + std::to_string(record_) + " of " + rt::ansiToOem(table_) + ", " + outcome_;
}

void fail(int genCode, std::string description, const std::string& file, int osCode, std::string operation) {
  rt::raise(tableError(genCode, std::move(description), file, osCode, std::move(operation)));
  throw Abandoned{};
}

bool failRetry(int genCode, std::string description, const std::string& file, int osCode, std::string operation) {
  auto e = tableError(genCode, std::move(description), file, osCode, std::move(operation));
  e->canRetry = true;
  e->canDefault = true;
  return rt::raise(e) == rt::Recovery::Retry;
}

void damaged(const char* kind, const std::string& file, const std::string& fault, std::string operation,
             const std::string& table) {
  const std::string of = table.empty() ? std::string() : " of table " + rt::ansiToOem(table);
  fail(rt::kErrCorruption, std::string("Damaged ") + kind + " " + file + of + ": " + fault, file, 0, std::move(operation));
}

}  // namespace db
