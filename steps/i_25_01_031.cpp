// Payroll formulas: room for longer texts in p_skld.dbf.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// While r1 of p_skld.dbf is narrower than 160, widens fields 16 to 19 to 165,
// carrying every row, the ones marked deleted with their mark. A table whose
// r1 is 160 or wider is left as it is. The four are known by their place in
// QOR's layout only: one there that is not a character field, or is longer
// already, stays, and the firm's report says so.
bool I_25_01_031(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("031", cFirm, cVersion, [&] {
    if (frame::fieldLength(cFirm, "p_skld.dbf", "psd", "r1") >= 160) return;
    frame::widenFields(cFirm, "p_skld.dbf",
                       frame::widenings(cFirm, "p_skld.dbf", "psd",
                                        {{{}, 16, 165}, {{}, 17, 165}, {{}, 18, 165}, {{}, 19, 165}}),
                       true);
  });
}

}  // namespace steps
