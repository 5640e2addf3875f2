// A full structural check of an index file, independent of the engine's
// page cache: what tests and repair tools use to prove a tree sound.
#pragma once

#include <cstdint>
#include <functional>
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

// The key the table's record recno makes for tag (its place in header
// order) into key; false when it makes none (a for-condition, unknown).
using RecordKey = std::function<bool(std::size_t tag, std::uint32_t recno, std::string& key)>;

// types: the key type of each tag in header order (missing ones: character).
// records: the table's record count, when entries past it are to be found too.
// recordKey, when given: each entry's key is compared with its record's (a
// key byte changed in a leaf keeps every order, and only seeks of it miss).
CheckResult checkIndex(rt::OsFile& file, const std::vector<KeyType>& types = {},
                       std::optional<std::uint32_t> records = std::nullopt, const RecordKey& recordKey = {});

}  // namespace db::cdx::detail
