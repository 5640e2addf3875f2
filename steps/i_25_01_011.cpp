// Partners: room for a longer flat number.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Widens adres_nrd of wspolnik.dbf (found by name; QOR's layout has it 15th)
// to 10 while it is narrower than 9, and then rebuilds the table's tag; a
// table at 9 or wider is left as it is, and so is one whose adres_nrd is not
// a character field (the firm's report says so).
bool I_25_01_011(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("011", cFirm, cVersion, [&] {
    if (frame::fieldLength(cFirm, "wspolnik.dbf", "wsp", "adres_nrd") >= 9) return;
    const LengthChanges wider = frame::widenings(cFirm, "wspolnik.dbf", "wsp", {{"adres_nrd", 0, 10}});
    if (wider.empty()) return;
    frame::widenFields(cFirm, "wspolnik.dbf", wider);
    frame::rebuildTags(cFirm, "wspolnik");
  });
}

}  // namespace steps
