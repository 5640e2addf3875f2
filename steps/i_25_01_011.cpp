// Partners: room for a longer flat number.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Widens wspolnik.dbf's 15th field, adres_nrd in QOR's layout, to 10 while
// adres_nrd is narrower than 9, and then rebuilds the table's tag; a table at
// 9 or wider is left as it is.
bool I_25_01_011(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("011", cFirm, cVersion, [&] {
    if (frame::fieldLength(cFirm, "wspolnik.dbf", "wsp", "adres_nrd") >= 9) return;
    frame::widenFields(cFirm, "wspolnik.dbf", {{15, 10}});
    frame::rebuildTags(cFirm, "wspolnik");
  });
}

}  // namespace steps
