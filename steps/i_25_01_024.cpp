// Payroll bills: the flat-rate tax and the health contribution recomputed.
#include "domain/domain.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// A bill under the flat rate (is_p "T") pays 9 % health contribution and 12 %
// tax of the amount in whole units; the rest goes by transfer when the bill
// had one, in cash otherwise.
void recompute(db::WorkArea& pus) {
  const double kwota = pus.get("kwota").num();
  pus.put("wyplata", rt::Value(kwota));
  pus.put("is_k", rt::Value("N"));
  pus.put("koszty", rt::Value(0));
  if (!rt::textEquals(pus.get("is_p").text(), "T")) return;
  pus.put("is_z52", rt::Value("T"));
  pus.put("zus52", rt::Value(ROUND2(kwota * 0.09)));
  pus.put("podatek", rt::Value(ROUND2(0.12 * ROUND2(kwota, 0), 0)));
  const double wyplata = kwota - pus.get("podatek").num() - pus.get("zus52").num();
  pus.put("wyplata", rt::Value(wyplata));
  pus.put("fp", rt::Value(0));
  const bool transfer = pus.get("ror").num() > 0.000001;
  pus.put("ror", rt::Value(transfer ? pus.get("wyplata").num() : 0.0));
  pus.put("gotowka", rt::Value(transfer ? 0.0 : pus.get("wyplata").num()));
}

}  // namespace

// Below 24 fields adds zus52 and is_z52 to p_us.dbf where it lacks them
// (after the payout fields' step a 22-field table has both and gets none)
// and recomputes every row; rebuilds p_us's tags always.
bool I_25_01_024(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("024", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "p_us.dbf", "pus") < 24) {
      frame::addFields(cFirm, "p_us.dbf", {{"zus52", 'N', 12, 2}, {"is_z52", 'C', 1, 0}});
      db::WorkArea& pus = frame::open(cFirm, "p_us.dbf", "pus");
      for (; !pus.eof(); pus.skip()) recompute(pus);
      ZAMKNIJ("pus");
    }
    frame::rebuildTags(cFirm, "p_us");
  });
}

}  // namespace steps
