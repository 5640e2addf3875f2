// Firm folders, the database folder and the kit's database side, table by
// table from the layouts of layouts.cpp replayed to the version asked.
#include "sample/sample.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/database.h"
#include "engine/structure_steps.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "sample/internal.h"
#include "sample/schema.h"
#include "steps/steps.h"

using namespace rt::literals;

namespace sample {

namespace {

using schema::Layout;

// Shared by the database's wersja.dbf and the kit's wb.dbf. BAZA is one character wider than QOR
// because it carries the leading zero: "025.01.048" against "25.01.048". A firm's wersja.dbf has
// further fields and takes its structure from the firm layouts.
const db::Structure kVersionRecord{{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}};

std::string threeDigits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", n);
  return b;
}

// "0yy.mm.nnn" in its three numbers; a text of another form is a programming error.
struct VersionParts {
  int yy, mm, nnn;
};
// Checks the length, the leading zero and the two dots; a part that holds no number makes
// std::stoi throw std::invalid_argument as well. "025.01.043" gives 25, 1 and 43. Some callers
// drop the result and want just the throw.
VersionParts parts(std::string_view v) {
  if (v.size() != 10 || v[0] != '0' || v[3] != '.' || v[6] != '.')
    throw std::invalid_argument("sample: not a database version: " + std::string(v));
  return {std::stoi(std::string(v.substr(1, 2))), std::stoi(std::string(v.substr(4, 2))),
          std::stoi(std::string(v.substr(7, 3)))};
}

db::Structure structureOf(const Layout& l, std::string_view version) {
  return schema::evolve(l.name, schema::build(l), version);
}

// The throw doubles as an existence check: firmHasTable calls this and ignores the layout.
const Layout& firmLayout(std::string_view table) {
  if (const Layout* l = schema::findLayout(schema::firmLayouts(), table)) return *l;
  throw std::out_of_range("sample: no firm table " + std::string(table));
}

// A template or table of the database folder: its own layout, else the firm table's.
db::Structure databaseStructure(std::string_view table, std::string_view version) {
  if (const Layout* l = schema::findLayout(schema::databaseLayouts(), table)) return structureOf(*l, version);
  return firmStructure(table, version);
}

// Cuts at the last dot; a name without one comes back whole, since rfind then gives npos.
std::string baseName(std::string_view file) { return std::string(file.substr(0, file.rfind('.'))); }
// The comparison is case-sensitive and the length test asks for at least one character before the
// extension.
bool isTableFile(std::string_view file) { return file.size() > 4 && file.substr(file.size() - 4) == ".dbf"; }
bool isMemoFile(std::string_view file) { return file.size() > 4 && file.substr(file.size() - 4) == ".fpt"; }

bool optionalTable(std::string_view t) { return t == "p_ift" || t == "skl_52r"; }

// The version matters to the wersja row alone; the other rows are the same at every version. A
// table not named here starts without rows and gets just the filler.
std::vector<Row> defaultFirmRows(std::string_view table, std::string_view version) {
  if (table == "wersja") {
    const VersionParts p = parts(version);
    // For "025.01.048" this gives rok "2025", qor "25.01.048", baza "025.01.048", nr 25 + 1 /
    // 100.0 = 25.01 and wariant "048".
    return {Row{{{"rok", rt::Value("20" + std::string(version.substr(1, 2)))},
                 {"qor", rt::Value(std::string(version.substr(1)))},
                 {"baza", rt::Value(std::string(version))},
                 {"ok", rt::Value(std::string("T"))},
                 {"nr", rt::Value(p.yy + p.mm / 100.0)},
                 {"wariant", rt::Value(threeDigits(p.nnn))}},
                false}};
  }
  if (table == "firma")
    return {Row{{{"ident", rt::Value(std::string("Firma testowa"))},
                 {"nazwa", rt::Value(std::string("Przedsiębiorstwo Handlowe Łąka Sp. z o.o."_852))},
                 {"nip", rt::Value(std::string("5260250995"))}},
                false}};
  if (table == "ntx") return {Row{{{"plik", rt::Value(std::string("ntx"))}, {"ok", rt::Value(false)}}, false}};
  // One row that names no field, so p_dat holds a single blank record and not an empty table.
  if (table == "p_dat") return {Row{}};
  if (table == "p_cals") {
    std::vector<Row> year;
    // Twelve rows under the one key "0000000001", differing only in mc, the month. Filler rows
    // appended later therefore start at 13.
    for (int mc = 1; mc <= 12; ++mc)
      year.push_back(Row{{{"lpp_k", rt::Value(std::string("0000000001"))},
                          {"mc", rt::Value(mc)},
                          {"dr", rt::Value(21)},
                          {"dw", rt::Value(std::string("6,7,"))}},
                         false});
    return year;
  }
  return {};
}

// Templates that carry rows of their own: the two firm information sheets and the EU countries.
std::vector<Row> templateRows(std::string_view table) {
  auto one = [](std::string_view nazwa) {
    return std::vector<Row>{Row{{{"lpp", rt::Value(std::string("0000000001"))}, {"nazwa", rt::Value(nazwa)}}, false}};
  };
  if (table == "inf_fir") return one("Księga przychodów i rozchodów"_852);
  if (table == "rnf_fir") return one("Ewidencja przychodów (ryczałt)"_852);
  if (table == "ue") {
    std::vector<Row> out;
    // The 27 member states in code order, with Greece as EL, the prefix used in EU VAT numbers,
    // and not the ISO code GR. The tests count these rows, so a change here must be made there
    // too.
    for (const char* kod : {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL", "ES", "FI", "FR", "HR", "HU",
                            "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"})
      out.push_back(Row{{{"kod", rt::Value(std::string(kod))}}, false});
    return out;
  }
  return {};
}

void appendFiller(std::vector<Row>& rows, const db::Structure& s, int n) {
  // Numbering goes on after the rows already present: with the 12 default rows of p_cals the first
  // filler row is number 13. The size has to be read before the insert.
  std::vector<Row> more = fillerRows(s, n, static_cast<int>(rows.size()) + 1);
  rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A file that is no table: a few bytes that name it and the version it belongs to.
std::string fileBytes(std::string_view name, std::string_view version) {
  // The extension picks the wrapping, and its case counts: "fix_cfg.xml" becomes a small XML
  // document, while "Pit11_29.XML" falls through to the bracketed line. For .xlsx just the opening
  // signature of a ZIP archive is written, followed by the label.
  const std::string label = std::string(name) + " " + std::string(version);
  if (name.ends_with(".rtf")) return "{\\rtf1\\ansi " + label + "}";
  if (name.ends_with(".xml")) return "<?xml version=\"1.0\"?><plik>" + label + "</plik>";
  if (name.ends_with(".xlsx")) return "PK\x03\x04 " + label;
  return "[" + label + "]\r\n";
}

// The table of str\ or public\ at a version, with its own rows and filler.
void writeDatabaseTable(const std::string& folder, std::string_view table, std::string_view version, int filler) {
  const db::Structure s = databaseStructure(table, version);
  // The table's own rows come first so that the filler is numbered after them.
  std::vector<Row> rows = templateRows(table);
  appendFiller(rows, s, filler);
  writeTable(folder + std::string(table) + ".dbf", s, rows);
}

void writeVersionRecord(const std::string& dbf, const std::string& rok, const std::string& qor, const std::string& baza,
                        const std::string& ok) {
  writeTable(dbf, kVersionRecord,
             {Row{{{"rok", rt::Value(rok)}, {"qor", rt::Value(qor)}, {"baza", rt::Value(baza)}, {"ok", rt::Value(ok)}},
                  false}});
}

// Every file the structure steps copy, written into folder as it stands at version.
void writeTemplates(const std::string& folder, std::string_view version) {
  // The names may repeat those of the reference files; each is written in the structure that
  // belongs to the version passed, whatever step first named it.
  for (const std::string& file : templateFiles()) {
    if (isMemoFile(file)) continue;  // written with its table
    if (isTableFile(file))
      writeDatabaseTable(folder, baseName(file), version, 0);
    else
      detail::writeFile(folder + file, fileBytes(file, version));
  }
}

void writeReferenceFiles(const std::string& folder, std::string_view version) {
  for (const std::string& file : referenceFiles()) {
    if (file == "wersja.dbf") continue;  // a template too, written with them
    if (isTableFile(file))
      writeDatabaseTable(folder, baseName(file), version, 0);
    else
      detail::writeFile(folder + file, fileBytes(file, version));
  }
}

// The table firmy is left out on purpose: writeDatabase and writeKitDatabaseSide write it
// themselves, the first with one row per firm number, the second empty.
const char* const kPublicTables[] = {"wpit",    "puter",   "fpit",    "qor_lpc",  "z52_rok",  "pit_zap", "wf",
                                     "own",     "fir_dok", "crm_vat", "crm_jpk",  "nip_list", "crm_vue", "crm_p4r",
                                     "crm_pit", "crm_zua", "crm_rmc", "crm_p11",  "crm_upc",  "crm_12",  "crm_msg",
                                     "fak",     "faka",    "workus",  "reminder", "mail_log", "e_lista", "limity"};
// The shared tables of str\ that the public index rebuild indexes (euro,
// ebc_euro, min_zus and p_wolne come as reference files, ods_tab as a template).
const char* const kSharedStrTables[] = {"pit_opp", "gus_m", "gus_w", "gus_p", "gus_g", "gus_d",
                                        "zawody",  "zus_o", "zus_m", "us",    "wzorce"};

// Eight tables; writeFirm puts the plain file dsto.lpp beside them.
const char* const kObsoleteTables[] = {"dsto", "st_dd", "ppk_tree", "p_wyp1", "wpu", "wp", "wh", "whw"};

}  // namespace

// Looks at the last step of each run order only, so each list must be non-empty and end in its
// highest version. It runs while statics are still being made, because kNewestVersion is
// initialised from it.
std::string_view newestVersion() {
  return std::max({steps::firmSteps().back().version, engine::structureSteps().back().version,
                   engine::publicSteps().back().version});
}

std::string versionBefore(std::string_view v) {
  // Counts down with a borrow, as in subtraction: "025.03.001" has no lower number in its month
  // and becomes "025.02.999", and in month 1 the borrow goes on to the year and month 12. The
  // result is a bound just under v, not necessarily a version that some step carries.
  VersionParts p = parts(v);
  if (p.nnn > 1)
    --p.nnn;
  else if (p.mm > 1)
    --p.mm, p.nnn = 999;
  else
    --p.yy, p.mm = 12, p.nnn = 999;
  char b[16];
  std::snprintf(b, sizeof b, "0%02d.%02d.%03d", p.yy, p.mm, p.nnn);
  return b;
}

const std::vector<std::string>& firmTables() {
  // Built once on the first call, so the reference handed out stays good for the rest of the run.
  // The order is that of the layouts, which is also the order writeFirm follows.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Layout& l : schema::firmLayouts()) out.push_back(l.name);
    return out;
  }();
  return names;
}

db::Structure firmStructure(std::string_view table, std::string_view version) {
  return structureOf(firmLayout(table), version);
}

bool firmHasTable(std::string_view table, std::string_view version) {
  // Called for its throw alone, so that an unknown name is refused before the answers below, the
  // last of which is true for any name.
  firmLayout(table);
  if (optionalTable(table)) return false;
  // Must come before the prefix test, which ksef_p would also match: from 025.01.043 to 025.01.047
  // a firm holds ksef_p but no other ksef_ table. Comparing versions as text works because all
  // parts have a fixed width with leading zeros.
  if (table == "ksef_p") return version >= "025.01.043";
  if (table.starts_with("ksef_")) return version >= "025.01.048";
  return true;
}

std::vector<TagDef> firmIndexTags(std::string_view table) {
  // The firm catalogue is searched first, so its tags win should a table stand in both lists.
  for (const auto* list : {&steps::firmCatalogue(), &steps::stepIndexes()})
    for (const steps::CatalogueEntry& e : *list)
      if (e.table == table) return e.tags;
  return {};
}

void writeFirmVersion(const std::string& cFirm, std::string_view baza) {
  detail::Guard guard;
  detail::makeFolders(cFirm);
  // A malformed version throws while the arguments are being made, in defaultFirmRows at the
  // latest, so no table is written for it.
  writeTable(cFirm + "wersja.dbf", firmStructure("wersja", baza), defaultFirmRows("wersja", baza));
}

namespace {

// One table of a firm as recipe asks for it; false when the firm does not hold it
// (whatever: write it all the same).
bool writeOneFirmTable(const std::string& cFirm, const Layout& l, const FirmSpec& recipe, bool whatever) {
  const std::string& table = l.name;
  // Comes before everything else, so a table in omit stays unwritten even when writeFirmTable asks
  // for it by name.
  if (recipe.omit.contains(table)) return false;
  const auto given = recipe.rows.find(table);
  // Giving rows for p_ift or skl_52r counts as asking for the table, without the matching flag.
  const bool requested =
      given != recipe.rows.end() || (table == "p_ift" && recipe.withPift) || (table == "skl_52r" && recipe.withSkl52r);
  // For a whole firm, a request helps the two optional tables alone. Rows given for ksef_nip at
  // 025.01.031 do not bring that table in, because the firm does not hold it yet; writeFirmTable
  // passes whatever and does write it.
  if (!whatever && !firmHasTable(table, recipe.version) && !(optionalTable(table) && requested)) return false;
  const db::Structure s = structureOf(l, recipe.version);
  // Given rows replace the default ones entirely, so an empty list yields a table with no default
  // rows. wersja gets no filler, as it is the firm's single version record.
  std::vector<Row> rows = given != recipe.rows.end() ? given->second : defaultFirmRows(table, recipe.version);
  if (table != "wersja") appendFiller(rows, s, recipe.fillerRows);
  // A table such as "klient\klient" lies in a subfolder, which has to exist before the table is
  // created.
  const std::size_t slash = table.rfind('\\');
  if (slash != std::string::npos) detail::makeFolders(cFirm + table.substr(0, slash + 1));
  const std::string dbf = cFirm + table + ".dbf";
  writeTable(dbf, s, rows);
  // Comes after writeTable, which replaces the table and removes its old index file; the new index
  // then covers the rows just written.
  if (recipe.indexes) detail::buildIndex(dbf, firmIndexTags(table));
  return true;
}

}  // namespace

void writeFirm(const std::string& cFirm, const FirmSpec& recipe) {
  detail::Guard guard;
  // Only the check is wanted: a malformed version throws here, before any folder is created.
  parts(recipe.version);
  detail::makeFolders(cFirm);
  for (const Layout& l : schema::firmLayouts()) writeOneFirmTable(cFirm, l, recipe, false);
  // An unset option lets the version decide, so a firm at 013.01.001 gets these files and one at
  // 014.01.015 does not. A value set by the caller wins in both directions.
  if (recipe.obsoleteFiles.value_or(recipe.version < "014.01.015")) {
    for (const char* t : kObsoleteTables)
      writeTable(cFirm + t + ".dbf", {{"LPP", 'C', 10, 0}, {"OPIS", 'C', 20, 0}}, {});
    detail::writeFile(cFirm + "dsto.lpp", "0000000001");
  }
  // The option being set is what counts: an empty text still creates the file.
  if (recipe.pSwpRtf) {
    detail::makeFolders(cFirm + "zest\\");
    detail::writeFile(cFirm + "zest\\p_swp.rtf", *recipe.pSwpRtf);
  }
}

void writeFirmTable(const std::string& cFirm, std::string_view table, const FirmSpec& recipe) {
  detail::Guard guard;
  parts(recipe.version);
  detail::makeFolders(cFirm);
  // The last argument skips the question whether a firm holds the table at this version.
  // firmLayout throws std::out_of_range for an unknown name.
  writeOneFirmTable(cFirm, firmLayout(table), recipe, true);
}

// cBaza must already end in a separator: "D:\baza\" and 7 give "D:\baza\firma7\".
std::string firmFolder(const std::string& cBaza, int nr) { return cBaza + "firma" + std::to_string(nr) + "\\"; }

const std::vector<std::string>& templateFiles() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const engine::StructureStep& step : engine::structureSteps())
      for (const engine::TemplateAction& a : engine::templateActions(step.version, false)) {
        // An erase action names a file that the step deletes, so a kit has no copy of it.
        // writeDatabase puts such files into older databases on its own. A name used by several
        // steps keeps the place of its first use.
        if (a.kind == engine::TemplateAction::Erase) continue;
        if (std::find(out.begin(), out.end(), a.name) == out.end()) out.emplace_back(a.name);
      }
    return out;
  }();
  return names;
}

const std::vector<std::string>& referenceFiles() {
  static const std::vector<std::string> names{"wersja.dbf", "wersje.dbf",  "euro.dbf",    "ebc_euro.dbf",
                                              "pity.dbf",   "pl_min.dbf",  "min_zus.dbf", "pl_ulga.dbf",
                                              "st_ref.dbf", "fix_cfg.xml", "p_wolne.dbf", "rcx.acc"};
  return names;
}

void writeDatabase(const std::string& cBaza, const DatabaseSpec& recipe) {
  detail::Guard guard;
  const std::string& v = recipe.version;
  parts(v);
  detail::makeFolders(cBaza);
  writeVersionRecord(cBaza + "wersja.dbf", recipe.rok, recipe.qor, v, recipe.ok);

  const db::Structure install{{"NR", 'N', 4, 0}, {"VNR", 'C', 10, 0}, {"GDZIE", 'C', 10, 0}};
  std::vector<Row> rows;
  // The highest firm number so far, which sets the size of firmy below; with no firms it stays 0
  // and both tables are written without rows.
  int last = 0;
  for (const FirmEntry& f : recipe.firms) {
    const std::string vnr = f.vnr.empty() ? std::to_string(f.nr) : f.vnr;
    rows.push_back(Row{{{"nr", rt::Value(f.nr)}, {"vnr", rt::Value(vnr)}}, f.deleted});
    last = std::max(last, f.nr);
    if (f.folder) writeFirm(firmFolder(cBaza, f.nr), f.firm);
  }
  writeTable(cBaza + "install.dbf", install, rows);

  const std::string pub = cBaza + "public\\";
  detail::makeFolders(pub);
  // firmy has a row for each number from 1 to the highest, gaps included: firms 1, 3 and 7 give
  // seven rows, and rows 2, 4, 5 and 6 have no vnr. Row nr stands at index nr - 1, so firm numbers
  // must be 1 or more.
  std::vector<Row> firmy(static_cast<std::size_t>(last));
  for (int nr = 1; nr <= last; ++nr) firmy[static_cast<std::size_t>(nr - 1)].values = {{"nr", rt::Value(nr)}};
  // Has to follow the loop above, which assigns the whole value list of a row and would wipe out a
  // vnr added earlier.
  for (const FirmEntry& f : recipe.firms)
    firmy[static_cast<std::size_t>(f.nr - 1)].values.emplace_back(
        "vnr", rt::Value(f.vnr.empty() ? std::to_string(f.nr) : f.vnr));
  writeTable(pub + "firmy.dbf", databaseStructure("firmy", v), firmy);
  for (const char* t : kPublicTables) writeDatabaseTable(pub, t, v, recipe.fillerRows);

  const std::string str = cBaza + "str\\";
  detail::makeFolders(str + "xml\\");
  writeTable(str + "nazwy.dbf", databaseStructure("nazwy", v), {});
  writeTemplates(str, v);
  writeReferenceFiles(str, v);
  for (const char* t : kSharedStrTables) writeDatabaseTable(str, t, v, recipe.fillerRows);
  // No filler here whatever the recipe asks, so the table holds the country codes and nothing
  // else.
  writeDatabaseTable(str, "ue", v, 0);
  // An older database still has the files that this step erases, so the step finds something to
  // delete; from 025.01.001 on they are already gone.
  if (v < "025.01.001")
    for (const engine::TemplateAction& a : engine::templateActions("025.01.001", false))
      if (a.kind == engine::TemplateAction::Erase) detail::writeFile(str + std::string(a.name), fileBytes(a.name, v));
  detail::writeFile(str + "xml\\jpk_v7m_2.xml", fileBytes("jpk_v7m_2.xml", v));

  // pit\ holds an index file the shared index rebuild removes.
  detail::makeFolders(cBaza + "pit\\");
  writeDatabaseTable(cBaza + "pit\\", "pit", v, 0);
  // Built over a table without rows, with the single tag lpp; the index file itself is what the
  // rebuild has to find.
  detail::buildIndex(cBaza + "pit\\pit.dbf", {{"lpp", "lpp"}});
}

void writeKitDatabaseSide(const std::string& kitDir, const KitSpec& recipe) {
  detail::Guard guard;
  const std::string& v = recipe.version;
  parts(v);
  detail::makeFolders(kitDir + "str\\");
  writeVersionRecord(kitDir + "wb.dbf", recipe.rok, recipe.qor, v, recipe.ok);
  const std::string str = kitDir + "str\\";
  // Templates, reference files and public tables all take the one version of the recipe, so the
  // kit is consistent with the baza in its wb.dbf.
  writeTemplates(str, v);
  writeReferenceFiles(str, v);
  writeTable(str + "nazwy.dbf", databaseStructure("nazwy", v), {});
  writeDatabaseTable(str, "ue", v, 0);
  detail::makeFolders(kitDir + "xml\\");
  for (const char* name : {"JPK_V7M_3.xml", "Pit11_29.XML", "vat_ue_5.xml"})
    detail::writeFile(kitDir + "xml\\" + name, fileBytes(name, v));
  const std::string pub = kitDir + "public\\";
  detail::makeFolders(pub);
  // A kit knows no firms, so firmy has its structure but no rows; the public tables below get no
  // filler either.
  writeTable(pub + "firmy.dbf", databaseStructure("firmy", v), {});
  for (const char* t : kPublicTables) writeDatabaseTable(pub, t, v, 0);
}

}  // namespace sample
