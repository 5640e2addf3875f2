// What the engine's program-folder and speed code share inside the module:
// versions compared as text and fields written the way the table engine of
// the stored files cuts them.
#pragma once

#include <string>
#include <string_view>

#include "platform/table/table.h"

namespace engine_detail {

// The kit folder: the current folder.
inline constexpr const char* kKit = ".\\";

// a < b for version texts, trailing blanks ignored.
bool versionBelow(std::string_view a, std::string_view b);

// Writes text into the character field at pos, cut to the field's width as
// the stored files' own engine does (ours refuses a text that does not fit).
void putText(db::WorkArea& area, int pos, std::string_view text);

}  // namespace engine_detail
