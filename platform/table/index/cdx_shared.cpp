// Shared use: the lock byte around changes, and the change counter and
// free-list head that tell a reader another writer changed the file.
#include "platform/table/index/cdx_file.h"


namespace db::cdx::detail {

// --- shared use --------------------------------------------------------------

bool CdxFile::beginWrite() {
  if (!f_->lock(kLockOffset, 1)) return false;
  writing_ = true;
  try {
    refresh();
  } catch (...) {
    f_->unlock(kLockOffset, 1);
    writing_ = false;
    throw;
  }
  return true;
}

void CdxFile::endWrite() {
  // The lock goes whatever happens to the writes.
  struct Unlock {
    CdxFile& f;
    ~Unlock() {
      f.f_->unlock(kLockOffset, 1);
      f.writing_ = false;
    }
  } unlock{*this};
  flushPages();
  if (dirty_) bumpCounter();
}

void CdxFile::refresh() {
  if (!pending_.empty()) return;  // our own changes are in flight
  unsigned char h[12];
  if (f_->readAt(0, h, sizeof h) != 12) ioFailed(rt::kErrRead, "Cannot read");
  std::int64_t size = f_->size();
  if (getLE32(h + kHdrFree) != freeHead_ || getBE32(h + kHdrCounter) != counter_ ||
      size != static_cast<std::int64_t>(fileSize_)) {
    pool_.clear();  // another writer may have taken pages we thought free
    readHeaders();
  }
}

void CdxFile::writePending() {
  flushPages();
  if (dirty_) bumpCounter();
}

// Only a file written since its last flush goes to the disk: a read-only
// handle has nothing to flush (and the system would refuse it).
void CdxFile::flush() {
  flushPages();
  if (dirty_ && !writing_) bumpCounter();
  if (!written_) return;
  if (!f_->flush()) ioFailed(rt::kErrWrite, "Cannot write");
  written_ = false;
}


}  // namespace db::cdx::detail
