#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

bool I_25_01_032(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("032", cFirm, cVersion, [] {});
}

}  // namespace steps
