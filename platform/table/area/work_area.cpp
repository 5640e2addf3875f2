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

rt::Value foreignFieldValue(const std::string& alias, const std::string& field);
void createTableWith(std::string_view path, const Structure& structure, std::uint8_t codePage);
void forgetAreaInRelations(Area* child);

namespace {

std::string indexPathOf(std::string_view bagPath, const TableFile& t) {
  if (bagPath.empty()) return t.structuralPath();
  // A name without an extension is the compound file of that name.
  std::string p(bagPath);
  if (rt::withoutExtension(p) == p) p += ".cdx";
  return p;
}

class AreaKeys : public cdx::KeySource {
 public:
  AreaKeys(Area& a, Tag& tag, bool relations) : a_(a), t_(a.table()), tag_(tag), relations_(relations) {
    rec_.resize(static_cast<std::size_t>(t_.header().recordLen));
  }
  ~AreaKeys() override {
    if (t_.shared()) t_.dropCache();
  }
  std::uint32_t recordCount() override { return t_.count(); }
  bool key(std::uint32_t n, std::string& out) override {
    if (relations_) {
      a_.load(n);
      a_.moved();
    }
    const char* p = t_.peekRecord(n, true);
    if (!p) {
      t_.readRecord(n, rec_.data());
      p = rec_.data();
    }
    return t_.makeKey(tag_, p, out);
  }

 private:
  Area& a_;
  TableFile& t_;
  Tag& tag_;
  bool relations_;
  std::string rec_;
};

}  // namespace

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
  try {
    flush();
  } catch (const Abandoned&) {
  }
  try {
    unlock();
  } catch (const Abandoned&) {
  }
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
  if (pos < 1 || pos > static_cast<int>(fs.size())) {
    try {
      fail(rt::kErrBound, "Field " + std::to_string(pos) + " does not exist in " + alias_, t_->path(), 0, "get");
    } catch (const Abandoned&) {
      return {};
    }
  }
  const auto& f = fs[static_cast<std::size_t>(pos - 1)];
  if (f.memo) {
    auto it = memos_.find(pos - 1);
    if (it != memos_.end()) return rt::Value(it->second);
    if (eof_) return rt::Value(std::string());
    try {
      return rt::Value(t_->memoText(f, buf_.data()));
    } catch (const Abandoned&) {
      return rt::Value(std::string());
    }
  }
  return dbf::decode(f, buf_.data());
}

void Area::put(int pos, const rt::Value& v) {
  try {
    const auto& fs = t_->header().fields;
    if (pos < 1 || pos > static_cast<int>(fs.size()))
      fail(rt::kErrBound, "Field " + std::to_string(pos) + " does not exist in " + alias_, t_->path(), 0, "put");
    requireWritable("put");
    const auto& f = fs[static_cast<std::size_t>(pos - 1)];
    if (f.memo) {
      if (!v.isText())
        fail(rt::kErrDataType, "Memo field " + f.def.name + " takes text", t_->path(), 0, "put");
      if (!t_->memo()) fail(rt::kErrWrite, "Table " + t_->path() + " has no memo file", t_->path(), 0, "put");
      if (!f.writable) fail(rt::kErrUnsupported, "Field " + f.def.name + " is carried as read only", t_->path());
      memos_[pos - 1] = v.text();
    } else {
      dbf::encode(f, v, buf_.data(), t_->path());
    }
    dirty_ = true;
  } catch (const Abandoned&) {
  }
}

void Area::requireWritable(const char* op) {
  if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, op);
  if (eof_) fail(rt::kErrWrite, "No record to change in " + alias_ + " (end of file)", t_->path(), 0, op);
  if (t_->shared() && !fileLocked_ &&
      std::find(recLocks_.begin(), recLocks_.end(), recno_) == recLocks_.end())
    fail(rt::kErrLock, "Record " + std::to_string(recno_) + " of " + t_->path() + " is not locked", t_->path(), 0,
         op);
}

// --- writing ------------------------------------------------------------------------------

void Area::indexWrite(const std::function<void()>& fn) {
  if (!t_->shared()) {
    fn();
    return;
  }
  std::size_t begun = 0;
  struct End {
    TableFile& t;
    std::size_t& n;
    ~End() {
      for (std::size_t i = 0; i < n; ++i) t.bags[i].file->endWrite();
    }
  } end{*t_, begun};
  for (auto& b : t_->bags) {
    bool ok = b.file->beginWrite();
    for (int i = 0; !ok && i < 100; ++i) {
      rt::clock().pause(1);
      ok = b.file->beginWrite();
    }
    if (!ok) fail(rt::kErrLock, "Index file " + b.path + " stays locked by another user", b.path, 33, "index");
    ++begun;
  }
  fn();
}

void Area::flush() {
  if (!dirty_ || !t_) return;
  for (auto& [i, text] : memos_) {
    const auto& f = t_->header().fields[static_cast<std::size_t>(i)];
    const std::uint32_t block = t_->memo()->write(dbf::memoBlock(f, orig_.data()), text);
    dbf::setMemoBlock(f, buf_.data(), block);
  }
  memos_.clear();
  t_->writeRecord(recno_, buf_.data());
  if (!t_->tags.empty()) {
    indexWrite([&] {
      std::string oldKey, newKey;
      for (auto& tag : t_->tags) {
        const bool hadOld = !keysPending_ && t_->makeKey(tag, orig_.data(), oldKey);
        const bool hasNew = t_->makeKey(tag, buf_.data(), newKey);
        if (hadOld && hasNew && oldKey == newKey) continue;
        if (hadOld) tag.bag->remove(tag.number, oldKey, recno_);
        if (hasNew) tag.bag->insert(tag.number, newKey, recno_);
      }
    });
  }
  keysPending_ = false;
  orig_ = buf_;
  dirty_ = false;
  posKeyValid_ = false;
}

bool Area::append() {
  netErr_ = false;
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "append");
    std::uint32_t n;
    if (!t_->shared()) {
      n = t_->appendRecord(blank_.data());
      keysPending_ = !t_->tags.empty();
      dirty_ = keysPending_;
    } else {
      rt::OsFile& f = t_->dbf();
      const std::uint64_t hl = t_->layout().header();
      if (!fileLocked_ && !f.lock(hl, 1)) {
        netErr_ = true;
        return false;
      }
      {
        struct Unlock {
          rt::OsFile& f;
          std::uint64_t at;
          bool on;
          ~Unlock() {
            if (on) f.unlock(at, 1);
          }
        } unlockHeader{f, hl, !fileLocked_};
        t_->refreshCount();
        releaseRecordLocks();
        n = t_->appendRecord(blank_.data());
        if (!fileLocked_ && f.lock(t_->layout().record(n), 1)) recLocks_.push_back(n);
      }
      // The new record is ours: its keys go in after the header is free for the next writer.
      if (!t_->tags.empty()) {
        indexWrite([&] {
          std::string k;
          for (auto& tag : t_->tags)
            if (t_->makeKey(tag, blank_.data(), k)) tag.bag->insert(tag.number, k, n);
        });
      }
      dirty_ = false;
      keysPending_ = false;
    }
    recno_ = n;
    buf_ = orig_ = blank_;
    memos_.clear();
    eof_ = bof_ = found_ = false;
    moved();
    return true;
  } catch (const Abandoned&) {
    return false;
  }
}

void Area::appendRaw(const char* rec, const std::map<int, std::string>* memos) {
  if (!t_->shared() && t_->tags.empty() && (!memos || memos->empty())) {
    flush();
    recno_ = t_->appendRecord(rec);
    std::memcpy(buf_.data(), rec, buf_.size());
    std::memcpy(orig_.data(), rec, orig_.size());
    eof_ = bof_ = false;
    posKeyValid_ = false;
    return;
  }
  bool ok = append();
  for (int i = 0; !ok && i < 500; ++i) {
    rt::clock().pause(1);
    ok = append();
  }
  if (!ok) fail(rt::kErrAppendLock, "Cannot append to " + t_->path() + ": locked by another user", t_->path(), 33, "append");
  std::memcpy(buf_.data(), rec, buf_.size());
  if (memos) memos_ = *memos;
  dirty_ = true;
  flush();
}

void Area::releaseRecordLocks() {
  for (std::uint32_t n : recLocks_) t_->dbf().unlock(t_->layout().record(n), 1);
  recLocks_.clear();
}

bool Area::lockRecord() {
  try {
    flush();
  } catch (const Abandoned&) {
    return false;
  }
  if (!t_->shared() || fileLocked_) return true;
  if (eof_) return false;
  if (std::find(recLocks_.begin(), recLocks_.end(), recno_) != recLocks_.end()) return true;
  releaseRecordLocks();
  if (!t_->dbf().lock(t_->layout().record(recno_), 1)) return false;
  recLocks_.push_back(recno_);
  // Somebody may have changed it before we held it.
  load(recno_);
  return true;
}

bool Area::lockFile() {
  try {
    flush();
  } catch (const Abandoned&) {
    return false;
  }
  if (!t_->shared() || fileLocked_) return true;
  releaseRecordLocks();
  if (!t_->dbf().lock(LockLayout::kFileStart, LockLayout::kFileLength)) return false;
  fileLocked_ = true;
  if (!eof_) load(recno_);
  return true;
}

void Area::unlock() {
  flush();
  if (!t_->shared()) return;
  releaseRecordLocks();
  if (fileLocked_) t_->dbf().unlock(LockLayout::kFileStart, LockLayout::kFileLength);
  fileLocked_ = false;
}

void Area::commit() {
  try {
    flush();
    t_->flushAll(true);
  } catch (const Abandoned&) {
  }
}

void Area::rollback() {
  if (!dirty_) return;
  buf_ = orig_;
  memos_.clear();
  dirty_ = keysPending_;
}

void Area::deleteRecord() {
  try {
    requireWritable("delete");
    buf_[0] = dbf::kDeleted;
    dirty_ = true;
  } catch (const Abandoned&) {
  }
}

void Area::recall() {
  try {
    requireWritable("recall");
    buf_[0] = dbf::kActive;
    dirty_ = true;
  } catch (const Abandoned&) {
  }
}

void Area::pack() {
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "pack");
    if (t_->shared()) fail(rt::kErrShared, "Pack needs exclusive use of " + t_->path(), t_->path(), 0, "pack");
    t_->flushTail();
    const std::uint32_t n = t_->count();
    std::string rec(blank_.size(), ' ');
    std::uint32_t kept = 0;
    for (std::uint32_t i = 1; i <= n; ++i) {
      t_->readRecord(i, rec.data());
      if (rec[0] == dbf::kDeleted) continue;
      ++kept;
      if (kept != i) t_->writeRecord(kept, rec.data());
    }
    t_->setCount(kept);
    rebuildAll();
    goTop();
  } catch (const Abandoned&) {
  }
}

void Area::zap() {
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "zap");
    if (t_->shared()) fail(rt::kErrShared, "Zap needs exclusive use of " + t_->path(), t_->path(), 0, "zap");
    t_->setCount(0);
    if (t_->memo()) t_->memo()->zap();
    for (auto& b : t_->bags) b.file->clearTags();
    goTop();
  } catch (const Abandoned&) {
  }
}

// --- positioning ---------------------------------------------------------------------------

void Area::load(std::uint32_t n) {
  posKeyValid_ = false;
  t_->readRecord(n, buf_.data());
  orig_ = buf_;
  recno_ = n;
  eof_ = false;
  memos_.clear();
  dirty_ = false;
  keysPending_ = false;
}

void Area::phantom() {
  posKeyValid_ = false;
  recno_ = t_->count() + 1;
  buf_ = orig_ = blank_;
  memos_.clear();
  dirty_ = false;
  eof_ = true;
}

bool Area::visible() {
  if (rt::settings().deletedHidden && buf_[0] == dbf::kDeleted) return false;
  if (filter_) return filter_();
  return true;
}

void Area::moved() {
  if (relations_.empty() || inRelation_) return;
  inRelation_ = true;
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{inRelation_};
  for (auto& r : relations_) {
    const rt::Value v = r.key();
    Area& c = *r.child;
    if (!c.isOpen()) continue;
    c.flush();
    if (c.order_ >= 0) {
      c.seek(v, false);
    } else if (v.isNumber()) {
      c.go(static_cast<std::uint32_t>(std::max(0.0, v.num())));
    } else {
      c.phantom();
      c.moved();
    }
  }
}

Tag* Area::orderTag() {
  if (order_ < 0 || order_ >= static_cast<int>(t_->tags.size())) return nullptr;
  return &t_->tags[static_cast<std::size_t>(order_)];
}

void Area::refreshIndexes() {
  if (t_->shared())
    for (auto& b : t_->bags) b.file->refresh();
}

std::optional<Area::Pos> Area::firstPos(bool fromEnd) {
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    auto e = fromEnd ? tag->bag->last(tag->number) : tag->bag->first(tag->number);
    if (!e) return std::nullopt;
    return Pos{e->recno, e->key};
  }
  const std::uint32_t n = t_->shared() ? t_->refreshCount() : t_->count();
  if (n == 0) return std::nullopt;
  return Pos{fromEnd ? n : 1u, {}};
}

std::optional<Area::Pos> Area::stepPos(const Pos& p, bool back) {
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    const cdx::Entry from{p.key, p.recno};
    auto e = back ? tag->bag->prev(tag->number, from) : tag->bag->next(tag->number, from);
    if (!e) return std::nullopt;
    return Pos{e->recno, e->key};
  }
  if (back) {
    if (p.recno <= 1) return std::nullopt;
    return Pos{p.recno - 1, {}};
  }
  std::uint32_t n = t_->count();
  if (p.recno >= n && t_->shared()) n = t_->refreshCount();
  if (p.recno >= n) return std::nullopt;
  return Pos{p.recno + 1, {}};
}

Area::Pos Area::currentPos() {
  Pos p{recno_, {}};
  if (Tag* tag = orderTag()) {
    if (posKeyValid_ && posKeyOrder_ == order_)
      p.key = posKey_;
    else
      t_->makeKey(*tag, buf_.data(), p.key);
  }
  return p;
}

std::optional<Area::Pos> Area::settle(std::optional<Pos> p, bool back) {
  while (p) {
    load(p->recno);
    if (orderTag()) {
      // The entry's key saves evaluating the expression for the next step.
      posKey_ = p->key;
      posKeyOrder_ = order_;
      posKeyValid_ = true;
    }
    if (!relations_.empty()) moved();
    if (visible()) return p;
    p = stepPos(*p, back);
  }
  return std::nullopt;
}

void Area::goTop() {
  try {
    flush();
    found_ = false;
    bof_ = false;
    if (!settle(firstPos(false), false)) {
      phantom();
      bof_ = true;
    }
    moved();
  } catch (const Abandoned&) {
  }
}

void Area::goBottom() {
  try {
    flush();
    found_ = false;
    bof_ = false;
    if (!settle(firstPos(true), true)) {
      phantom();
      bof_ = true;
    }
    moved();
  } catch (const Abandoned&) {
  }
}

void Area::go(std::uint32_t n) {
  try {
    flush();
    found_ = false;
    bof_ = false;
    std::uint32_t count = t_->count();
    if (n > count) count = t_->refreshCount();
    if (n >= 1 && n <= count)
      load(n);
    else
      phantom();
    moved();
  } catch (const Abandoned&) {
  }
}

void Area::skip(long n) {
  try {
    flush();
    found_ = false;
    bof_ = false;
    if (n == 0) {
      if (!eof_) load(recno_);
      moved();
      return;
    }
    const bool back = n < 0;
    for (long i = 0; i < (back ? -n : n); ++i) {
      if (!back) {
        if (eof_) break;
        if (!settle(stepPos(currentPos(), false), false)) {
          phantom();
          break;
        }
      } else if (eof_) {
        if (!settle(firstPos(true), true)) {
          phantom();
          bof_ = true;
          break;
        }
      } else {
        const std::uint32_t here = recno_;
        if (!settle(stepPos(currentPos(), true), true)) {
          load(here);
          bof_ = true;
          break;
        }
      }
    }
    moved();
  } catch (const Abandoned&) {
  }
}

std::uint32_t Area::recCount() { return t_->shared() ? t_->refreshCount() : t_->count(); }

bool Area::seek(const rt::Value& key, std::optional<bool> soft, bool last) {
  try {
    flush();
    found_ = false;
    bof_ = false;
    Tag* tag = orderTag();
    if (!tag) fail(rt::kErrUnsupported, "Seek in " + alias_ + " needs a controlling order", t_->path(), 0, "seek");
    std::string k;
    switch (tag->info.type) {
      case cdx::KeyType::Character:
        if (!key.isText()) fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a text key", t_->path(), 0, "seek");
        k = key.text().substr(0, static_cast<std::size_t>(tag->info.keyLen));
        break;
      case cdx::KeyType::Numeric:
      case cdx::KeyType::Date:
        if (key.isDate()) k = cdx::dateKey(key.date());
        else if (key.isNumber()) k = cdx::numberKey(key.num());
        else fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a number or a date", t_->path(), 0, "seek");
        break;
      case cdx::KeyType::Logical:
        if (!key.isLogical()) fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a logical", t_->path(), 0, "seek");
        k = cdx::logicalKey(key.logical());
        break;
    }
    refreshIndexes();
    const bool useSoft = soft.value_or(rt::settings().softSeek);
    const auto r = tag->bag->seek(tag->number, k, last);
    std::optional<Pos> at;
    if (r.entry) {
      const Pos p{r.entry->recno, r.entry->key};
      if (r.exact) {
        at = settle(p, last);
        found_ = at && at->key.compare(0, k.size(), k) == 0;
        if (!found_ && last) at = settle(p, false);  // nothing equal is visible: the next in order
      } else if (useSoft) {
        at = settle(p, false);
      }
    }
    if (!at || (!found_ && !useSoft)) phantom();
    moved();
    return found_;
  } catch (const Abandoned&) {
    return false;
  }
}

// --- orders ----------------------------------------------------------------------------------

Bag* Area::findBag(const std::string& path) {
  const std::string key = tableKey(path);
  for (auto& b : t_->bags)
    if (tableKey(b.path) == key) return &b;
  return nullptr;
}

void Area::reloadTags() {
  const std::string current = order();
  std::vector<Bag> bags = std::move(t_->bags);
  t_->bags.clear();
  t_->tags.clear();
  for (auto& b : bags) t_->addBag(std::move(b.file), b.path, b.structural);
  setOrder(current);
}

void Area::orderListAdd(std::string_view bagPath) {
  try {
    flush();
    const std::string path = indexPathOf(bagPath, *t_);
    if (findBag(path)) return;
    if (!rt::fileExists(path)) fail(rt::kErrOpen, "Index file " + path + " does not exist", path, 2, "open");
    const std::size_t before = t_->tags.size();
    t_->addBag(openIndexFile(path, t_->shared(), t_->readOnly()), path,
               tableKey(path) == tableKey(t_->structuralPath()));
    if (order_ < 0 && t_->tags.size() > before) order_ = static_cast<int>(before);
  } catch (const Abandoned&) {
  }
}

void Area::orderListClear() {
  try {
    flush();
  } catch (const Abandoned&) {
  }
  t_->closeBags();
  order_ = -1;
  posKeyValid_ = false;
}

void Area::orderListRebuild() {
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "reindex");
    if (t_->shared() && !fileLocked_)
      fail(rt::kErrShared, "Rebuilding the indexes needs exclusive use of " + t_->path(), t_->path(), 0, "reindex");
    rebuildAll();
    goTop();
  } catch (const Abandoned&) {
  }
}

void Area::rebuildAll() {
  const std::uint32_t here = recno_;
  for (auto& tag : t_->tags) {
    AreaKeys keys(*this, tag, !relations_.empty());
    tag.bag->rebuildTag(tag.number, keys);
  }
  if (!relations_.empty()) go(here);
}

bool Area::setOrder(std::string_view tag) {
  posKeyValid_ = false;
  const std::string name = rt::upper(rt::allTrim(tag));
  order_ = -1;
  if (name.empty()) return true;
  for (std::size_t i = 0; i < t_->tags.size(); ++i)
    if (t_->tags[i].info.name == name) {
      order_ = static_cast<int>(i);
      return true;
    }
  return false;
}

std::string Area::order() const {
  if (order_ < 0 || order_ >= static_cast<int>(t_->tags.size())) return {};
  return t_->tags[static_cast<std::size_t>(order_)].info.name;
}

std::vector<std::string> Area::tagNames() {
  std::vector<std::string> out;
  for (const auto& t : t_->tags) out.push_back(t.info.name);
  return out;
}

void Area::createOrder(std::string_view bagPath, std::string_view tagName, std::string_view keyExpr,
                       std::string_view forExpr, bool descending) {
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "index");
    const std::string path = indexPathOf(bagPath, *t_);
    const bool structural = tableKey(path) == tableKey(t_->structuralPath());
    const std::string name = rt::upper(rt::allTrim(tagName));
    if (name.empty() || name.size() > 10)
      fail(rt::kErrArg, "Impossible tag name \"" + std::string(tagName) + "\"", path, 0, "index");

    Tag tag;
    tag.info.name = name;
    tag.info.keyExpr = std::string(keyExpr);
    tag.info.forExpr = std::string(forExpr);
    tag.info.descending = descending;
    tag.key = Expr::compile(keyExpr, t_->scope);
    if (!tag.key) throw Abandoned{};
    if (!forExpr.empty()) {
      tag.forCond = Expr::compile(forExpr, t_->scope);
      if (!tag.forCond) throw Abandoned{};
    }
    // The key's type and width come from the blank record.
    t_->scope.rec = blank_.data();
    const rt::Value sample = tag.key->eval();
    t_->scope.rec = nullptr;
    switch (sample.type()) {
      case 'C':
        tag.info.type = cdx::KeyType::Character;
        tag.info.keyLen = static_cast<int>(sample.text().size());
        break;
      case 'N': tag.info.type = cdx::KeyType::Numeric; tag.info.keyLen = 8; break;
      case 'D': tag.info.type = cdx::KeyType::Date; tag.info.keyLen = 8; break;
      case 'L': tag.info.type = cdx::KeyType::Logical; tag.info.keyLen = 1; break;
      default:
        fail(rt::kErrDataType, "Key \"" + tag.info.keyExpr + "\" gives no text, number, date or logical", path, 0,
             "index");
    }
    if (tag.info.keyLen < 1 || tag.info.keyLen > 240)
      fail(rt::kErrLimit, "Key \"" + tag.info.keyExpr + "\" is " + std::to_string(tag.info.keyLen) +
                               " characters long (1 to 240 allowed)", path, 0, "index");

    tag.plan = t_->planKey(tag.info.keyExpr, tag.info.type);
    Bag* bag = findBag(path);
    if (!bag) {
      if (!rt::fileExists(path)) {
        int err = 0;
        auto f = rt::createFile(path, rt::FileSharing::Exclusive, &err);
        if (!f) fail(rt::kErrCreate, "Cannot create index file " + path, path, err, "index");
        cdx::IndexFile::create(std::move(f))->flush();
      }
      t_->addBag(openIndexFile(path, t_->shared(), t_->readOnly()), path, structural);
      bag = findBag(path);
    }
    if (structural) t_->setCdxFlag(true);
    tag.bag = bag->file.get();
    {
      AreaKeys keys(*this, tag, !relations_.empty());
      bag->file->buildTag(tag.info, keys);
    }
    bag->file->flush();
    reloadTags();
    setOrder(name);
    goTop();
  } catch (const Abandoned&) {
  }
}

// --- filters and relations --------------------------------------------------------------------------

void Area::setFilter(std::string_view expr) {
  try {
    auto e = Expr::compile(expr, scope_);
    if (!e) return;
    filterExpr_ = std::move(e);
    filter_ = [this] { return filterExpr_->eval().logical(); };
  } catch (const Abandoned&) {
  }
}

void Area::setFilter(std::function<bool()> cond) {
  filterExpr_.reset();
  filter_ = std::move(cond);
}

void Area::clearFilter() {
  filterExpr_.reset();
  filter_ = nullptr;
}

void Area::setRelation(WorkArea& child, std::string_view keyExpr) {
  auto e = Expr::compile(keyExpr, scope_);
  if (!e) return;
  Expr* raw = e.get();
  relations_.push_back(Relation{static_cast<Area*>(&child), std::move(e), [raw] { return raw->eval(); },
                                std::string(keyExpr)});
  moved();
}

void Area::setRelation(WorkArea& child, std::function<rt::Value()> key, std::string_view keyText) {
  relations_.push_back(Relation{static_cast<Area*>(&child), nullptr, std::move(key), std::string(keyText)});
  moved();
}

std::string Area::relationText(int n) const {
  if (n < 1 || n > static_cast<int>(relations_.size())) return {};
  return relations_[static_cast<std::size_t>(n - 1)].text;
}

void Area::clearRelations() { relations_.clear(); }

bool Area::locate(const std::function<bool()>& cond, bool fromTop) {
  if (fromTop) goTop();
  while (!eof_) {
    if (cond()) {
      found_ = true;
      return true;
    }
    skip(1);
  }
  found_ = false;
  return false;
}

void Area::evalAll(const std::function<void()>& fn, const std::function<bool()>& cond) {
  goTop();
  while (!eof_) {
    if (!cond || cond()) fn();
    skip(1);
  }
}

// --- export and import ---------------------------------------------------------------------------------

void Area::copyTo(std::string_view pathView, const std::vector<std::string>& fields) {
  const std::string path(pathView);
  try {
    flush();
    const auto& h = t_->header();
    std::vector<int> idx;
    if (fields.empty()) {
      for (std::size_t i = 0; i < h.fields.size(); ++i) idx.push_back(static_cast<int>(i));
    } else {
      for (const auto& n : fields) {
        const int i = h.fieldIndex(n);
        if (i < 0) fail(rt::kErrArg, "Export from " + alias_ + ": no field " + n, t_->path(), 0, "copyTo");
        idx.push_back(i);
      }
    }
    Structure s;
    for (int i : idx) {
      FieldDef d = h.fields[static_cast<std::size_t>(i)].def;
      if (d.type == 'M') d.len = 10;
      s.push_back(d);
    }
    if (findOpenTable(path)) fail(rt::kErrCreate, "Table " + path + " is open and cannot be replaced", path, 32, "copyTo");
    createTableWith(path, s, h.codePage);
    auto target = TableFile::open(path, false, false);
    const auto& th = target->header();
    std::string rec(static_cast<std::size_t>(th.recordLen), ' ');
    const std::uint32_t here = recno_;
    const bool wasEof = eof_;
    for (goTop(); !eof_; skip(1)) {
      rec[0] = buf_[0];
      for (std::size_t k = 0; k < idx.size(); ++k) {
        const auto& sf = h.fields[static_cast<std::size_t>(idx[k])];
        const auto& tf = th.fields[k];
        if (sf.memo) {
          const std::string text = t_->memoText(sf, buf_.data());
          dbf::setMemoBlock(tf, rec.data(), text.empty() ? 0 : target->memo()->write(0, text));
        } else {
          std::memcpy(rec.data() + tf.offset, buf_.data() + sf.offset, static_cast<std::size_t>(tf.def.len));
        }
      }
      target->appendRecord(rec.data());
    }
    target->flushAll(true);
    target.reset();
    if (wasEof) phantom(); else go(here);
  } catch (const Abandoned&) {
  }
}

void Area::appendFrom(std::string_view pathView, const std::vector<std::string>& fields) {
  const std::string path(pathView);
  try {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "append");
    std::shared_ptr<TableFile> src = findOpenTable(path);
    if (!src) {
      if (!rt::fileExists(path)) fail(rt::kErrOpen, "Table " + path + " does not exist", path, 2, "appendFrom");
      src = TableFile::open(path, true, true);
    }
    const auto& sh = src->header();
    const auto& th = t_->header();
    enum class Mode { Raw, Text, Widen, Memo, Value };
    struct Map {
      int s, t;
      Mode mode;
    };
    std::vector<Map> map;
    std::vector<std::string> wanted;
    for (const auto& n : fields) {
      const std::string u = rt::upper(rt::allTrim(n));
      if (th.fieldIndex(u) < 0 || sh.fieldIndex(u) < 0)
        fail(rt::kErrArg, "Import into " + alias_ + ": field " + u + " is not in both tables", path, 0, "appendFrom");
      wanted.push_back(u);
    }
    for (std::size_t i = 0; i < th.fields.size(); ++i) {
      const auto& tf = th.fields[i];
      if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), tf.def.name) == wanted.end()) continue;
      const int s = sh.fieldIndex(tf.def.name);
      if (s < 0) continue;
      const auto& sf = sh.fields[static_cast<std::size_t>(s)];
      Mode m = Mode::Value;
      if (sf.memo && tf.memo) m = Mode::Memo;
      else if (sf.def.type == tf.def.type && sf.def.len == tf.def.len && sf.def.dec == tf.def.dec) m = Mode::Raw;
      else if (sf.def.type == 'C' && tf.def.type == 'C') m = Mode::Text;
      else if ((sf.def.type == 'N' || sf.def.type == 'F') && (tf.def.type == 'N' || tf.def.type == 'F') &&
               sf.def.dec == tf.def.dec && sf.def.len < tf.def.len)
        m = Mode::Widen;  // the same digits, more room on the left
      map.push_back(Map{s, static_cast<int>(i), m});
    }
    const bool hidden = rt::settings().deletedHidden;
    const std::uint32_t n = src->count();
    std::string srcRec(static_cast<std::size_t>(sh.recordLen), ' ');
    std::string rec = blank_;
    std::map<int, std::string> memos;
    for (std::uint32_t r = 1; r <= n; ++r) {
      const char* p = src->peekRecord(r, true);
      if (!p) {
        src->readRecord(r, srcRec.data());
        p = srcRec.data();
      }
      if (hidden && p[0] == dbf::kDeleted) continue;
      std::memcpy(rec.data(), blank_.data(), rec.size());
      rec[0] = p[0] == dbf::kDeleted ? dbf::kDeleted : dbf::kActive;
      memos.clear();
      for (const auto& m : map) {
        const auto& sf = sh.fields[static_cast<std::size_t>(m.s)];
        const auto& tf = th.fields[static_cast<std::size_t>(m.t)];
        switch (m.mode) {
          case Mode::Raw:
            std::memcpy(rec.data() + tf.offset, p + sf.offset, static_cast<std::size_t>(tf.def.len));
            break;
          case Mode::Text: {
            if (sf.def.len > tf.def.len && !rt::isBlank(std::string_view(p + sf.offset + tf.def.len,
                                                                          static_cast<std::size_t>(sf.def.len - tf.def.len))))
              fail(rt::kErrDataWidth, "Record " + std::to_string(r) + " of " + path + ": field " + tf.def.name +
                                          " does not fit " + std::to_string(tf.def.len) + " characters",
                   t_->path(), 0, "appendFrom");
            const std::size_t k = static_cast<std::size_t>(std::min(sf.def.len, tf.def.len));
            std::memcpy(rec.data() + tf.offset, p + sf.offset, k);
            break;
          }
          case Mode::Widen: {
            const auto pad = static_cast<std::size_t>(tf.def.len - sf.def.len);
            std::memset(rec.data() + tf.offset, ' ', pad);
            std::memcpy(rec.data() + tf.offset + pad, p + sf.offset, static_cast<std::size_t>(sf.def.len));
            break;
          }
          case Mode::Memo: {
            std::string text = src->memoText(sf, p);
            if (!text.empty()) memos[m.t] = std::move(text);
            break;
          }
          case Mode::Value:
            dbf::encode(tf, sf.memo ? rt::Value(src->memoText(sf, p)) : dbf::decode(sf, p), rec.data(), t_->path());
            break;
        }
      }
      appendRaw(rec.data(), memos.empty() ? nullptr : &memos);
    }
    if (src->shared()) src->dropCache();
  } catch (const Abandoned&) {
  }
}

}  // namespace db
