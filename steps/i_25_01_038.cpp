// Payroll components rebuilt on the new template; refund fields of the
// employment periods.
#include <set>

#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

// A row's values, przelew aside (the step sets it in every row), as one text.
std::string rowKey(db::WorkArea& a, const db::Structure& layout) {
  std::string key;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (rt::upper(layout[i].name) == "PRZELEW") continue;
    key += rt::textForm(a.get(static_cast<int>(i) + 1));
    key += '\x01';
  }
  return key;
}

// Rows of the template carried in again from the firm's table (a run of the
// step after one that had replaced p_alu.dbf already) are dropped, so the
// template's rows stand in the table once however often the step runs.
void dropTemplateRowsCarriedAgain(db::WorkArea& alu, const std::set<std::string>& templateRows,
                                  std::uint32_t templateRecords) {
  if (templateRows.empty()) return;
  const db::Structure layout = alu.structure();
  bool dropped = false;
  for (alu.go(templateRecords + 1); !alu.eof(); alu.skip()) {
    if (!templateRows.contains(rowKey(alu, layout))) continue;
    alu.deleteRecord();
    dropped = true;
  }
  if (dropped) alu.pack();
}

// alu.dbf is built complete beside the firm's p_alu.dbf and only then copied
// over it, so an error on the way leaves the old table in place. Both copies
// carry the memo file with its table.
void rebuildComponents(const std::string& cBaza, const std::string& cFirm) {
  frame::copyTemplate(cBaza, cFirm, "p_alu.dbf", "alu.dbf");
  db::WorkArea& alu = frame::open(cFirm, "alu.dbf", "alu");
  const db::Structure layout = alu.structure();
  std::set<std::string> templateRows;
  for (alu.goTop(); !alu.eof(); alu.skip()) templateRows.insert(rowKey(alu, layout));
  const std::uint32_t templateRecords = alu.recCount();
  if (!APPENDALL(cFirm + "p_alu.dbf")) frame::fail(rt::kErrRead, "Cannot import the rows", cFirm + "p_alu.dbf");
  dropTemplateRowsCarriedAgain(alu, templateRows, templateRecords);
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
// rebuilt always. A row of the firm's table that equals one of the template's
// (przelew aside) is not carried: the template's row stands for it, and a
// second run gives the same table also when the template holds rows.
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
