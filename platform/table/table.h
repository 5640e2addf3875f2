// The table engine's public surface: engines, work areas under aliases, and
// every operation the upper layers perform on DBF tables with FPT memos and
// CDX compound indexes.
//
// Errors: a failure is a runtime error raised through rt::raise (subsystem
// DBFCDX, the file named, genCode saying what kind: kErrCorruption only for a
// damaged file). Under a local trap (rt::trapped) the error leaves the
// trapped block. When the handler asks for the default instead, the call
// gives up and returns its failure result (false, NIL, nothing changed)
// unless its comment says otherwise; a call that returns nothing then simply
// returns. Functions that return bool say below when they give false
// without an error.
//
// Use: single-threaded. Every call comes from the one thread that works with
// tables (the programs' GUI thread); nothing here locks against threads.
//
// Before any index is opened or built, the run's collation must be in place
// (rt::installCollation and rt::selectCollation, as TABSYS does): character
// keys are ordered by it at every comparison, so a tag read under another
// collation than it was built with is walked and searched in a wrong order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rt/value.h"

namespace db {

// --- engines --------------------------------------------------------------------

// Components ("DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV") and engines built from a
// data and an index component ("DBFNTX", "FOXCDX"). All components are built
// in; an engine builds when at least one of its two components loaded. Every
// open and create writes the same files (DBF, FPT, CDX) whatever the engine.
bool loadComponent(std::string_view name);  // false for an unknown name
bool buildEngine(std::string_view engine, std::string_view dataComponent, std::string_view indexComponent);
bool setDefaultEngine(std::string_view engine);  // false when not built
std::string defaultEngine();
// Numbered component options: accepted and without effect, as nothing in
// this engine depends on one.
void setComponentOption(std::string_view component, int number, const rt::Value& value);
// (Test seams of the start-up: platform/table/testing.h.)

// --- structures -------------------------------------------------------------------

struct FieldDef {
  std::string name;  // stored upper case
  char type = 'C';   // C N F D L M, or a type this engine only carries as raw bytes
  int len = 0;
  int dec = 0;
};
using Structure = std::vector<FieldDef>;

// Creates a new table (and its memo file when a field is M), replacing files
// of that name; the table is not opened. Limits, each a runtime error
// (kErrArg, kErrLimit): 1 to 255 fields; names of 1 to 10 letters, digits
// and "_", beginning with a letter or "_", unique whatever their letter
// case; C 1 to 254, N and F 1 to 20 with decimals at most length - 2, D 8,
// L 1, M 10 (lengths of D, L, M are set, not checked); records of at most
// 65,535 bytes. A table open in this run is not replaced (kErrCreate, os code
// 32); a file that cannot be created is kErrCreate with retry.
void createTable(std::string_view path, const Structure& structure);

class WorkArea;

// --- work areas -------------------------------------------------------------------

// Opens the data file at path in a new work area under alias (empty: the file
// name up to its first ".", upper case) and selects it; the area stands on its
// first record. shared: nullopt follows the run's exclusive setting; shared
// opens admit other readers and writers, exclusive ones nobody (os code 32
// for the others). The structural index (same name, .cdx) opens with it when
// the header flags it and the file exists. A table this run has open already
// is shared with that open when both are shared (and the first is not read-
// only while this one writes); otherwise that is an error (os code 32).
// Failures are runtime errors: the alias is in use (kErrNoAlias); a file is
// missing (kErrOpen, os code 2) or held (os code 32), both allowing retry and
// default; a file is damaged (kErrCorruption). false when the handler asked
// for the default.
bool use(std::string_view path, std::string_view alias, std::optional<bool> shared = std::nullopt,
         bool readOnly = false);

bool select(std::string_view alias);  // letter case ignored; false when no such alias
void selectNone();
WorkArea* current();                   // the selected area, or null
WorkArea& area();                      // the selected area; a runtime error (kErrNoAlias) when none
WorkArea* find(std::string_view alias);  // letter case ignored; null when none
std::vector<std::string> aliases();      // open aliases, upper case, in the order of their areas
// Closes every area (its changes written first); each closes even when
// another fails, and the first failure reaches the caller afterwards.
void closeAll();

// A work area lives from its open to its close (close(), closeAll()). A
// WorkArea* or & must not be used after its area closed: the object stays in
// memory, so a stale pointer does not crash, but it no longer names a table.
class WorkArea {
 public:
  virtual ~WorkArea() = default;

  virtual const std::string& alias() const = 0;  // upper case
  virtual const std::string& path() const = 0;   // data file, as opened
  virtual bool shared() const = 0;
  virtual bool readOnly() const = 0;

  // Fields, 1-based positions as the runtime counts.
  virtual Structure structure() const = 0;
  virtual int fieldCount() const = 0;
  virtual int fieldPos(std::string_view name) const = 0;  // letter case ignored; 0 when absent
  virtual std::string fieldName(int pos) const = 0;        // "" outside 1..fieldCount()
  // The current record's value (the blank record's at eof: empty of its
  // type). A position or name that does not exist is an error (NIL after the
  // default); a memo that cannot be read is an error (empty text after it).
  virtual rt::Value get(int pos) = 0;
  rt::Value get(std::string_view name);
  // Changes the current record in the area's buffer; the change reaches the
  // files when the record is left (any move, append, commit, unlock, close).
  // Errors, the record keeping its old value: a value of another type or NIL
  // (kErrDataType), a number wider than the field or text longer than it
  // unless the excess is blanks (kErrDataWidth); numbers are rounded to the
  // field's decimals. Also an error: no such field, a read-only open, eof,
  // and in a shared table a record this area has not locked.
  virtual void put(int pos, const rt::Value& v) = 0;
  void put(std::string_view name, const rt::Value& v);

  // Navigation in the controlling order (record order without one), passing
  // over deleted records when the run hides them, and filtered records.
  // Each first writes the current record's changes.
  virtual void goTop() = 0;     // the first visible record; none: eof and bof
  virtual void goBottom() = 0;  // the last visible record; none: eof and bof
  // Record n whatever the order, filter or deletion; 0 or past the last: the
  // blank record past the last, eof.
  virtual void go(std::uint32_t recno) = 0;
  // n visible records on (back when negative); 0 re-reads the record. Past
  // the last: eof on the blank record; before the first: bof on the first.
  virtual void skip(long n = 1) = 0;
  virtual bool bof() const = 0;
  virtual bool eof() const = 0;
  virtual bool found() const = 0;   // of the last seek (or locate); false after any other move
  virtual std::uint32_t recNo() const = 0;  // at eof: the count + 1
  virtual std::uint32_t recCount() = 0;     // shared tables re-read the header
  virtual bool deleted() = 0;               // the current record's flag; false at eof

  // Seek in the controlling tag; returns found(). The key's type must match
  // the tag's (text for a character tag, a number or a date for numeric and
  // date tags, a logical for a logical tag), else a runtime error
  // (kErrDataType); no controlling tag is an error too (kErrUnsupported).
  // A text key may be shorter than the tag's keys (it matches the first key
  // that begins with it) and is cut to their length when longer. Found: the
  // area stands on the first visible record with that key (last: on the last
  // one). Not found: with a soft seek on the first visible record after where
  // the key would stand (eof when there is none); without it on the blank
  // record past the last (eof). soft: nullopt follows the run's setting.
  virtual bool seek(const rt::Value& key, std::optional<bool> soft = std::nullopt, bool last = false) = 0;

  // Appends a blank record and makes it current; its keys reach the open tags
  // with its values when it is left. Shared: the header's lock is tried once,
  // and the new record is locked for this area. false (netErr() true, nothing
  // added) when another user held the append lock; false after an error
  // (read-only open, a write that failed) with nothing added.
  virtual bool append() = 0;
  virtual bool netErr() const = 0;  // the last append met another user's lock
  // Locks the current record for this area, releasing its other record
  // locks, and re-reads it. true at once in exclusive use or under the file
  // lock; false at eof or when another user holds it (never waits).
  virtual bool lockRecord() = 0;
  // Locks the whole table for this area (never waits); true in exclusive use.
  virtual bool lockFile() = 0;
  virtual void unlock() = 0;      // writes the current change, releases every lock of this area
  virtual void commit() = 0;      // writes every buffered change to the files and the disk
  virtual void rollback() = 0;    // drops the current record's unsaved changes
  virtual void deleteRecord() = 0;  // flags the current record (a change, as put)
  virtual void recall() = 0;        // clears the flag
  // Exclusive use only (an error otherwise): pack removes the flagged records
  // and rebuilds the open tags; zap removes every record, memo and key.
  // Both end on the first record.
  virtual void pack() = 0;
  virtual void zap() = 0;

  // Orders. bagPath empty: the structural compound file of the table; a name
  // without extension gets ".cdx". A file that does not exist is an error.
  // Adding a file already open does nothing; otherwise its first tag
  // controls the order when no tag did.
  virtual void orderListAdd(std::string_view bagPath) = 0;
  // Closes every index file, the structural one too; changes made afterwards
  // do not reach those files, and opening the table again then reports that
  // its index does not match it.
  virtual void orderListClear() = 0;
  // Rebuilds every open tag from the records (exclusive use or the file lock).
  virtual void orderListRebuild() = 0;
  virtual bool setOrder(std::string_view tag) = 0;  // "" or unknown: record order; false when unknown
  virtual std::string order() const = 0;            // controlling tag, "" for record order
  virtual std::vector<std::string> tagNames() = 0;  // of every open index file, in order
  // Builds tag (1 to 10 characters, stored upper case) from every record into
  // the compound file bagPath (created when missing; a tag of the same name
  // is replaced), makes it the controlling tag and goes to the top. The key's
  // type and width come from evaluating keyExpr on the blank record: a key
  // whose width depends on the values (trim, alltrim) takes the blank's width,
  // 0, and is refused. Keys of 1 to 240 bytes; key and for expression of at
  // most 510 characters together. An expression that does not compile, or a
  // key that cannot be evaluated for a record, is an error naming the tag and
  // the table; nothing is built then.
  virtual void createOrder(std::string_view bagPath, std::string_view tag, std::string_view keyExpr,
                           std::string_view forExpr = {}, bool descending = false) = 0;

  // Filters and relations (the child follows the parent on every move). A
  // filter takes effect from the next move; one that does not compile is an
  // error and leaves the old filter.
  virtual void setFilter(std::string_view expr) = 0;
  virtual void setFilter(std::function<bool()> cond) = 0;
  virtual void clearFilter() = 0;
  // The child seeks the key in its controlling tag, or goes to the record
  // number the key gives when it has none.
  virtual void setRelation(WorkArea& child, std::string_view keyExpr) = 0;
  // The same with the key as a closure; keyText is what the relation shows of it.
  virtual void setRelation(WorkArea& child, std::function<rt::Value()> key, std::string_view keyText) = 0;
  virtual std::string relationText(int n) const = 0;  // 1-based; "" when there is no such relation
  virtual void clearRelations() = 0;

  // From the top (or the current record) to the first record for which cond
  // holds; true and found() then, else false at eof.
  virtual bool locate(const std::function<bool()>& cond, bool fromTop = true) = 0;
  // fn for every record (in order, from the top) for which cond holds; ends at eof.
  virtual void evalAll(const std::function<void()>& fn, const std::function<bool()>& cond = {}) = 0;

  // Writes the rows of this area, in its order and under its filter, into a
  // new table at path (replaced; an error when this run has it open) with
  // the given fields (all when empty; a name that is not a field is an
  // error), each row's deletion flag carried; deleted rows are left out when
  // the run hides them. The area's position is kept.
  virtual void copyTo(std::string_view path, const std::vector<std::string>& fields = {}) = 0;
  // Appends the rows of the table file at path by field name (only the given
  // fields when not empty; each must be in both tables), carrying deletion
  // flags and skipping deleted rows when the run hides them. Values are
  // converted to the target's fields; a text that would be cut is an error
  // naming the record. The source is opened shared and read-only, or reused
  // when this run has it open.
  virtual void appendFrom(std::string_view path, const std::vector<std::string>& fields = {}) = 0;
  // Appends the rows of the table file at path field by position, in record
  // order: field n of this area (n up to the smaller field count) takes the
  // row's field n as put(n, get(n)) would store it, then each (position,
  // value) of fill is stored as put would, and the row's deletion flag is
  // carried; deleted rows are left out when the run hides them. A value put
  // would refuse is the same runtime error, raised at that row after the
  // rows before it were appended. The source is opened shared and
  // read-only, or reused when this run has it open.
  virtual void appendByPosition(std::string_view path,
                                const std::vector<std::pair<int, rt::Value>>& fill = {}) = 0;

  // Writes the current change, releases the locks and closes the area; the
  // area closes even when that write fails (the error still comes).
  virtual void close() = 0;
};

}  // namespace db
