// The version records of an installation: the kit's wk.dbf and wb.dbf, the
// wersja.dbf of the program and database folders, and the program folder's
// baza.dbf naming the database folder.
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "setup/setup.h"
#include "storage/storage.h"

namespace setup {

std::optional<VersionRecord> readVersionRecord(const std::string& cDir, const std::string& cFile,
                                               const std::string& cAlias, bool lExclusive) {
  bool open = lExclusive ? OTWORZ(cDir, cFile, cAlias) : S_OTWORZ(cDir, cFile, cAlias);
  if (!open) return std::nullopt;
  db::WorkArea& a = db::area();
  VersionRecord r;
  r.rok = rt::trimRight(a.get("rok").text());
  r.qor = rt::trimRight(a.get("qor").text());
  r.baza = rt::trimRight(a.get("baza").text());
  // Only the database's records (and wb.dbf) carry ok.
  if (a.fieldPos("ok") > 0) r.ok = a.get("ok").text();
  ZAMKNIJ(cAlias);
  return r;
}

bool isFinished(const VersionRecord& r) { return r.ok == "T"; }

bool ofYear(const VersionRecord& r, std::string_view year) { return rt::trimRight(r.rok) == rt::trimRight(year); }

int compareVersions(std::string_view a, std::string_view b) { return rt::textCompare(a, b); }

bool writeBazaDbf(const std::string& cProgram, const std::string& cBaza852) {
  const std::string file = cProgram + "baza.dbf";
  rt::ErrorPtr err = rt::trapped([&] {
    db::createTable(file, {{"PATH", 'C', static_cast<int>(kBazaPathWidth), 0}});
    // A table without records is too short for OTWORZ's check.
    if (!db::use(file, "baza", false)) return;
    if (!REK_ADD()) rt::raiseError(rt::kErrAppendLock, "baza.dbf", "REK_ADD", file);
    db::area().put("PATH", cBaza852);
    db::area().commit();
  });
  db::closeAll();
  return !err;
}

std::optional<std::string> readBazaDbf(const std::string& cProgram) {
  if (!S_OTWORZ(cProgram, "baza.dbf", "baza")) return std::nullopt;
  std::string path = rt::allTrim(db::area().get("path").text());
  ZAMKNIJ("baza");
  return path;
}

}  // namespace setup
