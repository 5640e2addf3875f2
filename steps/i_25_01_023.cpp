// ks_kor's field 30 grows to 40 characters.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

bool I_25_01_023(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("023", cFirm, cVersion, [&] {
    frame::widenFields(cFirm, "ks_kor.dbf", {{30, 40}});
    frame::rebuildTags(cFirm, "ks_kor");
  });
}

}  // namespace steps
