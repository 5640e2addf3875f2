// Fuel prices: the firm's table comes whole from the template.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Replaces cpn.dbf (with its memo file, dropping its stale index file) by the
// template in cBaza's str\, whatever rows the firm's table held.
bool I_25_01_019(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("019", cFirm, cVersion, [&] { frame::copyTemplate(cBaza, cFirm, "cpn.dbf"); });
}

}  // namespace steps
