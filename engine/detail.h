// Helpers the engine's sources share; not for callers outside engine/.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rt/settings.h"
#include "platform/table/table.h"

namespace engine_detail {

// Runs op until it reports success. Each failure is a runtime error naming
// the file for the handler in force: a retry runs op again, any other answer
// leaves the work at this point (rt::Break). A cause the file shows (held by
// another program, damaged, not to be written) is the error's message.
void require(const std::function<bool()>& op, int genCode, const std::string& description,
             const std::string& operation, const std::string& filename);

// A runtime error that cannot be retried (the work may have gone half-way):
// the handler in force sees it, and the work ends here.
[[noreturn]] void fail(int genCode, const std::string& description, const std::string& operation,
                       const std::string& filename);

// OTWORZ (exclusive) under require: the table opened and selected, or a
// runtime error naming it.
db::WorkArea& openTable(const std::string& dir, std::string_view file, std::string_view alias,
                        const std::optional<std::string>& tag = std::nullopt);

// Rows marked deleted shown or hidden for one scope; the run's setting is
// back on every way out.
class DeletedRows {
 public:
  explicit DeletedRows(bool hidden) : previous_(rt::settings().deletedHidden) {
    rt::settings().deletedHidden = hidden;
  }
  ~DeletedRows() { rt::settings().deletedHidden = previous_; }
  DeletedRows(const DeletedRows&) = delete;
  DeletedRows& operator=(const DeletedRows&) = delete;

 private:
  bool previous_;
};

// A text field's value without its trailing blanks.
std::string textOf(db::WorkArea& area, std::string_view field);

}  // namespace engine_detail
