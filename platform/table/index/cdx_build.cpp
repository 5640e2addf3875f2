// Bulk builds: every key of the table sorted in bounded memory, then
// written as full leaves and the levels above them.
#include "platform/table/index/cdx_file.h"

#include <algorithm>
#include <functional>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_sort.h"

namespace db::cdx::detail {

// --- builds ------------------------------------------------------------------

namespace {

// Streams sorted entries into full leaves and the levels above them.
class TreeWriter {
 public:
  using Alloc = std::function<std::uint32_t()>;
  using Emit = std::function<void(std::uint32_t, const unsigned char*)>;
  TreeWriter(int keyLen, char pad, Alloc alloc, Emit emit)
      : keyLen_(keyLen), pad_(pad), alloc_(std::move(alloc)), emit_(std::move(emit)) {}

  void add(std::string_view key, std::uint32_t recno) {
    Level& l = level(0);
    int frag = fragment(l.cur.count() ? l.cur.key(l.cur.count() - 1) : std::string_view{}, key);
    std::uint32_t maxRec = std::max(l.maxRec, recno);
    int need = static_cast<int>(l.cur.count() + 1) * entryBytes(maxRec) + l.fragBytes + frag;
    if (l.cur.count() > 0 && need > kLeafArea) {
      close(0);
      frag = keyLen_ - trailing(key);
      maxRec = recno;
    }
    Level& l0 = levels_[0];
    l0.cur.insertAt(l0.cur.count(), key, recno);
    l0.fragBytes += frag;
    l0.maxRec = maxRec;
  }

  std::uint32_t finish() {
    for (std::size_t L = 0;; ++L) {
      Level& l = level(L);
      if (l.prevOff == kNoPage && L + 1 >= levels_.size()) {
        l.cur.attr = static_cast<std::uint16_t>(l.cur.attr | kAttrRoot);
        l.cur.offset = alloc_();
        writeNode(l.cur);
        return l.cur.offset;
      }
      close(L);
      Level& again = levels_[L];
      again.prev.right = kNoPage;
      writeNode(again.prev);
    }
  }

 private:
  struct Level {
    Node cur, prev;
    std::string lastKey;  // the greatest key of the page just closed, on its way up
    std::uint32_t prevOff = kNoPage;
    int fragBytes = 0;
    std::uint32_t maxRec = 0;
  };

  Level& level(std::size_t L) {
    while (levels_.size() <= L) {
      Level l;
      l.cur.keyLen = l.prev.keyLen = keyLen_;
      l.cur.attr = levels_.empty() ? kAttrLeaf : 0;
      levels_.push_back(std::move(l));
    }
    return levels_[L];
  }

  int trailing(std::string_view k) const {
    int t = 0;
    for (std::size_t i = k.size(); i > 0 && k[i - 1] == pad_; --i) ++t;
    return t;
  }
  int fragment(std::string_view prev, std::string_view key) const {
    int trail = trailing(key);
    int dup = 0;
    if (!prev.empty())
      while (dup < keyLen_ && prev[static_cast<std::size_t>(dup)] == key[static_cast<std::size_t>(dup)]) ++dup;
    if (dup + trail > keyLen_) dup = keyLen_ - trail;
    return keyLen_ - dup - trail;
  }
  int entryBytes(std::uint32_t maxRec) const {
    int bits = 0;
    for (std::uint32_t v = maxRec; v; v >>= 1) ++bits;
    if (bits < 1) bits = 1;
    int kb = 0;
    for (int v = keyLen_; v; v >>= 1) ++kb;
    return (bits + 2 * kb + 7) / 8;
  }

  void writeNode(const Node& n) {
    unsigned char page[kPageSize];
    encodeNode(n, 0, n.count(), pad_, page);
    emit_(n.offset, page);
  }

  // The current page of level L is full: it gets its offset, its left
  // neighbour is written, and its greatest entry goes up a level.
  void close(std::size_t L) {
    Level& l = levels_[L];
    l.cur.offset = alloc_();
    l.cur.left = l.prevOff;
    if (l.prevOff != kNoPage) {
      l.prev.right = l.cur.offset;
      writeNode(l.prev);
    }
    l.lastKey.assign(l.cur.key(l.cur.count() - 1));
    std::uint32_t lastRec = l.cur.recnos.back(), off = l.cur.offset;
    // The written-out page's buffers become the next page's: no allocations per page.
    std::swap(l.prev, l.cur);
    l.prevOff = off;
    l.cur.keys.clear();
    l.cur.recnos.clear();
    l.cur.children.clear();
    l.cur.left = l.cur.right = kNoPage;
    l.cur.offset = 0;
    l.cur.keyLen = keyLen_;
    l.cur.attr = L == 0 ? kAttrLeaf : 0;
    l.fragBytes = 0;
    l.maxRec = 0;
    Level& up = level(L + 1);
    if (static_cast<int>(up.cur.count()) >= interiorCapacity(keyLen_)) close(L + 1);
    Level& up2 = levels_[L + 1];
    up2.cur.insertAt(up2.cur.count(), levels_[L].lastKey, lastRec, off);
  }

  int keyLen_;
  char pad_;
  Alloc alloc_;
  Emit emit_;
  std::vector<Level> levels_;
};

}  // namespace

// Runs of a big build go past the region the new tree can take, and are cut off after.
class FileRuns final : public RunStore {
 public:
  FileRuns(rt::OsFile& f, std::uint64_t base) : f_(f), base_(base) {}
  void write(std::uint64_t offset, const void* data, std::size_t n) override {
    if (!f_.writeAt(base_ + offset, data, n)) failed_ = true;
    used_ = true;
  }
  void read(std::uint64_t offset, void* data, std::size_t n) override {
    if (f_.readAt(base_ + offset, data, n) != static_cast<std::int64_t>(n)) failed_ = true;
  }
  bool failed() const { return failed_; }
  bool used() const { return used_; }

 private:
  rt::OsFile& f_;
  std::uint64_t base_;
  bool failed_ = false, used_ = false;
};

// The new tree takes pages of the pool and past the end only, never those of
// the tree it replaces, so the old tree stays whole until its header points
// at the new root. A build that fails leaves the file as it was.
std::uint32_t CdxFile::buildTree(TagState& t, KeySource& keys) {
  flushPages();
  struct Restore {
    CdxFile& f;
    std::uint64_t size;
    std::vector<std::uint32_t> pool;
    bool done = false;
    ~Restore() {
      if (done) return;
      f.pending_.clear();
      f.ahead_.clear();
      f.fileSize_ = size;
      f.pool_ = std::move(pool);
      rt::trapped([&] { f.f_->truncate(size); });  // sort runs past the end
    }
  } restore{*this, fileSize_, pool_};
  std::uint32_t count = keys.recordCount();
  // Each full leaf holds at least this many keys; interior pages are fewer than leaves.
  std::uint64_t perLeaf = std::max(1, kLeafArea / (t.keyLen + 8));
  std::uint64_t reserve = (2 * (count / perLeaf + 1) + 64) * kPageSize;
  std::uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  // Runs stay below the lock region: for a very big build they go to a
  // scratch file beside the index instead, removed afterwards.
  std::uint64_t runBytes = std::uint64_t(count) * (static_cast<std::uint64_t>(t.keyLen) * 2 + 4);
  std::unique_ptr<rt::OsFile> scratch;
  std::string scratchPath = path_ + "~";
  if (scratchFileRuns() || end + reserve + runBytes >= kLockOffset / 4 * 3) {
    int err = 0;
    scratch = rt::createFile(scratchPath, rt::FileSharing::Exclusive, &err);
    if (!scratch) ioFailed(rt::kErrCreate, "Cannot create the sort file of");
  }
  struct RemoveScratch {
    std::unique_ptr<rt::OsFile>& f;
    const std::string& path;
    ~RemoveScratch() {
      if (f) {
        f.reset();
        rt::fileErase(path);
      }
    }
  } removeScratch{scratch, scratchPath};
  FileRuns runs(scratch ? *scratch : *f_, scratch ? 0 : end + reserve);
  KeySorter sorter(t.keyLen, t.type == KeyType::Character && !t.machine, charKeyWeights(), runs);
  sorter.expect(count);
  std::string key;
  for (std::uint32_t rec = 1; rec <= count; ++rec) {
    key.clear();
    if (!keys.key(rec, key)) continue;
    if (key.size() != static_cast<std::size_t>(t.keyLen)) {
      key.resize(std::min(key.size(), static_cast<std::size_t>(t.keyLen)));
      key.resize(static_cast<std::size_t>(t.keyLen), t.pad);
    }
    sorter.add(key, rec);
  }
  bool unique = t.options & kOptUnique;
  std::string prevKey;
  bool havePrev = false;
  TreeWriter w(
      t.keyLen, t.pad, [this] { return allocPage(); },
      [this](std::uint32_t off, const unsigned char* page) { bufferPage(off, page); });
  sorter.drain([&](std::string_view k, std::uint32_t rec) {
    if (unique) {
      if (havePrev && cmpKey(t, prevKey, k) == 0) return;
      prevKey.assign(k);
      havePrev = true;
    }
    w.add(k, rec);
  });
  if (runs.failed()) ioFailed(rt::kErrWrite, "Cannot write sort runs into");
  std::uint32_t root = w.finish();
  flushPages();
  if (runs.used() && !scratch && !f_->truncate(fileSize_)) ioFailed(rt::kErrWrite, "Cannot write");
  restore.done = true;
  return root;
}

int CdxFile::buildTag(const TagInfo& info, KeySource& keys) {
  std::string name = rt::upper(rt::allTrim(info.name));
  // A definition the file cannot hold is the caller's fault, not damage.
  auto refuse = [&](int code, const std::string& why) { fail(code, "Tag \"" + name + "\" of " + path_ + ": " + why, path_, 0, "CDX"); };
  if (name.empty() || name.size() > static_cast<std::size_t>(kDirKeyLen))
    refuse(rt::kErrArg, "a tag name has 1 to 10 characters");
  if (info.keyLen < 1 || info.keyLen > kMaxKeyLen)
    refuse(rt::kErrLimit, "a key of " + std::to_string(info.keyLen) + " bytes (1 to 240 allowed)");
  if (info.keyExpr.size() + info.forExpr.size() + 2 > static_cast<std::size_t>(kPoolSize))
    refuse(rt::kErrLimit, "the key and for expressions are longer than 510 characters together");
  resetBudget();
  int existing = findTag(name);
  TagState t;
  std::vector<std::uint32_t> oldPages;
  if (existing >= 0) {
    TagState& old = tags_[static_cast<std::size_t>(existing)];
    oldPages = treePages(old);
    t.header = old.header;
    t.freeHead = old.freeHead;
  } else {
    t.header = allocHeader();
  }
  t.name = name;
  t.keyLen = info.keyLen;
  t.options = static_cast<std::uint8_t>(kOptCompound | kOptCompact | (info.unique ? kOptUnique : 0) |
                                        (info.forExpr.empty() ? 0 : kOptFor));
  t.descending = info.descending;
  t.keyExpr = info.keyExpr;
  t.forExpr = info.forExpr;
  t.type = info.type;
  t.typeKnown = true;
  t.pad = padFor(info.type);
  t.root = buildTree(t, keys);
  writeTagHeader(t);
  touch(t);
  if (existing >= 0) {
    tags_[static_cast<std::size_t>(existing)] = t;
    releasePages(oldPages);
  } else {
    insertEntry(dir_, rt::padRight(name, kDirKeyLen), t.header);
    tags_.push_back(t);
  }
  trimTail();
  std::sort(tags_.begin(), tags_.end(), [](const TagState& a, const TagState& b) { return a.header < b.header; });
  return findTag(name);
}

void CdxFile::rebuildTag(int tag, KeySource& keys, bool trustOld) {
  TagState& t = tagAt(tag);
  resetBudget();
  const std::vector<std::uint32_t> oldPages = trustOld ? treePages(t) : std::vector<std::uint32_t>{};
  t.root = buildTree(t, keys);
  writeRoot(t);
  touch(t);
  releasePages(oldPages);
  trimTail();
}

void CdxFile::clearTags() {
  for (auto& t : tags_) {
    resetBudget();
    releasePages(treePages(t));
  }
  for (auto& t : tags_) {
    t.root = writeEmptyRoot(t);
    writeRoot(t);
    touch(t);
  }
  trimTail();
}


}  // namespace db::cdx::detail
