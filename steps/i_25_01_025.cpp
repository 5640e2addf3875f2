// Partners' social-insurance rows: rows of partners who are gone are removed.
#include <set>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// The partners' identifiers, trailing blanks dropped, as the run compares them.
std::set<std::string> partnerIds(const std::string& cFirm) {
  std::set<std::string> ids;
  db::WorkArea& wsp = frame::open(cFirm, "wspolnik.dbf", "wsp");
  for (; !wsp.eof(); wsp.skip()) {
    const rt::Value id = wsp.get("lpp_o");
    if (!rt::isEmpty(id)) ids.insert(rt::trimRight(id.text()));
  }
  ZAMKNIJ("wsp");
  return ids;
}

}  // namespace

// Only when skl_52r.dbf exists: marks deleted every row whose lpp_o names no
// partner of wspolnik.dbf (an empty lpp_o included) and packs the table when
// a row was marked. A partner table that is missing or cannot be opened is a
// runtime error before any row is marked: it never counts as a firm without
// partners. A second run finds every row matched and changes nothing.
bool I_25_01_025(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("025", cFirm, cVersion, [&] {
    if (!rt::fileExists(cFirm + "skl_52r.dbf")) return;
    const std::set<std::string> partners = partnerIds(cFirm);
    db::WorkArea& z52 = frame::open(cFirm, "skl_52r.dbf", "z52");
    bool marked = false;
    for (z52.goTop(); !z52.eof(); z52.skip()) {
      if (partners.count(rt::trimRight(z52.get("lpp_o").text()))) continue;
      z52.deleteRecord();
      marked = true;
    }
    if (marked) z52.pack();
    ZAMKNIJ("z52");
  });
}

}  // namespace steps
