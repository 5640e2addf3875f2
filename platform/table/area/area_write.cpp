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
#include "platform/table/format/lock_waits.h"

namespace db {

// --- writing ------------------------------------------------------------------------------

namespace {

void apply(const KeyStep& s, std::uint32_t recno, bool reverse) {
  if (s.insert != reverse)
    s.tag->bag->insert(s.tag->number, s.key, recno);
  else
    s.tag->bag->remove(s.tag->number, s.key, recno);
}

}  // namespace

// A record's change is one change of the files: the memos, the record and
// every tag take it, or the undo takes back what was done (TableFile::change).
void Area::flush() {
  if (!dirty_ || !t_) return;
  // The old keys come from the record as it was written; the new ones after
  // the memos, which a key may read. A key that cannot be made changes nothing.
  std::vector<KeyStep>& steps = steps_;
  steps.clear();
  oldKeys_.resize(t_->tags.size());
  std::vector<char> hadOld(t_->tags.size(), 0);
  for (std::size_t i = 0; i < t_->tags.size(); ++i)
    hadOld[i] = !keysPending_ && t_->makeKey(t_->tags[i], orig_.data(), oldKeys_[i]);
  const bool wasAppend = keysPending_;
  // An exclusive append's keys wait with the table's other new keys; any
  // other change meets the trees as they will be.
  const bool deferKeys = wasAppend && !t_->shared();
  if (!wasAppend && !t_->tags.empty()) t_->applyPending();
  const std::uint32_t n = recno_;
  std::size_t applied = 0;
  bool written = false;
  // A failure names the record it belongs to: the call that leaves a record
  // is often the next append, not the change itself.
  const ErrorContext context(t_->path(), n, wasAppend ? "not added" : "not changed");
  try {
    t_->change(
        true,
        [&] {
          for (auto& [i, text] : memos_) {
            const auto& f = t_->header().fields[static_cast<std::size_t>(i)];
            t_->memoBlockOf(f, orig_.data(), n);  // an old pointer of garbage is damage: the change is refused
            const std::uint32_t block = t_->memo()->write(text);
            dbf::setMemoBlock(f, buf_.data(), block);
          }
          std::string newKey;
          for (std::size_t i = 0; i < t_->tags.size(); ++i) {
            Tag& tag = t_->tags[i];
            const bool hasNew = t_->makeKey(tag, buf_.data(), newKey);
            if (hadOld[i] && hasNew && oldKeys_[i] == newKey) continue;
            if (hadOld[i]) steps.push_back({&tag, false, oldKeys_[i]});
            if (hasNew) steps.push_back({&tag, true, newKey});
          }
          t_->writeRecord(n, buf_.data());
          written = true;
          if (deferKeys) {
            for (const KeyStep& s : steps) t_->pendKey(*s.tag, s.key, n);
            steps.clear();
          }
          for (; applied < steps.size(); ++applied) apply(steps[applied], n, false);
        },
        [&] {
          // The tags and the record as they were (an append not yet in any tag goes).
          for (; applied > 0; --applied) apply(steps[applied - 1], n, true);
          if (wasAppend)
            t_->dropLastRecord(n);
          else if (written)
            t_->writeRecord(n, orig_.data());
        });
  } catch (...) {
    // The change is dropped: the area shows the record as the files hold it.
    memos_.clear();
    dirty_ = false;
    keysPending_ = false;
    if (wasAppend) {
      phantom();
    } else {
      buf_ = orig_;
      walkOnCurrent_ = false;
    }
    throw;
  }
  memos_.clear();
  keysPending_ = false;
  orig_ = buf_;
  dirty_ = false;
  walkOnCurrent_ = false;
}

bool Area::append() {
  netErr_ = false;
  return guarded([&] {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "append");
    std::uint32_t n = 0;
    if (!t_->shared()) {
      // The keys go in with the record's values when it is left.
      t_->beginChange();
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
      struct Unlock {
        rt::OsFile& f;
        std::uint64_t at;
        bool on;
        ~Unlock() {
          if (on) f.unlock(at, 1);
        }
      } unlockHeader{f, hl, !fileLocked_};
      // Record, count and keys in one change under the header's and the
      // indexes' locks: another user's lock on an index means nothing is added.
      std::vector<KeyStep>& steps = steps_;
      std::size_t applied = 0;
      bool added = false;
      const bool changed = t_->change(
          false,
          [&] {
            t_->refreshCount();
            steps.clear();
            std::string k;
            for (auto& tag : t_->tags)
              if (t_->makeKey(tag, blank_.data(), k)) steps.push_back({&tag, true, k});
            n = t_->appendRecord(blank_.data());
            added = true;
            for (; applied < steps.size(); ++applied) apply(steps[applied], n, false);
          },
          [&] {
            for (; applied > 0; --applied) apply(steps[applied - 1], n, true);
            if (added) t_->dropLastRecord(n);
          });
      if (!changed) {
        netErr_ = true;
        return false;
      }
      releaseRecordLocks();
      if (!fileLocked_ && f.lock(t_->layout().record(n), 1)) recLocks_.push_back(n);
      dirty_ = false;
      keysPending_ = false;
    }
    recno_ = n;
    buf_ = orig_ = blank_;
    loaded_ = true;
    memos_.clear();
    eof_ = bof_ = found_ = false;
    walkOnCurrent_ = false;
    moved();
    return true;
  }, false);
}

void Area::appendRaw(const char* rec, const std::map<int, std::string>* memos) {
  if (!t_->shared() && t_->tags.empty() && (!memos || memos->empty())) {
    flush();
    t_->beginChange();
    recno_ = t_->appendRecord(rec);
    loaded_ = true;
    std::memcpy(buf_.data(), rec, buf_.size());
    std::memcpy(orig_.data(), rec, orig_.size());
    eof_ = bof_ = false;
    walkOnCurrent_ = false;
    return;
  }
  bool ok = append();
  for (int i = 0; !ok && i < kAppendWait.pauses; ++i) {
    rt::clock().pause(kAppendWait.pauseHundredths);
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
    if (t_->marked)
      t_->endChange();  // everything on the disk, then the marks go
    else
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
    fetch();
    buf_[0] = dbf::kDeleted;
    dirty_ = true;
  });
}

void Area::recall() {
  guarded([&] {
    requireWritable("recall");
    fetch();
    buf_[0] = dbf::kActive;
    dirty_ = true;
  });
}

void Area::beginExclusiveChange(const char* op) {
  flush();
  if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, op);
  if (t_->shared()) fail(rt::kErrShared, std::string(op) + " needs exclusive use of " + t_->path(), t_->path(), 0, op);
  t_->beginChange();
  t_->dropPending();  // the rebuild or the emptied tags take every key from the records
}

void Area::pack() {
  guarded([&] {
    beginExclusiveChange("pack");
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
    beginExclusiveChange("zap");
    t_->setCount(0);
    if (t_->memo()) t_->memo()->zap();
    for (auto& b : t_->bags) b.file->clearTags();
    goTop();
  });
}


}  // namespace db
