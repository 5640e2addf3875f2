// Work areas: navigation in record or tag order with deleted records and
// filters passed over, record changes buffered until the record is left,
// every open tag kept in step, and the FoxPro lock protocol for shared use.
//
// What holds after every operation that returns normally:
//  1. The header's count on disk never exceeds the records on disk.
//  2. Every tag of every open index file holds exactly one entry per record
//     that passes its for-condition, with the key of the record as written.
//  3. A shared table changes only records this area has locked or appended.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

// --- scope ---------------------------------------------------------------------------

int AreaScope::resolve(std::string_view alias, std::string_view field) {
  std::string a = rt::upper(rt::allTrim(alias));
  if (a == a_.alias()) a.clear();
  if (a.empty() && a_.fieldPos(field) == 0) return -1;
  handles_.emplace_back(a, rt::upper(rt::allTrim(field)));
  return static_cast<int>(handles_.size()) - 1;
}

rt::Value AreaScope::value(int handle) {
  const auto& [alias, field] = handles_.at(static_cast<std::size_t>(handle));
  if (alias.empty()) return a_.get(std::string_view(field));
  return foreignFieldValue(alias, field);
}

// --- life -----------------------------------------------------------------------------

Area::Area(std::shared_ptr<TableFile> t, std::string alias, bool readOnly)
    : t_(std::move(t)), alias_(std::move(alias)), readOnly_(readOnly || t_->readOnly()) {
  ++t_->refs;
  blank_.assign(static_cast<std::size_t>(t_->header().recordLen), ' ');
  for (const auto& f : t_->header().fields)
    if (f.binaryMemo || !(f.writable || f.memo))
      if (f.def.type != 'C' && f.def.type != 'V' && f.def.type != 'Q')
        std::memset(blank_.data() + f.offset, 0, static_cast<std::size_t>(f.def.len));
  buf_ = orig_ = blank_;
  recno_ = t_->count() + 1;
}

Area::~Area() {
  if (isOpen()) {
    try {
      close();
    } catch (...) {
    }
  }
}

void Area::close() {
  if (!t_) return;
  // The area closes even when its last write fails; the error still reaches the caller.
  struct Release {
    Area& a;
    ~Release() { a.release(); }
  } release{*this};
  guarded([&] { flush(); });
  guarded([&] { unlock(); });
  // The last area of the table writes what waits for the file here, where a
  // failure still reaches the caller.
  if (t_->refs == 1) guarded([&] { t_->finish(); });
}

void Area::release() {
  if (!t_) return;
  if (t_->shared()) {
    for (std::uint32_t n : recLocks_) t_->dbf().unlock(t_->layout().record(n), 1);
    if (fileLocked_) t_->dbf().unlock(LockLayout::kFileStart, LockLayout::kFileLength);
  }
  recLocks_.clear();
  fileLocked_ = false;
  dirty_ = false;
  relations_.clear();
  filter_ = nullptr;
  filterExpr_.reset();
  forgetAreaInRelations(this);
  --t_->refs;
  t_.reset();
}

void Area::forgetChild(Area* child) {
  relations_.erase(std::remove_if(relations_.begin(), relations_.end(),
                                  [&](const Relation& r) { return r.child == child; }),
                   relations_.end());
}

// --- fields -----------------------------------------------------------------------------

Structure Area::structure() const {
  Structure s;
  for (const auto& f : t_->header().fields) s.push_back(f.def);
  return s;
}

std::string Area::fieldName(int pos) const {
  const auto& fs = t_->header().fields;
  if (pos < 1 || pos > static_cast<int>(fs.size())) return {};
  return fs[static_cast<std::size_t>(pos - 1)].def.name;
}

rt::Value Area::get(int pos) {
  const auto& fs = t_->header().fields;
  const bool memo = pos >= 1 && pos <= static_cast<int>(fs.size()) && fs[static_cast<std::size_t>(pos - 1)].memo;
  // An unreadable memo reads as empty text, a missing field as NIL.
  return guarded([&] {
    if (pos < 1 || pos > static_cast<int>(fs.size()))
      fail(rt::kErrBound, "Field " + std::to_string(pos) + " does not exist in " + alias_, t_->path(), 0, "get");
    const auto& f = fs[static_cast<std::size_t>(pos - 1)];
    fetch();
    if (!f.memo) return dbf::decode(f, buf_.data(), t_->path());
    auto it = memos_.find(pos - 1);
    if (it != memos_.end()) return rt::Value(it->second);
    if (eof_) return rt::Value(std::string());
    return rt::Value(t_->memoText(f, buf_.data(), recno_));
  }, memo ? rt::Value(std::string()) : rt::Value());
}

void Area::put(int pos, const rt::Value& v) {
  guarded([&] {
    const auto& fs = t_->header().fields;
    if (pos < 1 || pos > static_cast<int>(fs.size()))
      fail(rt::kErrBound, "Field " + std::to_string(pos) + " does not exist in " + alias_, t_->path(), 0, "put");
    requireWritable("put");
    fetch();
    storeField(fs[static_cast<std::size_t>(pos - 1)], pos - 1, v, buf_.data(), memos_);
    dirty_ = true;
  });
}

void Area::storeField(const dbf::Field& f, int i, const rt::Value& v, char* rec, std::map<int, std::string>& memos) {
  if (!f.memo) {
    dbf::encode(f, v, rec, t_->path());
    return;
  }
  if (!v.isText())
    fail(rt::kErrDataType, "Memo field " + f.def.name + " of " + t_->path() + " takes text", t_->path(), 0, "put");
  if (!t_->memo()) fail(rt::kErrWrite, "Table " + t_->path() + " has no memo file", t_->path(), 0, "put");
  if (!f.writable)
    fail(rt::kErrUnsupported, "Field " + f.def.name + " of " + t_->path() + " is carried as read only", t_->path(), 0,
         "put");
  memos[i] = v.text();
}

void Area::requireWritable(const char* op) {
  if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, op);
  if (eof_) fail(rt::kErrWrite, "No record to change in " + alias_ + " (end of file)", t_->path(), 0, op);
  if (t_->shared() && !fileLocked_ &&
      std::find(recLocks_.begin(), recLocks_.end(), recno_) == recLocks_.end())
    fail(rt::kErrLock, "Record " + std::to_string(recno_) + " of " + t_->path() + " is not locked", t_->path(), 0,
         op);
}


}  // namespace db
