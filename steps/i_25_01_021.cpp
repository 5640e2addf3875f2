// Payroll bills: the payout, cost and flag fields.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Below 22 fields adds the eight fields to p_us.dbf that it lacks (names
// compared without regard to case) and sets wyplata, is_k, is_z52, is_p and
// is_r in every row; rebuilds p_us's tags always.
bool I_25_01_021(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("021", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "p_us.dbf", "pus") < 22) {
      frame::addFields(cFirm, "p_us.dbf",
                       {{"Koszty", 'N', 12, 2},
                        {"Podatek", 'N', 12, 2},
                        {"wyplata", 'N', 12, 2},
                        {"is_k", 'C', 1, 0},
                        {"is_p", 'C', 1, 0},
                        {"is_r", 'C', 1, 0},
                        {"zus52", 'N', 12, 2},
                        {"is_z52", 'C', 1, 0}});
      db::WorkArea& pus = frame::open(cFirm, "p_us.dbf", "pus");
      for (; !pus.eof(); pus.skip()) {
        pus.put("wyplata", pus.get("kwota"));
        for (const char* flag : {"is_k", "is_z52", "is_p"}) pus.put(flag, rt::Value("N"));
        pus.put("is_r", rt::Value(pus.get("ror").num() > 0.001 ? "T" : "N"));
      }
      ZAMKNIJ("pus");
    }
    frame::rebuildTags(cFirm, "p_us");
  });
}

}  // namespace steps
