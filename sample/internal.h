// What the generator's sources share. Internal to sample/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/error.h"
#include "storage/storage.h"

namespace sample::detail {

// The generator's failures are exceptions naming the file, never boxes.
[[noreturn]] void fail(const std::string& what);

// While it lives, a runtime error becomes a std::runtime_error with its text.
class Guard {
 public:
  Guard();

 private:
  rt::ErrorHandlerScope scope_;
};

// Deletes dbf with its memo and index files; a file that stays is a failure.
void removeTable(const std::string& dbf);
// INDEXON over the table of dbf; anything but done is a failure.
void buildIndex(const std::string& dbf, const std::vector<TagDef>& tags);
void writeFile(const std::string& path, std::string_view bytes);
void makeFolders(const std::string& folder);

}  // namespace sample::detail
