// Fixed assets: the acceptance document number of an asset, and its tags.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Adds NR_OT to st_gn.dbf below 58 fields; rebuilds st_gn's tags always.
bool I_25_01_005(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("005", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "st_gn.dbf", "stg") < 58)
      frame::addFields(cFirm, "st_gn.dbf", {{"NR_OT", 'C', 40, 0}});
    frame::rebuildTags(cFirm, "st_gn");
  });
}

}  // namespace steps
