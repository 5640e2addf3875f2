// Helpers shared by the toolkit's sources; not for callers outside storage/.
#pragma once

#include <string>
#include <string_view>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/table/table.h"

namespace storage_detail {

inline void pause(int hundredths) { rt::clock().pause(hundredths); }

// The memo file of a data file: its extension (of the file name, never of a
// folder) replaced by ".fpt", or ".fpt" appended when it has none.
inline std::string memoPathOf(std::string_view dbf) { return rt::withExtension(dbf, ".fpt"); }
// A 1250 file name in lower case, the Polish letters included (lowered in 852);
// a character that has no 852 twin is kept as it is.
std::string lowerFileName(std::string_view ansiName);

// A drive, the current drive's root or a network share as a whole ("C:\",
// "C:", "\", "\\server\share"): "everything in it" would be a whole disk.
bool isRootFolder(const std::string& path);

// Selects alias; a missing work area is the caller's runtime error.
db::WorkArea& need(std::string_view alias);

// Puts the table newDbf (with its memo file, when it has one) in place of
// targetDbf. The old files are renamed aside first and deleted only after the
// new ones are in place; any failed step puts the old ones back. A new table
// in another folder is first copied beside the target.
bool replaceTable(const std::string& newDbf, const std::string& targetDbf);

// Deletes a data file together with its memo file.
void deleteTableFiles(const std::string& dbf);

}  // namespace storage_detail
