// Currency of a ledger document: four fields of ks_dok, added while the table
// is below its 92 fields; its tags are rebuilt either way.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

bool I_25_01_032(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("032", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "ks_dok.dbf", "dok") < 92)
      frame::addFields(cFirm, "ks_dok.dbf",
                       {{"Wal", 'C', 3, 0}, {"Dwal", 'D', 8, 0}, {"Kwal", 'N', 12, 2}, {"Kurs", 'N', 12, 8}});
    frame::rebuildTags(cFirm, "ks_dok");
  });
}

}  // namespace steps
