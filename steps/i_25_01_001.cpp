// Ledger start of the 2025 series: ks_dok and inf_fir (by the firm's flat-rate
// flag) come fresh from their templates, ks_kor and ks_kora get their new
// fields, and the three ledger tables get their tags back.
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// A flat-rate firm ("R" anywhere in ryczalt, either case) keeps its books in
// the flat-rate form of inf_fir.
bool flatRateFirm(const std::string& cFirm) {
  db::WorkArea& fir = frame::open(cFirm, "firma.dbf", "fir");
  const bool flatRate = rt::at("R", rt::upper(fir.get("ryczalt").text())) != 0;
  ZAMKNIJ("fir");
  return flatRate;
}

}  // namespace

bool I_25_01_001(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("001", cFirm, cVersion, [&] {
    frame::copyTemplate(cBaza, cFirm, "ks_dok.dbf");
    frame::addFields(cFirm, "ks_kor.dbf", {{"MAJATEK", 'C', 1, 0}, {"TYP_P", 'C', 1, 0}, {"LP", 'N', 10, 0}});
    frame::addFields(cFirm, "ks_kora.dbf", {{"LP", 'N', 10, 0}});
    frame::copyTemplate(cBaza, cFirm, flatRateFirm(cFirm) ? "rnf_fir.dbf" : "inf_fir.dbf", "inf_fir.dbf");
    frame::rebuildTags(cFirm, "ks_kor");
    frame::rebuildTags(cFirm, "ks_kora");
    frame::rebuildTags(cFirm, "ks_dok");
  });
}

}  // namespace steps
