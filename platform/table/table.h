// The table engine's public surface: engines, work areas under aliases, and
// every operation the upper layers perform on DBF tables with FPT memos and
// CDX compound indexes. Failures are runtime errors (rt::raise), so callers'
// error traps see them; functions that return bool say why in their comment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/value.h"

namespace db {

// --- engines --------------------------------------------------------------------

// Components ("DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV") and engines built from a
// data and an index component ("DBFNTX", "FOXCDX"). Every open and create uses
// the default engine.
bool loadComponent(std::string_view name);
bool buildEngine(std::string_view engine, std::string_view dataComponent, std::string_view indexComponent);
bool setDefaultEngine(std::string_view engine);
std::string defaultEngine();
void setComponentOption(std::string_view component, int number, const rt::Value& value);

// --- structures -------------------------------------------------------------------

struct FieldDef {
  std::string name;  // stored upper case
  char type = 'C';   // C N F D L M, or a type this engine only carries as raw bytes
  int len = 0;
  int dec = 0;
};
using Structure = std::vector<FieldDef>;

// Creates a new table (and its memo file when a field is M). Duplicate field
// names (letter case ignored) and impossible definitions are runtime errors.
void createTable(std::string_view path, const Structure& structure);

class WorkArea;

// --- work areas -------------------------------------------------------------------

// Opens the data file at path in a new work area under alias and selects it.
// shared: nullopt follows the run's exclusive setting. The structural index
// (same name, .cdx) opens with it when the header flags it and the file exists.
// An open that fails is a runtime error (canRetry, canDefault); returns false
// when the handler asked for the default.
bool use(std::string_view path, std::string_view alias, std::optional<bool> shared = std::nullopt,
         bool readOnly = false);

bool select(std::string_view alias);  // letter case ignored; false when no such alias
void selectNone();
WorkArea* current();                   // the selected area, or null
WorkArea& area();                      // the selected area; a runtime error when none
WorkArea* find(std::string_view alias);  // letter case ignored
std::vector<std::string> aliases();      // open aliases in the order of their areas
void closeAll();

class WorkArea {
 public:
  virtual ~WorkArea() = default;

  virtual const std::string& alias() const = 0;
  virtual const std::string& path() const = 0;  // data file
  virtual bool shared() const = 0;
  virtual bool readOnly() const = 0;

  // Fields, 1-based positions as the runtime counts.
  virtual Structure structure() const = 0;
  virtual int fieldCount() const = 0;
  virtual int fieldPos(std::string_view name) const = 0;  // 0 when absent
  virtual std::string fieldName(int pos) const = 0;
  virtual rt::Value get(int pos) = 0;
  rt::Value get(std::string_view name);
  // A value that does not fit the field or its type is a runtime error.
  virtual void put(int pos, const rt::Value& v) = 0;
  void put(std::string_view name, const rt::Value& v);

  // Navigation in the controlling order (record order without one), passing
  // over deleted records when the run hides them, and filtered records.
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  virtual void go(std::uint32_t recno) = 0;  // past the last: the blank record, eof
  virtual void skip(long n = 1) = 0;
  virtual bool bof() const = 0;
  virtual bool eof() const = 0;
  virtual bool found() const = 0;
  virtual std::uint32_t recNo() const = 0;
  virtual std::uint32_t recCount() = 0;  // shared tables re-read the header
  virtual bool deleted() = 0;

  // Seek in the controlling tag: key may be shorter than the tag's key.
  // soft: nullopt follows the run's setting; last: the last equal key.
  virtual bool seek(const rt::Value& key, std::optional<bool> soft = std::nullopt, bool last = false) = 0;

  // Appends a blank record and makes it current; false and netErr() on a
  // conflict with another user (the append lock was held elsewhere).
  virtual bool append() = 0;
  virtual bool netErr() const = 0;
  virtual bool lockRecord() = 0;  // the current record; false when held elsewhere
  virtual bool lockFile() = 0;
  virtual void unlock() = 0;      // every lock of this area
  virtual void commit() = 0;      // writes buffered changes to the files
  virtual void rollback() = 0;    // drops the current record's unsaved changes
  virtual void deleteRecord() = 0;
  virtual void recall() = 0;
  virtual void pack() = 0;        // exclusive use only; rebuilds the open indexes
  virtual void zap() = 0;

  // Orders. bagPath empty: the structural compound file of the table.
  virtual void orderListAdd(std::string_view bagPath) = 0;
  virtual void orderListClear() = 0;  // closes every index file but keeps none open
  virtual void orderListRebuild() = 0;
  virtual bool setOrder(std::string_view tag) = 0;  // "" or unknown: record order; false when unknown
  virtual std::string order() const = 0;            // controlling tag, "" for record order
  virtual std::vector<std::string> tagNames() = 0;  // of every open index file, in order
  virtual void createOrder(std::string_view bagPath, std::string_view tag, std::string_view keyExpr,
                           std::string_view forExpr = {}, bool descending = false) = 0;

  // Filters and relations (the child follows the parent on every move).
  virtual void setFilter(std::string_view expr) = 0;
  virtual void setFilter(std::function<bool()> cond) = 0;
  virtual void clearFilter() = 0;
  virtual void setRelation(WorkArea& child, std::string_view keyExpr) = 0;
  // The same with the key as a closure; keyText is what the relation shows of it.
  virtual void setRelation(WorkArea& child, std::function<rt::Value()> key, std::string_view keyText) = 0;
  virtual std::string relationText(int n) const = 0;  // 1-based; "" when there is no such relation
  virtual void clearRelations() = 0;

  // From the top (or the current record) to the first record for which cond holds.
  virtual bool locate(const std::function<bool()>& cond, bool fromTop = true) = 0;
  // fn for every record (in order, from the top) for which cond holds.
  virtual void evalAll(const std::function<void()>& fn, const std::function<bool()>& cond = {}) = 0;

  // Writes the rows of this area into a new table at path with the given
  // fields (all when empty), each row's deletion flag carried; deleted rows are
  // left out when the run hides them.
  virtual void copyTo(std::string_view path, const std::vector<std::string>& fields = {}) = 0;
  // Appends the rows of the table file at path by field name (only the given
  // fields when not empty), carrying deletion flags; the source is opened
  // shared and read-only, or reused when this run has it open.
  virtual void appendFrom(std::string_view path, const std::vector<std::string>& fields = {}) = 0;

  virtual void close() = 0;
};

}  // namespace db
