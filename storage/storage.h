// The table storage toolkit both programs share: the engines' start-up and
// exit, opening and closing tables with their CDX files, locks and record
// copies, bounded-retry file and folder operations, index rebuilds, and table
// creation and restructuring that carries the records over.
//
// Texts are 852 bytes; paths are handed to the platform as the caller gives
// them (1250). Nothing here shows a message except TABSYS; failures come back
// as results. Retries are bounded (their counts: storage/settings.h) and pause
// through rt::clock().
//
// Reserved work aliases (none may be open when a restructuring function is
// called): robo, robo0, robo1, rob, ala, stary0, stary, nowy, parta, a0, a1,
// apendix, roboczy and roboczy0..roboczy8.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/rt/collation.h"
#include "platform/rt/text.h"
#include "platform/rt/value.h"
#include "platform/table/table.h"

// --- engine start-up, settings of the run, exit -------------------------------------

// The Polish collation: a weight for each of the 256 codes of page 852.
using rt::polishWeights;
// Run once before MAIN: date format, the Polish collation as collation 16,
// the engines with FOXCDX as the default. One message box per failed load or build.
void TABSYS();
// Called once by MAIN: century, "yyyy.mm.dd", deleted hidden, exact, soft seek,
// exclusive opening.
void STARTINIT();
// The exit procedure: commits and closes every open work area. A change that
// cannot be committed after a few tries is noted in the runtime's error log.
void APPEXIT();

// --- table access, locks and record copies ------------------------------------------

// Opens cDir + cName (cut at its first ".") + ".dbf" exclusively under cAlias,
// with its ".cdx" and cTag controlling when cTag is given. Tried as often as
// storage::settings().openAttempts says (storage/settings.h).
// First an interrupted restructure of the table is finished from its journal
// (so also in S_OTWORZ, USEEX, INDEXON and every restructure); a journal that
// cannot be trusted (docs/storage.md) is a runtime error naming it, raised
// before anything is touched.
bool OTWORZ(const std::string& cDir, const std::string& cName, const std::string& cAlias,
            const std::optional<std::string>& cTag = std::nullopt);
// The same opened shared, once.
bool S_OTWORZ(const std::string& cDir, const std::string& cName, const std::string& cAlias,
              const std::optional<std::string>& cTag = std::nullopt);
// One exclusive open of the data file cFile under cAlias.
bool USEEX(const std::string& cFile, const std::string& cAlias);
// Finishes from its journal what an interrupted restructure or table copy
// left of the table cFile (the data file's path), as an open does, then
// tells whether the table is there. false only when it surely is not: a
// journal that cannot be finished now (a restructure running elsewhere holds
// it, a rename keeps failing) counts as a table there, so the caller goes on
// to an open or import that fails instead of passing the table over.
bool TABLE_EXISTS(const std::string& cFile);

// Why a table would not open as a caller needs it.
enum class TableFault {
  kNone,         // it opens so
  kMissing,      // there is no such file
  kEmpty,        // the file holds no byte
  kDamaged,      // too short for a table, cut short, or no table at all
  kHeld,         // another program has it open in a way this open is not admitted beside
  kWriteDenied,  // it may be read but not written (the file or its folder is read-only)
  kOther,        // it does not open for another reason
};
// The fault of the table cFile (its data file) for an open that writes
// (lWrite) and admits nobody beside it (lExclusive), or that only reads: the
// file opened through the system as such an open would, then the table read
// by the engine, read-only and shared, under an alias of its own. Changes
// nothing; the selected work area stays selected. A table this run has open
// exclusively counts as held.
TableFault TABLE_FAULT(const std::string& cFile, bool lWrite = false, bool lExclusive = false);

void ZAMKNIJ(const std::string& cAlias);
// Closes every work area except "ins" and "sem".
void CLOSEALL();
// Locks the current record: nTries (clamped to 1..20) tries, a pause after each
// failure; the default tries and the pause are storage::settings().recordLock.
bool REK_LOCK(std::optional<int> nTries = std::nullopt);
// Appends a blank record, retrying on a network conflict: nTries tries, the
// default and the pause storage::settings().append.
bool REK_ADD(std::optional<int> nTries = std::nullopt);
// The current record's values, field by field (WEZ_REKORD can also give the
// blank record's).
rt::Array WEZ_REK();
// Writes aValues into fields 1, 2, ... of the current record; a value past
// the last field raises (PUT_REKORD stops at the last field instead).
void PUT_REK(const rt::Array& aValues);
// Raises counter nRec of the counter table "lic" and returns its new value.
double GET_LPP(int nRec);
// Packs the selected work area, tries and pauses as storage::settings().pack.
void PACKUJ();

// --- file and folder operations with bounded retries --------------------------------

// true when the file did not exist or is gone.
bool DEL_FILE(const std::string& cFile);
// Copies cSrc to cDst (a folder when it ends in "\"). The old target stays
// until the new copy is complete beside it. A table's data file (".dbf"),
// as source or target, is first finished from its journal as an open would.
bool FCOPY(const std::string& cSrc, const std::string& cDst);
// Copies the table cFrom (a ".dbf" path) over cTo with its memo file, as one
// set: both are staged beside the target and swapped in together; the
// target's memo file is removed when the source has none, and its ".cdx",
// which would describe other rows, is removed. cFrom is first finished from
// its journal; false when it is missing or its journal cannot be finished
// now, when the copy failed (the target's data and memo files are then as
// they were) or the old index file stayed.
bool COPY_TABLE(const std::string& cFrom, const std::string& cTo);
// As COPY_TABLE, but the table cFrom is a work table that is taken: from
// another folder it is copied beside cTo and goes before the swap begins. A
// crash anywhere leaves what cTo's next open finishes (cTo the old table or
// the new one, and cFrom gone; a cFrom outside cTo's folder only where the
// journal can name it, in this run's program folder's temp\, and only by a
// run of that program). false leaves cTo as it was and cFrom where it was.
bool MOVE_TABLE(const std::string& cFrom, const std::string& cTo);
// Creates cFile (over one that is there) holding cText; false when it could
// not be created or not all of it written.
bool WRITEFILE(const std::string& cFile, const std::string& cText);
// As WRITEFILE, but deletes cFile first (false when it stays) and writes
// cText without every piece of aStrip.
bool WRITE_FILE(const std::string& cFile, std::string cText,
                const std::vector<std::string>& aStrip = {});
// The whole file, CHR(26) removed unless lKeepEof; nullopt when it cannot be read.
std::optional<std::string> READ_FILE(const std::string& cFile, bool lKeepEof = false);
// Makes the one folder cDir (its parent must be there); a trailing "\\" is
// allowed. false when it was not made (also when it was there already).
bool MKDIR(const std::string& cDir);
// Makes the folder cPath (trimmed) with every missing folder above it
// (drive, UNC or relative path); true when the last one was made (false
// also when it was there already, as MKDIR).
bool MAKEDIR(const std::string& cPath);
// Copies the ordinary files of cSrc matching cMask into cDst under lower-case
// names, passing over ",NAME," of cSkip and, with filters, names containing none.
// true when every file it tried was copied (also when there was none).
bool COPY_KAT(const std::optional<std::string>& cSrc, const std::optional<std::string>& cDst,
              const std::string& cMask = "*.*", const std::string& cSkip = "\\",
              const std::vector<std::string>& filters = {});
// Deletes the ordinary files of cDir matching cMask, keeping names found in
// cSkip and names containing one of the kept pieces.
void DEL_KAT(const std::string& cDir, const std::string& cMask = "*.*", const std::string& cSkip = "\\",
             const std::vector<std::string>& keep = {});
// Deletes a folder tree. Refuses a drive or share root; junctions are unlinked, never entered.
void DEL_ALL_DIR(const std::string& cDir);

// --- index rebuild -------------------------------------------------------------------

struct TagDef {
  std::string name;
  std::string key;
};
enum IndexCode : int { kIndexDone = 0, kIndexFailed = 1, kIndexNotDeletable = 2 };
// Rebuilds cPath + ".cdx" from aTags. The third argument some callers pass is ignored.
int INDEXON(const std::string& cPath, const std::vector<TagDef>& aTags, const rt::Value& ignored = {});

// --- table creation, export and import ------------------------------------------------

bool LBCREATE(const std::string& cFile, const db::Structure& aStruct);
// Creates a table from "name|type|len|dec" records, each ended by CHR(4).
// A failing creation is the caller's runtime error.
void DBF_CREATE(const std::string& cFile, const std::string& cDesc);
// Exports the selected work area (only the given fields when not empty).
bool EXPORTUJ(const std::string& cFile, const std::vector<std::string>& fields = {});
// Imports the records of cFile into the selected work area by field name.
// The source is first finished from its journal; false (nothing imported)
// when it is missing or its journal cannot be finished now.
bool APPENDALL(const std::string& cFile, const std::vector<std::string>& fields = {});

// --- adding fields and changing field lengths -----------------------------------------

// {field position counted from 1, new length}
using LengthChanges = std::vector<std::pair<int, int>>;

// Adds the fields of aFields that cDir + cName lacks (names compared without
// regard to case); aStart: start values parallel to aFields (NIL: none).
bool DODAJ_POLE(const db::Structure& aFields, const std::optional<rt::Array>& aStart, const std::string& cDir,
                const std::string& cName, const LengthChanges& aLen = {});
// true when the lengths are as asked (rewritten or already so).
bool ZMIEN_DL_POLA(const std::string& cDir, const std::string& cName, const LengthChanges& aLen,
                   std::optional<bool> lKeepDeleted = std::nullopt);
bool DODAJ_POLA(const std::string& cDir, const std::string& cName, const db::Structure& aFields);
// The current record's values; with a non-NIL argument those of the blank record.
rt::Array WEZ_REKORD(const rt::Value& blank = {});
// Writes values into fields 1..min(size, field count, nLimit).
void PUT_REKORD(const rt::Array& aValues, std::optional<int> nLimit = std::nullopt);
bool SA_POLA(const std::string& cDir, const std::string& cName, const std::vector<std::string>& aNames);

// --- carrying records into a new structure ----------------------------------------------

bool APPENDFROM(const std::string& cDstDir, const std::string& cDstName, const std::string& cSrcDir,
                const std::string& cSrcName);
bool PRZEPISZ_KLI(const std::string& cTplDir, const std::string& cBaseDir);
// The results of the three below: true when the table was replaced (or, for
// PRZEPISZ, already had the template's structure through the plain copy).
bool PRZEPISZ(const std::string& cTplDir, const std::string& cDir, const std::string& cName);
// Id names as a list (membership) or as a text (a name counts when it occurs in it).
using IdNames = std::variant<std::vector<std::string>, std::string>;
bool ID_PRZEPISZ(const std::string& cTplDir, const std::string& cDir, const std::string& cWorkDir,
                 const std::string& cName, const IdNames& ids);
bool ZMIEN_ID(const std::string& cDir, const std::string& cName, const std::vector<std::string>& ids);
