// Mail dates of VAT returns (v_data), ledger links of cash and bank documents
// (rk_dok), the firm's old transfer template set aside so the kit's takes its
// place, and employees' notes carried over to the record each one points to.
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// "PRACOWNIK" right-aligned in the ten characters of uwagi's modul.
constexpr std::string_view kEmployeeModule = " PRACOWNIK";

// The part of an employee note's key after its module: "F", the firm's number
// in four digits and the record key, right-aligned in 20. A firm number that
// four digits cannot hold would give another firm's key: refused.
std::string noteRecordKey(const std::string& recordKey) {
  const int firm = rt::vars().num_fir;
  if (firm < 0 || firm > 9999)
    frame::fail(rt::kErrArg, "Firm number " + std::to_string(firm) + " does not fit a note key");
  return rt::padLeft("F" + rt::padLeft(std::to_string(firm), 4, '0') + recordKey, 20);
}

std::string noteKey(const std::string& recordKey) { return std::string(kEmployeeModule) + noteRecordKey(recordKey); }

// The set-aside copy is the firm's only way back to its own template, so the
// template goes only once its copy is made. A template that stays (its copy
// or its deletion failed) is a line in the firm's report, and the step goes
// on: the firm's data does not depend on it.
void setAsideTransferTemplate(const std::string& cFirm) {
  using rt::literals::operator""_852;
  const std::string rtf = cFirm + "zest\\p_swp.rtf";
  if (!rt::fileExists(rtf)) return;
  if (!FCOPY(rtf, rtf + ".bak")) {
    context().terr.push_back(std::string("Nie udało się skopiować pliku zest\\p_swp.rtf do zest\\p_swp.rtf.bak; "
                                         "plik pozostawiono bez zmian."_852));
  } else if (!DEL_FILE(rtf)) {
    context().terr.push_back(std::string("Nie udało się usunąć pliku zest\\p_swp.rtf (jego kopia jest w "
                                         "zest\\p_swp.rtf.bak); usuń go ręcznie."_852));
  }
}

// A note of an employee record goes to the record its lpp_p names, unless a
// note there already has text; the employee's own note stays as it is.
void carryEmployeeNotes(const std::string& cFirm) {
  db::WorkArea& uwagi = frame::open(cFirm, "uwagi.dbf", "uwagi", "lpp");
  db::WorkArea& up = frame::open(cFirm, "p_up.dbf", "up");
  for (up.goTop(); !up.eof(); up.skip()) {
    const std::string target = up.get("lpp_p").text();
    if (rt::isBlank(target)) continue;
    if (!uwagi.seek(rt::Value(noteKey(up.get("lpp").text())), false)) continue;
    const rt::Value text = uwagi.get("tresc");
    if (rt::isEmpty(text)) continue;
    if (uwagi.seek(rt::Value(noteKey(target)), false)) {
      if (rt::isEmpty(uwagi.get("tresc"))) uwagi.put("tresc", text);
      continue;
    }
    frame::append(uwagi);
    uwagi.put("modul", rt::Value(kEmployeeModule));
    uwagi.put("lpp", rt::Value(noteRecordKey(target)));
    uwagi.put("tresc", text);
  }
  ZAMKNIJ("uwagi");
  ZAMKNIJ("up");
}

}  // namespace

bool I_25_01_044(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("044", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "v_data.dbf", "vdat") < 82)
      frame::addFields(cFirm, "v_data.dbf", {{"DATA0_ML", 'D', 8, 0}, {"DATA1_ML", 'D', 8, 0}, {"REPLY_ML", 'D', 8, 0}});
    if (frame::fieldCount(cFirm, "rk_dok.dbf", "rkd") < 27)
      frame::addFields(cFirm, "rk_dok.dbf", {{"R_TO_R", 'C', 1, 0}, {"lpp_rach", 'C', 10, 0}, {"lpp_dokp", 'C', 10, 0}},
                       rt::Array{rt::Value("N"), rt::Value(""), rt::Value("")});
    frame::rebuildTags(cFirm, "rk_dok");
    setAsideTransferTemplate(cFirm);
    frame::rebuildTags(cFirm, "uwagi");
    carryEmployeeNotes(cFirm);
  });
}

}  // namespace steps
