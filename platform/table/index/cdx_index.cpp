// The compound index file: the tag directory, B-trees of compact leaves,
// key maintenance with page splits, navigation and seeks, bulk builds in
// bounded memory, and the lock byte and change counter of shared use.
//
// Invariants kept after every change:
//  1. Every interior entry holds the greatest (key, record) of its child.
//  2. Entries ascend by (key in the tag's order, record number); a
//     descending tag is the same tree read backwards.
//  3. Siblings of one level form a doubly linked list; only the root has bit 0x01.
//  4. The free-list head is left as found; pages we free are reused only by
//     this open (in memory) and otherwise leaked until the next rebuild.
#include "platform/table/index/cdx_index.h"

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_format.h"
#include "platform/table/index/cdx_sort.h"
#include "platform/table/index/key_order.h"

namespace db::cdx::detail {
namespace {

// One tag as held in memory: the header fields as read plus what the header does not say, namely
// the name (from the directory), the key type and the pad byte. The tag directory is itself
// described by one of these, with header 0.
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
  // Set only on the directory's state, so that tag names compare byte by byte in cmpKey even when
  // character keys use a collation.
  bool machine = false;  // the directory: byte order whatever the collation
  // The byte that fills short keys. Decoding, encoding and leaf-size checks take it as an
  // argument, so a decoded node is only valid for the pad it was decoded with.
  char pad = ' ';
};

char padFor(KeyType t) { return t == KeyType::Character ? ' ' : '\0'; }

using NodePtr = std::shared_ptr<const Node>;

constexpr std::size_t kCacheBytes = 48u << 20;  // decoded pages kept
constexpr std::size_t kPendingPages = 32768; // changed pages held back, about 18 MB
constexpr std::size_t kReadAhead = 16;       // pages read together on a miss

// Decoded nodes are recycled with their buffers: a page change then costs no
// heap traffic, which matters where the heap slows down as it fills up.
class NodePool {
 public:
  // Returns a blank node owned by a shared_ptr whose deleter hands it back to the free list. The
  // lock covers only the list itself; resetting the node below needs no lock because nobody else
  // holds it yet.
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
    // kNoPage stands for no neighbour, so a fresh node starts without siblings.
    n->left = n->right = kNoPage;
    n->keyLen = 0;
    n->keys.clear();
    n->recnos.clear();
    n->children.clear();
    // The list is bounded twice: at most 4096 idle nodes, and none whose key buffer grew past 8192
    // bytes, so one burst of large nodes does not pin memory for good.
    return std::shared_ptr<Node>(n, [](Node* p) {
      std::lock_guard<std::mutex> g(pool().mutex);
      if (pool().free.size() < 4096 && p->keys.capacity() <= 8192) pool().free.push_back(p);
      else delete p;
    });
  }
  // Copies everything, including offset, attributes and sibling links, so the copy stands for the
  // same page until the caller changes its offset.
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

// A position in a leaf. The shared pointer keeps the leaf alive even if the cache is cleared while
// the caller still uses it.
struct Hit {
  NodePtr leaf;
  std::size_t index = 0;
};

// Reads go through load(), which looks in cache_, then pending_, then ahead_, and then on disk.
// Changes copy a cached node, edit the copy and pass it to store(), which replaces the cached
// version and queues the encoded page in pending_. flushPages() writes that queue, and headers go
// straight to disk after it. dirty_ remembers that the change counter still has to move. Public
// calls take a tag number, an index into tags_, and turn the tree's ascending order round for
// descending tags.
class CdxFile final : public IndexFile {
 public:
  explicit CdxFile(std::unique_ptr<rt::OsFile> file) : f_(std::move(file)), path_(f_->path()) {}
  ~CdxFile() override {
    // Errors cannot leave a destructor: a failed write here was a failed flush.
    try {
      // Pages first, counter second: a reader that sees the new counter must find the new pages.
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
  void rebuildTag(int tag, KeySource& keys) override;
  void insert(int tag, std::string_view key, std::uint32_t recno) override;
  void remove(int tag, std::string_view key, std::uint32_t recno) override;
  std::optional<Entry> first(int tag) override;
  std::optional<Entry> last(int tag) override;
  std::optional<Entry> next(int tag, const Entry& from) override;
  std::optional<Entry> prev(int tag, const Entry& from) override;
  SeekResult seek(int tag, std::string_view key, bool last) override;
  bool beginWrite() override;
  void endWrite() override;
  void refresh() override;
  void flush() override;

 private:
  [[noreturn]] void damaged(const std::string& what);
  [[noreturn]] void ioFailed(int genCode, const std::string& what);
  TagState& tagAt(int tag);
  void readHeaders();
  TagState readTagHeader(std::uint32_t offset, bool directory);
  void writeTagHeader(const TagState& t);
  void writeRoot(const TagState& t);
  KeyType guessType(TagState& t);
  // An allowance of node loads for one operation, which turns a cycle in a damaged tree into an
  // error instead of an endless loop. It is twice the page count plus 64, so a file of 1000 pages
  // allows 2064 loads. Cache hits count too.
  void resetBudget() { budget_ = fileSize_ / kPageSize * 2 + 64; }
  // Decoded pages are counted by their bytes (a leaf of well-compressed long
  // keys decodes to many times its page); past the budget the cache starts over.
  void cachePut(std::uint32_t offset, NodePtr n) {
    // Capacity is counted rather than size, since recycled buffers keep their full allocation. The
    // constant 160 stands in for the fixed part of a node.
    std::size_t bytes = n->keys.capacity() + 4 * (n->recnos.capacity() + n->children.capacity()) + 160;
    cacheBytes_ += bytes;
    if (cacheBytes_ > kCacheBytes) {
      cache_.clear();
      // The cursor holds a leaf of the old cache and cursorAt() would refuse it anyway; dropping
      // it lets the leaf go back to the pool.
      cursor_ = {};
      cacheBytes_ = bytes;
    }
    // Replacing the entry leaves any older version intact for whoever still holds its pointer,
    // because cached nodes are const.
    cache_[offset] = std::move(n);
  }

  // pages
  NodePtr load(const TagState& t, std::uint32_t offset);
  // Takes a copy, for nodes that live on the stack or that the caller goes on using.
  void store(const TagState& t, const Node& n) { store(t, NodePool::copy(n)); }
  void store(const TagState& t, std::shared_ptr<Node> n);  // n goes to the cache as it is
  void rawWrite(std::uint64_t offset, const void* data, std::size_t n);
  void bufferPage(std::uint32_t offset, const unsigned char* page);
  void flushPages();
  std::uint32_t allocPage();
  std::uint32_t allocHeader();
  void releaseTree(TagState& t);
  void trimTail();
  void bumpCounter();

  // ordering
  int cmpKey(const TagState& t, std::string_view a, std::string_view b) const {
    // memcmp orders bytes as unsigned, which the binary key forms rely on. If one key is a prefix
    // of the other the shorter one is less: "AB" sorts before "ABC".
    if (t.machine || t.type != KeyType::Character) {
      int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
      if (c != 0) return c;
      return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    return weighedCompare(charKeyWeights(), a, b);
  }
  // The full order of the tree: key first, then record number. Duplicate keys thereby have one
  // definite place each, which lets a removal find exactly one entry.
  int cmpEntry(const TagState& t, std::string_view a, std::uint32_t ra, std::string_view b,
               std::uint32_t rb) const {
    int c = cmpKey(t, a, b);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
  }
  // Cuts or pads a key to the tag's width, as entries in nodes all have exactly keyLen bytes. With
  // keyLen 5 and a blank pad, "AB" becomes "AB   " and "ABCDEFG" becomes "ABCDE".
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
  std::optional<Entry> hitEntry(int tag, const std::optional<Hit>& h);
  std::optional<Hit> firstAsc(const TagState& t);
  std::optional<Hit> lastAsc(const TagState& t);
  std::optional<Hit> nextAsc(int tag, const TagState& t, const Entry& from);
  std::optional<Hit> prevAsc(int tag, const TagState& t, const Entry& from);
  bool cursorAt(int tag, const Entry& e) const;

  // changes
  // A node on the path of a change; copied only once it is changed.
  struct Step {
    // The cached version as found on the way down. settle() compares against it to see whether the
    // parent's entry has to change.
    NodePtr orig;
    // In a leaf, the place of the inserted or removed entry; in an interior node, the child that
    // was followed.
    std::size_t index = 0;
    std::shared_ptr<Node> copy;
    // Cached nodes are shared and must not be edited, so the first change makes a private copy and
    // later calls return the same one.
    Node& m() {
      if (!copy) copy = NodePool::copy(*orig);
      return *copy;
    }
  };
  void insertEntry(TagState& t, std::string_view key, std::uint32_t recno);
  void removeEntry(TagState& t, std::string_view key, std::uint32_t recno);
  void settle(TagState& t, std::vector<Step>& path);
  // A leaf's limit depends on how well its keys compress and so has to be worked out from its
  // content; an interior node has fixed-size entries and a plain maximum count.
  bool fits(const TagState& t, const Node& n) const {
    return n.leaf() ? leafFits(n, 0, n.count(), t.pad)
                    : static_cast<int>(n.count()) <= interiorCapacity(t.keyLen);
  }
  std::shared_ptr<Node> copyOf(const TagState& t, std::uint32_t offset) {
    return NodePool::copy(*load(t, offset));
  }
  std::uint32_t writeEmptyRoot(TagState& t);
  std::uint32_t buildTree(TagState& t, KeySource& keys);
  // Marks that the change counter must be bumped before other users can notice the change. Only
  // bumpCounter() clears it.
  void markDirty() { dirty_ = true; }

  std::unique_ptr<rt::OsFile> f_;
  std::string path_;
  // The directory's own tree: its keys are tag names and its record numbers are the file offsets
  // of the tag headers.
  TagState dir_;
  std::vector<TagState> tags_;  // in header order: creation order
  // Decoded nodes by page offset, always the newest version of a page that this object knows.
  std::unordered_map<std::uint32_t, NodePtr> cache_;
  // Encoded pages not yet written. The map is ordered by offset so that flushPages() can join
  // neighbours into one write.
  std::map<std::uint32_t, std::array<unsigned char, kPageSize>> pending_;
  std::unordered_map<std::uint32_t, std::array<unsigned char, kPageSize>> ahead_;  // read, not yet decoded
  // Offsets of pages free for reuse, known to this object only. releaseTree() and trimTail() sort
  // it descending, so the lowest offset comes off the back.
  std::vector<std::uint32_t> pool_;
  // The logical end of the file. It includes pages that were allocated but still wait in pending_,
  // so it can be ahead of the real size.
  std::uint64_t fileSize_ = 0;
  std::uint32_t freeHead_ = 0, counter_ = 0;
  // Loads left before load() reports a loop; see resetBudget().
  std::int64_t budget_ = 0;
  std::size_t cacheBytes_ = 0;
  bool dirty_ = false, writing_ = false;
  // The last position returned to a caller. It lets next() and prev() step within a leaf without a
  // new descent, and it is only a shortcut: without it the same answer comes from a search.
  struct Cursor {
    int tag = -1;
    NodePtr leaf;
    std::size_t index = 0;
  } cursor_;
};

// --- errors ------------------------------------------------------------------

void CdxFile::damaged(const std::string& what) {
  // Names go into messages in the OEM code page, so the path is converted first.
  std::string name = rt::ansiToOem(path_);
  auto err = std::make_shared<rt::Error>();
  err->genCode = rt::kErrCorruption;
  err->description = "Damaged index file " + name + ": " + what;
  err->filename = name;
  err->operation = "CDX";
  err->subSystem = "DBFCDX";
  rt::raise(err);
  // raise() may come back if a handler returns; the throw keeps the promise that this function
  // does not.
  throw rt::Break{err};
}

void CdxFile::ioFailed(int genCode, const std::string& what) {
  std::string name = rt::ansiToOem(path_);
  auto err = std::make_shared<rt::Error>();
  err->genCode = genCode;
  err->description = what + " " + name;
  err->filename = name;
  err->operation = "CDX";
  err->osCode = f_->lastOsError();
  err->subSystem = "DBFCDX";
  rt::raise(err);
  throw rt::Break{err};
}

// Checks the number before any use of a tag and raises an argument error otherwise. The reference
// points into tags_, so it does not survive a refresh or a build that changes the vector.
TagState& CdxFile::tagAt(int tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= tags_.size()) {
    auto err = std::make_shared<rt::Error>();
    err->genCode = rt::kErrArg;
    err->description = "No such tag in " + rt::ansiToOem(path_);
    err->filename = rt::ansiToOem(path_);
    err->subSystem = "DBFCDX";
    rt::raise(err);
    throw rt::Break{err};
  }
  return tags_[static_cast<std::size_t>(tag)];
}

// --- headers -----------------------------------------------------------------

TagState CdxFile::readTagHeader(std::uint32_t offset, bool directory) {
  // The sum is taken in 64 bits; in 32 bits an offset near the top of the range would wrap round
  // and pass.
  if (std::uint64_t(offset) + kTagHeaderSize > fileSize_) damaged("tag header outside the file");
  unsigned char h[kTagHeaderSize];
  if (f_->readAt(offset, h, sizeof h) != static_cast<std::int64_t>(sizeof h)) ioFailed(rt::kErrRead, "Cannot read");
  TagState t;
  t.header = offset;
  t.root = getLE32(h + kHdrRoot);
  t.freeHead = getLE32(h + kHdrFree);
  t.keyLen = getLE16(h + kHdrKeyLen);
  t.options = h[kHdrOptions];
  t.descending = getLE16(h + kHdrDescending) != 0;
  if (!(t.options & kOptCompact)) damaged("not a compact index");
  if (t.keyLen < 1 || t.keyLen > kMaxKeyLen) damaged("impossible key length");
  // The root must lie past the first page and end inside the file. load() repeats this check for
  // each node it has to fetch.
  if (t.root < kPageSize || std::uint64_t(t.root) + kPageSize > fileSize_) damaged("root node outside the file");
  // The directory has no expressions to read and must have the fixed name width, so it returns
  // before the pool is looked at.
  if (directory) {
    if (!(t.options & kOptCompound)) damaged("not a compound index");
    if (t.keyLen != kDirKeyLen) damaged("bad tag directory");
    t.machine = true;
    return t;
  }
  // Cuts one expression out of the header's text pool. The stored length may include the closing
  // NUL, so the text ends at the first NUL or at the length, whichever comes first.
  auto text = [&](int offAt, int lenAt) {
    int off = getLE16(h + offAt), len = getLE16(h + lenAt);
    if (off < 0 || len < 0 || off + len > kPoolSize) damaged("expression outside its pool");
    const char* p = reinterpret_cast<const char*>(h + kHdrPool + off);
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(len) && p[n] != '\0') ++n;
    return std::string(p, n);
  };
  t.keyExpr = text(kHdrKeyOffset, kHdrKeyExprLen);
  if (t.options & kOptFor) t.forExpr = text(kHdrForOffset, kHdrForLen);
  return t;
}

// Writes a complete header. Pending pages go out first so that the root this header names is
// already written. The two expressions with their NULs must fit the pool; buildTag() checks that
// before it comes here.
void CdxFile::writeTagHeader(const TagState& t) {
  flushPages();
  unsigned char h[kTagHeaderSize] = {};
  putLE32(h + kHdrRoot, t.root);
  // Offset 0 is the directory's header, the only one that carries the file's free-list head and
  // change counter. Other tags get their own free head back as it was read, and a zero counter.
  putLE32(h + kHdrFree, t.header == 0 ? freeHead_ : t.freeHead);
  putBE32(h + kHdrCounter, t.header == 0 ? counter_ : 0);
  putLE16(h + kHdrKeyLen, static_cast<std::uint16_t>(t.keyLen));
  h[kHdrOptions] = t.options;
  h[kHdrSignature] = 0x01;
  putLE16(h + kHdrDescending, t.descending ? 1 : 0);
  // The pool holds the key expression, a NUL, the FOR expression and a NUL. For the key "NAME" and
  // no FOR, the key length is 5, the FOR offset 5 and the FOR length 1. The NULs come from the
  // zeroed buffer.
  std::size_t keyLenNul = t.keyExpr.size() + 1, forLenNul = t.forExpr.size() + 1;
  putLE16(h + kHdrForOffset, static_cast<std::uint16_t>(keyLenNul));
  putLE16(h + kHdrForLen, static_cast<std::uint16_t>(forLenNul));
  putLE16(h + kHdrKeyOffset, 0);
  putLE16(h + kHdrKeyExprLen, static_cast<std::uint16_t>(keyLenNul));
  std::memcpy(h + kHdrPool, t.keyExpr.data(), t.keyExpr.size());
  std::memcpy(h + kHdrPool + keyLenNul, t.forExpr.data(), t.forExpr.size());
  rawWrite(t.header, h, sizeof h);
  markDirty();
}

// The pages a header points at reach the disk before the header does.
void CdxFile::writeRoot(const TagState& t) {
  // Only the root field is rewritten, so the rest of the header stays as it is on disk.
  flushPages();
  unsigned char b[4];
  putLE32(b, t.root);
  rawWrite(t.header + kHdrRoot, b, 4);
  markDirty();
}

// Loads the state of the file afresh: size, counter, directory and each tag's header. It runs on
// opening and again from refresh() when another user changed the file, so whatever was decoded
// before is dropped first.
void CdxFile::readHeaders() {
  cache_.clear();
  cacheBytes_ = 0;
  ahead_.clear();
  cursor_ = {};
  std::int64_t size = f_->size();
  if (size < 0) ioFailed(rt::kErrRead, "Cannot read");
  fileSize_ = static_cast<std::uint64_t>(size);
  if (fileSize_ < kTagHeaderSize + kPageSize) damaged("file too short");
  resetBudget();
  unsigned char h[12];
  if (f_->readAt(0, h, sizeof h) != 12) ioFailed(rt::kErrRead, "Cannot read");
  freeHead_ = getLE32(h + kHdrFree);
  counter_ = getBE32(h + kHdrCounter);
  // The file does not store the key type. Types already known, perhaps set through setKeyType(),
  // are carried over by tag name and only new tags are guessed.
  std::vector<KeyType> known;
  std::vector<std::string> knownNames;
  for (auto& t : tags_) { knownNames.push_back(t.name); known.push_back(t.type); }
  dir_ = readTagHeader(0, true);
  std::vector<TagState> found;
  // Walks the directory in name order. Within a leaf it steps the index; at the leaf's end it
  // searches for the first entry greater than the last one seen, so it does not depend on the
  // sibling links.
  for (auto h2 = firstAsc(dir_); h2;) {
    std::string k(h2->leaf->key(h2->index));
    std::uint32_t at = h2->leaf->recnos[h2->index];
    if (at == 0 || at % kPageSize != 0) damaged("bad tag offset in the directory");
    TagState t = readTagHeader(at, false);
    t.name = rt::trimRight(k);
    found.push_back(std::move(t));
    // Each search resets the load budget, so the budget cannot stop this loop. The bound is the
    // number of headers that could fit into the file.
    if (found.size() > fileSize_ / kTagHeaderSize) damaged("loop in the tag directory");
    if (h2->index + 1 < h2->leaf->count()) {
      ++h2->index;
      continue;
    }
    h2 = firstWhere(dir_, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(dir_, k2, r2, k, at) > 0; });
  }
  // Tag numbers are positions in this vector. Sorting by header offset gives the creation order,
  // which the directory's name order does not.
  std::sort(found.begin(), found.end(), [](const TagState& a, const TagState& b) { return a.header < b.header; });
  tags_ = std::move(found);
  for (auto& t : tags_) {
    auto it = std::find(knownNames.begin(), knownNames.end(), t.name);
    // guessType() has to run after the sort and with the name set, but before the pad is fixed,
    // since it overwrites type and pad while it looks.
    t.type = it != knownNames.end() ? known[static_cast<std::size_t>(it - knownNames.begin())] : guessType(t);
    t.pad = padFor(t.type);
  }
  // Nodes decoded during the guess used a zero pad, which may differ from the pad chosen now.
  cache_.clear();
  cacheBytes_ = 0;
}

// Keys of numbers and dates are 8 bytes whose first byte lies at or above 0x80
// (not negative) or in 0x3A..0x40 (negative); 4-byte integer keys start at
// 0x80 or 0x7F. Character keys of the smallest values start with blanks,
// digits or letters.
KeyType CdxFile::guessType(TagState& t) {
  // Other lengths cannot be numbers, dates or integers, so there is nothing to look at.
  if (t.keyLen != 8 && t.keyLen != 4) return KeyType::Character;
  t.type = KeyType::Numeric;
  // Decoding needs some pad, and binary keys use zero. The caller sets the final type and pad from
  // the result.
  t.pad = '\0';
  auto h = firstAsc(t);
  KeyType guess = KeyType::Character;
  if (h) {
    guess = KeyType::Numeric;
    // Every key of the first leaf must look binary; one that does not settles it. An 8-byte
    // character key "19990101" starts with 0x31, outside both ranges, and makes the tag Character.
    // An empty tree counts as Character too.
    for (std::size_t i = 0; i < h->leaf->count(); ++i) {
      unsigned char c = static_cast<unsigned char>(h->leaf->key(i)[0]);
      bool binary = c >= 0x80 || (t.keyLen == 8 ? (c >= 0x3A && c <= 0x40) : c == 0x7F);
      if (!binary) {
        guess = KeyType::Character;
        break;
      }
    }
  }
  cache_.clear();
  cacheBytes_ = 0;
  cursor_ = {};
  return guess;
}

// Makes an empty compound file: the directory header at offset 0 and one empty root leaf behind
// it. Anything the file held before is cut off.
void CdxFile::initNew() {
  if (!f_->truncate(0)) ioFailed(rt::kErrCreate, "Cannot create");
  fileSize_ = 0;
  freeHead_ = 0;
  counter_ = 0;
  dir_ = TagState{};
  dir_.header = 0;
  dir_.keyLen = kDirKeyLen;
  dir_.options = kOptTagOfTags | kOptCompound | kOptCompact;
  dir_.machine = true;
  // Reserves the header's space before a page is allocated; otherwise allocPage() would hand out
  // offset 0.
  fileSize_ = kTagHeaderSize;
  dir_.root = writeEmptyRoot(dir_);
  writeTagHeader(dir_);
  flushPages();
}

void CdxFile::load() { readHeaders(); }

// --- pages -------------------------------------------------------------------

NodePtr CdxFile::load(const TagState& t, std::uint32_t offset) {
  // Counted before the cache lookup, so a loop through cached pages is caught as well.
  if (--budget_ < 0) damaged("loop in the index tree");
  auto it = cache_.find(offset);
  if (it != cache_.end()) return it->second;
  if (offset < kPageSize || std::uint64_t(offset) + kPageSize > fileSize_) damaged("node outside the file");
  unsigned char page[kPageSize];
  // Pending pages are newer than the disk and must win. Pages read ahead come next, and leave that
  // map once they are decoded into the cache.
  auto pit = pending_.find(offset);
  auto rit = ahead_.find(offset);
  if (pit != pending_.end()) {
    std::memcpy(page, pit->second.data(), kPageSize);
  } else if (rit != ahead_.end()) {
    std::memcpy(page, rit->second.data(), kPageSize);
    ahead_.erase(rit);
  } else {
    // Siblings of a built tree lie side by side: read a few pages at once.
    std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, (fileSize_ - offset) / kPageSize));
    std::vector<unsigned char> block(span * kPageSize);
    // Pages allocated but still waiting in memory lie past the file's end: a short read is fine.
    std::int64_t got = f_->readAt(offset, block.data(), block.size());
    if (got < 0) ioFailed(rt::kErrRead, "Cannot read");
    if (got < kPageSize) damaged("node outside the file");
    // Only whole pages count; a partial page at the end is ignored.
    span = static_cast<std::size_t>(got) / kPageSize;
    std::memcpy(page, block.data(), kPageSize);
    // Keeps the read-ahead map small: past 64 pages it starts over, and losing it costs no more
    // than another read.
    if (ahead_.size() > 4 * kReadAhead) ahead_.clear();
    for (std::size_t i = 1; i < span; ++i) {
      std::uint32_t at = offset + static_cast<std::uint32_t>(i * kPageSize);
      // A page that is cached or pending may be newer than what was just read, so its disk image
      // must not be kept.
      if (!cache_.count(at) && !pending_.count(at))
        std::memcpy(ahead_[at].data(), block.data() + i * kPageSize, kPageSize);
    }
  }
  auto n = NodePool::make();
  n->offset = offset;
  // Decoding checks the page and reports trouble as text; an empty string means it went well. Only
  // then does the node enter the cache.
  std::string err = decodeNode(page, t.keyLen, t.pad, fileSize_, *n);
  if (!err.empty()) damaged(err + " at offset " + std::to_string(offset));
  cachePut(offset, n);
  return n;
}

void CdxFile::rawWrite(std::uint64_t offset, const void* data, std::size_t n) {
  if (!f_->writeAt(offset, data, n)) ioFailed(rt::kErrWrite, "Cannot write");
  // A write past the end moves the logical end too, so fileSize_ never lags behind what this
  // object has written here.
  if (offset + n > fileSize_) fileSize_ = offset + n;
}

// The path for bulk builds: the page is queued but not decoded into the cache. Older copies under
// the same offset are removed, since a recycled page may still be known by its former content.
void CdxFile::bufferPage(std::uint32_t offset, const unsigned char* page) {
  cache_.erase(offset);
  ahead_.erase(offset);
  std::memcpy(pending_[offset].data(), page, kPageSize);
  if (pending_.size() >= kPendingPages) flushPages();
}

// Writes out all pending pages in ascending order, joining adjacent ones. Pages 2, 3, 4 and 8 take
// two writes, one of three pages and one of a single page.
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
    // A new run begins at the first page, at a gap, or once the current run has reached its size
    // limit.
    if (run.empty() || start + run.size() != off || run.size() >= kRunBytes) {
      emit();
      start = off;
    }
    run.insert(run.end(), page.begin(), page.end());
  }
  emit();
  // Reached only if all writes succeeded. A failed one leaves through ioFailed() with the pages
  // still queued, so a later flush tries them again.
  pending_.clear();
}

// Changed pages wait in pending_ (reads see them there) until a flush, the
// end of a shared write, or the buffer filling up.
void CdxFile::store(const TagState& t, std::shared_ptr<Node> n) {
  unsigned char page[kPageSize];
  // Encoding takes the whole node, so the caller must have made sure that it fits; settle() splits
  // first for this reason.
  encodeNode(*n, 0, n->count(), t.pad, page);
  std::memcpy(pending_[n->offset].data(), page, kPageSize);
  ahead_.erase(n->offset);
  // The offset is saved because the node is moved from in the next step.
  std::uint32_t at = n->offset;
  cachePut(at, std::move(n));
  markDirty();
  if (pending_.size() >= kPendingPages) flushPages();
}

// Hands out one page, from the pool if possible and otherwise at the end of the file. Nothing is
// written: the page counts as part of the file at once, and its content follows through store() or
// bufferPage().
std::uint32_t CdxFile::allocPage() {
  markDirty();
  if (!pool_.empty()) {
    std::uint32_t p = pool_.back();
    pool_.pop_back();
    return p;
  }
  // Rounds the end up to a page boundary, as page offsets must be multiples of the page size.
  std::uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  // Pages stay below the lock byte, so that locking it never covers index data.
  if (end + kPageSize >= kLockOffset) damaged("index file full");
  fileSize_ = end + kPageSize;
  return static_cast<std::uint32_t>(end);
}

// Headers come from the end of the file and not from the pool, which deals in single pages and
// does not promise neighbouring ones.
std::uint32_t CdxFile::allocHeader() {
  markDirty();
  std::uint64_t end = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  if (end + kTagHeaderSize >= kLockOffset) damaged("index file full");
  fileSize_ = end + kTagHeaderSize;
  return static_cast<std::uint32_t>(end);
}

// Hands the pages of a tag's tree to the pool (walking it once, level by level).
void CdxFile::releaseTree(TagState& t) {
  std::vector<std::uint32_t> level{t.root}, pages;
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth > 64) damaged("index tree too deep");
    std::vector<std::uint32_t> below;
    for (std::uint32_t off : level) {
      NodePtr n = load(t, off);
      pages.push_back(off);
      if (!n->leaf()) below.insert(below.end(), n->children.begin(), n->children.end());
    }
    level = std::move(below);
  }
  std::sort(pages.begin(), pages.end());
  // A page reached twice must enter the pool only once, or it would be handed out to two nodes.
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  // The old content must not be found under these offsets once the pages have a new use.
  for (std::uint32_t p : pages) cache_.erase(p);
  cursor_ = {};
  pool_.insert(pool_.end(), pages.begin(), pages.end());
  // Lowest pages first: they come off the back.
  std::sort(pool_.begin(), pool_.end(), std::greater<>());
}

// Pool pages at the end of the file go; the file shrinks to its last used page.
void CdxFile::trimTail() {
  // Pending pages go out before the cut: a released page still queued near the end would otherwise
  // be written later and make the file grow again.
  flushPages();
  std::sort(pool_.begin(), pool_.end(), std::greater<>());
  bool cut = false;
  // The highest offset is in front. With 100 pages and pages 99, 98 and 50 free, the file shrinks
  // to 98 pages and page 50 stays in the pool.
  while (!pool_.empty() && std::uint64_t(pool_.front()) + kPageSize >= fileSize_) {
    fileSize_ = pool_.front();
    pool_.erase(pool_.begin());
    cut = true;
  }
  if (cut && !f_->truncate(fileSize_)) ioFailed(rt::kErrWrite, "Cannot write");
}

// Other users compare this counter in refresh() to learn that their cached pages are stale, so it
// moves after the pages are written. The field is stored big-endian, unlike the other header
// numbers.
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

// --- search ------------------------------------------------------------------

// The first position of n whose entry satisfies pred, which is false and
// then true along the node's entries.
template <class Pred>
std::size_t partitionPoint(const Node& n, Pred&& pred) {
  std::size_t lo = 0, hi = n.count();
  // Plain bisection: positions before lo fail pred and those from hi on satisfy it. The result is
  // count() if no entry does, which the callers must handle.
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
  // An interior entry is the greatest of its child, so the first one that satisfies pred names the
  // first child that can hold a match. With greatest keys 10, 20, 30 and the test "at least 15",
  // that is the second child.
  std::size_t lo = partitionPoint(*n, pred);
  if (n->leaf()) {
    if (lo < n->count()) return Hit{n, lo};
    return std::nullopt;
  }
  // Normally the first child gives the answer; the loop goes on to the next one if that child
  // turns out to have no match.
  for (std::size_t i = lo; i < n->count(); ++i) {
    auto r = firstWhereIn(t, load(t, n->children[i]), pred, depth + 1);
    if (r) return r;
  }
  return std::nullopt;
}

// Finds the first entry that satisfies pred. pred must be false and then true along the tree's
// ascending order, and the order is never checked here.
template <class Pred>
std::optional<Hit> CdxFile::firstWhere(const TagState& t, Pred pred) {
  resetBudget();
  return firstWhereIn(t, load(t, t.root), pred, 0);
}

template <class Pred>
std::optional<Hit> CdxFile::lastWhereNotIn(const TagState& t, const NodePtr& n, Pred& pred, int depth) {
  if (depth > 64) damaged("index tree too deep");
  // In a leaf the wanted entry is just before the point where pred turns true.
  std::size_t lo = partitionPoint(*n, pred);
  if (n->leaf()) {
    if (lo > 0) return Hit{n, lo - 1};
    return std::nullopt;
  }
  // Child lo ends with an entry that satisfies pred but may begin with some that do not, so the
  // search starts there and moves left. With greatest keys 10, 20, 30 and the test "at least 15",
  // the second child is tried first, then the first. If no entry satisfies pred it starts at the
  // last child.
  std::size_t i = lo < n->count() ? lo + 1 : lo;
  while (i-- > 0) {
    auto r = lastWhereNotIn(t, load(t, n->children[i]), pred, depth + 1);
    if (r) return r;
  }
  return std::nullopt;
}

template <class Pred>
std::optional<Hit> CdxFile::lastWhereNot(const TagState& t, Pred pred) {
  resetBudget();
  return lastWhereNotIn(t, load(t, t.root), pred, 0);
}

std::optional<Hit> CdxFile::firstAsc(const TagState& t) {
  return firstWhere(t, [](std::string_view, std::uint32_t) { return true; });
}

std::optional<Hit> CdxFile::lastAsc(const TagState& t) {
  return lastWhereNot(t, [](std::string_view, std::uint32_t) { return false; });
}

// Says whether the cursor still stands on entry e. The leaf must be the very object in the cache:
// a page changed or dropped since then fails this test, and the step falls back to a search.
bool CdxFile::cursorAt(int tag, const Entry& e) const {
  if (cursor_.tag != tag || !cursor_.leaf) return false;
  auto it = cache_.find(cursor_.leaf->offset);
  if (it == cache_.end() || it->second != cursor_.leaf) return false;
  return cursor_.index < cursor_.leaf->count() && cursor_.leaf->recnos[cursor_.index] == e.recno &&
         cursor_.leaf->key(cursor_.index) == e.key;
}

std::optional<Hit> CdxFile::nextAsc(int tag, const TagState& t, const Entry& from) {
  // The shortcut works inside one leaf only; at its end the search below finds the next leaf.
  if (cursorAt(tag, from) && cursor_.index + 1 < cursor_.leaf->count())
    return Hit{cursor_.leaf, cursor_.index + 1};
  std::string k = fitKey(t, from.key);
  // Searches by value, so stepping on works even if the entry it starts from has been removed in
  // the meantime.
  return firstWhere(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) > 0; });
}

std::optional<Hit> CdxFile::prevAsc(int tag, const TagState& t, const Entry& from) {
  if (cursorAt(tag, from) && cursor_.index > 0) return Hit{cursor_.leaf, cursor_.index - 1};
  std::string k = fitKey(t, from.key);
  // With "at or above" as the test, the last entry that fails it is the one strictly before the
  // starting entry.
  return lastWhereNot(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) >= 0; });
}

std::optional<Entry> CdxFile::hitEntry(int tag, const std::optional<Hit>& h) {
  if (!h) return std::nullopt;
  // Each hit becomes the new cursor, in tree order whatever the tag's direction. A miss leaves the
  // cursor where it was.
  cursor_ = Cursor{tag, h->leaf, h->index};
  return Entry{std::string(h->leaf->key(h->index)), h->leaf->recnos[h->index]};
}

// --- the public operations ---------------------------------------------------

std::vector<TagInfo> CdxFile::tags() {
  std::vector<TagInfo> out;
  for (auto& t : tags_) {
    TagInfo i;
    i.name = t.name;
    i.keyExpr = t.keyExpr;
    i.forExpr = t.forExpr;
    i.descending = t.descending;
    i.unique = t.options & kOptUnique;
    i.type = t.type;
    i.keyLen = t.keyLen;
    out.push_back(std::move(i));
  }
  return out;
}

int CdxFile::findTag(std::string_view name) {
  // Stored names are upper case without padding, so the wanted name is brought to the same form.
  std::string want = rt::upper(rt::allTrim(name));
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].name == want) return static_cast<int>(i);
  return -1;
}

// The key type decides both the order and the pad byte, so nodes decoded under the old type are
// dropped. No page of the file changes.
void CdxFile::setKeyType(int tag, KeyType type) {
  TagState& t = tagAt(tag);
  if (t.type == type) return;
  t.type = type;
  t.pad = padFor(type);
  cache_.clear();
  cacheBytes_ = 0;
  ahead_.clear();
  cursor_ = {};
}

std::optional<Entry> CdxFile::first(int tag) {
  TagState& t = tagAt(tag);
  // A descending tag is stored in ascending order, so its first entry is the tree's last. last(),
  // next() and prev() swap in the same way.
  return hitEntry(tag, t.descending ? lastAsc(t) : firstAsc(t));
}

std::optional<Entry> CdxFile::last(int tag) {
  TagState& t = tagAt(tag);
  return hitEntry(tag, t.descending ? firstAsc(t) : lastAsc(t));
}

std::optional<Entry> CdxFile::next(int tag, const Entry& from) {
  TagState& t = tagAt(tag);
  return hitEntry(tag, t.descending ? prevAsc(tag, t, from) : nextAsc(tag, t, from));
}

std::optional<Entry> CdxFile::prev(int tag, const Entry& from) {
  TagState& t = tagAt(tag);
  return hitEntry(tag, t.descending ? nextAsc(tag, t, from) : prevAsc(tag, t, from));
}

IndexFile::SeekResult CdxFile::seek(int tag, std::string_view key, bool lastOne) {
  TagState& t = tagAt(tag);
  // A key shorter than the tag's width is a prefix search: entries are cut to its length before
  // comparing, so "SM" matches "SMITH". A longer key is cut to the width.
  std::string_view k = key.substr(0, std::min(key.size(), static_cast<std::size_t>(t.keyLen)));
  auto cmp = [&](std::string_view ek) { return cmpKey(t, ek.substr(0, k.size()), k); };
  auto atOrAbove = [&](std::string_view ek, std::uint32_t) { return cmp(ek) >= 0; };
  auto above = [&](std::string_view ek, std::uint32_t) { return cmp(ek) > 0; };
  // Ascending: the first match, or the last with lastOne. A descending tag
  // reads the tree backwards, so its first match is the tree's last one.
  bool fromTop = t.descending ? lastOne : !lastOne;
  SeekResult r;
  std::optional<Hit> h = fromTop ? firstWhere(t, atOrAbove) : lastWhereNot(t, above);
  // The hit may be just a neighbour of the wanted key, so equality is tested again. Without a
  // match the result is the next entry in reading order: of 10, 20, 20, 30, a seek for 25 gives 30
  // on an ascending tag and the 20 with the higher record on a descending one.
  if (h && cmp(h->leaf->key(h->index)) == 0) {
    r.exact = true;
  } else if (!t.descending) {
    h = firstWhere(t, above);
  } else {
    h = lastWhereNot(t, atOrAbove);
  }
  r.entry = hitEntry(tag, h);
  return r;
}

void CdxFile::insert(int tag, std::string_view key, std::uint32_t recno) {
  TagState& t = tagAt(tag);
  std::string k = fitKey(t, key);
  // A unique tag keeps the entry it already has: a second record with an equal key is passed over
  // silently. Equality follows the tag's order, so under a collation it need not mean equal bytes.
  if (t.options & kOptUnique) {
    auto h = firstWhere(t, [&](std::string_view k2, std::uint32_t) { return cmpKey(t, k2, k) >= 0; });
    if (h && cmpKey(t, h->leaf->key(h->index), k) == 0) return;
  }
  insertEntry(t, k, recno);
}

void CdxFile::remove(int tag, std::string_view key, std::uint32_t recno) {
  TagState& t = tagAt(tag);
  removeEntry(t, fitKey(t, key), recno);
}

void CdxFile::insertEntry(TagState& t, std::string_view key, std::uint32_t recno) {
  resetBudget();
  // The tree is about to change, so the remembered position goes.
  cursor_ = {};
  std::vector<Step> path;
  std::uint32_t off = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > 64) damaged("index tree too deep");
    NodePtr n = load(t, off);
    // Descends to the first entry not below the new one. In a leaf that is the insertion point; in
    // an interior node it is the child whose range takes in the new entry.
    std::size_t lo = partitionPoint(*n, [&](std::string_view k, std::uint32_t r) {
      return cmpEntry(t, k, r, key, recno) >= 0;
    });
    if (n->leaf()) {
      // The same key and record are already there, so inserting twice changes nothing.
      if (lo < n->count() && cmpEntry(t, n->key(lo), n->recnos[lo], key, recno) == 0) return;
      path.push_back({n, lo, nullptr});
      path.back().m().insertAt(lo, key, recno);
      break;
    }
    if (n->count() == 0) damaged("empty interior node at offset " + std::to_string(off));
    if (lo == n->count()) lo = n->count() - 1;  // a new greatest key: the last child grows
    off = n->children[lo];
    path.push_back({n, lo, nullptr});
  }
  settle(t, path);
}

void CdxFile::removeEntry(TagState& t, std::string_view key, std::uint32_t recno) {
  resetBudget();
  cursor_ = {};
  std::vector<Step> path;
  std::uint32_t off = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > 64) damaged("index tree too deep");
    NodePtr n = load(t, off);
    // The same descent as for an insert, but a target above the greatest entry is simply absent.
    // Nothing has been copied or stored at that point, so returning leaves the tree as it was.
    std::size_t lo = partitionPoint(*n, [&](std::string_view k, std::uint32_t r) {
      return cmpEntry(t, k, r, key, recno) >= 0;
    });
    if (lo == n->count()) return;  // not there
    if (n->leaf()) {
      // Both key and record must match; another record with the same key stays.
      if (cmpEntry(t, n->key(lo), n->recnos[lo], key, recno) != 0) return;
      path.push_back({n, lo, nullptr});
      path.back().m().eraseAt(lo);
      break;
    }
    off = n->children[lo];
    path.push_back({n, lo, nullptr});
  }
  settle(t, path);
}

// Writes a changed path back from the leaf up: splits what overflows, drops
// what became empty, and carries each node's greatest entry into its parent.
void CdxFile::settle(TagState& t, std::vector<Step>& path) {
  // Goes from the leaf to the root. A level that ends with continue has changed its parent's copy;
  // a return means that nothing above needs changing.
  for (std::size_t L = path.size(); L-- > 0;) {
    Node& n = path[L].m();
    bool isRoot = L == 0;
    if (n.count() == 0) {
      // The root page is kept even when empty. An interior root that lost its last child turns
      // into an empty leaf at the same offset, so the header needs no change.
      if (isRoot) {
        n.attr = kAttrRoot | kAttrLeaf;
        n.children.clear();
        store(t, n);
        return;
      }
      // Links the two neighbours to each other before the page is given up, so that the sibling
      // chain stays whole.
      if (n.left != kNoPage) {
        auto l = copyOf(t, n.left);
        l->right = n.right;
        store(t, *l);
      }
      if (n.right != kNoPage) {
        auto r = copyOf(t, n.right);
        r->left = n.left;
        store(t, *r);
      }
      cache_.erase(n.offset);
      pool_.push_back(n.offset);
      // The child is gone, so its entry leaves the parent too, which may itself become empty and
      // is handled in the next round.
      path[L - 1].m().eraseAt(path[L - 1].index);
      continue;
    }
    if (fits(t, n)) {
      store(t, path[L].copy);
      if (isRoot) return;
      const Node& pc = *path[L - 1].orig;
      std::size_t lastI = n.count() - 1;
      // The parent already holds this node's greatest entry, so the ancestors stay valid and their
      // pages are not rewritten.
      if (pc.key(path[L - 1].index) == n.key(lastI) && pc.recnos[path[L - 1].index] == n.recnos[lastI]) return;
      Node& p = path[L - 1].m();
      std::size_t i = path[L - 1].index;
      std::memcpy(&p.keys[i * static_cast<std::size_t>(t.keyLen)], n.key(lastI).data(), static_cast<std::size_t>(t.keyLen));
      p.recnos[i] = n.recnos[lastI];
      continue;
    }
    // Split: the upper part moves to a new right sibling.
    std::size_t count = n.count(), s = count / 2;
    if (n.leaf()) {
      while (s > 1 && !leafFits(n, 0, s, t.pad)) --s;
      while (s + 1 < count && !leafFits(n, s, count, t.pad)) ++s;
      if (!leafFits(n, 0, s, t.pad) || !leafFits(n, s, count, t.pad)) damaged("key does not fit a node");
    }
    auto right = NodePool::make();
    right->keyLen = t.keyLen;
    // Neither half is the root any more; both keep the leaf bit if there was one.
    right->attr = static_cast<std::uint16_t>(n.attr & ~kAttrRoot);
    right->offset = allocPage();
    right->keys = n.keys.substr(s * static_cast<std::size_t>(t.keyLen));
    right->recnos.assign(n.recnos.begin() + static_cast<std::ptrdiff_t>(s), n.recnos.end());
    if (!n.leaf()) right->children.assign(n.children.begin() + static_cast<std::ptrdiff_t>(s), n.children.end());
    n.keys.resize(s * static_cast<std::size_t>(t.keyLen));
    n.recnos.resize(s);
    if (!n.leaf()) n.children.resize(s);
    n.attr = static_cast<std::uint16_t>(n.attr & ~kAttrRoot);
    right->right = n.right;
    right->left = n.offset;
    // The former right neighbour must now point back at the new page, not at the node that was
    // split.
    if (n.right != kNoPage) {
      auto r = copyOf(t, n.right);
      r->left = right->offset;
      store(t, *r);
    }
    n.right = right->offset;
    store(t, n);
    store(t, *right);
    if (!isRoot) {
      // The parent's existing entry shrinks to the lower half's greatest and a new one for the
      // upper half goes in right after it. The parent may overflow from this and is split in its
      // own round.
      Node& p = path[L - 1].m();
      std::size_t i = path[L - 1].index;
      std::memcpy(&p.keys[i * static_cast<std::size_t>(t.keyLen)], n.key(s - 1).data(), static_cast<std::size_t>(t.keyLen));
      p.recnos[i] = n.recnos[s - 1];
      p.insertAt(i + 1, right->key(right->count() - 1), right->recnos.back(), right->offset);
      continue;
    }
    // The tree grows by a level. The lower half stays on the old root's page and the new root gets
    // another page, so the header has to follow; writeRoot() puts the pages out before it.
    Node root;
    root.keyLen = t.keyLen;
    root.attr = kAttrRoot;
    root.offset = allocPage();
    root.insertAt(0, n.key(s - 1), n.recnos[s - 1], n.offset);
    root.insertAt(1, right->key(right->count() - 1), right->recnos.back(), right->offset);
    store(t, root);
    t.root = root.offset;
    writeRoot(t);
    return;
  }
}

// --- builds ------------------------------------------------------------------

namespace {

// Streams sorted entries into full leaves and the levels above them.
class TreeWriter {
 public:
  using Alloc = std::function<std::uint32_t()>;
  using Emit = std::function<void(std::uint32_t, const unsigned char*)>;
  // alloc supplies page offsets and emit receives finished pages, so the writer itself knows
  // nothing of the file.
  TreeWriter(int keyLen, char pad, Alloc alloc, Emit emit)
      : keyLen_(keyLen), pad_(pad), alloc_(std::move(alloc)), emit_(std::move(emit)) {}

  // Entries must arrive in tree order. An entry is added if the leaf's estimated size still fits;
  // otherwise the leaf is closed and the entry starts a new one.
  void add(std::string_view key, std::uint32_t recno) {
    Level& l = level(0);
    int frag = fragment(l.cur.count() ? l.cur.key(l.cur.count() - 1) : std::string_view{}, key);
    std::uint32_t maxRec = std::max(l.maxRec, recno);
    // A higher record number may widen the record field of all entries in the leaf, so the fixed
    // part is recalculated for the whole count and not just added on.
    int need = static_cast<int>(l.cur.count() + 1) * entryBytes(maxRec) + l.fragBytes + frag;
    if (l.cur.count() > 0 && need > kLeafArea) {
      close(0);
      // The first key of a leaf has no predecessor to share bytes with, so only its trailing pad
      // is saved.
      frag = keyLen_ - trailing(key);
      maxRec = recno;
    }
    // close() may add a level and so move the vector's elements; the reference l must not be used
    // after it.
    Level& l0 = levels_[0];
    l0.cur.insertAt(l0.cur.count(), key, recno);
    l0.fragBytes += frag;
    l0.maxRec = maxRec;
  }

  // Closes the last page of each level from the leaves up and returns the root's offset. The level
  // that never closed a page and has none above it is the root. Without any entries that is an
  // empty leaf.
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
      // The last page of a level has no right neighbour and has been waiting for one, so it is
      // written now.
      again.prev.right = kNoPage;
      writeNode(again.prev);
    }
  }

 private:
  struct Level {
    // cur is being filled; prev is complete but unwritten, because its right link is the offset of
    // the page after it. Memory use is thus two nodes per level.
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
  // The bytes a key adds to a leaf, without the part shared with its predecessor and the trailing
  // pad. With width 6, "ABCE  " after "ABCD  " shares 3 and trails 2, leaving 1.
  int fragment(std::string_view prev, std::string_view key) const {
    int trail = trailing(key);
    int dup = 0;
    if (!prev.empty())
      while (dup < keyLen_ && prev[static_cast<std::size_t>(dup)] == key[static_cast<std::size_t>(dup)]) ++dup;
    // Shared and trailing bytes may overlap. For "AB    " twice, 6 are shared and 4 trail; the
    // shared count is cut to 2 and the key costs nothing.
    if (dup + trail > keyLen_) dup = keyLen_ - trail;
    return keyLen_ - dup - trail;
  }
  // The fixed bytes of one leaf entry: enough bits for the greatest record number plus two counts
  // up to the key length, rounded up to bytes. For key length 10 and record 1000 that is 10 + 2 *
  // 4 = 18 bits, so 3 bytes.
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
    // level() may create the level above and move the vector, so l is not used from here on.
    // Closing that level can do the same, which is why it is looked up again below.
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
  // base is where offset 0 of the runs lies: past the space reserved for the tree, or 0 in a
  // scratch file.
  FileRuns(rt::OsFile& f, std::uint64_t base) : f_(f), base_(base) {}
  void write(std::uint64_t offset, const void* data, std::size_t n) override {
    // The calls return nothing to the sorter, so a failure is remembered and buildTree() asks for
    // it once the entries are drained.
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

std::uint32_t CdxFile::buildTree(TagState& t, KeySource& keys) {
  // Queued pages must be on disk before runs are written past the end of the file.
  flushPages();
  cursor_ = {};
  std::uint32_t count = keys.recordCount();
  // Each full leaf holds at least this many keys; interior pages are fewer than leaves.
  std::uint64_t perLeaf = std::max(1, kLeafArea / (t.keyLen + 8));
  // Room for the tree in front of the runs, since tree pages are written while runs are still
  // being read. Twice the greatest number of leaves covers the interior levels, and 64 pages are
  // added as slack.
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
  // Closes the scratch file before erasing it, on the normal way out and after an error alike.
  // Declared before runs and sorter, it is destroyed after them, so the file outlives its users.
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
  // The sorter must use the same order as cmpKey(): weights for character keys, plain bytes for
  // everything else.
  KeySorter sorter(t.keyLen, t.type == KeyType::Character && !t.machine, charKeyWeights(), runs);
  sorter.expect(count);
  std::string key;
  for (std::uint32_t rec = 1; rec <= count; ++rec) {
    key.clear();
    // The source may decline a record, which then gets no entry in the tree.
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
      // Equal keys come out of the sorter side by side, so a comparison with the last key kept is
      // enough to drop duplicates.
      if (havePrev && cmpKey(t, prevKey, k) == 0) return;
      prevKey.assign(k);
      havePrev = true;
    }
    w.add(k, rec);
  });
  // Checked before the tree is finished: after a failed read or write the drained entries cannot
  // be relied on.
  if (runs.failed()) ioFailed(rt::kErrWrite, "Cannot write sort runs into");
  std::uint32_t root = w.finish();
  flushPages();
  // Runs bypass rawWrite(), so fileSize_ still marks the end of the tree and the cut removes just
  // the runs.
  if (runs.used() && !scratch && !f_->truncate(fileSize_)) ioFailed(rt::kErrWrite, "Cannot write");
  return root;
}

// Creates a tag or replaces the one of the same name, and returns its number. A replaced tag keeps
// its header's place, and so its position among the tags; its old pages are released before the
// build and can be used by the new tree.
int CdxFile::buildTag(const TagInfo& info, KeySource& keys) {
  std::string name = rt::upper(rt::allTrim(info.name));
  if (name.empty() || name.size() > static_cast<std::size_t>(kDirKeyLen)) damaged("bad tag name " + name);
  if (info.keyLen < 1 || info.keyLen > kMaxKeyLen) damaged("key length " + std::to_string(info.keyLen) + " of tag " + name);
  // The 2 stands for the closing NULs of both expressions, which writeTagHeader() places in the
  // pool.
  if (info.keyExpr.size() + info.forExpr.size() + 2 > static_cast<std::size_t>(kPoolSize))
    damaged("key expression too long for tag " + name);
  resetBudget();
  int existing = findTag(name);
  TagState t;
  if (existing >= 0) {
    TagState& old = tags_[static_cast<std::size_t>(existing)];
    releaseTree(old);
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
  t.pad = padFor(info.type);
  t.root = buildTree(t, keys);
  writeTagHeader(t);
  if (existing >= 0) {
    tags_[static_cast<std::size_t>(existing)] = t;
  } else {
    // The directory entry comes after tree and header are written, so it never names a header that
    // is not there yet. This insert may split the directory's root like any other.
    insertEntry(dir_, rt::padRight(name, kDirKeyLen), t.header);
    tags_.push_back(t);
  }
  // Runs last, when the directory has taken whatever pages it needed from the pool.
  trimTail();
  std::sort(tags_.begin(), tags_.end(), [](const TagState& a, const TagState& b) { return a.header < b.header; });
  return findTag(name);
}

// Builds the tree anew from the source with the tag's present settings. Only the root in the
// header changes.
void CdxFile::rebuildTag(int tag, KeySource& keys) {
  TagState& t = tagAt(tag);
  resetBudget();
  releaseTree(t);
  t.root = buildTree(t, keys);
  writeRoot(t);
  trimTail();
}

void CdxFile::clearTags() {
  // All trees are released before the first empty root is allocated, so the new roots take the
  // lowest pages and trimTail() can cut off as much as possible.
  for (auto& t : tags_) {
    resetBudget();
    releaseTree(t);
  }
  for (auto& t : tags_) {
    t.root = writeEmptyRoot(t);
    writeRoot(t);
  }
  trimTail();
}

// --- shared use --------------------------------------------------------------

bool CdxFile::beginWrite() {
  // Returns false if the lock is not granted, with nothing changed. With the lock held, refresh()
  // brings in what others wrote before, since a change must start from the current pages.
  if (!f_->lock(kLockOffset, 1)) return false;
  writing_ = true;
  refresh();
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
  // The size is compared as well as the counter and free-list head, so a file that grew or shrank
  // is read again even if those two agree.
  if (getLE32(h + kHdrFree) != freeHead_ || getBE32(h + kHdrCounter) != counter_ ||
      size != static_cast<std::int64_t>(fileSize_)) {
    pool_.clear();  // another writer may have taken pages we thought free
    readHeaders();
  }
}

void CdxFile::flush() {
  flushPages();
  // Inside a shared write the counter waits for endWrite(), which moves it once for the whole
  // group of changes.
  if (dirty_ && !writing_) bumpCounter();
  f_->flush();
}

}  // namespace

std::unique_ptr<IndexFile> openIndex(std::unique_ptr<rt::OsFile> file) {
  auto f = std::make_unique<CdxFile>(std::move(file));
  f->load();
  return f;
}

std::unique_ptr<IndexFile> createIndex(std::unique_ptr<rt::OsFile> file) {
  auto f = std::make_unique<CdxFile>(std::move(file));
  f->initNew();
  return f;
}

}  // namespace db::cdx::detail
