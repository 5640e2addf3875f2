// The calendar: the twelfth month's working days and days off.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Writes dr 20 and the days off into record 12 of p_cals.dbf, whatever its
// lpp_k and mc, then rebuilds the table's tag. A calendar of fewer than 12
// records is left unwritten (its tag is still rebuilt).
bool I_25_01_010(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("010", cFirm, cVersion, [&] {
    db::WorkArea& robo = frame::open(cFirm, "p_cals.dbf", "robo");
    if (robo.recCount() >= 12) {
      robo.go(12);
      robo.put("dr", rt::Value(20));
      robo.put("dw", rt::Value("6,7,13,14,20,21,24,25,26,27,28,"));
    }
    ZAMKNIJ("robo");
    frame::rebuildTags(cFirm, "p_cals");
  });
}

}  // namespace steps
