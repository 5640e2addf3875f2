// The per-process table object: header, record I/O with a read cache and an
// append tail for exclusive use, memo file, and the index files of the table.
#include "platform/table/area/table_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "platform/rt/clock.h"
#include "platform/rt/date.h"
#include "platform/rt/osfile.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/area/spare_memory.h"
#include "platform/table/format/errors.h"
#include "platform/table/format/lock_waits.h"

namespace db {

namespace {

constexpr std::size_t kTailBytes = 1 << 20;
constexpr std::size_t kCacheBytes = 4 << 10;  // per block
constexpr std::size_t kStreamBytes = 1u << 20;  // a bulk read's window

// Never destroyed: tables may close during the program's exit.
std::map<std::string, std::weak_ptr<TableFile>>& registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<TableFile>>;
  return *r;
}

std::unique_ptr<rt::OsFile> openWithRetry(const std::string& path, bool shared, bool readOnly, const char* what) {
  while (true) {
    int err = 0;
    auto f = rt::openFile(path, readOnly ? rt::FileAccess::Read : rt::FileAccess::ReadWrite,
                          shared ? rt::FileSharing::Shared : rt::FileSharing::Exclusive, &err);
    if (f) return f;
    std::string why = err == 32 ? " is in use by another user" : (err == 2 || err == 3) ? " does not exist" : " cannot be opened";
    if (!failRetry(rt::kErrOpen, std::string(what) + " " + path + why, path, err, "open")) throw Abandoned{};
  }
}

// buf with room for at least bytes: one too small goes back for a spare one.
void roomFor(std::string& buf, std::size_t bytes) {
  if (buf.capacity() >= bytes) return;
  spare::giveBuffer(buf);
  buf = spare::takeBuffer(bytes);
}

}  // namespace

std::string tableKey(const std::string& path) { return rt::upper(rt::fullPath(path)); }

std::shared_ptr<TableFile> findOpenTable(const std::string& path) {
  auto it = registry().find(tableKey(path));
  if (it == registry().end()) return nullptr;
  return it->second.lock();
}
void registerTable(const std::shared_ptr<TableFile>& t) { registry()[t->key] = t; }
void unregisterTable(TableFile* t) {
  auto it = registry().find(t->key);
  if (it != registry().end() && (it->second.expired() || it->second.lock().get() == t)) registry().erase(it);
}

std::string writeMarkOf(const std::string& indexPath) {
  return indexPath + ".~wr" + std::to_string(rt::processId());
}

namespace {

// The marks of every process beside an index file.
std::vector<std::string> marksBeside(const std::string& indexPath) {
  std::vector<std::string> out;
  for (const auto& e : rt::directory(indexPath + ".~wr*")) out.push_back(rt::folderOf(indexPath) + e.name);
  return out;
}

// A mark its process still holds cannot be opened; one that opens was left
// by a process that ended without removing it.
bool heldByItsWriter(const std::string& mark) {
  int err = 0;
  return !rt::openFile(mark, rt::FileAccess::Read, rt::FileSharing::Shared, &err) && err != 2 && err != 3;
}

std::unique_ptr<rt::OsFile> makeMark(const std::string& indexPath) {
  const std::string mark = writeMarkOf(indexPath);
  int err = 0;
  auto f = rt::createFile(mark, rt::FileSharing::Held, &err);
  if (!f) fail(rt::kErrCreate, "Cannot create " + mark + ", which marks a change of " + indexPath, mark, err, "index");
  return f;
}

}  // namespace

void clearWriteMark(const std::string& indexPath) {
  for (const std::string& mark : marksBeside(indexPath))
    if (rt::fileErase(mark) != 0) fail(rt::kErrWrite, "Cannot remove " + mark, mark, rt::lastOsError(), "index");
}

std::vector<std::string> staleMarks(const std::string& indexPath) {
  std::vector<std::string> out;
  for (const std::string& mark : marksBeside(indexPath))
    if (!heldByItsWriter(mark)) out.push_back(mark);
  return out;
}

void failNeedsRebuild(const std::string& indexPath, const std::string& table, const std::string& mark,
                      const std::string& why, int osCode) {
  fail(rt::kErrCorruption,
       "Index file " + indexPath + " may not match table " + table + ": a change of them was interrupted (" + mark +
           " is left); the index must be rebuilt" + (why.empty() ? std::string() : ", " + why),
       indexPath, osCode, "open");
}

std::unique_ptr<cdx::IndexFile> openIndexFile(const std::string& path, const std::string& table, bool shared,
                                              bool readOnly) {
  return cdx::IndexFile::open(openWithRetry(path, shared, readOnly, "Index file"), table);
}

void TableFile::addIndexFile(const std::string& path, bool structural) {
  auto f = openIndexFile(path, path_, shared_, readOnly_);
  // Looked at once the index is open: a writer killed before this open is seen.
  const std::vector<std::string> stale = staleMarks(path);
  if (!stale.empty() && (shared_ || readOnly_))
    failNeedsRebuild(path, path_, stale.front(), shared_ ? "which a shared open cannot do" : "which a read-only open cannot do", 0);
  addBag(std::move(f), path, structural);
  if (!stale.empty()) recoverBag(bags.back(), stale);
}

// The index a killed writer may have left out of step, rebuilt from the tag
// definitions it holds; its trees are not read (they may be half written).
// Under this session's own mark: a crash on the way leaves the next open the same work.
void TableFile::recoverBag(Bag& bag, const std::vector<std::string>& stale) {
  for (auto& tag : tags) {
    if (tag.bag != bag.file.get()) continue;
    if (!tag.fromRecord)
      failNeedsRebuild(bag.path, path_, stale.front(),
                       "and tag " + tag.info.name + " cannot be rebuilt from its key \"" + tag.info.keyExpr + "\" here", 0);
  }
  beginChange();
  for (auto& tag : tags) {
    if (tag.bag != bag.file.get()) continue;
    RecordKeys keys(*this, tag, true);
    bag.file->rebuildTag(tag.number, keys, false);
  }
  bag.file->flush();
  for (const std::string& mark : stale) rt::fileErase(mark);  // one that stays costs the next open this rebuild
  endChange();
}

std::shared_ptr<TableFile> TableFile::open(const std::string& path, bool shared, bool readOnly) {
  std::shared_ptr<TableFile> t(new TableFile());
  t->path_ = path;
  t->key = tableKey(path);
  t->shared_ = shared;
  t->readOnly_ = readOnly;
  t->dbf_ = openWithRetry(path, shared, readOnly, "Table");
  // The header before the size: another user's append writes its record
  // before the count, so the size read after the count always covers it.
  std::string head(dbf::kHeaderSize, '\0');
  const auto got = t->dbf_->readAt(0, head.data(), head.size());
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (head.size() == dbf::kHeaderSize) {
    const int hl = static_cast<unsigned char>(head[8]) | (static_cast<unsigned char>(head[9]) << 8);
    if (hl > dbf::kHeaderSize && hl <= 65535) {
      head.resize(static_cast<std::size_t>(hl));
      const auto g2 = t->dbf_->readAt(0, head.data(), head.size());
      head.resize(g2 > 0 ? static_cast<std::size_t>(g2) : 0);
    }
  }
  const std::int64_t size = t->dbf_->size();
  t->h_ = dbf::parseHeader(head, size, path);
  t->diskCount_ = t->h_.recCount;
  t->layout_ = lockLayoutFor(t->h_);
  if (t->h_.hasMemo()) t->openMemo();
  return t;
}

void TableFile::openMemo() {
  const std::string mp = rt::withExtension(path_, ".fpt");
  if (!rt::fileExists(mp)) fail(rt::kErrOpen, "Memo file " + mp + " of table " + path_ + " does not exist", mp, 2, "open");
  memo_ = fpt::MemoFile::open(openWithRetry(mp, shared_, readOnly_, "Memo file"), shared_);
}

std::string TableFile::structuralPath() const { return rt::withExtension(path_, ".cdx"); }

void TableFile::finish() {
  if (marked)
    endChange();
  else
    flushAll(false);
  finished_ = true;
}

TableFile::~TableFile() {
  try {
    if (!finished_) finish();
  } catch (...) {
  }
  closeBags();
  unregisterTable(this);
  if (chunkIsSpareBlock())
    for (auto& chunk : chunks_) spare::giveBlock(std::move(chunk));
  for (std::string* b : {&tail_, &ahead_, &stream_}) spare::giveBuffer(*b);
}

std::uint32_t TableFile::refreshCount() {
  if (!shared_) return count();
  unsigned char b[8];
  if (dbf_->readAt(0, b, 8) == 8) {
    const std::uint32_t n = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<std::uint32_t>(b[7]) << 24);
    const std::int64_t size = dbf_->size();
    // Never trust a count the file does not hold (a writer between its two writes).
    const std::int64_t fits = (size - h_.headerLen) / h_.recordLen;
    diskCount_ = static_cast<std::uint32_t>(std::min<std::int64_t>(n, std::max<std::int64_t>(fits, 0)));
    h_.recCount = diskCount_;
  }
  return count();
}

void TableFile::readRecord(std::uint32_t n, char* out) {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  if (const char* p = peekRecord(n)) {
    std::memcpy(out, p, R);
    return;
  }
  const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(n - 1) * R;
  if (dbf_->readAt(at, out, R) != static_cast<std::int64_t>(R))
    fail(rt::kErrRead, "Cannot read record " + std::to_string(n) + " of " + path_, path_, dbf_->lastOsError(), "read");
}

bool TableFile::blankPastCount() {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  std::string rec(R, '\0');
  const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(count()) * R;
  if (tailCount_ > 0 || dbf_->readAt(at, rec.data(), R) != static_cast<std::int64_t>(R) || rec[0] != dbf::kActive)
    return false;
  for (const auto& f : h_.fields) {
    const std::string_view v(rec.data() + f.offset, static_cast<std::size_t>(f.def.len));
    if (v.find_first_not_of(' ') != std::string_view::npos && v.find_first_not_of('\0') != std::string_view::npos)
      return false;
  }
  return true;
}

const char* TableFile::peekRecord(std::uint32_t n, bool bulk) {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  if (n > diskCount_) return n - diskCount_ <= tailCount_ ? tail_.data() + (n - diskCount_ - 1) * R : nullptr;
  if (n == 0) return nullptr;
  // A bulk read goes once through a window of its own and leaves the cache
  // to the random reads (a walk or go() reads no record it does not show).
  if (bulk) return streamRecord(n);
  if (shared_) return nullptr;
  if (slotBlock_.empty()) {
    perBlock_ = static_cast<std::uint32_t>(std::max<std::size_t>(1, kCacheBytes / R));
    // The whole table when it fits the budget (random reads in tag order
    // cost a system call each otherwise), never more than the table needs.
    slots_ = std::clamp<std::size_t>(diskCount_ / perBlock_ + 8, 8, spare::kCacheBudget / (perBlock_ * R) + 1);
    slotBlock_.assign(slots_, 0);
    slotDirty_.assign(slots_, 0);
    chunks_.resize((slots_ + kSlotsPerChunk - 1) / kSlotsPerChunk);
  }
  const std::uint32_t block = (n - 1) / perBlock_;
  const std::size_t slot = block % slots_;
  char* base = slotData(slot);
  if (slotBlock_[slot] != block + 1) {
    // A miss right after the previous one reads the next blocks in the same call.
    const bool sequential = lastMiss_ == block;
    lastMiss_ = block + 1;
    // Up to 1 MB a call: an index build reads the whole table this way, and
    // under Wine each call costs far more than the copying.
    const std::uint32_t blocks = sequential ? std::min<std::uint32_t>(256, static_cast<std::uint32_t>(slots_)) : 1;
    const std::uint32_t first = block * perBlock_ + 1;
    const std::uint32_t k = std::min(perBlock_ * blocks, diskCount_ - first + 1);
    const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(first - 1) * R;
    roomFor(ahead_, static_cast<std::size_t>(k) * R);
    ahead_.resize(static_cast<std::size_t>(k) * R);
    if (dbf_->readAt(at, ahead_.data(), ahead_.size()) != static_cast<std::int64_t>(ahead_.size()))
      fail(rt::kErrRead, "Cannot read record " + std::to_string(n) + " of " + path_, path_, dbf_->lastOsError(),
           "read");
    for (std::uint32_t b = 0; b * perBlock_ < k; ++b) {
      const std::size_t s2 = (block + b) % slots_;
      if (slotBlock_[s2] == block + b + 1) continue;  // held already, perhaps changed since
      if (slotDirty_[s2]) writeSlots({s2});
      const std::uint32_t have = std::min(perBlock_, k - b * perBlock_);
      std::memcpy(slotData(s2), ahead_.data() + static_cast<std::size_t>(b) * perBlock_ * R, have * R);
      // A block cut short by the end of the data is not kept: later appends extend it.
      slotBlock_[s2] = have == perBlock_ ? block + b + 1 : 0;
      if (b > 0) lastMiss_ = block + b + 1;
    }
    if (blocks > 1 && ahead_.capacity() > spare::kBufferBytes) ahead_.shrink_to_fit();
  }
  return base + static_cast<std::size_t>((n - 1) % perBlock_) * R;
}

bool TableFile::chunkIsSpareBlock() const {
  return static_cast<std::size_t>(perBlock_) * static_cast<std::size_t>(h_.recordLen) * kSlotsPerChunk <=
         spare::kBlockBytes;
}

// Slots live in chunks of 256, so that a big cache goes back to the system
// whole when the table closes instead of staying behind as heap blocks.
char* TableFile::slotData(std::size_t slot) {
  auto& chunk = chunks_[slot / kSlotsPerChunk];
  const std::size_t blockBytes = static_cast<std::size_t>(perBlock_) * static_cast<std::size_t>(h_.recordLen);
  if (!chunk) {
    if (chunkIsSpareBlock())
      chunk = spare::takeBlock();
    else
      chunk.reset(new char[blockBytes * kSlotsPerChunk]);
  }
  return chunk.get() + (slot % kSlotsPerChunk) * blockBytes;
}

const char* TableFile::streamRecord(std::uint32_t n) {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  if (n > diskCount_) return n - diskCount_ <= tailCount_ ? tail_.data() + (n - diskCount_ - 1) * R : nullptr;
  if (n == 0) return nullptr;
  if (n < streamFirst_ || n >= streamFirst_ + streamCount_) {
    writeChanged();  // the window reads the file
    const std::uint32_t k = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::max<std::size_t>(1, kStreamBytes / R)), diskCount_ - n + 1);
    roomFor(stream_, static_cast<std::size_t>(k) * R);
    stream_.resize(static_cast<std::size_t>(k) * R);
    const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(n - 1) * R;
    streamCount_ = 0;
    if (dbf_->readAt(at, stream_.data(), stream_.size()) != static_cast<std::int64_t>(stream_.size()))
      fail(rt::kErrRead, "Cannot read record " + std::to_string(n) + " of " + path_, path_, dbf_->lastOsError(), "read");
    streamFirst_ = n;
    streamCount_ = k;
  }
  return stream_.data() + static_cast<std::size_t>(n - streamFirst_) * R;
}

// Changed blocks of the cache in file order, neighbours in one write each.
void TableFile::writeChanged() {
  if (dirtySlots_ == 0) return;
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < slots_; ++i)
    if (slotDirty_[i]) slots.push_back(i);
  std::sort(slots.begin(), slots.end(), [&](std::size_t a, std::size_t b) { return slotBlock_[a] < slotBlock_[b]; });
  writeSlots(slots);
}

// Writes the blocks of the given slots (in file order); a run of blocks that
// lie side by side in the file and in one chunk goes in one call.
void TableFile::writeSlots(const std::vector<std::size_t>& slots) {
  const std::size_t blockBytes = static_cast<std::size_t>(perBlock_) * static_cast<std::size_t>(h_.recordLen);
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i + 1;
    while (j < slots.size() && slots[j] == slots[j - 1] + 1 && slots[j] % kSlotsPerChunk != 0 &&
           slotBlock_[slots[j]] == slotBlock_[slots[j - 1]] + 1)
      ++j;
    const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) +
                             static_cast<std::uint64_t>(slotBlock_[slots[i]] - 1) * blockBytes;
    if (!dbf_->writeAt(at, slotData(slots[i]), (j - i) * blockBytes))
      fail(rt::kErrWrite, "Cannot write the records of " + path_, path_, dbf_->lastOsError(), "write");
    for (std::size_t k = i; k < j; ++k) slotDirty_[slots[k]] = 0;
    dirtySlots_ -= j - i;
    i = j;
  }
}

void TableFile::dropCache() {
  writeChanged();
  std::fill(slotBlock_.begin(), slotBlock_.end(), 0);
  streamCount_ = 0;
  spare::giveBuffer(stream_);
}

void TableFile::writeRecord(std::uint32_t n, const char* rec) {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  touched = true;
  if (n > diskCount_) {
    std::memcpy(tail_.data() + (n - diskCount_ - 1) * R, rec, R);
    return;
  }
  auto copies = [&] {
    if (n >= streamFirst_ && n < streamFirst_ + streamCount_)
      std::memcpy(stream_.data() + static_cast<std::size_t>(n - streamFirst_) * R, rec, R);
  };
  if (!slotBlock_.empty()) {
    const std::uint32_t block = (n - 1) / perBlock_;
    const std::size_t slot = block % slots_;
    // Only this process has an exclusive table: a block the cache holds takes
    // the change, and the changed blocks reach the file together, when they
    // leave the cache or the table's changes are written.
    if (slotBlock_[slot] == block + 1 && !shared_) {
      std::memcpy(slotData(slot) + ((n - 1) % perBlock_) * R, rec, R);
      copies();
      if (!slotDirty_[slot]) ++dirtySlots_;
      slotDirty_[slot] = 1;
      return;
    }
  }
  const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(n - 1) * R;
  if (!dbf_->writeAt(at, rec, R))
    fail(rt::kErrWrite, "Cannot write record " + std::to_string(n) + " of " + path_, path_, dbf_->lastOsError(),
         "write");
  copies();
}

std::uint32_t TableFile::appendRecord(const char* rec) {
  const auto R = static_cast<std::size_t>(h_.recordLen);
  touched = true;
  if (!shared_) {
    // Room for the whole tail at once: growing it would touch new memory again and again.
    roomFor(tail_, kTailBytes + R + 1);
    // A full tail goes out before the record joins it: a refused write then
    // leaves the table as before this append (the tail waits for the next flush).
    if (tail_.size() + R > kTailBytes) flushTail();
    tail_.append(rec, R);
    ++tailCount_;
    return count();
  }
  std::string buf(rec, R);
  buf.push_back(dbf::kEof);
  const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(diskCount_) * R;
  if (!dbf_->writeAt(at, buf.data(), buf.size()))
    fail(rt::kErrWrite, "Cannot append to " + path_, path_, dbf_->lastOsError(), "append");
  ++diskCount_;
  writeHeader();
  return diskCount_;
}

void TableFile::flushTail() {
  if (tailCount_ == 0) return;
  const auto R = static_cast<std::size_t>(h_.recordLen);
  tail_.push_back(dbf::kEof);
  const std::uint64_t at = static_cast<std::uint64_t>(h_.headerLen) + static_cast<std::uint64_t>(diskCount_) * R;
  const bool ok = dbf_->writeAt(at, tail_.data(), tail_.size());
  tail_.pop_back();
  if (!ok)
    fail(rt::kErrWrite,
         "Cannot write records " + std::to_string(diskCount_ + 1) + " to " + std::to_string(count()) + " of " + path_,
         path_, dbf_->lastOsError(), "append");
  // Data first, then the count that makes it part of the table.
  diskCount_ += tailCount_;
  tailCount_ = 0;
  tail_.clear();
  writeHeader();
}

void TableFile::writeHeader() {
  h_.recCount = diskCount_;
  dbf::stampHeader(h_, touched);
  if (!dbf_->writeAt(0, h_.raw.data(), dbf::kHeaderSize))
    fail(rt::kErrWrite, "Cannot write the header of " + path_, path_, dbf_->lastOsError(), "write");
}

void TableFile::setCount(std::uint32_t n) {
  flushTail();
  touched = true;
  diskCount_ = n;
  dropCache();
  const std::uint64_t end = static_cast<std::uint64_t>(h_.headerLen) +
                            static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(h_.recordLen);
  const char eof = dbf::kEof;
  writeHeader();
  if (!dbf_->writeAt(end, &eof, 1) || !dbf_->truncate(end + 1))
    fail(rt::kErrWrite, "Cannot shorten " + path_, path_, dbf_->lastOsError(), "write");
}

void TableFile::dropLastRecord(std::uint32_t n) {
  if (n == 0 || n != count()) return;
  touched = true;
  if (n > diskCount_) {
    tail_.resize(tail_.size() - static_cast<std::size_t>(h_.recordLen));
    --tailCount_;
  } else if (!shared_) {
    setCount(n - 1);
  } else {
    diskCount_ = n - 1;
    writeHeader();
  }
}

std::vector<std::string> TableFile::markPaths() const {
  std::vector<std::string> out;
  bool structuralOpen = false;
  for (const auto& b : bags) {
    out.push_back(b.path);
    structuralOpen = structuralOpen || b.structural;
  }
  if (h_.hasCdx() && !structuralOpen && rt::fileExists(structuralPath())) out.push_back(structuralPath());
  return out;
}

namespace {

constexpr std::size_t kPendingKeyBytes = 8u << 20;
constexpr std::size_t kRebuildAtLeast = 4096;  // fewer keys go in one by one

}  // namespace

void TableFile::pendKey(Tag& tag, std::string_view key, std::uint32_t recno) {
  tag.pendingKeys.append(key.data(), key.size());
  tag.pendingRecnos.push_back(recno);
  pendingBytes_ += key.size() + sizeof recno;
  if (pendingBytes_ >= kPendingKeyBytes) applyPending();
}

void TableFile::dropPending() {
  for (auto& tag : tags) {
    tag.pendingKeys.clear();
    tag.pendingRecnos.clear();
  }
  pendingBytes_ = 0;
}

void TableFile::applyPending() {
  if (pendingBytes_ == 0) return;
  pendingBytes_ = 0;
  // Many keys next to a tag's size: a rebuild from the records is cheaper
  // than their inserts, which split nearly every full leaf of a built tree
  // they meet (keys of other aliases would need their areas placed). The
  // keys a rebuild takes from the records go before any rebuild runs.
  std::vector<char> rebuild(tags.size(), 0);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    Tag& tag = tags[i];
    const std::size_t n = tag.pendingRecnos.size();
    if (n < kRebuildAtLeast || n * 32 < count() || !tag.fromRecord) continue;
    rebuild[i] = 1;
    std::string().swap(tag.pendingKeys);
    std::vector<std::uint32_t>().swap(tag.pendingRecnos);
  }
  for (std::size_t i = 0; i < tags.size(); ++i) {
    Tag& tag = tags[i];
    if (!rebuild[i] && tag.pendingRecnos.empty()) continue;
    const std::string keys = std::move(tag.pendingKeys);
    const std::vector<std::uint32_t> recnos = std::move(tag.pendingRecnos);
    tag.pendingKeys.clear();
    tag.pendingRecnos.clear();
    const std::size_t n = recnos.size(), kl = static_cast<std::size_t>(tag.info.keyLen);
    auto keyOf = [&](std::size_t j) { return std::string_view(keys).substr(j * kl, kl); };
    try {
      if (rebuild[i]) {
        RecordKeys source(*this, tag, true);  // once through: the cache stays the area's
        tag.bag->rebuildTag(tag.number, source);
        continue;
      }
      // Sorted, so that neighbouring keys go into the pages just changed.
      std::vector<std::uint32_t> order(n);
      for (std::size_t j = 0; j < n; ++j) order[j] = static_cast<std::uint32_t>(j);
      std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = cdx::compareKeys(tag.info.type, keyOf(a), keyOf(b));
        return c != 0 ? c < 0 : recnos[a] < recnos[b];
      });
      for (const std::uint32_t j : order) tag.bag->insert(tag.number, keyOf(j), recnos[j]);
    } catch (...) {
      // Records a tag does not hold: its mark stays (a rebuild that did not
      // happen leaves the next open the same work).
      suspect = true;
      for (const auto& t : tags) pendingBytes_ += t.pendingKeys.size() + sizeof(std::uint32_t) * t.pendingRecnos.size();
      throw;
    }
  }
}

void TableFile::markAddedBag(const std::string& path) {
  if (!marked) return;
  marks_.push_back({path, makeMark(path)});
}

void TableFile::beginChange() {
  if (marked) return;
  for (const auto& p : markPaths()) {
    auto mark = makeMark(p);
    // A closed index file does not follow the change: its mark stays for good.
    if (std::any_of(bags.begin(), bags.end(), [&](const Bag& b) { return b.path == p; }))
      marks_.push_back({p, std::move(mark)});
  }
  marked = true;
}

void TableFile::endChange() {
  if (!marked) return;
  flushAll(true);
  // Deleted while held: gone when the handle closes, never in between.
  if (!suspect)
    for (const auto& m : marks_) rt::fileErase(writeMarkOf(m.index));  // one left behind only costs a rebuild
  marks_.clear();
  marked = false;
}

bool TableFile::change(bool wait, const std::function<void()>& fn, const std::function<void()>& undo) {
  beginChange();
  // Under a local trap: an error of the undo must not replace the first one.
  auto takeBack = [&] {
    if (rt::trapped(undo)) suspect = true;
  };
  if (!shared_ || bags.empty()) {
    try {
      fn();
    } catch (...) {
      takeBack();
      throw;
    }
    return true;
  }
  std::vector<IndexWriteLock> locks;
  locks.reserve(bags.size());
  for (auto& b : bags) {
    locks.push_back(lockIndexForWrite(*b.file, wait, "index"));
    if (!locks.back()) return false;
  }
  auto writeOut = [&] {
    for (auto& b : bags) b.file->writePending();
  };
  try {
    fn();
    writeOut();
  } catch (...) {
    takeBack();
    if (rt::trapped(writeOut)) suspect = true;  // what was taken back did not reach the file
    throw;
  }
  return true;
}

IndexWriteLock::~IndexWriteLock() {
  if (f_) rt::trapped([&] { f_->endWrite(); });
}

IndexWriteLock lockIndexForWrite(cdx::IndexFile& f, bool wait, const char* op) {
  bool ok = f.beginWrite();
  for (int i = 0; !ok && wait && i < db::kIndexWriteWait.pauses; ++i) {
    rt::clock().pause(db::kIndexWriteWait.pauseHundredths);
    ok = f.beginWrite();
  }
  if (!ok && wait) fail(rt::kErrLock, "Index file " + f.path() + " stays locked by another user", f.path(), 33, op);
  return IndexWriteLock(ok ? &f : nullptr);
}

void TableFile::setCdxFlag(bool on) {
  const auto f = static_cast<std::uint8_t>(on ? (h_.flags | dbf::kFlagCdx) : (h_.flags & ~dbf::kFlagCdx));
  if (f == h_.flags) return;
  // The flag the file does not hold is not kept either: a second try writes it.
  const std::uint8_t was = h_.flags;
  h_.flags = f;
  try {
    writeHeader();
  } catch (...) {
    h_.flags = was;
    throw;
  }
  layout_ = lockLayoutFor(h_);
}

void TableFile::flushAll(bool toDisk) {
  if (readOnly_) return;
  applyPending();
  writeChanged();
  flushTail();
  if (touched && !shared_) writeHeader();
  if (!toDisk) {
    for (auto& b : bags) b.file->writePending();
    return;
  }
  // A refused flush fails the commit, and the marks stay for good: what the
  // system took may never reach the disk, so the next open rebuilds the index.
  try {
    for (auto& b : bags) b.file->flush();
    if (memo_) memo_->flush();
    if (!dbf_->flush()) fail(rt::kErrWrite, "Cannot flush " + path_ + " to the disk", path_, dbf_->lastOsError(), "commit");
  } catch (...) {
    suspect = true;
    throw;
  }
}

std::uint32_t TableFile::memoBlockOf(const dbf::Field& f, const char* rec, std::uint32_t n) {
  const auto block = dbf::memoBlock(f, rec);
  if (!block)
    damaged("table", path_,
            "the memo pointer of field " + f.def.name + (n ? " in record " + std::to_string(n) : std::string()) +
                " is not a block number");
  return *block;
}

std::string TableFile::memoText(const dbf::Field& f, const char* rec, std::uint32_t n) {
  if (!memo_) return {};
  return memo_->read(memoBlockOf(f, rec, n));
}

void TableFile::addBag(std::unique_ptr<cdx::IndexFile> file, const std::string& path, bool structural) {
  cdx::IndexFile* raw = file.get();
  bags.push_back(Bag{std::move(file), path, structural});
  const auto infos = raw->tags();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    Tag t;
    t.bag = raw;
    t.number = static_cast<int>(i);
    t.info = infos[i];
    // A key this engine cannot evaluate (a function it does not know) leaves
    // the tag readable but refuses writes; one that does not parse, or names
    // a field the table does not have, is no key of this table: damage.
    const auto compile = [&](const std::string& text, const char* what) {
      std::unique_ptr<Expr> e;
      const rt::ErrorPtr err = rt::trapped([&] { e = Expr::compile(text, scope); });
      if (err && (err->genCode == rt::kErrSyntax || err->genCode == rt::kErrNoVar))
        damaged("index file", path,
                "tag " + t.info.name + ": its " + what + " \"" + text + "\" is none of " + path_ + " (" +
                    err->description + ")");
      return e;
    };
    t.key = compile(t.info.keyExpr, "key");
    if (!t.info.forExpr.empty()) t.forCond = compile(t.info.forExpr, "for-condition");
    // The file does not say what type its keys are: the expression does.
    if (t.key) {
      std::string blank(static_cast<std::size_t>(h_.recordLen), ' ');
      rt::Value sample;
      rt::trapped([&] {
        scope.rec = blank.data();
        sample = t.key->eval();
      });
      scope.rec = nullptr;
      std::optional<cdx::KeyType> type;
      if (sample.isText()) type = cdx::KeyType::Character;
      else if (sample.isNumber()) type = cdx::KeyType::Numeric;
      else if (sample.isDate()) type = cdx::KeyType::Date;
      else if (sample.isLogical()) type = cdx::KeyType::Logical;
      if (type) {
        // The key's width is the tag's: another one is a header that lies.
        const int width = sample.isText() ? static_cast<int>(sample.text().size()) : 0;
        const int len = t.info.keyLen;
        if ((sample.isText() && width > 0 && width != len) || ((sample.isNumber() || sample.isDate()) && len != 8 && len != 4) ||
            (sample.isLogical() && len != 1))
          damaged("index file", path,
                  "tag " + t.info.name + ": its keys are " + std::to_string(len) + " bytes, its key \"" +
                      t.info.keyExpr + "\" makes " + std::to_string(sample.isText() ? width : sample.isLogical() ? 1 : 8));
        raw->setKeyType(t.number, *type);
        t.info.type = *type;
      }
    }
    t.plan = planKey(t.info.keyExpr, t.info.type);
    t.fromRecord = (t.key || !t.plan.empty()) && (t.info.forExpr.empty() || t.forCond) &&
                   t.info.keyExpr.find("->") == std::string::npos;
    tags.push_back(std::move(t));
  }
}

void TableFile::closeBags() {
  // What a change wrote reached the disk when the change ended (endChange);
  // what waits is written, and the marks still say what the disk may lack.
  for (auto& b : bags) {
    if (readOnly_) continue;  // nothing was written through a read-only handle
    try {
      b.file->writePending();
    } catch (...) {
    }
  }
  tags.clear();
  bags.clear();
}

namespace {

// Right-aligned digits with dec decimals, as the engine writes numbers; a
// negative zero is left to str() to spell.
bool isPlainNumber(std::string_view raw, int dec) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  if (i == raw.size()) return false;
  bool minus = false, nonZero = false;
  if (raw[i] == '-') {
    minus = true;
    ++i;
  }
  const std::size_t point = dec > 0 ? raw.size() - static_cast<std::size_t>(dec) - 1 : raw.size();
  if (dec > 0 && (point <= i || raw[point] != '.')) return false;
  std::size_t digits = 0;
  for (std::size_t k = i; k < raw.size(); ++k) {
    if (k == point) continue;
    if (raw[k] < '0' || raw[k] > '9') return false;
    if (raw[k] != '0') nonZero = true;
    ++digits;
  }
  if (dec > 0 && point == i) return false;  // str() writes "0.5", not ".5"
  return digits > 0 && (!minus || nonZero);
}

}  // namespace

std::vector<KeyPart> TableFile::planKey(std::string_view expr, cdx::KeyType type) const {
  std::vector<KeyPart> plan;
  std::string e = rt::upper(expr);
  e.erase(std::remove(e.begin(), e.end(), ' '), e.end());
  std::size_t at = 0;
  auto number = [&](std::string_view s, int& out) {
    if (s.empty() || s.size() > 3) return false;
    out = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  while (at <= e.size()) {
    std::size_t end = e.find('+', at);
    if (end == std::string::npos) end = e.size();
    std::string term = e.substr(at, end - at);
    KeyPart part;
    std::string name = term, args;
    const auto open = term.find('(');
    if (open != std::string::npos) {
      if (term.back() != ')') return {};
      const std::string fn = term.substr(0, open);
      args = term.substr(open + 1, term.size() - open - 2);
      const auto comma = args.find(',');
      name = args.substr(0, comma);
      std::vector<std::string> rest;
      for (std::size_t c = comma; c != std::string::npos;) {
        const std::size_t nx = args.find(',', c + 1);
        rest.push_back(args.substr(c + 1, nx == std::string::npos ? std::string::npos : nx - c - 1));
        c = nx;
      }
      if (fn == "DTOS" && rest.empty()) part.kind = KeyPart::Dtos;
      else if (fn == "UPPER" && rest.empty()) part.kind = KeyPart::Upper;
      else if (fn == "LEFT" && rest.size() == 1 && number(rest[0], part.width)) part.kind = KeyPart::Left;
      else if (fn == "STR" && rest.size() == 2 && number(rest[0], part.width) && number(rest[1], part.dec))
        part.kind = KeyPart::Str;
      else return {};
    }
    const int f = h_.fieldIndex(name);
    if (f < 0 || name.empty()) return {};
    const char t = h_.fields[static_cast<std::size_t>(f)].def.type;
    const bool ok = (part.kind == KeyPart::Field && (t == 'C' || ((t == 'N' || t == 'D') && e == term))) ||
                    (part.kind == KeyPart::Dtos && t == 'D') || (part.kind == KeyPart::Str && (t == 'N' || t == 'F')) ||
                    ((part.kind == KeyPart::Upper || part.kind == KeyPart::Left) && t == 'C');
    if (!ok) return {};
    part.field = f;
    plan.push_back(part);
    at = end + 1;
  }
  // A lone number or date field keys by value; everything else is text.
  const bool single = plan.size() == 1 && plan[0].kind == KeyPart::Field;
  const char t0 = plan.empty() ? 'C' : h_.fields[static_cast<std::size_t>(plan[0].field)].def.type;
  if (single && t0 != 'C') {
    if (type != cdx::KeyType::Numeric && type != cdx::KeyType::Date) return {};
  } else if (type != cdx::KeyType::Character) {
    return {};
  }
  return plan;
}

bool TableFile::makeKey(Tag& tag, const char* rec, std::string& out) {
  if (!tag.plan.empty() && tag.info.forExpr.empty()) {
    out.clear();
    for (const KeyPart& p : tag.plan) {
      const dbf::Field& f = h_.fields[static_cast<std::size_t>(p.field)];
      const std::string_view raw(rec + f.offset, static_cast<std::size_t>(f.def.len));
      switch (p.kind) {
        case KeyPart::Field:
          if (f.def.type == 'N') {
            out = cdx::numberKey(rt::val(raw));
            return true;
          }
          if (f.def.type == 'D') {
            out = cdx::dateKey(rt::stod(raw));
            return true;
          }
          out.append(raw);
          break;
        case KeyPart::Dtos: out += rt::dtos(rt::stod(raw)); break;
        case KeyPart::Str:
          if (f.def.len == p.width && f.def.dec == p.dec && isPlainNumber(raw, p.dec))
            out.append(raw);  // the field holds exactly what str() would write
          else
            out += rt::str(rt::val(raw), p.width, p.dec);
          break;
        case KeyPart::Upper: out += rt::upper(raw); break;
        case KeyPart::Left: out.append(raw.substr(0, static_cast<std::size_t>(p.width))); break;
      }
    }
    out.resize(static_cast<std::size_t>(tag.info.keyLen), ' ');
    return true;
  }
  if (!tag.key || (!tag.info.forExpr.empty() && !tag.forCond))
    fail(rt::kErrUnsupported,
         "Tag " + tag.info.name + " of " + tag.bag->path() + ": its key \"" + tag.info.keyExpr +
             "\" cannot be evaluated, so the index cannot follow changes",
         tag.bag->path(), 0, "index");
  bool passes = true;
  const rt::Value v = evaluate(tag, rec, &passes);
  if (!passes) return false;
  switch (tag.info.type) {
    case cdx::KeyType::Character:
      if (!v.isText()) break;
      out = cdx::charKey(v.text(), tag.info.keyLen);
      return true;
    // The file does not tell dates from numbers: both are 8-byte number keys.
    case cdx::KeyType::Numeric:
    case cdx::KeyType::Date:
      if (v.isDate()) out = cdx::dateKey(v.date());
      else if (v.isNumber()) out = cdx::numberKey(v.num());
      else break;
      return true;
    case cdx::KeyType::Logical:
      if (!v.isLogical()) break;
      out = cdx::logicalKey(v.logical());
      return true;
  }
  fail(rt::kErrDataType, "Tag " + tag.info.name + ": key \"" + tag.info.keyExpr + "\" gives a value of another type",
       tag.bag->path(), 0, "index");
}

rt::Value TableFile::evalKey(Tag& tag, const char* rec) { return evaluate(tag, rec, nullptr); }

// The key (after the for-condition when passes is given) under a local trap:
// the evaluator's own error says what failed, not where.
rt::Value TableFile::evaluate(Tag& tag, const char* rec, bool* passes) {
  const char* saved = scope.rec;
  scope.rec = rec;
  struct Restore {
    RecordScope& s;
    const char* p;
    ~Restore() { s.rec = p; }
  } restore{scope, saved};
  rt::Value v;
  const rt::ErrorPtr err = rt::trapped([&] {
    if (passes && tag.forCond && !tag.forCond->eval().logical()) {
      *passes = false;
      return;
    }
    v = tag.key->eval();
  });
  if (err)
    fail(err->genCode,
         "Tag " + tag.info.name + " of " + path_ + ": its key \"" + tag.info.keyExpr +
             "\" cannot be evaluated: " + err->description,
         path_, err->osCode, "index");
  return v;
}

int RecordScope::resolve(std::string_view alias, std::string_view field) {
  if (alias.empty()) return t_.header().fieldIndex(field);
  foreign_.emplace_back(rt::upper(alias), rt::upper(field));
  return 100000 + static_cast<int>(foreign_.size()) - 1;
}

rt::Value RecordScope::value(int handle) {
  if (handle >= 100000) {
    const auto& [a, f] = foreign_.at(static_cast<std::size_t>(handle - 100000));
    return foreignFieldValue(a, f);
  }
  const auto& fld = t_.header().fields.at(static_cast<std::size_t>(handle));
  if (!rec) return {};
  if (fld.memo) return rt::Value(t_.memoText(fld, rec));
  return dbf::decode(fld, rec, t_.path());
}

}  // namespace db
