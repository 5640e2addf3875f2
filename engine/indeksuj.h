// The full index rebuild of one firm folder over the firm index catalogue.
#pragma once

#include <string>

namespace engine {

// Rebuilds every index of the firm folder cDir (ends in "\") from nothing:
// deletes its CDX files, builds each catalogue table's tags, deletes the
// obsolete tables and marks every row of ntx.dbf (field ok). velmarch's
// variant runs in its own order, chosen by the program that runs. Indexes
// that fail are left as the rebuild leaves them; a missing or held ntx.dbf
// is a runtime error after every entry ran.
void INDEKSUJ(const std::string& cDir);

}  // namespace engine
