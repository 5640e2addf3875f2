/*
 * Compares versions as right-trimmed text and writes text cut to the width the area's structure
 * gives the field.
 */
#include "engine/program_detail.h"

#include "platform/rt/text.h"

namespace engine_detail {

bool versionBelow(std::string_view a, std::string_view b) { return rt::trimRight(a) < rt::trimRight(b); }

void putText(db::WorkArea& area, int pos, std::string_view text) {
  const db::Structure s = area.structure();
  // Positions count from 1, the structure's elements from 0.
  const auto width = static_cast<std::size_t>(s[static_cast<std::size_t>(pos - 1)].len);
  area.put(pos, rt::Value(rt::left(text, width)));
}

}  // namespace engine_detail
