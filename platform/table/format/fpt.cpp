// Memo blocks are appended at the next free block, a changed text too: its
// old blocks keep the old text until the record points elsewhere, so a
// change that fails later, or a crash, leaves record and memo as they were.
// Shared writers take the allocation lock and
// re-read the next free block under it, then write data before the header.
#include "platform/table/format/fpt.h"

#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/error.h"
#include "platform/table/format/checks.h"
#include "platform/table/format/errors.h"
#include "platform/table/format/lock_waits.h"
#include "platform/table/format/locks.h"

namespace db::fpt {
namespace {

std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
void putBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
std::uint32_t firstBlock(int bs) { return static_cast<std::uint32_t>((kHeaderSize + bs - 1) / bs); }

}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(std::unique_ptr<rt::OsFile> file, bool shared) {
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(file), shared));
  m->readHeader();
  return m;
}

std::unique_ptr<MemoFile> MemoFile::create(std::unique_ptr<rt::OsFile> file, int blockSize) {
  std::unique_ptr<MemoFile> m(new MemoFile(std::move(file), false));
  m->blockSize_ = blockSize;
  unsigned char h[kHeaderSize] = {};
  m->nextFree_ = firstBlock(blockSize);
  putBe32(h + kNextFree, m->nextFree_);
  h[kBlockSize] = static_cast<unsigned char>(blockSize >> 8);
  h[kBlockSize + 1] = static_cast<unsigned char>(blockSize);
  if (!m->file_->writeAt(0, h, sizeof h))
    fail(rt::kErrWrite, "Cannot write memo file " + m->path(), m->path(), m->file_->lastOsError());
  return m;
}

void MemoFile::readHeader() {
  unsigned char h[8];
  if (file_->readAt(0, h, 8) != 8) damaged("memo file", path(), "no header");
  blockSize_ = (h[kBlockSize] << 8) | h[kBlockSize + 1];
  nextFree_ = be32(h + kNextFree);
  if (blockSize_ == 0)
    damaged("memo file", path(), "block size 0");
  // The last block in use begins inside the file (it need not be padded to its end).
  const std::int64_t size = file_->size();
  const std::uint64_t bs = static_cast<std::uint64_t>(blockSize_);
  if (nextFree_ < firstBlock(blockSize_) ||
      (nextFree_ > firstBlock(blockSize_) && static_cast<std::int64_t>((nextFree_ - 1) * bs) >= size))
    damaged("memo file", path(), "the next free block " + std::to_string(nextFree_) + " does not match the file");
}

// The block header at block, checked: a text or picture, within the blocks in
// use (the header is read again before that counts, another user may have
// added memos). Returns the data length.
std::uint32_t MemoFile::checkedLength(std::uint32_t block) {
  const std::uint64_t bs = static_cast<std::uint64_t>(blockSize_);
  const std::uint64_t at = static_cast<std::uint64_t>(block) * bs;
  if (block < firstBlock(blockSize_))
    damaged("memo file", path(), "block " + std::to_string(block) + " lies inside the file's header");
  unsigned char h[8];
  const std::int64_t size = file_->size();
  if (static_cast<std::int64_t>(at + 8) > size || file_->readAt(at, h, 8) != 8)
    damaged("memo file", path(), "block " + std::to_string(block) + " lies past the end");
  const std::uint32_t type = be32(h);
  if (readChecks() && type != kPictureBlock && type != kTextBlock)
    damaged("memo file", path(), "the memo at block " + std::to_string(block) + " has type " + std::to_string(type));
  const std::uint32_t len = be32(h + 4);
  if (static_cast<std::int64_t>(at + 8 + len) > size)
    damaged("memo file", path(), "the memo at block " + std::to_string(block) + " is cut off");
  if (readChecks() && at + 8 + len > static_cast<std::uint64_t>(nextFree_) * bs) {
    if (shared_) readHeader();
    if (at + 8 + len > static_cast<std::uint64_t>(nextFree_) * bs)
      damaged("memo file", path(), "the memo at block " + std::to_string(block) + " runs past the blocks in use");
  }
  return len;
}

void MemoFile::writeNextFree() {
  unsigned char b[4];
  putBe32(b, nextFree_);
  if (!file_->writeAt(kNextFree, b, 4))
    fail(rt::kErrWrite, "Cannot write memo file " + path(), path(), file_->lastOsError());
}

std::string MemoFile::read(std::uint32_t block) {
  if (block == 0) return {};
  const std::uint64_t at = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(blockSize_);
  const std::uint32_t len = checkedLength(block);
  std::string out(len, '\0');
  if (len && file_->readAt(at + 8, out.data(), len) != static_cast<std::int64_t>(len))
    fail(rt::kErrRead, "Cannot read memo file " + path(), path(), file_->lastOsError());
  return out;
}

std::uint32_t MemoFile::write(std::string_view text) {
  if (text.empty()) return 0;
  const std::uint64_t bs = static_cast<std::uint64_t>(blockSize_);
  const std::uint64_t need = (8 + text.size() + bs - 1) / bs;
  std::string buf(8 + text.size(), '\0');
  auto* u = reinterpret_cast<unsigned char*>(buf.data());
  putBe32(u, kTextBlock);
  putBe32(u + 4, static_cast<std::uint32_t>(text.size()));
  std::memcpy(buf.data() + 8, text.data(), text.size());

  bool locked = false;
  if (shared_) {
    for (int i = 0; i < kMemoAllocWait.pauses && !(locked = file_->lock(kMemoAllocLock, 1)); ++i)
      rt::clock().pause(kMemoAllocWait.pauseHundredths);
    if (!locked) fail(rt::kErrLock, "Memo file " + path() + " stays locked by another user", path(), 33);
    readHeader();
  }
  const std::uint32_t block = std::max(nextFree_, firstBlock(blockSize_));
  bool ok = file_->writeAt(block * bs, buf.data(), buf.size());
  if (ok) {
    nextFree_ = block + static_cast<std::uint32_t>(need);
    unsigned char b[4];
    putBe32(b, nextFree_);
    ok = file_->writeAt(kNextFree, b, 4);
  }
  if (locked) file_->unlock(kMemoAllocLock, 1);
  if (!ok) fail(rt::kErrWrite, "Cannot write memo file " + path(), path(), file_->lastOsError());
  return block;
}

void MemoFile::flush() {
  if (!file_->flush()) fail(rt::kErrWrite, "Cannot flush memo file " + path() + " to the disk", path(), file_->lastOsError(), "commit");
}

void MemoFile::zap() {
  nextFree_ = firstBlock(blockSize_);
  writeNextFree();
  file_->truncate(kHeaderSize);
}

}  // namespace db::fpt
