// KSeF numbers of OSS sales: two fields of v_oss while it is below 49 fields,
// and the firm's ksef_p fresh from its template.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

bool I_25_01_043(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("043", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "v_oss.dbf", "vos") < 49)
      frame::addFields(cFirm, "v_oss.dbf", {{"NR_KSEF", 'C', 36, 0}, {"KSEF_SERW", 'C', 1, 0}});
    frame::copyTemplate(cBaza, cFirm, "ksef_p.dbf");
    frame::rebuildTags(cFirm, "v_oss");
  });
}

}  // namespace steps
