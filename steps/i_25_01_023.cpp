// ks_kor's field 30 grows to 40 characters.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Field 30 is known by its place in QOR's layout only: a field there that is
// not a character field, or already longer, stays, and the firm's report says so.
bool I_25_01_023(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("023", cFirm, cVersion, [&] {
    frame::widenFields(cFirm, "ks_kor.dbf", frame::widenings(cFirm, "ks_kor.dbf", "kor", {{{}, 30, 40}}));
    frame::rebuildTags(cFirm, "ks_kor");
  });
}

}  // namespace steps
