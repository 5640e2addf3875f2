// Bulk builds: every key of the table sorted in bounded memory, then
// written as full leaves and the levels above them.
#include "platform/table/index/cdx_file.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_sort.h"

namespace db::cdx::detail {

// --- builds ------------------------------------------------------------------

namespace {

// Pages written for a build: each one into its place in a window of 4 MB of
// offsets; the window goes out, in one write for each stretch without a
// gap, when a page comes past it. Pages that come after their window went
// (the few of the upper levels) are written alone.
class PageWindow {
 public:
  using Write = std::function<void(std::uint64_t, const unsigned char*, std::size_t)>;
  explicit PageWindow(Write write)
      : write_(std::move(write)), buf_(new unsigned char[kPages * kPageSize]), filled_(kPages, 0) {}
  void put(std::uint32_t off, const unsigned char* page) {
    if (off < base_) {
      write_(off, page, kPageSize);
      return;
    }
    if (off >= base_ + kPages * kPageSize) {
      flush();
      base_ = off;
    }
    const std::size_t i = (off - base_) / kPageSize;
    std::memcpy(buf_.get() + i * kPageSize, page, kPageSize);
    filled_[i] = 1;
    top_ = std::max(top_, i + 1);
  }
  void flush() {
    for (std::size_t i = 0; i < top_;) {
      if (!filled_[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < top_ && filled_[j]) filled_[j++] = 0;
      write_(base_ + i * kPageSize, buf_.get() + i * kPageSize, (j - i) * kPageSize);
      i = j;
    }
    top_ = 0;
  }

 private:
  static constexpr std::size_t kPages = 8192;
  Write write_;
  std::unique_ptr<unsigned char[]> buf_;  // not zeroed: a page is written whole before it goes out
  std::vector<char> filled_;
  std::uint64_t base_ = 0;
  std::size_t top_ = 0;
};

// Streams sorted entries into full leaves and the levels above them. A leaf
// is packed as its entries come (each key's duplicate and trailing counts
// reckoned once, its fragment put in place); the levels above are few and
// go through nodes.
class TreeWriter {
 public:
  using Alloc = std::function<std::uint32_t()>;
  using Emit = std::function<void(std::uint32_t, const unsigned char*)>;
  TreeWriter(int keyLen, char pad, Alloc alloc, Emit emit)
      : keyLen_(keyLen), pad_(pad), alloc_(std::move(alloc)), emit_(std::move(emit)),
        prev_(static_cast<std::size_t>(keyLen), '\0') {}

  void add(std::string_view key, std::uint32_t recno) {
    const int trail = trailing(key, pad_);
    int dup = count_ > 0 ? dupCount(prev_, key, trail) : 0;
    int frag = keyLen_ - dup - trail;
    std::uint32_t maxRec = std::max(maxRec_, recno);
    // The entry width grows with the leaf's greatest record only.
    if (maxRec > maxRec_) entryBytes_ = widthsFor(keyLen_, maxRec).bytes;
    if (count_ > 0 && (count_ + 1) * entryBytes_ + fragBytes_ + frag > kLeafArea) {
      closeLeaf();
      dup = 0;
      frag = keyLen_ - trail;
      maxRec = recno;
      entryBytes_ = widthsFor(keyLen_, maxRec).bytes;
    }
    fragBytes_ += frag;
    copyShort(page_ + kPageSize - fragBytes_, key.data() + dup, static_cast<std::size_t>(frag));
    recs_[count_] = recno;
    dups_[count_] = static_cast<std::uint8_t>(dup);
    trails_[count_] = static_cast<std::uint8_t>(trail);
    ++count_;
    maxRec_ = maxRec;
    copyShort(prev_.data(), key.data(), static_cast<std::size_t>(keyLen_));
  }

  std::uint32_t finish() {
    if (held_ == kNoPage && levels_.empty()) {  // one leaf: the root
      const std::uint32_t off = alloc_();
      pack(kAttrLeaf | kAttrRoot, kNoPage);
      emit_(off, page_);
      return off;
    }
    closeLeaf();
    emit_(held_, held_page_);  // the last leaf: no right sibling
    for (std::size_t L = 0;; ++L) {
      Level& l = levels_[L];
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
  // A level above the leaves: the page being filled, and the one before it
  // (written once the next one has its offset, for its right link).
  struct Level {
    Node cur, prev;
    std::string lastKey;  // the greatest key of the page just closed, on its way up
    std::uint32_t prevOff = kNoPage;
  };

  // The entries and header of the leaf in page_ (its fragments are in place).
  void pack(std::uint16_t attr, std::uint32_t left) {
    const Widths w = widthsFor(keyLen_, maxRec_);
    putLE16(page_, attr);
    putLE16(page_ + 2, static_cast<std::uint16_t>(count_));
    putLE32(page_ + 4, left);
    putLE32(page_ + 8, kNoPage);
    putLE16(page_ + 12, static_cast<std::uint16_t>(kLeafArea - count_ * w.bytes - fragBytes_));
    putWidths(page_, w);
    unsigned char* entry = page_ + kLeafAreaStart;
    for (int i = 0; i < count_; ++i, entry += w.bytes) putEntry(entry, w, recs_[i], dups_[i], trails_[i]);
    std::memset(entry, 0, static_cast<std::size_t>(page_ + kPageSize - fragBytes_ - entry));  // the free space
  }

  // The current leaf takes its offset; the one before it goes out with its
  // right link; the leaf's greatest entry goes up a level.
  void closeLeaf() {
    const std::uint32_t off = alloc_();
    pack(kAttrLeaf, held_);
    if (held_ != kNoPage) {
      putLE32(held_page_ + 8, off);
      emit_(held_, held_page_);
    }
    std::swap(page_, held_page_);
    held_ = off;
    up(0, prev_, recs_[count_ - 1], off);
    count_ = 0;
    fragBytes_ = 0;
    maxRec_ = 0;
  }

  Level& level(std::size_t L) {
    while (levels_.size() <= L) {
      Level l;
      l.cur.keyLen = l.prev.keyLen = keyLen_;
      l.cur.attr = 0;
      levels_.push_back(std::move(l));
    }
    return levels_[L];
  }

  void up(std::size_t L, std::string_view key, std::uint32_t rec, std::uint32_t child) {
    if (static_cast<int>(level(L).cur.count()) >= interiorCapacity(keyLen_)) close(L);
    Level& l = levels_[L];
    l.cur.insertAt(l.cur.count(), key, rec, child);
  }

  void writeNode(const Node& n) {
    unsigned char page[kPageSize];
    encodeNode(n, 0, n.count(), pad_, page);
    emit_(n.offset, page);
  }

  // The current page of interior level L is full: it gets its offset, its
  // left neighbour is written, and its greatest entry goes up a level.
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
    l.cur.attr = 0;
    const std::string lastKey = levels_[L].lastKey;
    up(L + 1, lastKey, lastRec, off);
  }

  int keyLen_;
  char pad_;
  Alloc alloc_;
  Emit emit_;
  std::string prev_;  // the last key added
  // The leaf being filled: its entries' parts, its fragments from the end of page_.
  unsigned char pages_[2][kPageSize];
  unsigned char* page_ = pages_[0];
  unsigned char* held_page_ = pages_[1];  // the leaf before, waiting for its right link
  std::uint32_t held_ = kNoPage;
  std::uint32_t recs_[kLeafArea];
  std::uint8_t dups_[kLeafArea], trails_[kLeafArea];
  int count_ = 0, fragBytes_ = 0;
  std::uint32_t maxRec_ = 0;  // of the leaf being filled; entryBytes_ holds it
  int entryBytes_ = 1;
  std::vector<Level> levels_;  // above the leaves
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
  // The new tree's pages are written as they come (nothing reads them before
  // the header points at them), gathered in a window of offsets so that
  // leaves and the pages above them, which come a little later, go in few writes.
  PageWindow window([this](std::uint64_t at, const unsigned char* data, std::size_t n) { rawWrite(at, data, n); });
  TreeWriter w(
      t.keyLen, t.pad, [this] { return allocPage(); },
      [&](std::uint32_t off, const unsigned char* page) {
        forgetPage(off);  // a page of the pool may still be known as what it was
        window.put(off, page);
      });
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
  window.flush();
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
