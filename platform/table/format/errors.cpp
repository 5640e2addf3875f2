#include "platform/table/format/errors.h"

namespace db {

namespace {
rt::ErrorPtr tableError(int genCode, std::string description, const std::string& file, int osCode,
                        std::string operation) {
  auto e = std::make_shared<rt::Error>();
  e->genCode = genCode;
  e->description = std::move(description);
  e->filename = file;
  e->osCode = osCode;
  e->operation = std::move(operation);
  e->subSystem = "DBFCDX";
  return e;
}
}  // namespace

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

}  // namespace db
