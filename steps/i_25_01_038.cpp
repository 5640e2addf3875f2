// Payroll components rebuilt on the new template; refund fields of the
// employment periods.
#include "platform/rt/error.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// alu.dbf is built complete beside the firm's p_alu.dbf and only then copied
// over it, so an error on the way leaves the old table in place. Both copies
// carry the memo file with its table.
void rebuildComponents(const std::string& cBaza, const std::string& cFirm) {
  frame::copyTemplate(cBaza, cFirm, "p_alu.dbf", "alu.dbf");
  frame::open(cFirm, "alu.dbf", "alu");
  if (!APPENDALL(cFirm + "p_alu.dbf")) frame::fail(rt::kErrRead, "Cannot import the rows", cFirm + "p_alu.dbf");
  db::WorkArea& alu = db::area();
  alu.evalAll([&] { alu.put("przelew", rt::Value("T")); });
  ZAMKNIJ("alu");
  if (!COPY_TABLE(cFirm + "alu.dbf", cFirm + "p_alu.dbf"))
    frame::fail(rt::kErrCreate, "Cannot replace the table", cFirm + "p_alu.dbf");
}

}  // namespace

// Every run: p_alu.dbf becomes the template of cBaza's str\ holding the old
// table's rows (by field name; rows marked deleted are not carried) with
// przelew "T"; the work copy alu.dbf stays in the firm folder. Below 68 fields
// p_pa.dbf gets REF_OD, REF_DO and REF_KW. The tags of p_alu and p_pa are
// rebuilt always. The template is empty, so a second run gives the same table.
bool I_25_01_038(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("038", cFirm, cVersion, [&] {
    rebuildComponents(cBaza, cFirm);
    if (frame::fieldCount(cFirm, "p_pa.dbf", "pa") < 68)
      frame::addFields(cFirm, "p_pa.dbf", {{"REF_OD", 'C', 6, 0}, {"REF_DO", 'C', 6, 0}, {"REF_KW", 'N', 10, 2}});
    frame::rebuildTags(cFirm, "p_alu");
    frame::rebuildTags(cFirm, "p_pa");
  });
}

}  // namespace steps
