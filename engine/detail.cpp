#include "engine/detail.h"

#include "engine/refusals.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace engine_detail {

namespace {

rt::ErrorPtr makeError(int genCode, const std::string& description, const std::string& operation,
                       const std::string& filename, bool canRetry) {
  auto err = std::make_shared<rt::Error>();
  err->genCode = genCode;
  err->description = description;
  err->operation = operation;
  err->filename = filename;
  err->canRetry = canRetry;
  err->subSystem = "QOR";
  return err;
}

// What keeps the work from the table at path, in the programs' words: held
// by another program (waiting for it helps), damaged, not to be written; ""
// for another cause, which the runtime's text tells.
std::string causeOfFailure(const std::string& path) {
  const TableFault fault = TABLE_FAULT(path, true, true);
  if (fault == TableFault::kMissing) return {};
  std::string cause = engine::tableFaultText(fault, rt::ansiToOem(path));
  if (fault == TableFault::kHeld) cause += std::string(".;Zamknij ten program i wybierz \"Ponów\"."_852);
  return cause;
}

}  // namespace

void fail(int genCode, const std::string& description, const std::string& operation, const std::string& filename) {
  rt::ErrorPtr err = makeError(genCode, description, operation, filename, false);
  rt::raise(err);
  throw rt::Break{err};
}

void require(const std::function<bool()>& op, int genCode, const std::string& description,
             const std::string& operation, const std::string& filename) {
  while (!op()) {
    rt::ErrorPtr err = makeError(genCode, description, operation, filename, true);
    err->message = causeOfFailure(filename);
    // Only a retry can go on: the work cannot without this.
    if (rt::raise(err) != rt::Recovery::Retry) throw rt::Break{err};
  }
}

db::WorkArea& openTable(const std::string& dir, std::string_view file, std::string_view alias,
                        const std::optional<std::string>& tag) {
  const std::string name(file);
  require([&] { return OTWORZ(dir, name, std::string(alias), tag); }, rt::kErrOpen, "Cannot open table exclusively",
          "OTWORZ", dir + name.substr(0, name.find('.')) + ".dbf");
  return db::area();
}

std::string textOf(db::WorkArea& area, std::string_view field) { return rt::trimRight(area.get(field).text()); }

}  // namespace engine_detail
