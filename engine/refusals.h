// What both programs judge before they change anything, and how they name
// it: the kit's version records wk.dbf and wb.dbf (the installation receives
// them as byte copies, so a record that either program could not read later
// is refused at once), and a table that would not open, told by its cause.
//
// Texts are 852; the kit folder ends in "\". Nothing here shows anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "storage/storage.h"

namespace engine {

// The cause of a table that would not open as one line naming file852 (as
// the caller names the file): "Plik X jest pusty", "Plik X jest uszkodzony
// (...)", "Plik X jest otwarty w innym programie (...)", "Brak uprawnień do
// zapisu pliku X (...)", "Brak pliku X". "" for kNone and kOther: the
// caller keeps its own text for what it cannot tell.
std::string tableFaultText(TableFault fault, std::string_view file852);

// The first record of a kit record, texts without trailing blanks.
struct KitRecord {
  std::string rok, qor, baza;
};
struct KitRecords {
  KitRecord wk;  // the program version the kit brings, its database version and year
  KitRecord wb;  // the database version the kit's upgrade leaves, and its year
};

struct KitRecordProblem {
  std::string file;  // "wk.dbf" or "wb.dbf"
  TableFault fault;  // kNone: the table opens but is no such record
  std::string text;  // one line naming the file and the cause (852)
};

// Reads cKit + "wk.dbf", then cKit + "wb.dbf", each opened shared and
// read-only and closed again. A record must be a table with a record and the
// fields rok, qor and baza (wb.dbf also ok), of the character type, its baza
// not blank (and wk.dbf's qor): both programs read them from the copies the
// installation gets. Returns the first problem, or nullopt with out filled;
// no work area is selected afterwards.
// A missing record reads "Zestaw instalacyjny nie zawiera pliku wk.dbf".
std::optional<KitRecordProblem> readKitRecords(const std::string& cKit, KitRecords& out);

}  // namespace engine
