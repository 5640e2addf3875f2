// The full index rebuild of one firm folder over the firm index catalogue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Rebuilds every index of the firm folder cDir (ends in "\") from nothing:
// deletes the CDX files lying in it (not in its sub-folders), gives each
// catalogue table its tags in catalogue order (klient\klient in its own
// sub-folder; sld_buff and p_ald only when their data file exists), deletes
// the nine tables the database no longer uses, and sets ok in every row of
// ntx.dbf (alias entex) that the run shows, in the order the program's
// settings give (engine::settings().reindexPlan). A table that is
// missing, held or whose index cannot be built is left as the rebuild leaves
// it and the run goes on; ntx.dbf is marked all the same. A missing or held
// ntx.dbf is a runtime error, raised after every index and deletion ran.
// Returns nothing and shows nothing; keeps no table open.
void INDEKSUJ(const std::string& cDir);

// One action of the rebuild: a catalogue entry (1-based, as the catalogue
// numbers them) or the deletion of an obsolete file of the firm folder.
struct ReindexAction {
  enum Kind { Entry, Delete } kind;
  int entry = 0;
  std::string_view file;
};
// The actions between the CDX deletion and the marking of ntx.dbf, in order:
// the catalogue's, and velmarch's copy of it (cov_pom after st_wn, sld_buff
// after ks_dok, ppk_tree.dbf deleted after ppk_bufa).
const std::vector<ReindexAction>& reindexInCatalogueOrder();
const std::vector<ReindexAction>& reindexInVelmarchOrder();

}  // namespace engine
