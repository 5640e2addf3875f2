// The version records of an installation: the kit's wk.dbf and wb.dbf, the
// wersja.dbf of the program and database folders, and the program folder's
// baza.dbf naming the database folder.
#include "engine/database.h"
#include "engine/program_folder.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "setup/internal.h"
#include "setup/setup.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace setup {

// Opens the table exclusively or shared as asked and reads the record it stands on after opening.
// The text fields are cut at the right, as a dbf pads them with blanks to the field's width, while
// ok is kept as stored. A failed open gives no value. The alias is closed again before returning.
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

// Only a capital "T" counts: "t", "N", a blank, or the empty ok of a table without that field all
// mean unfinished.
bool isFinished(const VersionRecord& r) { return r.ok == "T"; }

bool ofYear(const VersionRecord& r, std::string_view year) { return rt::trimRight(r.rok) == rt::trimRight(year); }

// The order is that of text, not of numbers, so it holds only between versions whose parts have
// equal widths: "025.01.048" sorts before "25.01.020" because "0" comes before "2".
int compareVersions(std::string_view a, std::string_view b) { return rt::textCompare(a, b); }

// cProgram must end in a backslash, as the file name is simply appended. An error raised while
// creating or filling the table is trapped and becomes false.
bool writeBazaDbf(const std::string& cProgram, const std::string& cBaza852) {
  const std::string file = cProgram + "baza.dbf";
  rt::ErrorPtr err = rt::trapped([&] {
    db::createTable(file, {{"PATH", 'C', static_cast<int>(kBazaPathWidth), 0}});
    // A table without records is too short for OTWORZ's check.
    if (!db::use(file, "baza", false)) return;
    // A refused append raises an error of its own, so that the trap sees it and the result is
    // false.
    if (!REK_ADD()) rt::raiseError(rt::kErrAppendLock, "baza.dbf", "REK_ADD", file);
    db::area().put("PATH", cBaza852);
    db::area().commit();
  });
  // Runs after an error too, and closes every work area, the caller's included.
  db::closeAll();
  return !err;
}

// The blanks padding the field are trimmed off; an empty field gives an empty string, not a
// missing value.
std::optional<std::string> readBazaDbf(const std::string& cProgram) {
  if (!S_OTWORZ(cProgram, "baza.dbf", "baza")) return std::nullopt;
  std::string path = rt::allTrim(db::area().get("path").text());
  ZAMKNIJ("baza");
  return path;
}

// Gives one part per disagreement, joined with ";", or an empty string when all agree. A wersja_p
// of 25.01.050 against 25.01.046 in wk.dbf adds "wersja programu: 25.01.050 w parametrach,
// 25.01.046 w pliku wk.dbf".
std::string argumentsAgainstKit(const engine::KitRecords& kit, std::string_view wersja_p, std::string_view wersja_b,
                                std::string_view roczek) {
  std::string lines;
  auto disagree = [&](std::string_view what, std::string_view argument, std::string_view record, const char* file) {
    if (!lines.empty()) lines += ";";
    lines += std::string(what) + ": " + std::string(argument) + " w parametrach, " + std::string(record) + " w pliku " + file;
  };
  if (wersja_p != kit.wk.qor) disagree("wersja programu", wersja_p, kit.wk.qor, "wk.dbf");
  if (wersja_b != kit.wk.baza) disagree("wersja bazy", wersja_b, kit.wk.baza, "wk.dbf");
  if (wersja_b != kit.wb.baza) disagree("wersja bazy", wersja_b, kit.wb.baza, "wb.dbf");
  if (rt::trimRight(roczek) != kit.wk.rok) disagree("rok", roczek, kit.wk.rok, "wk.dbf");
  return lines;
}

namespace detail {

// Files come first, then their records, then the arguments, since each check needs the one before.
// The kit is looked for in the current folder; an empty result means no refusal.
std::string kitRefusal() {
  const std::string lacks = engine::kitLacksText(engine::missingKitFiles(".\\"));
  if (!lacks.empty()) return lacks + ";Instalacja przerwana!";
  engine::KitRecords records;
  if (const std::optional<engine::KitRecordProblem> p = engine::readKitRecords(".\\", records))
    return p->text + ";Instalacja przerwana!";
  const rt::ProgramVars& v = rt::vars();
  const std::string disagree = argumentsAgainstKit(records, v.wersja_p, v.wersja_b, v.roczek);
  if (!disagree.empty())
    return std::string("Parametry uruchomienia nie zgadzają się z zestawem instalacyjnym:;"_852) + disagree +
           ";Instalacja przerwana!";
  return {};
}

// A missing, empty or damaged list gets one common text; other results are worded by
// tableFaultText, with the folder converted from ANSI to OEM.
std::string firmListRefusal(const std::string& cBaza) {
  const TableFault fault = TABLE_FAULT(cBaza + "install.dbf", true);
  if (fault == TableFault::kMissing || fault == TableFault::kEmpty || fault == TableFault::kDamaged)
    return std::string(engine::noFirmListText());
  return engine::tableFaultText(fault, rt::ansiToOem(cBaza) + "install.dbf");
}

}  // namespace detail

}  // namespace setup
