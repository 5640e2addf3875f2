// Payroll months: the sums of the 2025 "SWY" absences in p_f.dbf.
#include "domain/domain.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

struct AbsenceSums {
  double dr = 0, dk = 0, hours = 0, amount = 0;  // hours as hours.minutes
};

// The employee's p_n rows dated in that month of 2025 and booked to it, in
// tag order; the walk ends at the first row booked to another month.
AbsenceSums sumsOfMonth(db::WorkArea& pn, const std::string& lpp, const std::string& mc) {
  AbsenceSums s;
  const std::string rmc = "2025" + mc;
  if (!pn.seek(rt::Value(lpp + rmc))) return s;
  for (; !pn.eof() && rt::textSame(pn.get("lpp_p").text(), lpp) && rt::textSame(pn.get("rmc").text(), rmc);
       pn.skip()) {
    if (!rt::textEquals(pn.get("tzus").text(), "SWY")) continue;
    s.dr += pn.get("dr").num();
    s.dk += pn.get("dk").num();
    s.amount += pn.get("kwota").num();
    s.hours = G1_PLUS_G2(s.hours, pn.get("godz").num());
  }
  return s;
}

void fillAbsenceSums(const std::string& cFirm) {
  frame::rebuildTags(cFirm, "p_n");
  db::WorkArea& pn = frame::open(cFirm, "p_n.dbf", "pn", "lmc");
  db::WorkArea& ff = frame::open(cFirm, "p_f.dbf", "ff");
  for (ff.goTop(); !ff.eof(); ff.skip()) {
    const AbsenceSums s = sumsOfMonth(pn, ff.get("lpp_p").text(), ff.get("mc").text());
    if (s.hours <= 0.000001) continue;
    ff.put("swy_dk", rt::Value(s.dk));
    ff.put("swy_dr", rt::Value(s.dr));
    ff.put("swy_gn", rt::Value(G_TO_N(s.hours)));
    ff.put("swy_wyn", rt::Value(s.amount));
  }
  ZAMKNIJ("ff");
  ZAMKNIJ("pn");
}

}  // namespace

// Below 236 fields adds the four SWY fields to p_f.dbf and fills them, for
// every month row with "SWY" hours in 2025, from p_n.dbf (its tags rebuilt
// first); rebuilds p_f's tags always.
bool I_25_01_040(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("040", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "p_f.dbf", "ff") < 236) {
      frame::addFields(cFirm, "p_f.dbf",
                       {{"SWY_DK", 'N', 10, 0}, {"SWY_DR", 'N', 10, 0}, {"SWY_GN", 'N', 10, 2}, {"SWY_WYN", 'N', 10, 2}});
      fillAbsenceSums(cFirm);
    }
    frame::rebuildTags(cFirm, "p_f");
  });
}

}  // namespace steps
