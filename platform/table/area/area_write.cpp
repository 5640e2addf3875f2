// Changes: the current record written with its memos and the keys of every
// open tag, appends, locks, commit and rollback, deletion flags, pack and zap.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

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
  return guarded([&] {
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
  }, false);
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
  if (!guarded([&] { flush(); return true; }, false)) return false;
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
  if (!guarded([&] { flush(); return true; }, false)) return false;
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
  guarded([&] {
    flush();
    t_->flushAll(true);
  });
}

void Area::rollback() {
  if (!dirty_) return;
  buf_ = orig_;
  memos_.clear();
  dirty_ = keysPending_;
}

void Area::deleteRecord() {
  guarded([&] {
    requireWritable("delete");
    buf_[0] = dbf::kDeleted;
    dirty_ = true;
  });
}

void Area::recall() {
  guarded([&] {
    requireWritable("recall");
    buf_[0] = dbf::kActive;
    dirty_ = true;
  });
}

void Area::pack() {
  guarded([&] {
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
  });
}

void Area::zap() {
  guarded([&] {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "zap");
    if (t_->shared()) fail(rt::kErrShared, "Zap needs exclusive use of " + t_->path(), t_->path(), 0, "zap");
    t_->setCount(0);
    if (t_->memo()) t_->memo()->zap();
    for (auto& b : t_->bags) b.file->clearTags();
    goTop();
  });
}


}  // namespace db
