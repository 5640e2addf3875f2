// The compound index file behind db::cdx::IndexFile, shared by the files of
// index/: the tag directory, B-trees of compact leaves, key maintenance with
// page splits, navigation and seeks, bulk builds in bounded memory, and the
// lock byte and change counter of shared use.
//
// Invariants kept after every change:
//  1. Every interior entry holds the greatest (key, record) of its child.
//  2. Entries ascend by (key in the tag's order, record number); a
//     descending tag is the same tree read backwards.
//  3. Siblings of one level form a doubly linked list; only the root has bit 0x01.
//  4. The free-list head is left as found; pages we free are reused only by
//     this open (in memory) and otherwise leaked until the next rebuild.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/rt/error.h"
#include "platform/table/cdx.h"
#include "platform/table/format/errors.h"
#include "platform/table/index/cdx_format.h"
#include "platform/table/index/key_order.h"

namespace db::cdx::detail {

struct TagState {
  std::string name;  // upper case, no padding
  std::uint32_t header = 0;
  std::uint32_t root = 0;
  std::uint32_t freeHead = 0;  // as found; never followed
  int keyLen = 0;
  std::uint8_t options = 0;
  bool descending = false;
  std::string keyExpr, forExpr;
  KeyType type = KeyType::Character;
  bool machine = false;  // the directory: byte order whatever the collation
  bool typeKnown = false;  // told or built: only then is the order of its keys checked
  char pad = ' ';
  // Changes with every change of the tag's pages (by this open or, seen at a
  // refresh, by another writer): a walk's place in a page of an older one is gone.
  mutable std::uint64_t gen = 0;
};

inline char padFor(KeyType t) { return t == KeyType::Character ? ' ' : '\0'; }

// The keys between which every number that agrees with v (numberKeysAgree) lies.
std::pair<std::string, std::string> agreeingKeys(double v);

using NodePtr = std::shared_ptr<const Node>;

inline constexpr std::size_t kCacheBytes = 16u << 20;  // decoded pages kept
inline constexpr std::size_t kPendingPages = 16384;  // changed pages held back, about 9 MB
inline constexpr std::size_t kReadAhead = 16;       // pages read together on a miss
inline constexpr std::size_t kReadAheadMost = 256;  // the same when misses follow each other

// Decoded nodes are recycled with their buffers: a page change then costs no
// heap traffic, which matters where the heap slows down as it fills up.
class NodePool {
 public:
  static std::shared_ptr<Node> make() {
    Node* n = nullptr;
    {
      std::lock_guard<std::mutex> g(pool().mutex);
      if (!pool().free.empty()) {
        n = pool().free.back();
        pool().free.pop_back();
      }
    }
    if (!n) n = new Node;
    // A recycled node keeps its capacity, nothing else.
    n->offset = 0;
    n->attr = 0;
    n->left = n->right = kNoPage;
    n->keyLen = 0;
    n->keys.clear();
    n->recnos.clear();
    n->children.clear();
    return std::shared_ptr<Node>(n, [](Node* p) {
      std::lock_guard<std::mutex> g(pool().mutex);
      if (pool().free.size() < 4096 && p->keys.capacity() <= 8192) pool().free.push_back(p);
      else delete p;
    });
  }
  static std::shared_ptr<Node> copy(const Node& from) {
    auto n = make();
    *n = from;
    return n;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<Node*> free;
  };
  static State& pool() {
    static State* s = new State;  // never destroyed: nodes may outlive static destruction
    return *s;
  }
};

struct Hit {
  NodePtr leaf;
  std::size_t index = 0;
};

// A set of small numbers (pages, records) that clears in the time its
// members took, so that a pass of one seek costs as little as its one record.
class Marks {
 public:
  // false when n was in the set already.
  bool add(std::uint64_t n) {
    const std::size_t w = static_cast<std::size_t>(n >> 6);
    if (w >= words_.size()) words_.resize(std::max<std::size_t>(w + 1, words_.size() * 2), 0);
    lo_ = std::min(lo_, w);
    hi_ = std::max(hi_, w + 1);
    const std::uint64_t bit = std::uint64_t(1) << (n & 63);
    if (words_[w] & bit) return false;
    words_[w] |= bit;
    return true;
  }
  void clear() {
    if (lo_ < hi_) std::fill(words_.begin() + static_cast<std::ptrdiff_t>(lo_), words_.begin() + static_cast<std::ptrdiff_t>(hi_), 0);
    lo_ = SIZE_MAX;
    hi_ = 0;
  }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t lo_ = SIZE_MAX, hi_ = 0;
};

// Where a walk stands (a leaf as it was read, valid while its tag's gen is
// the same) and its pass: the direction in tree order, the pages and records met.
struct WalkState {
  int tag = -1;
  std::uint64_t gen = 0;
  NodePtr leaf;
  std::size_t index = 0;
  Entry at;              // its key is filled from the leaf when asked for (keyStale)
  bool keyStale = false;
  bool placed = false;
  bool up = true;
  Marks pages, records;
  NodePtr spare;  // a leaf this walk alone decoded and left: the next one goes into it

  const Entry& entry() {
    if (keyStale) {
      at.key.assign(leaf->key(index));
      keyStale = false;
    }
    return at;
  }
  // By value only: the next step looks for the place anew.
  void placeAt(std::string_view key, std::uint32_t recno) {
    leaf.reset();
    at.key.assign(key);
    at.recno = recno;
    keyStale = false;
    placed = true;
  }
  void clear() {
    leaf.reset();
    at.key.clear();
    at.recno = 0;
    keyStale = false;
    placed = false;
  }
  // A pass in direction up begins in the leaf at leafOffset: nothing else met yet.
  void newPass(bool goingUp, std::uint32_t leafOffset) {
    up = goingUp;
    pages.clear();
    records.clear();
    pages.add(leafOffset / kPageSize);
  }
};

class CdxFile final : public IndexFile {
 public:
  CdxFile(std::unique_ptr<rt::OsFile> file, std::string table)
      : f_(std::move(file)), path_(f_->path()), table_(std::move(table)) {}
  ~CdxFile() override {
    // Errors cannot leave a destructor: a failed write here was a failed flush.
    try {
      rt::trapped([&] {
        flushPages();
        if (dirty_) bumpCounter();
      });
    } catch (...) {
    }
  }

  void initNew();
  void load();

  const std::string& path() const override { return path_; }
  std::vector<TagInfo> tags() override;
  int findTag(std::string_view name) override;
  void setKeyType(int tag, KeyType type) override;
  int buildTag(const TagInfo& info, KeySource& keys) override;
  void clearTags() override;
  void rebuildTag(int tag, KeySource& keys, bool trustOld = true) override;
  void insert(int tag, std::string_view key, std::uint32_t recno) override;
  void remove(int tag, std::string_view key, std::uint32_t recno) override;
  std::optional<Entry> first(int tag) override;
  std::optional<Entry> last(int tag) override;
  std::optional<Entry> next(int tag, const Entry& from) override;
  std::optional<Entry> prev(int tag, const Entry& from) override;
  bool first(int tag, Walk& w) override;
  bool last(int tag, Walk& w) override;
  bool step(int tag, Walk& w, bool back) override;
  SeekResult seek(int tag, std::string_view key, bool last) override;
  SeekResult seek(int tag, std::string_view key, bool last, Walk& w) override;
  bool beginWrite() override;
  void endWrite() override;
  void refresh() override;
  void writePending() override;
  void flush() override;

 private:
  [[noreturn]] void damaged(const std::string& what);
  [[noreturn]] void ioFailed(int genCode, const std::string& what);
  [[noreturn]] void full();
  TagState& tagAt(int tag);
  void readHeaders();
  TagState readTagHeader(std::uint32_t offset, bool directory);
  void writeTagHeader(const TagState& t);
  void writeRoot(const TagState& t);
  KeyType guessType(TagState& t);
  void resetBudget() { budget_ = fileSize_ / kPageSize * 2 + 64; }
  // Decoded pages are counted by their bytes (a leaf of well-compressed long
  // keys decodes to many times its page); past the budget the cache starts over.
  static std::size_t cachedBytes(const Node& n) {
    return n.keys.capacity() + 4 * (n.recnos.capacity() + n.children.capacity()) + 160;
  }
  // A page changed again replaces its old version in the count too.
  void cachePut(std::uint32_t offset, NodePtr n) {
    auto [it, added] = cache_.try_emplace(offset);
    if (!added && it->second) cacheBytes_ -= std::min(cacheBytes_, cachedBytes(*it->second));
    const std::size_t bytes = cachedBytes(*n);
    cacheBytes_ += bytes;
    if (cacheBytes_ > kCacheBytes) {
      cache_.clear();
      cacheBytes_ = bytes;
      cache_[offset] = std::move(n);
      return;
    }
    it->second = std::move(n);
  }
  void cacheErase(std::uint32_t offset) {
    auto it = cache_.find(offset);
    if (it == cache_.end()) return;
    if (it->second) cacheBytes_ -= std::min(cacheBytes_, cachedBytes(*it->second));
    cache_.erase(it);
  }
  // The page at offset is written behind the cache's back: what it and the read-ahead hold of it goes.
  void forgetPage(std::uint32_t offset) {
    cacheErase(offset);
    ahead_.erase(offset);
  }

  // pages
  NodePtr load(const TagState& t, std::uint32_t offset);
  void decodeAt(const TagState& t, std::uint32_t offset, Node& n);
  NodePtr loadForWalk(const TagState& t, std::uint32_t offset, WalkState& w);
  void store(const TagState& t, const Node& n) { store(t, NodePool::copy(n)); }
  void store(const TagState& t, std::shared_ptr<Node> n);  // n goes to the cache as it is
  void rawWrite(std::uint64_t offset, const void* data, std::size_t n);
  void flushPages();
  std::uint32_t allocPage();
  std::uint32_t allocHeader();
  std::vector<std::uint32_t> treePages(const TagState& t);
  void releasePages(const std::vector<std::uint32_t>& pages);
  void trimTail();
  void bumpCounter();

  // ordering
  int cmpKey(const TagState& t, std::string_view a, std::string_view b) const {
    const std::size_t n = std::min(a.size(), b.size());
    // Equal bytes weigh the same: only the first difference needs the weights.
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i < n) {
      if (t.machine || t.type != KeyType::Character)
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
      return weighedCompare(charKeyWeights(), a.substr(i), b.substr(i));
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  int cmpEntry(const TagState& t, std::string_view a, std::uint32_t ra, std::string_view b,
               std::uint32_t rb) const {
    int c = cmpKey(t, a, b);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }
  std::string fitKey(const TagState& t, std::string_view key) const {
    std::string k(key.substr(0, static_cast<std::size_t>(t.keyLen)));
    k.resize(static_cast<std::size_t>(t.keyLen), t.pad);
    return k;
  }

  // search
  template <class Pred>
  std::optional<Hit> firstWhere(const TagState& t, Pred pred);
  template <class Pred>
  std::optional<Hit> firstWhereIn(const TagState& t, const NodePtr& n, Pred& pred, int depth);
  template <class Pred>
  std::optional<Hit> lastWhereNot(const TagState& t, Pred pred);
  template <class Pred>
  std::optional<Hit> lastWhereNotIn(const TagState& t, const NodePtr& n, Pred& pred, int depth);
  std::optional<Hit> firstAsc(const TagState& t);
  std::optional<Hit> lastAsc(const TagState& t);
  std::optional<Hit> afterAsc(const TagState& t, const Entry& from);
  std::optional<Hit> beforeAsc(const TagState& t, const Entry& from);
  // In a number tag: the entry of recno under a key that agrees with key but is another.
  std::optional<Hit> agreeingEntry(const TagState& t, std::string_view key, std::uint32_t recno);

  // walks (cdx_walk.cpp)
  bool begin(int tag, const TagState& t, WalkState& w, bool up, const std::optional<Hit>& h);
  void standOn(const TagState& t, WalkState& w, const Hit& h);
  void stepTo(const TagState& t, WalkState& w, std::size_t index);
  bool stands(int tag, const TagState& t, const WalkState& w) const {
    return w.tag == tag && w.leaf && w.gen == t.gen && w.index < w.leaf->count();
  }
  bool advance(int tag, const TagState& t, WalkState& w, bool up);
  bool advanceFromValue(int tag, const TagState& t, WalkState& w, bool up);
  // first and last in the tag's order, by either kind of walk.
  bool firstIn(int tag, WalkState& w);
  bool lastIn(int tag, WalkState& w);
  bool toSibling(const TagState& t, WalkState& w, bool up);
  SeekResult seekIn(int tag, std::string_view key, bool last, WalkState& w);
  std::optional<Entry> stepFrom(int tag, const Entry& from, bool back);
  [[noreturn]] void damagedTag(const TagState& t, const std::string& what);

  // checks of what is read
  bool ordered(const TagState& t) const { return t.machine || t.typeKnown; }
  void checkOrder(const TagState& t, const Node& n);
  void checkChild(const TagState& t, const Node& parent, std::size_t i, const Node& child);
  [[noreturn]] void childFault(const TagState& t, const Node& parent, const Node& child);
  // The left or right sibling of n, to change: it must link back to n.
  std::shared_ptr<Node> siblingOf(const TagState& t, const Node& n, bool left);
  void touch(const TagState& t) { t.gen = ++gens_; }

  // changes
  // A node on the path of a change; copied only once it is changed.
  struct Step {
    NodePtr orig;
    std::size_t index = 0;
    std::shared_ptr<Node> copy;
    std::size_t grew = SIZE_MAX;  // where an entry came in, when one did
    Node& m() {
      if (!copy) copy = NodePool::copy(*orig);
      return *copy;
    }
  };
  bool pathTo(TagState& t, std::string_view key, std::uint32_t recno, bool comingIn, std::vector<Step>& path);
  void insertEntry(TagState& t, std::string_view key, std::uint32_t recno);
  bool removeEntry(TagState& t, std::string_view key, std::uint32_t recno);  // false: no such entry
  void settle(TagState& t, std::vector<Step>& path);
  bool lendToSibling(TagState& t, std::vector<Step>& path, std::size_t L);
  bool fits(const TagState& t, const Node& n) const {
    return n.leaf() ? leafFits(n, 0, n.count(), t.pad)
                    : static_cast<int>(n.count()) <= interiorCapacity(t.keyLen);
  }
  std::shared_ptr<Node> copyOf(const TagState& t, std::uint32_t offset) {
    return NodePool::copy(*load(t, offset));
  }
  std::uint32_t writeEmptyRoot(TagState& t);
  std::uint32_t buildTree(TagState& t, KeySource& keys);
  void markDirty() { dirty_ = true; }

  std::unique_ptr<rt::OsFile> f_;
  std::string path_;
  TagState dir_;
  std::vector<TagState> tags_;  // in header order: creation order
  std::unordered_map<std::uint32_t, NodePtr> cache_;
  std::map<std::uint32_t, std::array<unsigned char, kPageSize>> pending_;
  // Pages read together on a miss, not decoded yet: [at, at + pages).
  struct Ahead {
    std::uint32_t at = 0;
    std::size_t pages = 0;
    std::vector<unsigned char> bytes;
    std::uint32_t nextMiss = 0;  // the page after the last block read: a miss there reads more
    std::size_t span = kReadAhead;
    const unsigned char* find(std::uint32_t offset) const {
      if (offset < at || offset >= at + pages * kPageSize) return nullptr;
      return bytes.data() + (offset - at);
    }
    void erase(std::uint32_t offset) {
      if (find(offset)) pages = 0;
    }
    void clear() { pages = 0; }
  } ahead_;
  std::vector<std::uint32_t> pool_;
  std::uint64_t fileSize_ = 0;
  std::uint32_t freeHead_ = 0, counter_ = 0;
  std::int64_t budget_ = 0;
  std::size_t cacheBytes_ = 0;
  bool dirty_ = false, writing_ = false;
  bool written_ = false;  // since the last flush to the disk
  std::uint64_t gens_ = 0;
  WalkState own_;  // the walk of first, last, next, prev by entry
  std::string table_;  // named in the errors, when known
};


// --- search (templates: every file of the index searches) ----------------------

// The first position of n whose entry satisfies pred, which is false and
// then true along the node's entries.
template <class Pred>
inline std::size_t partitionPoint(const Node& n, Pred&& pred) {
  std::size_t lo = 0, hi = n.count();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (pred(n.key(mid), n.recnos[mid])) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

template <class Pred>
std::optional<Hit> CdxFile::firstWhereIn(const TagState& t, const NodePtr& n, Pred& pred, int depth) {
  if (depth > 64) damaged("index tree too deep");
  std::size_t lo = partitionPoint(*n, pred);
  if (n->leaf()) {
    if (lo < n->count()) return Hit{n, lo};
    return std::nullopt;
  }
  for (std::size_t i = lo; i < n->count(); ++i) {
    NodePtr child = load(t, n->children[i]);
    checkChild(t, *n, i, *child);
    auto r = firstWhereIn(t, child, pred, depth + 1);
    if (r) return r;
  }
  return std::nullopt;
}

template <class Pred>
std::optional<Hit> CdxFile::firstWhere(const TagState& t, Pred pred) {
  resetBudget();
  return firstWhereIn(t, load(t, t.root), pred, 0);
}

template <class Pred>
std::optional<Hit> CdxFile::lastWhereNotIn(const TagState& t, const NodePtr& n, Pred& pred, int depth) {
  if (depth > 64) damaged("index tree too deep");
  std::size_t lo = partitionPoint(*n, pred);
  if (n->leaf()) {
    if (lo > 0) return Hit{n, lo - 1};
    return std::nullopt;
  }
  std::size_t i = lo < n->count() ? lo + 1 : lo;
  while (i-- > 0) {
    NodePtr child = load(t, n->children[i]);
    checkChild(t, *n, i, *child);
    auto r = lastWhereNotIn(t, child, pred, depth + 1);
    if (r) return r;
  }
  return std::nullopt;
}

template <class Pred>
std::optional<Hit> CdxFile::lastWhereNot(const TagState& t, Pred pred) {
  resetBudget();
  return lastWhereNotIn(t, load(t, t.root), pred, 0);
}

}  // namespace db::cdx::detail
