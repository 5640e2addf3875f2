// Employment periods left open are closed by the employee's running end date;
// contract codes "99" get their second code.
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// The employee's periods in sort order: an open period that starts before
// the latest end date seen so far ends on that date. Setting p6 to the running
// date keeps the running date, so a second pass changes nothing.
void closePeriods(db::WorkArea& pa, const std::string& lpp) {
  rt::Value running = pa.get("p6");
  for (; !pa.eof() && rt::textSame(pa.get("lpp_p").text(), lpp); pa.skip()) {
    const rt::Value end = pa.get("p6");
    if (!rt::isEmpty(end)) running = end;
    else if (running.date() > pa.get("p5").date()) pa.put("p6", running);
  }
}

void closeOpenPeriods(const std::string& cFirm) {
  frame::rebuildTags(cFirm, "p_pa");
  db::WorkArea& pp = frame::open(cFirm, "p_p.dbf", "pp");
  db::WorkArea& pa = frame::open(cFirm, "p_pa.dbf", "pa", "ppp");
  for (pp.goTop(); !pp.eof(); pp.skip()) {
    const std::string lpp = pp.get("lpp").text();
    if (pa.seek(rt::Value(lpp))) closePeriods(pa, lpp);
  }
  ZAMKNIJ("pp");
  ZAMKNIJ("pa");
}

// A code exactly "99" (a wider field's "99 " is not) without its pair gets "1".
void fillSecondCode(db::WorkArea& area, std::string_view code, std::string_view second) {
  if (rt::textSame(area.get(code).text(), "99") && rt::isEmpty(area.get(second))) area.put(second, rt::Value("1"));
}

void fillContractCodes(const std::string& cFirm) {
  db::WorkArea& um = frame::open(cFirm, "p_um.dbf", "um");
  for (; !um.eof(); um.skip()) fillSecondCode(um, "ift", "ift2");
  ZAMKNIJ("um");

  if (rt::fileExists(cFirm + "p_ift.dbf")) {
    db::WorkArea& ift = frame::open(cFirm, "p_ift.dbf", "ift");
    for (; !ift.eof(); ift.skip()) {
      fillSecondCode(ift, "typ1", "t1");
      fillSecondCode(ift, "typ2", "t2");
      fillSecondCode(ift, "typ3", "t3");
    }
    ZAMKNIJ("ift");
  }
  frame::rebuildTags(cFirm, "p_um");
}

}  // namespace

// Closes the open employment periods of every employee of p_p.dbf in p_pa.dbf
// (tags rebuilt first), fills ift2 of p_um.dbf and the t fields of p_ift.dbf
// when that table exists (it is never created), and rebuilds p_um's tags.
bool I_25_01_009(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("009", cFirm, cVersion, [&] {
    closeOpenPeriods(cFirm);
    fillContractCodes(cFirm);
  });
}

}  // namespace steps
