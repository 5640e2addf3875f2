#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

bool I_25_01_011(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("011", cFirm, cVersion, [] {});
}

}  // namespace steps
