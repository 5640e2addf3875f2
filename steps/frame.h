// The building blocks of a firm data step's body, each the storage toolkit's
// operation with its result checked: a table that cannot be opened, a copy, a
// structure change or a tag rebuild that fails is a runtime error, so the step
// ends unstamped and the firm is retried from this step at the next upgrade.
// Step sources include this header, and the engine where it works on a firm
// as the steps do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/value.h"
#include "platform/table/table.h"
#include "storage/storage.h"

namespace steps::frame {

// The whole frame of step "nnn": true at once when cVersion is at or past
// "025.01.nnn" (nothing touched); otherwise body, then the stamp of cFirm's
// wersja.dbf (baza "025.01.nnn", nr 25.01, wariant "nnn"). The step takes
// effect as a whole: an error in body leaves no stamp and puts back every
// file of the firm folder the body changed (docs/steps.md); when that cannot
// be done the journal stays and recoverFirm finishes it. The error goes on.
bool runStep(std::string_view number, const std::string& cFirm, const std::string& cVersion,
             const std::function<void()>& body);

// What an earlier run left of a step of cFirm that began: a step without its
// stamp is put back as it was before the step, the journal of a stamped one
// is removed. Callers run it before they open any table of the firm, since an
// open could finish a restructure of the step that must be taken back.
// A journal cut short in its first write (nothing else beside it) is removed
// alone. Raises a runtime error naming the journal when it cannot put the
// step back, or when the journal cannot be trusted (docs/steps.md, "A step as
// a whole"), and then touches nothing.
void recoverFirm(const std::string& cFirm);

// The report lines (852) that completed steps of cFirm gave in runs that
// ended before the firm's report was written: runStep keeps each step's new
// lines of the firm's report list in the firm folder together with the
// step's stamp, so a failed or killed run loses none of them. Empty when
// there are none.
std::vector<std::string> keptReportLines(const std::string& cFirm);
// Removes the kept lines once the firm's report holds them.
void dropKeptReport(const std::string& cFirm);

// For an error by which recoverFirm refused to touch the firm (a damaged
// step journal, or work done on the firm after its step was interrupted),
// the lines of the firm's entry in the installation report, in 852, each
// introduced by ";": that the firm was not upgraded and why, that none of its
// files was changed, and what the user can do. "" for any other error.
std::string untouchedFirmReport(const rt::Error& err);

// Raises a runtime error that no handler can turn into a default: the step ends here.
[[noreturn]] void fail(int genCode, const std::string& description, const std::string& filename = {});

// OTWORZ, and a runtime error naming the table when it cannot be opened.
db::WorkArea& open(const std::string& dir, std::string_view file, std::string_view alias,
                   const std::optional<std::string>& tag = std::nullopt);

// The number of fields of dir + file, or the length of one of its fields
// (a missing field is a runtime error); the table is opened under alias and closed.
int fieldCount(const std::string& dir, std::string_view file, std::string_view alias);
int fieldLength(const std::string& dir, std::string_view file, std::string_view alias, std::string_view field);

// DODAJ_POLE: adds the fields the table lacks (names compared without regard
// to case); the length changes apply only in a rebuild that adds a field.
void addFields(const std::string& dir, std::string_view file, const db::Structure& fields,
               const std::optional<rt::Array>& start = std::nullopt, const LengthChanges& lengths = {});
// ZMIEN_DL_POLA: gives the listed fields (1-based positions) their new lengths.
void widenFields(const std::string& dir, std::string_view file, const LengthChanges& lengths,
                 bool keepDeleted = false);

// A field a step widens: by name, found wherever it stands in the table, or,
// where only its place in QOR's layout is known, by its 1-based position.
struct Widening {
  std::string_view field;  // empty: by position
  int position = 0;
  int length = 0;
};

// The length changes, for widenFields or addFields, that bring the listed
// fields of dir + file to their new lengths. A widening never makes a field
// shorter nor changes its type: a field that is not a character field, one
// already longer, or a position the table lacks is left out, and the firm's
// report gets a line naming table and field. A field at its length already
// is left out silently; a named field the table lacks is a runtime error. The
// table is opened under alias and closed; nothing is changed.
LengthChanges widenings(const std::string& dir, std::string_view file, std::string_view alias,
                        const std::vector<Widening>& fields);

// Replaces the firm's table targetFile (default: templateFile) by the template
// cBaza + "str\" + templateFile. The table's files go as one set: the memo
// file travels with the template when it has one, and the firm's own memo and
// index files, which would describe other rows, are removed otherwise. A
// failure is a runtime error naming the template when it is missing or cannot
// be read, else the firm's table (held by another program, say).
void copyTemplate(const std::string& cBaza, const std::string& cFirm, std::string_view templateFile,
                  std::string_view targetFile = {});

// INDEXON over cFirm + table with the catalogue's tags, or with the tags given.
void rebuildTags(const std::string& cFirm, std::string_view table);
void rebuildTags(const std::string& cFirm, std::string_view table, const std::vector<TagDef>& tags);

}  // namespace steps::frame

namespace steps::frame {

// REK_ADD on area (selected first): the new blank record is current. A record
// that could not be appended is a runtime error naming the table, so nothing
// meant for the new record is written over the one the area stood on.
void append(db::WorkArea& area);

}  // namespace steps::frame
