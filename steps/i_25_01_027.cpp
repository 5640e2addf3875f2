// Small-business records: three tables come whole from the templates.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Replaces sme_ewi.dbf, sme_cfg.dbf and sme_zw.dbf by their templates in
// cBaza's str\, then gives sme_ewi and sme_zw their tags; sme_cfg has none.
// The firm index catalogue does not list these tables, so the tags are named here.
bool I_25_01_027(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("027", cFirm, cVersion, [&] {
    for (const char* table : {"sme_ewi.dbf", "sme_cfg.dbf", "sme_zw.dbf"}) frame::copyTemplate(cBaza, cFirm, table);
    frame::rebuildTags(cFirm, "sme_ewi");
    frame::rebuildTags(cFirm, "sme_zw");
  });
}

}  // namespace steps
