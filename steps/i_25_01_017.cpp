// Payroll formulas: the seniority identifiers MC_STAZ and ROK_STAZ got new
// names, so the formula texts that use them are rewritten.
#include <optional>

#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

using rt::literals::operator""_852;

struct Renames {
  std::string_view months, years;  // what MC_STAZ and ROK_STAZ become
};
constexpr Renames kFunctions{"M_STAZ(B)", "R_STAZ(B)"};
constexpr Renames kVariables{"MSTAZB", "RSTAZB"};

// The text in upper case with the identifiers replaced, or nothing when
// neither occurs (the field then keeps its own letter case).
std::optional<std::string> renamed(std::string_view text, const Renames& r) {
  std::string u = rt::upper(rt::trimRight(text));
  bool changed = false;
  if (rt::at("MC_STAZ", u)) {
    u = rt::strTran(u, "MC_STAZ", r.months);
    changed = true;
  }
  if (rt::at("ROK_STAZ", u)) {
    u = rt::strTran(u, "ROK_STAZ", r.years);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return u;
}

// A rewritten formula that no longer fits its field is not cut: a formula cut
// short would compute something else. The field keeps its old text and the
// firm's report names it, so the user can shorten it.
void reportTooLong(const std::string& table, std::uint32_t recno, int field) {
  std::string line = "Tabela " + table + ", rekord " + std::to_string(recno) + ", pole " + std::to_string(field);
  line += ": formuła po zmianie nazw MC_STAZ i ROK_STAZ nie mieści się w polu; "
          "pozostawiono ją bez zmian, popraw ją ręcznie."_852;
  context().terr.push_back(line);
}

// Fields first..first+3 take the function names, the next four the variable names.
void renameInTable(const std::string& cFirm, const std::string& table, std::string_view alias, int first) {
  db::WorkArea& area = frame::open(cFirm, table, alias);
  const db::Structure layout = area.structure();
  for (; !area.eof(); area.skip()) {
    for (int pos = first; pos < first + 8; ++pos) {
      const rt::Value value = area.get(pos);
      if (!value.isText()) continue;
      const auto text = renamed(value.text(), pos < first + 4 ? kFunctions : kVariables);
      if (!text) continue;
      const db::FieldDef& f = layout[static_cast<std::size_t>(pos - 1)];
      if (f.type == 'C' && static_cast<int>(text->size()) > f.len) {
        reportTooLong(table, area.recNo(), pos);
        continue;
      }
      area.put(pos, rt::Value(*text));
    }
  }
  ZAMKNIJ(std::string(alias));
}

}  // namespace

// Rewrites fields 16 to 23 of p_skld.dbf and 7 to 14 of p_sklm.dbf in every
// row: a text that names MC_STAZ or ROK_STAZ, in any case, is written back in
// upper case with the new names; other texts stay as they are. A second run
// finds no old name and changes nothing.
bool I_25_01_017(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("017", cFirm, cVersion, [&] {
    renameInTable(cFirm, "p_skld.dbf", "psd", 16);
    renameInTable(cFirm, "p_sklm.dbf", "psm", 7);
  });
}

}  // namespace steps
