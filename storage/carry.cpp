// Carrying a table's records into the structure of a newer template, by
// field position or by field name, and turning numeric ids into ten-digit
// text. Every rebuilt table replaces the old one together with its memo file.
#include <algorithm>
#include <cmath>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::deleteTableFiles;
using storage_detail::memoPathOf;
using storage_detail::need;
using storage_detail::recoverTable;
using storage_detail::Restructure;
using storage_detail::retried;

namespace {

// The number rounded to a whole number, ten digits with leading zeros.
std::string idText(double x) { return rt::strZero(rt::roundHalfAway(x, 0), 10); }

// Copies a table file and, when the source has one, its memo file.
bool copyTable(const std::string& srcDbf, const std::string& dstDbf) {
  if (!FCOPY(srcDbf, dstDbf)) return false;
  const std::string srcFpt = memoPathOf(srcDbf);
  // The data file is already across here, so true means that both halves arrived, and a failed
  // memo copy fails the whole call.
  if (rt::fileExists(srcFpt)) return FCOPY(srcFpt, memoPathOf(dstDbf));
  DEL_FILE(memoPathOf(dstDbf));  // a memo left from an earlier copy would not belong to it
  return true;
}

// A single text is searched for the field's name, so the text "ID_KON" picks both ID_KON and ID,
// while a list needs the whole name. Case does not count, as both sides are put in capitals first.
bool isIdName(const IdNames& ids, const std::string& fieldName) {
  const std::string name = rt::upper(fieldName);
  if (const auto* text = std::get_if<std::string>(&ids)) return rt::at(name, rt::upper(*text)) > 0;
  const auto& list = std::get<std::vector<std::string>>(ids);
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return rt::upper(n) == name; });
}

}  // namespace

// The target's own records are marked deleted, not removed, and the source's are added after them:
// 3 old and 2 carried records leave 5, the first 3 marked. Fields are paired by position, whatever
// their names.
bool APPENDFROM(const std::string& cDstDir, const std::string& cDstName, const std::string& cSrcDir,
                const std::string& cSrcName) {
  if (!OTWORZ(cDstDir, cDstName, "a1")) return false;
  db::WorkArea& target = need("a1");
  for (target.goTop(); !target.eof(); target.skip()) target.deleteRecord();
  if (!OTWORZ(cSrcDir, cSrcName, "a0")) {
    ZAMKNIJ("a1");
    return false;
  }
  db::WorkArea& source = need("a0");
  // The shorter structure sets the limit: 2 source fields going into 3 target fields give n = 2,
  // and the third stays blank.
  const int n = std::min(source.fieldCount(), need("a1").fieldCount());
  need("a0");
  for (source.goTop(); !source.eof(); need("a0").skip()) {
    rt::Array values;
    for (int i = 1; i <= n; ++i) values.push_back(source.get(i));
    db::WorkArea& to = need("a1");
    to.append();
    for (int i = 1; i <= n; ++i) to.put(i, values[i - 1]);
    need("a0");
  }
  ZAMKNIJ("a1");
  ZAMKNIJ("a0");
  return true;
}

// Fills a template copy under bak with the live records, exports it beside the live table and
// swaps the export in. Pairing is by position, so a new template field belongs at the end.
// Template rows, marked deleted by APPENDFROM, drop out of the export while deleted records are
// hidden.
bool PRZEPISZ_KLI(const std::string& cTplDir, const std::string& cBaseDir) {
  const std::string work = cBaseDir + "bak\\";
  MKDIR(work);
  const std::string live = cBaseDir + "klient\\";
  if (!FCOPY(cTplDir + "klient.dbf", work) || !FCOPY(cTplDir + "klient.fpt", work)) return false;
  if (!APPENDFROM(work, "klient.dbf", live, "klient.dbf")) return false;
  if (!OTWORZ(work, "klient.dbf", "a0")) return false;
  // Exported beside the live table first; the live one is replaced only by a complete table.
  const std::string staged = live + "xklient.dbf";
  Restructure restructure(live + "klient.dbf", {staged});
  if (!restructure.ok()) {
    ZAMKNIJ("a0");
    return false;
  }
  deleteTableFiles(staged);
  // The error is held, not passed on, so a0 gets closed either way; a held error then skips the
  // swap.
  rt::ErrorPtr err = rt::trapped([&] { need("a0").copyTo(staged); });
  rt::trapped([] { ZAMKNIJ("a0"); });
  if (err || !restructure.replaceWith(staged)) {
    deleteTableFiles(staged);
    return false;
  }
  return true;
}

// With no visible record there is nothing to carry, and the template is copied straight over the
// table, its own rows included. Otherwise the records are imported by field name into a template
// copy under bak, which then takes the table's place.
bool PRZEPISZ(const std::string& cTplDir, const std::string& cDir, const std::string& cName) {
  recoverTable(cDir + cName);
  const std::string work = cDir + "bak\\";
  MKDIR(work);
  if (!OTWORZ(cDir, cName, "a0")) return false;
  db::WorkArea& table = need("a0");
  table.goTop();
  const bool hasRecords = !table.eof();
  ZAMKNIJ("a0");
  if (!hasRecords) return copyTable(cTplDir + cName, cDir + cName);

  Restructure restructure(cDir + cName, {work + cName});
  if (!restructure.ok() || !copyTable(cTplDir + cName, work + cName)) return false;
  if (!OTWORZ(work, cName, "a1")) return false;
  rt::ErrorPtr err = rt::trapped([&] { need("a1").appendFrom(cDir + cName); });
  ZAMKNIJ("a1");
  const bool replaced = !err && restructure.replaceWith(work + cName);
  // Done after a failed import only. When the swap itself fails the work copy stays, since an
  // unfinished swap may still need it.
  if (!replaced && err) deleteTableFiles(work + cName);
  return replaced;
}

// Field i of the old table goes to field i of the template copy, so the template must keep the old
// order. Copying value by value lets a numeric id become text on its way.
bool ID_PRZEPISZ(const std::string& cTplDir, const std::string& cDir, const std::string& cWorkDir,
                 const std::string& cName, const IdNames& ids) {
  const std::string name = cName + ".dbf";
  recoverTable(cDir + name);
  Restructure restructure(cDir + name, {cWorkDir + name});
  if (!restructure.ok() || !copyTable(cTplDir + name, cWorkDir + name)) return false;
  OTWORZ(cDir, name, "stary");
  const db::Structure structure = need("stary").structure();
  OTWORZ(cWorkDir, name, "nowy");
  db::WorkArea& from = need("stary");
  for (from.goTop(); !from.eof(); need("stary").skip()) {
    db::WorkArea& to = need("nowy");
    to.append();
    for (std::size_t i = 1; i <= structure.size(); ++i) {
      const rt::Value x = from.get(static_cast<int>(i));
      if (x.isNumber() && isIdName(ids, structure[i - 1].name)) {
        // The test comes before the rounding: 12 gives "0000000012", 0 and -5 leave the field
        // blank, and 0.4 passes and becomes "0000000000".
        if (x.num() > 1e-7) to.put(static_cast<int>(i), idText(x.num()));
      } else {
        to.put(static_cast<int>(i), x);
      }
    }
  }
  ZAMKNIJ("stary");
  ZAMKNIJ("nowy");
  return restructure.replaceWith(cWorkDir + name);
}

// Exports the id fields to part_a and the others to part_b, imports part_b into a new table with
// ten-character id fields, then writes the ids in as text. Both parts come from the same records
// in the same order, so record r of one belongs to record r of the other.
bool ZMIEN_ID(const std::string& cDir, const std::string& cName, const std::vector<std::string>& ids) {
  const std::string table = cDir + cName;
  recoverTable(table);
  // Leaving here for a missing table spares files in the current folder that happen to bear the
  // work names.
  if (!rt::fileExists(table)) return false;
  const std::string work = ".\\";
  const std::string partA = work + "part_a.dbf", partB = work + "part_b.dbf", fresh = work + "nowy.dbf";
  Restructure restructure(table, {partA, partB, fresh});
  if (!restructure.ok()) return false;
  for (const std::string* f : {&partA, &partB, &fresh}) deleteTableFiles(*f);

  if (!OTWORZ(cDir, cName, "stary")) return false;
  db::WorkArea& old = need("stary");
  db::Structure structure = old.structure();
  const IdNames idList = ids;
  std::vector<std::string> idFields, others;
  for (const db::FieldDef& f : structure) (isIdName(idList, f.name) ? idFields : others).push_back(f.name);
  if (idFields.empty()) {
    ZAMKNIJ("stary");
    return true;  // nothing to turn into text
  }
  old.copyTo(partA, idFields);
  if (!others.empty()) old.copyTo(partB, others);
  for (db::FieldDef& f : structure)
    if (isIdName(idList, f.name)) f = {f.name, 'C', 10, 0};
  ZAMKNIJ("stary");

  db::createTable(fresh, structure);
  retried(storage::settings().carriedOpen, [&] { return USEEX(fresh, "nowy"); });
  OTWORZ(work, "part_a.dbf", "parta");
  db::WorkArea& target = need("nowy");
  if (!others.empty()) {
    target.appendFrom(partB);
  } else {
    // Only id fields: one blank record for each carried record.
    db::WorkArea& ids0 = need("parta");
    for (ids0.goTop(); !ids0.eof(); ids0.skip()) {
      const bool deleted = ids0.deleted();
      db::WorkArea& fresh0 = need("nowy");
      fresh0.append();
      if (deleted) fresh0.deleteRecord();  // as the import would have carried it
      need("parta");
    }
  }
  db::WorkArea& parta = need("parta");
  db::WorkArea& nowy = need("nowy");
  for (nowy.goTop(); !nowy.eof(); need("nowy").skip()) {
    const std::uint32_t r = nowy.recNo();
    need("parta");
    parta.go(r);
    for (const std::string& id : idFields) {
      const rt::Value x = parta.get(std::string_view(id));
      need("nowy");
      // An id that was text already is copied as it is; a number of 0.000001 or less leaves the
      // field blank.
      if (x.isNumber()) {
        if (x.num() > 1e-6) nowy.put(std::string_view(id), idText(x.num()));
      } else {
        nowy.put(std::string_view(id), x);
      }
    }
  }
  ZAMKNIJ("nowy");
  ZAMKNIJ("parta");
  return restructure.replaceWith(fresh);
}
