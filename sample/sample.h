// The sample-installation generator: firm folders at any database version, the
// database folder around them and the database side of an installation kit,
// written through our own table engine for tests, benches and the demo.
//
// Every table is written in the structure QOR gives it at the version asked:
// below a firm data step's version just short of that step's guard, from its
// version on with the step's fields and widths (docs/sample.md lists the
// chosen layouts). The generator needs the run's engines and collation
// (TABSYS, STARTINIT), since it builds the index files too. A failure to
// write is a std::runtime_error naming the file (never a message box).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rt/value.h"
#include "platform/table/table.h"
#include "storage/storage.h"

namespace sample {

// The newest database version: the highest that a run order names (the firm
// steps, the structure steps, the public steps). A firm generated below it
// ends there after an upgrade, and the tests' kits carry it. It is made
// before the statics of any file that includes this header, so they may be
// made from it.
std::string_view newestVersion();
inline const std::string kNewestVersion(newestVersion());

// The database version just below v, as a firm that has not yet run v's step
// records it: "025.01.043" gives "025.01.042", "025.01.001" gives "024.12.999".
std::string versionBefore(std::string_view v);

// --- tables and rows -----------------------------------------------------------

// One row to write: values by field name (letter case ignored; a memo field
// takes its text), the fields not named blank.
struct Row {
  std::vector<std::pair<std::string, rt::Value>> values;
  bool deleted = false;
};

// Creates dbf (a path ending in ".dbf", replacing any table of that name, its
// memo file and its index file) with the structure and the rows, in order.
// A name the structure lacks is a runtime error.
void writeTable(const std::string& dbf, const db::Structure& structure, const std::vector<Row>& rows);

// n rows of deterministic values for every field of the structure (row i from
// first + i): identifiers ("lpp" fields) counting up, valid tax ids in "nip"
// fields, months, dates, amounts; memo fields get a short text.
std::vector<Row> fillerRows(const db::Structure& structure, int n, int first = 1);

// --- firm folders ----------------------------------------------------------------

// The firm tables the generator knows, as paths relative to the firm folder
// without extension ("ks_dok", "klient\\klient"), in writing order.
const std::vector<std::string>& firmTables();

// The structure of a firm table at a database version; the database's
// template of that table in str\ has the same structure at that version.
// An unknown table is std::out_of_range.
db::Structure firmStructure(std::string_view table, std::string_view version = kNewestVersion);

// Whether a firm at that version holds the table: the KSeF tables come with
// the steps that copy their templates ("ksef_p" from 025.01.043, the others
// from 025.01.048); p_ift and skl_52r only on request (FirmSpec), so false
// here. An unknown table is std::out_of_range.
bool firmHasTable(std::string_view table, std::string_view version);

// The tags the generator gives a firm table's index file: the firm index
// catalogue's, or those a firm data step gives a table outside it (uwagi,
// sme_ewi, sme_zw, the KSeF tables: steps::stepIndexes()); empty for a table
// without an index.
std::vector<TagDef> firmIndexTags(std::string_view table);

struct FirmSpec {
  std::string version = std::string(kNewestVersion);  // wersja.dbf baza
  // Rows of a table (key as in firmTables()), in place of its default rows
  // (wersja, firma, ntx and p_cals have one or more; the others none).
  std::map<std::string, std::vector<Row>, std::less<>> rows;
  int fillerRows = 0;                       // further rows appended to every table but wersja
  bool indexes = true;                      // the index files, built over the rows
  std::set<std::string, std::less<>> omit;  // tables not written at all
  // Written only when asked: p_ift, skl_52r (with its rows, if any) and the
  // file zest\p_swp.rtf with this text.
  bool withPift = false;
  bool withSkl52r = false;
  std::optional<std::string> pSwpRtf;
  // The nine tables the full reindex deletes; by default present only below "014.01.015".
  std::optional<bool> obsoleteFiles;
};

// Writes a firm folder (created when missing; ends in "\"): wersja.dbf (rok,
// qor, baza, ok, nr 25.01, wariant), firma.dbf, ks_dok.dbf and every table
// of firmTables() that the firm holds at recipe.version.
void writeFirm(const std::string& cFirm, const FirmSpec& recipe = {});

// One table of a firm folder as writeFirm writes it under recipe (its rows,
// filler and index file), also one the firm would not hold at that version;
// the other tables are left alone.
void writeFirmTable(const std::string& cFirm, std::string_view table, const FirmSpec& recipe = {});

// The firm's version record alone, with those three values.
void writeFirmVersion(const std::string& cFirm, std::string_view baza);

// --- the database folder ---------------------------------------------------------

struct FirmEntry {
  int nr = 1;
  FirmSpec firm;
  bool folder = true;    // false: only the install.dbf row, no firm folder
  bool deleted = false;  // the install.dbf row carries the deletion mark
  std::string vnr;       // install.dbf vnr (default: the firm's number as text)
};

struct DatabaseSpec {
  std::string version = std::string(kNewestVersion);  // wersja.dbf baza
  std::string qor = "25.01.020";                      // wersja.dbf qor
  std::string rok = "2025";
  std::string ok = "T";
  std::vector<FirmEntry> firms{FirmEntry{}};
  int fillerRows = 0;  // rows appended to the public tables
};

// Writes a database folder: wersja.dbf (rok, qor, baza, ok), install.dbf
// (nr, vnr, gdzie; one row per firm), the firm folders "firma" + nr,
// public\ (firmy, wpit, puter with its memo file, and every table of the
// public index catalogue), str\ (nazwy.dbf, ue.dbf, the public catalogue's
// tables, and every template the structure steps copy in its structure at
// the database's version; below "025.01.001" also the twelve xml files the
// first structure step erases) and pit\ with a stale index file.
void writeDatabase(const std::string& cBaza, const DatabaseSpec& recipe = {});

// The database folder's path of firm nr ("firma7\").
std::string firmFolder(const std::string& cBaza, int nr);

// --- the installation kit, database side -----------------------------------------

struct KitSpec {
  std::string version = std::string(kNewestVersion);  // wb.dbf baza
  std::string qor = "25.01.048";                      // wb.dbf qor
  std::string rok = "2025";
  std::string ok = "T";  // wb.dbf ok
};

// The names of the files the structure steps copy from the kit's str\, in
// the order of the steps (a name once).
const std::vector<std::string>& templateFiles();
// The reference files the database upgrade copies from the kit's str\ on
// every run (rcx.acc among them; speed.dbf belongs to the program side).
const std::vector<std::string>& referenceFiles();

// Writes the database side of a kit into kitDir (ends in "\"): wb.dbf,
// str\ with every template in its newest structure, the reference files,
// nazwy.dbf and ue.dbf, xml\ and public\. The program side (wk.dbf, the
// program files, str\speed.dbf) comes from sample/program.h.
void writeKitDatabaseSide(const std::string& kitDir, const KitSpec& recipe = {});

}  // namespace sample
