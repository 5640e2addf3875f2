// A full structural check of an index file, independent of the engine's
// page cache: what tests and repair tools use to prove a tree sound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/cdx.h"

namespace db::cdx::detail {

struct TagCheck {
  std::string name;
  std::uint64_t keys = 0;
  int levels = 0;
  std::uint64_t nodes = 0;
  std::uint64_t singleNodes = 0;  // nodes but the root holding one entry
};

struct CheckResult {
  std::vector<std::string> problems;  // empty: sound
  std::vector<TagCheck> tags;         // in header order
};

// types: the key type of each tag in header order (missing ones: character).
// records: the table's record count, when entries past it are to be found too.
CheckResult checkIndex(rt::OsFile& file, const std::vector<KeyType>& types = {},
                       std::optional<std::uint32_t> records = std::nullopt);

}  // namespace db::cdx::detail
