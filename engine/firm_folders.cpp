// The firm-folder check: install.dbf and public\firmy.dbf renumbered by record
// number, rows without a real firm folder marked deleted and their folders
// removed, rows of real firm folders recalled. A repair that no program calls.
#include <map>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/detail.h"
#include "engine/settings.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

using namespace rt::literals;

namespace engine {

namespace {

constexpr int kFirmTables = 100;

// The folder of a firm number in five columns; nullopt when the number names none.
std::optional<std::string> checkedFolder(const std::string& cBaza, double nr) {
  if (nr < 0 || nr > 99999 || nr != static_cast<double>(static_cast<long>(nr))) return std::nullopt;
  return cBaza + "firma" + rt::trimLeft(rt::str(nr, 5)) + "\\";
}

int tableCount(const std::string& folder) { return static_cast<int>(rt::directory(folder + "*.dbf").size()); }

void setDeleted(db::WorkArea& a, bool deleted) {
  if (deleted) {
    a.deleteRecord();
  } else if (a.deleted()) {
    a.recall();
  }
}

}  // namespace

void SPRAWDZ_KATALOGI(const std::string& cBaza) {
  engine_detail::DeletedRows shown(false);
  if (!OTWORZ(cBaza + "public\\", "firmy.dbf", "fr")) return;
  if (!OTWORZ(cBaza, "install.dbf", "ins")) {
    ZAMKNIJ("fr");
    return;
  }
  db::WorkArea& fr = *db::find("fr");
  db::WorkArea& ins = *db::find("ins");

  // The numbers the rows carry before any is changed: a folder belongs to the
  // row that names it, whatever its record number.
  std::map<std::uint32_t, double> numberOf;
  std::multimap<double, std::uint32_t> rowsNaming;
  for (ins.goTop(); !ins.eof(); ins.skip()) {
    numberOf[ins.recNo()] = ins.get("nr").num();
    rowsNaming.emplace(ins.get("nr").num(), ins.recNo());
  }
  auto namedByAnother = [&](std::uint32_t rec) {
    auto [from, to] = rowsNaming.equal_range(static_cast<double>(rec));
    for (auto it = from; it != to; ++it)
      if (it->second != rec) return true;
    return false;
  };

  ins.goTop();
  LICZNIK_RESTART(ins.recCount(),
                  settings().folderCheckTitleDotted ? "Sprawdzanie katalogów..."_852 : "Sprawdzanie katalogów"_852);
  for (; !ins.eof(); ins.skip()) {
    LICZNIK_STEP();
    const std::uint32_t rec = ins.recNo();
    const double old = numberOf[rec];
    const auto folder = checkedFolder(cBaza, rec);
    if (!folder) continue;
    if (old != rec) {
      // A row whose own folder is there keeps its number: renumbered, it would
      // name another folder and lose (or take over) the firm's books.
      const auto own = checkedFolder(cBaza, old);
      if (own && rt::folderExists(rt::left(*own, own->size() - 1))) continue;
    }
    ins.put("nr", static_cast<double>(rec));
    // A renumbered row never acts on a folder that another row names.
    const bool anothers = old != rec && namedByAnother(rec);
    const bool firm = !anothers && tableCount(*folder) >= kFirmTables;
    setDeleted(ins, !firm);
    if (!firm && !anothers) DEL_ALL_DIR(*folder);
    if (rec <= fr.recCount()) {
      fr.go(rec);
      fr.put("nr", static_cast<double>(rec));
      setDeleted(fr, !firm);
    }
  }
  ZAMKNIJ("fr");
  ZAMKNIJ("ins");
}

}  // namespace engine
