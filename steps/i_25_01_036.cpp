// Payroll settings: room for a longer text in p_fcfg.dbf.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// While pimp of p_fcfg.dbf is narrower than 180, widens field 5 to 200,
// carrying every row, the ones marked deleted with their mark; a field 5 that
// is not a character field, or is longer already, stays and is reported.
bool I_25_01_036(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("036", cFirm, cVersion, [&] {
    if (frame::fieldLength(cFirm, "p_fcfg.dbf", "robo", "pimp") >= 180) return;
    frame::widenFields(cFirm, "p_fcfg.dbf", frame::widenings(cFirm, "p_fcfg.dbf", "robo", {{{}, 5, 200}}), true);
  });
}

}  // namespace steps
