// The kit's version records read and judged, and a table's fault told by
// its cause, for the checks both programs make before they change anything.
#include "engine/refusals.h"

#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"

using namespace rt::literals;

namespace engine {

// The name is pasted in verbatim, so a caller can pass a longer phrase, as readRecord does. Only
// the pieces with Polish letters need the 852 literal; plain ASCII is the same in that code page.
std::string tableFaultText(TableFault fault, std::string_view file852) {
  const std::string f(file852);
  switch (fault) {
    case TableFault::kMissing:
      return "Brak pliku " + f;
    case TableFault::kEmpty:
      return "Plik " + f + " jest pusty";
    case TableFault::kDamaged:
      return "Plik " + f + std::string(" jest uszkodzony (nie jest tabelą albo jest niepełny)"_852);
    case TableFault::kHeld:
      return "Plik " + f + std::string(" jest otwarty w innym programie (np. w QOR na innym stanowisku)"_852);
    case TableFault::kWriteDenied:
      return std::string("Brak uprawnień do zapisu pliku "_852) + f + " (plik lub katalog tylko do odczytu)";
    case TableFault::kNone:
    case TableFault::kOther:
      break;
  }
  return {};
}

namespace {

// The field's position when the area has it as text, else 0.
int textField(db::WorkArea& a, std::string_view name) {
  // Field positions count from 1 and the structure from 0. The test for 0 must come first, or pos
  // - 1 would index before the first field.
  const int pos = a.fieldPos(name);
  if (pos == 0 || a.structure()[static_cast<std::size_t>(pos - 1)].type != 'C') return 0;
  return pos;
}

// One record of the kit: nullopt with out filled, or what is wrong with it.
std::optional<KitRecordProblem> readRecord(const std::string& cKit, const std::string& name, bool withOk,
                                           KitRecord& out) {
  const std::string path = cKit + name;
  const std::string named = name + " zestawu instalacyjnego";
  auto problem = [&](TableFault fault, std::string text) { return KitRecordProblem{name, fault, std::move(text)}; };
  // The cause is asked for before the table is opened, because a failed db::use below gives only a
  // general text.
  const TableFault fault = TABLE_FAULT(path);
  if (fault == TableFault::kMissing)
    return problem(fault, "Zestaw instalacyjny nie zawiera pliku " + name);
  if (fault != TableFault::kNone) {
    std::string text = tableFaultText(fault, named);
    // kOther has no text of its own, so the general sentence stands in for it.
    if (text.empty()) text = std::string("Nie można otworzyć pliku "_852) + named;
    return problem(fault, text);
  }
  constexpr const char* kAlias = "KITREC";
  // Set inside the lambda, whose returns leave only the lambda and still reach the clean-up below.
  std::optional<KitRecordProblem> wrong;
  rt::ErrorPtr err = rt::trapped([&] {
    if (!db::use(path, kAlias, true, true)) {
      wrong = problem(TableFault::kOther, std::string("Nie można otworzyć pliku "_852) + named);
      return;
    }
    db::WorkArea& a = db::area();
    a.goTop();
    if (a.eof()) {
      wrong = problem(TableFault::kNone, "Plik " + named + std::string(" nie zawiera żadnego rekordu"_852));
      return;
    }
    // The first three names run parallel to values. The fourth, ok, is only checked for presence
    // and type, which is why the copy below stops at i < 3.
    std::vector<std::string_view> fields{"rok", "qor", "baza"};
    if (withOk) fields.push_back("ok");
    std::string* values[] = {&out.rok, &out.qor, &out.baza};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const int pos = textField(a, fields[i]);
      if (pos == 0) {
        wrong = problem(TableFault::kNone, "Plik " + named + " nie ma pola tekstowego " + std::string(fields[i]));
        return;
      }
      if (i < 3) *values[i] = rt::trimRight(a.get(pos).text());
    }
    // A blank qor is refused for wk.dbf only; wb.dbf may leave it blank.
    if (out.baza.empty() || (!withOk && out.qor.empty()))
      wrong = problem(TableFault::kNone, "Plik " + named + std::string(" nie podaje wersji"_852));
  });
  // Placed after the trap so that it runs on success, on an early return and after a raised error.
  // The alias is not found when the table never opened.
  if (db::WorkArea* a = db::find(kAlias)) a->close();
  db::selectNone();
  // A raised error outranks whatever wrong holds and is reported as a damaged table.
  if (err) return problem(TableFault::kDamaged, tableFaultText(TableFault::kDamaged, named));
  return wrong;
}

}  // namespace

std::optional<KitRecordProblem> readKitRecords(const std::string& cKit, KitRecords& out) {
  // wb.dbf is not looked at once wk.dbf has a problem. When wb.dbf is the one refused, out.wk is
  // already filled, so out counts only with nullopt.
  if (std::optional<KitRecordProblem> p = readRecord(cKit, "wk.dbf", false, out.wk)) return p;
  return readRecord(cKit, "wb.dbf", true, out.wb);
}

}  // namespace engine
