// Vehicle register: the CO2 emission of each vehicle.
#include <cmath>

#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// Electric vehicles emit nothing; fuel code 6 made from 2025 on is counted
// at 93.6, everything else at 120.
double emission(db::WorkArea& kss) {
  if (rt::textEquals(kss.get("rodzaj").text(), "E")) return 0;
  if (std::fabs(kss.get("cpn_t").num() - 6) < 0.000001 && rt::textCompare(kss.get("rok_prod").text(), "2025") >= 0)
    return 93.6;
  return 120.0;
}

}  // namespace

// Below 80 fields adds CO2 to sam_rej.dbf and fills it in every row; a table
// that has the field keeps its values. Rebuilds sam_rej's tag always.
bool I_25_01_042(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("042", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "sam_rej.dbf", "kss") < 80) {
      frame::addFields(cFirm, "sam_rej.dbf", {{"CO2", 'N', 10, 2}});
      db::WorkArea& kss = frame::open(cFirm, "sam_rej.dbf", "kss");
      for (kss.goTop(); !kss.eof(); kss.skip()) kss.put("co2", rt::Value(emission(kss)));
      ZAMKNIJ("kss");
    }
    frame::rebuildTags(cFirm, "sam_rej");
  });
}

}  // namespace steps
