// Pages: the decoded-page cache, changed pages held back and written in
// runs, page allocation and the pool of freed pages, the change counter.
#include "platform/table/index/cdx_file.h"

#include "platform/table/format/checks.h"

#include <algorithm>
#include <functional>

namespace db::cdx::detail {

// --- pages -------------------------------------------------------------------

NodePtr CdxFile::load(const TagState& t, std::uint32_t offset) {
  if (--budget_ < 0) damaged("loop in the index tree");
  auto it = cache_.find(offset);
  if (it != cache_.end()) return it->second;
  auto n = NodePool::make();
  decodeAt(t, offset, *n);
  cachePut(offset, n);
  return n;
}

// The page at offset as it is now (changed and waiting, read ahead, or from
// the file), decoded into n and checked.
void CdxFile::decodeAt(const TagState& t, std::uint32_t offset, Node& n) {
  if (!pageInFile(offset, fileSize_)) damaged("node outside the file");
  unsigned char page[kPageSize];
  auto pit = pending_.find(offset);
  if (pit != pending_.end()) {
    std::memcpy(page, pit->second.data(), kPageSize);
  } else if (const unsigned char* p = ahead_.find(offset)) {
    std::memcpy(page, p, kPageSize);
  } else {
    // Siblings of a built tree lie side by side: read a few pages at once,
    // and more when a walk keeps coming past the last block read.
    const bool following = offset >= ahead_.nextMiss && offset - ahead_.nextMiss < 4 * kPageSize;
    ahead_.span = following ? std::min(kReadAheadMost, ahead_.span * 4) : kReadAhead;
    std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(ahead_.span, (fileSize_ - offset) / kPageSize));
    ahead_.bytes.resize(span * kPageSize);
    ahead_.pages = 0;
    // Pages allocated but still waiting in memory lie past the file's end: a short read is fine.
    std::int64_t got = f_->readAt(offset, ahead_.bytes.data(), ahead_.bytes.size());
    if (got < 0) ioFailed(rt::kErrRead, "Cannot read");
    if (got < kPageSize) damaged("node outside the file");
    ahead_.at = offset;
    ahead_.pages = static_cast<std::size_t>(got) / kPageSize;
    ahead_.nextMiss = offset + static_cast<std::uint32_t>(ahead_.pages * kPageSize);
    std::memcpy(page, ahead_.bytes.data(), kPageSize);
  }
  n.offset = offset;
  const rt::Weights* order = !ordered(t) || !readChecks() ? nullptr
                             : t.machine || t.type != KeyType::Character ? &rt::machineWeights()
                                                                         : &charKeyWeights();
  std::string err = decodeNode(page, t.keyLen, t.pad, fileSize_, n, order);
  if (!err.empty()) damagedTag(t, err + " at offset " + std::to_string(offset));
  if (order && !n.leaf()) checkOrder(t, n);
}

// A leaf for a walk going along the chain: the cache's when it has it;
// otherwise decoded into w's spare node and not cached: a walk passes each
// leaf once, and a long one would only push out what searches use (and cost
// the heap a node for each leaf).
NodePtr CdxFile::loadForWalk(const TagState& t, std::uint32_t offset, WalkState& w) {
  auto it = cache_.find(offset);
  if (it != cache_.end()) return it->second;
  std::shared_ptr<Node> n;
  if (w.spare && w.spare.use_count() == 1) n = std::const_pointer_cast<Node>(w.spare);
  else n = NodePool::make();
  w.spare.reset();
  decodeAt(t, offset, *n);
  return n;
}

void CdxFile::rawWrite(std::uint64_t offset, const void* data, std::size_t n) {
  written_ = true;
  if (!f_->writeAt(offset, data, n)) ioFailed(rt::kErrWrite, "Cannot write");
  if (offset + n > fileSize_) fileSize_ = offset + n;
}

void CdxFile::flushPages() {
  std::vector<unsigned char> run;
  std::uint64_t start = 0;
  auto emit = [&] {
    if (!run.empty()) rawWrite(start, run.data(), run.size());
    run.clear();
  };
  // Writes of about 1 MB: big enough to cost few calls, small enough that
  // the buffer stays in the cache instead of growing (and faulting in fresh
  // memory) up to the whole pending set.
  constexpr std::size_t kRunBytes = std::size_t(1) << 20;
  run.reserve(std::min(kRunBytes, pending_.size() * kPageSize));
  for (auto& [off, page] : pending_) {
    if (run.empty() || start + run.size() != off || run.size() >= kRunBytes) {
      emit();
      start = off;
    }
    run.insert(run.end(), page.begin(), page.end());
  }
  emit();
  pending_.clear();
}

// Changed pages wait in pending_ (reads see them there) until a flush, the
// end of a shared write, or the buffer filling up.
void CdxFile::store(const TagState& t, std::shared_ptr<Node> n) {
  touch(t);  // walks standing in the page that changes look for their place anew
  unsigned char page[kPageSize];
  encodeNode(*n, 0, n->count(), t.pad, page);
  std::memcpy(pending_[n->offset].data(), page, kPageSize);
  ahead_.erase(n->offset);
  std::uint32_t at = n->offset;
  cachePut(at, std::move(n));
  markDirty();
  if (pending_.size() >= kPendingPages) flushPages();
}

std::uint32_t CdxFile::allocPage() {
  markDirty();
  if (!pool_.empty()) {
    std::uint32_t p = pool_.back();
    pool_.pop_back();
    return p;
  }
  std::uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kPageSize >= kLockOffset) full();
  fileSize_ = end + kPageSize;
  return static_cast<std::uint32_t>(end);
}

std::uint32_t CdxFile::allocHeader() {
  markDirty();
  std::uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kTagHeaderSize >= kLockOffset) full();
  fileSize_ = end + kTagHeaderSize;
  return static_cast<std::uint32_t>(end);
}

// The pages of a tag's tree (walking it once, level by level). Leaves are
// known from their parents: only the first of them is read.
std::vector<std::uint32_t> CdxFile::treePages(const TagState& t) {
  std::vector<std::uint32_t> level{t.root}, pages;
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth > 64) damaged("index tree too deep");
    std::vector<std::uint32_t> below;
    if (depth > 0 && load(t, level.front())->leaf()) {
      pages.insert(pages.end(), level.begin(), level.end());
      break;
    }
    for (std::uint32_t off : level) {
      NodePtr n = load(t, off);
      pages.push_back(off);
      if (!n->leaf()) below.insert(below.end(), n->children.begin(), n->children.end());
    }
    level = std::move(below);
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

// Hands pages no header points at any more to the pool.
void CdxFile::releasePages(const std::vector<std::uint32_t>& pages) {
  for (std::uint32_t p : pages) cacheErase(p);
  pool_.insert(pool_.end(), pages.begin(), pages.end());
  // Lowest pages first: they come off the back.
  std::sort(pool_.begin(), pool_.end(), std::greater<>());
}

// Pool pages at the end of the file go; the file shrinks to its last used page.
void CdxFile::trimTail() {
  flushPages();
  std::sort(pool_.begin(), pool_.end(), std::greater<>());
  bool cut = false;
  while (!pool_.empty() && std::uint64_t(pool_.front()) + kPageSize >= fileSize_) {
    fileSize_ = pool_.front();
    pool_.erase(pool_.begin());
    cut = true;
  }
  if (!cut) return;
  written_ = true;
  if (!f_->truncate(fileSize_)) ioFailed(rt::kErrWrite, "Cannot write");
}

void CdxFile::bumpCounter() {
  ++counter_;
  unsigned char b[4];
  putBE32(b, counter_);
  rawWrite(kHdrCounter, b, 4);
  dirty_ = false;
}

std::uint32_t CdxFile::writeEmptyRoot(TagState& t) {
  Node n;
  n.keyLen = t.keyLen;
  n.attr = kAttrRoot | kAttrLeaf;
  n.offset = allocPage();
  store(t, n);
  return n.offset;
}


}  // namespace db::cdx::detail
