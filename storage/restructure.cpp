// Adding fields and widening fields of one closed table. The new table is
// built complete beside the old one and swapped in by renaming; the old data
// is removed only once the new is in place.
#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::deleteTableFiles;
using storage_detail::need;
using storage_detail::pause;
using storage_detail::recoverTable;
using storage_detail::Restructure;
using storage_detail::retried;

namespace {

// Shows deleted records for the length of a rebuild; they are hidden again on
// every way out, as the rest of the run expects.
class ShowDeleted {
 public:
  explicit ShowDeleted(bool show) { rt::settings().deletedHidden = !show; }
  ~ShowDeleted() { rt::settings().deletedHidden = true; }
  ShowDeleted(const ShowDeleted&) = delete;
  ShowDeleted& operator=(const ShowDeleted&) = delete;
};

bool hasField(const db::Structure& s, const std::string& name) {
  const std::string wanted = rt::upper(name);
  return std::any_of(s.begin(), s.end(), [&](const db::FieldDef& f) { return rt::upper(f.name) == wanted; });
}

// Length changes for positions the table has; true when one changed a length.
bool applyLengths(db::Structure& s, const LengthChanges& changes) {
  bool changed = false;
  for (const auto& [pos, len] : changes) {
    if (pos < 1 || pos > static_cast<int>(s.size())) continue;
    if (s[pos - 1].len != len) {
      s[pos - 1].len = len;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool DODAJ_POLE(const db::Structure& aFields, const std::optional<rt::Array>& aStart, const std::string& cDir,
                const std::string& cName, const LengthChanges& aLen) {
  const std::string name = storage_detail::lowerFileName(cName);  // a 1250 path
  const std::string newFile = cDir + "x" + name;  // the new structure

  OTWORZ(cDir, name, "robo");
  db::Structure structure = need("robo").structure();
  if (!aLen.empty()) applyLengths(structure, aLen);

  // Existing names are upper case; the list may spell them otherwise.
  std::vector<std::pair<int, rt::Value>> starts;
  db::Structure missing;
  for (std::size_t i = 0; i < aFields.size(); ++i) {
    if (hasField(structure, aFields[i].name) || hasField(missing, aFields[i].name)) continue;
    missing.push_back(aFields[i]);
    const rt::Value start = aStart && i < aStart->size() ? (*aStart)[i] : rt::Value();
    if (!start.isNil()) starts.push_back({static_cast<int>(structure.size() + missing.size()), start});
  }
  if (missing.empty()) {
    ZAMKNIJ("robo");
    return true;
  }

  const std::string table = need("robo").path();
  Restructure restructure(cDir + name, {newFile});
  ZAMKNIJ("robo");
  if (!restructure.ok()) return false;
  structure.insert(structure.end(), missing.begin(), missing.end());
  if (!LBCREATE(newFile, structure)) return false;

  // Every visible record with its values as they are, the new fields' start
  // values after them; the old table is read as it stands, in record order.
  OTWORZ(cDir, "x" + name, "robo1");
  need("robo1").appendByPosition(table, starts);
  need("robo1").commit();
  ZAMKNIJ("robo1");

  return restructure.replaceWith(newFile);  // failed: the old table stays
}

bool ZMIEN_DL_POLA(const std::string& cDir, const std::string& cName, const LengthChanges& aLen,
                   std::optional<bool> lKeepDeleted) {
  recoverTable(cDir + cName);
  if (!rt::fileExists(cDir + cName)) return false;
  const std::string work = storage::settings().lengthChangeWorksInTemp ? "..\\temp\\" + cName : cDir + "a" + cName;
  deleteTableFiles(work);
  const bool keepDeleted = lKeepDeleted.value_or(false);
  ShowDeleted visibility(keepDeleted);

  OTWORZ(cDir, cName, "robo0");
  db::Structure structure = need("robo0").structure();
  if (!applyLengths(structure, aLen)) {
    ZAMKNIJ("robo0");
    return true;
  }
  Restructure restructure(cDir + cName, {work});
  if (!restructure.ok() || !LBCREATE(work, structure)) {
    ZAMKNIJ("robo0");
    return false;
  }
  const std::string table = need("robo0").path();
  OTWORZ(rt::folderOf(work), rt::nameOf(work), "robo1");
  // Deleted records are hidden unless kept, and then carry their flag.
  need("robo1").appendByPosition(table);
  ZAMKNIJ("robo0");
  need("robo1").commit();
  ZAMKNIJ("robo1");
  // The memo file travels with the data file, so memo pointers stay valid.
  return restructure.replaceWith(work);  // failed: the work table stays for inspection
}

bool DODAJ_POLA(const std::string& cDir, const std::string& cName, const db::Structure& aFields) {
  const std::string table = cDir + cName;
  recoverTable(table);
  if (!rt::fileExists(table)) return true;
  const std::string copyFile = cDir + "stary.dbf";  // the old records, kept after the call
  const std::string newFile = cDir + "x" + cName;
  for (int attempt = 1; attempt <= storage::settings().keptCopyDeletes; ++attempt)
    if (DEL_FILE(copyFile)) break;
  pause(10);

  db::Structure structure;
  {
    ShowDeleted visibility(true);
    OTWORZ(cDir, cName, "ala");
    db::WorkArea& ala = need("ala");
    structure = ala.structure();
    ala.copyTo(copyFile);
    ZAMKNIJ("ala");
  }
  db::Structure missing;
  for (const db::FieldDef& f : aFields)
    if (!hasField(structure, f.name) && !hasField(missing, f.name)) missing.push_back(f);
  if (missing.empty()) return true;
  structure.insert(structure.end(), missing.begin(), missing.end());

  ShowDeleted visibility(true);
  const storage::Retries& patience = storage::settings().restructureStep;
  if (!retried(patience, [&] { return S_OTWORZ(cDir, "stary.dbf", "stary0"); })) return false;

  // The new table is made under a work name; the old one stays until it is complete.
  Restructure restructure(table, {newFile});
  if (!restructure.ok()) {
    rt::trapped([] { ZAMKNIJ("stary0"); });
    return false;
  }
  deleteTableFiles(newFile);
  const bool created = retried(patience, [&] { return !rt::trapped([&] { db::createTable(newFile, structure); }); });
  if (created) pause(storage::settings().restructureSettleHundredths);
  const bool opened = created && retried(patience, [&] { return OTWORZ(cDir, "x" + cName, "nowy"); });
  bool imported = false;
  if (opened) imported = !rt::trapped([&] { need("nowy").appendFrom(copyFile); });
  rt::trapped([] {
    ZAMKNIJ("nowy");
    ZAMKNIJ("stary0");
  });
  if (!imported || !restructure.replaceWith(newFile)) {
    deleteTableFiles(newFile);
    return false;
  }
  return true;
}

rt::Array WEZ_REKORD(const rt::Value& blank) {
  if (blank.isNil()) return WEZ_REK();
  db::WorkArea& area = db::area();
  const std::uint32_t here = area.recNo();
  area.go(area.recCount() + 1);  // the blank record past the last one
  rt::Array values = WEZ_REK();
  area.go(here);
  return values;
}

void PUT_REKORD(const rt::Array& aValues, std::optional<int> nLimit) {
  db::WorkArea& area = db::area();
  int n = std::min(static_cast<int>(aValues.size()), area.fieldCount());
  if (nLimit) n = std::min(n, *nLimit);
  for (int i = 1; i <= n; ++i) area.put(i, aValues[i - 1]);
}

bool SA_POLA(const std::string& cDir, const std::string& cName, const std::vector<std::string>& aNames) {
  if (!rt::fileExists(cDir + cName)) return true;
  // A table we cannot hold cannot tell us its fields.
  if (!OTWORZ(cDir, cName, "rob")) return false;
  const db::Structure structure = need("rob").structure();
  ZAMKNIJ("rob");
  return std::all_of(aNames.begin(), aNames.end(), [&](const std::string& n) { return hasField(structure, n); });
}
