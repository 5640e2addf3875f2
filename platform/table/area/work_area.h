// The work area: one alias over an open table, with its current record
// buffer, controlling tag, filter, relations and locks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/area/table_file.h"
#include "platform/table/table.h"

namespace db {

class Area;

// One step of a record's index change: its key into or out of one tag.
struct KeyStep {
  Tag* tag;
  bool insert;
  std::string key;
};

// Engine internals that engine.cpp provides to the areas.
// A new table with the given code-page mark (copyTo keeps the source's).
void createTableWith(std::string_view path, const Structure& structure, std::uint8_t codePage);
// Relations of the other areas to child end.
void forgetAreaInRelations(Area* child);

// Filters and relation keys see the fields of the work areas by alias.
class AreaScope : public ExprScope {
 public:
  explicit AreaScope(Area& a) : a_(a) {}
  int resolve(std::string_view alias, std::string_view field) override;
  rt::Value value(int handle) override;

 private:
  Area& a_;
  std::vector<std::pair<std::string, std::string>> handles_;  // alias ("" own), field
};

class Area : public WorkArea {
 public:
  Area(std::shared_ptr<TableFile> t, std::string alias, bool readOnly);
  ~Area() override;

  const std::string& alias() const override { return alias_; }
  const std::string& path() const override { return t_->path(); }
  bool shared() const override { return t_->shared(); }
  bool readOnly() const override { return readOnly_; }

  Structure structure() const override;
  int fieldCount() const override { return static_cast<int>(t_->header().fields.size()); }
  int fieldPos(std::string_view name) const override { return t_->header().fieldIndex(name) + 1; }
  std::string fieldName(int pos) const override;
  rt::Value get(int pos) override;
  using WorkArea::get;
  void put(int pos, const rt::Value& v) override;
  using WorkArea::put;

  void goTop() override;
  void goBottom() override;
  void go(std::uint32_t recno) override;
  void skip(long n = 1) override;
  bool bof() const override { return bof_; }
  bool eof() const override { return eof_; }
  bool found() const override { return found_; }
  std::uint32_t recNo() const override { return recno_; }
  std::uint32_t recCount() override;
  bool deleted() override {
    if (eof_) return false;
    fetch();
    return buf_[0] == dbf::kDeleted;
  }

  bool seek(const rt::Value& key, std::optional<bool> soft = std::nullopt, bool last = false) override;

  bool append() override;
  bool netErr() const override { return netErr_; }
  bool lockRecord() override;
  bool lockFile() override;
  void unlock() override;
  void commit() override;
  void rollback() override;
  void deleteRecord() override;
  void recall() override;
  void pack() override;
  void zap() override;

  void orderListAdd(std::string_view bagPath) override;
  void orderListClear() override;
  void orderListRebuild() override;
  bool setOrder(std::string_view tag) override;
  std::string order() const override;
  std::vector<std::string> tagNames() override;
  void createOrder(std::string_view bagPath, std::string_view tag, std::string_view keyExpr,
                   std::string_view forExpr = {}, bool descending = false) override;

  void setFilter(std::string_view expr) override;
  void setFilter(std::function<bool()> cond) override;
  void clearFilter() override;
  void setRelation(WorkArea& child, std::string_view keyExpr) override;
  void setRelation(WorkArea& child, std::function<rt::Value()> key, std::string_view keyText) override;
  std::string relationText(int n) const override;
  void clearRelations() override;

  bool locate(const std::function<bool()>& cond, bool fromTop = true) override;
  void evalAll(const std::function<void()>& fn, const std::function<bool()>& cond = {}) override;
  void copyTo(std::string_view path, const std::vector<std::string>& fields = {}) override;
  void appendFrom(std::string_view path, const std::vector<std::string>& fields = {}) override;
  void appendByPosition(std::string_view path, const std::vector<std::pair<int, rt::Value>>& fill = {}) override;

  void close() override;

  // Engine internals.
  bool isOpen() const { return t_ != nullptr; }
  TableFile& table() { return *t_; }
  const std::shared_ptr<TableFile>& tablePtr() const { return t_; }
  void forgetChild(Area* child);
  void load(std::uint32_t n);            // makes n current (no visibility test); read when first needed
  void fetch() {                         // the current record's bytes into buf_ when they are not there
    if (!loaded_) readIn();
  }
  void moved();                          // children follow
  // Appends rec (a whole record with its deletion flag) with its memo texts.
  void appendRaw(const char* rec, const std::map<int, std::string>* memos);

 private:
  struct Relation {
    Area* child;
    std::unique_ptr<Expr> expr;
    std::function<rt::Value()> key;
    std::string text;
  };

  void readIn();
  void flush();                          // writes the current record's changes
  void phantom();                        // the blank record past the last
  bool visible();
  void requireWritable(const char* op);
  // v into field f (index i) of rec as put() stores it: a memo's text goes
  // to memos, and what put refuses is its error.
  void storeField(const dbf::Field& f, int i, const rt::Value& v, char* rec, std::map<int, std::string>& memos);
  // An import (op) of the records of the table at path that the run shows:
  // plan(src) runs once, then row(src, p, r, rec, memos) makes each new
  // record in rec (blank at first; the deletion flag is p's) from source
  // record p, number r, and appendRaw appends it.
  template <class Plan, class Row>
  void importRows(const std::string& path, const char* op, Plan&& plan, Row&& row);
  Tag* orderTag();
  void refreshIndexes();
  // The position in the controlling order (walk_ in a tag, recPos_ in
  // record order), moved in place: a walk allocates nothing per step.
  bool firstPos(bool fromEnd);
  void goEnd(bool bottom);  // goTop's and goBottom's one body
  bool stepPos(bool back);  // false at the end, the position unchanged
  void currentPos();        // the position on the current record
  // From the position (when there is one) in direction back, to the first visible record; false at the end.
  bool settle(bool there, bool back);
  bool countHolds(const Tag& tag, std::uint32_t n);
  bool lookup(Tag& tag, const std::string& k, bool useSoft, bool last);
  bool keyMatches(Tag& tag, const std::string& k);
  RecordKeys keysOf(Tag& tag);
  void rebuildAll();
  // Pack and zap: writable, exclusive, the change begun, waiting keys dropped.
  void beginExclusiveChange(const char* op);
  void reloadTags();
  Bag* findBag(const std::string& path);
  void releaseRecordLocks();
  void release();  // closes without writing

  std::shared_ptr<TableFile> t_;
  std::string alias_;
  bool readOnly_ = false;
  std::string buf_, orig_, blank_;
  bool loaded_ = true;  // buf_ and orig_ hold the current record (a move reads it when first needed)
  std::map<int, std::string> memos_;  // field index -> unsaved memo text
  std::uint32_t recno_ = 0;
  bool bof_ = false, eof_ = true, found_ = false;
  bool dirty_ = false;  // changes of buf_ not written (only ever on a loaded record)
  bool keysPending_ = false;  // an exclusive append whose keys are not inserted yet
  bool netErr_ = false;
  int order_ = -1;            // index into t_->tags
  AreaScope scope_{*this};
  std::unique_ptr<Expr> filterExpr_;
  std::function<bool()> filter_;
  std::vector<Relation> relations_;
  std::vector<std::uint32_t> recLocks_;
  bool fileLocked_ = false;
  bool inRelation_ = false;
  std::vector<KeyStep> steps_;          // reused by every change
  cdx::Walk walk_;                      // reused by every step
  std::vector<std::string> oldKeys_;
  std::uint32_t recPos_ = 0;
  bool walkOnCurrent_ = false;  // walk_ stands on the current record as the tag holds it
  int walkOrder_ = -1;
};

}  // namespace db
