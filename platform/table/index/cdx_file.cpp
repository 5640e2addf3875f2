// Opening an index file: its tag directory and headers, and the reads of
// the public operations (tags, first, last, next, prev, seek).
#include "platform/table/index/cdx_file.h"

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db::cdx::detail {

// --- errors ------------------------------------------------------------------

void CdxFile::damaged(const std::string& what) { db::damaged("index file", path_, what, "CDX"); }

void CdxFile::ioFailed(int genCode, const std::string& what) {
  fail(genCode, what + " " + path_, path_, f_->lastOsError(), "CDX");
}

void CdxFile::full() {
  fail(rt::kErrLimit, "Index file " + path_ + " is full: it cannot grow into its lock region", path_, 0, "CDX");
}

TagState& CdxFile::tagAt(int tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= tags_.size())
    fail(rt::kErrArg, "No tag " + std::to_string(tag + 1) + " in " + path_, path_, 0, "CDX");
  return tags_[static_cast<std::size_t>(tag)];
}

// --- headers -----------------------------------------------------------------

TagState CdxFile::readTagHeader(std::uint32_t offset, bool directory) {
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
  if (t.root < kPageSize || std::uint64_t(t.root) + kPageSize > fileSize_) damaged("root node outside the file");
  if (directory) {
    if (!(t.options & kOptCompound)) damaged("not a compound index");
    if (t.keyLen != kDirKeyLen) damaged("bad tag directory");
    t.machine = true;
    return t;
  }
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

void CdxFile::writeTagHeader(const TagState& t) {
  flushPages();
  unsigned char h[kTagHeaderSize] = {};
  putLE32(h + kHdrRoot, t.root);
  putLE32(h + kHdrFree, t.header == 0 ? freeHead_ : t.freeHead);
  putBE32(h + kHdrCounter, t.header == 0 ? counter_ : 0);
  putLE16(h + kHdrKeyLen, static_cast<std::uint16_t>(t.keyLen));
  h[kHdrOptions] = t.options;
  h[kHdrSignature] = 0x01;
  putLE16(h + kHdrDescending, t.descending ? 1 : 0);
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
  flushPages();
  unsigned char b[4];
  putLE32(b, t.root);
  rawWrite(t.header + kHdrRoot, b, 4);
  markDirty();
}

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
  std::vector<KeyType> known;
  std::vector<std::string> knownNames;
  for (auto& t : tags_) { knownNames.push_back(t.name); known.push_back(t.type); }
  dir_ = readTagHeader(0, true);
  std::vector<TagState> found;
  for (auto h2 = firstAsc(dir_); h2;) {
    std::string k(h2->leaf->key(h2->index));
    std::uint32_t at = h2->leaf->recnos[h2->index];
    if (at == 0 || at % kPageSize != 0) damaged("bad tag offset in the directory");
    TagState t = readTagHeader(at, false);
    t.name = rt::trimRight(k);
    found.push_back(std::move(t));
    if (found.size() > fileSize_ / kTagHeaderSize) damaged("loop in the tag directory");
    if (h2->index + 1 < h2->leaf->count()) {
      ++h2->index;
      continue;
    }
    h2 = firstWhere(dir_, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(dir_, k2, r2, k, at) > 0; });
  }
  std::sort(found.begin(), found.end(), [](const TagState& a, const TagState& b) { return a.header < b.header; });
  tags_ = std::move(found);
  for (auto& t : tags_) {
    auto it = std::find(knownNames.begin(), knownNames.end(), t.name);
    t.type = it != knownNames.end() ? known[static_cast<std::size_t>(it - knownNames.begin())] : guessType(t);
    t.pad = padFor(t.type);
  }
  cache_.clear();
  cacheBytes_ = 0;
}

// Keys of numbers and dates are 8 bytes whose first byte lies at or above 0x80
// (not negative) or in 0x3A..0x40 (negative); 4-byte integer keys start at
// 0x80 or 0x7F. Character keys of the smallest values start with blanks,
// digits or letters.
KeyType CdxFile::guessType(TagState& t) {
  if (t.keyLen != 8 && t.keyLen != 4) return KeyType::Character;
  t.type = KeyType::Numeric;
  t.pad = '\0';
  auto h = firstAsc(t);
  KeyType guess = KeyType::Character;
  if (h) {
    guess = KeyType::Numeric;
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
  fileSize_ = kTagHeaderSize;
  dir_.root = writeEmptyRoot(dir_);
  writeTagHeader(dir_);
  flushPages();
}

void CdxFile::load() { readHeaders(); }


std::optional<Hit> CdxFile::firstAsc(const TagState& t) {
  return firstWhere(t, [](std::string_view, std::uint32_t) { return true; });
}

std::optional<Hit> CdxFile::lastAsc(const TagState& t) {
  return lastWhereNot(t, [](std::string_view, std::uint32_t) { return false; });
}

bool CdxFile::cursorAt(int tag, const Entry& e) const {
  // Every page change and every re-read of the file drops the cursor: a
  // cursor still there stands on the page as it is.
  if (cursor_.tag != tag || !cursor_.leaf) return false;
  return cursor_.index < cursor_.leaf->count() && cursor_.leaf->recnos[cursor_.index] == e.recno &&
         cursor_.leaf->key(cursor_.index) == e.key;
}

std::optional<Hit> CdxFile::nextAsc(int tag, const TagState& t, const Entry& from) {
  if (cursorAt(tag, from) && cursor_.index + 1 < cursor_.leaf->count())
    return Hit{cursor_.leaf, cursor_.index + 1};
  std::string k = fitKey(t, from.key);
  return firstWhere(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) > 0; });
}

std::optional<Hit> CdxFile::prevAsc(int tag, const TagState& t, const Entry& from) {
  if (cursorAt(tag, from) && cursor_.index > 0) return Hit{cursor_.leaf, cursor_.index - 1};
  std::string k = fitKey(t, from.key);
  return lastWhereNot(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) >= 0; });
}

std::optional<Entry> CdxFile::hitEntry(int tag, const std::optional<Hit>& h) {
  if (!h) return std::nullopt;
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
  std::string want = rt::upper(rt::allTrim(name));
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].name == want) return static_cast<int>(i);
  return -1;
}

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

bool CdxFile::step(int tag, Entry& e, bool back) {
  TagState& t = tagAt(tag);
  // A descending tag is the tree read backwards.
  const bool up = back == t.descending;
  if (cursorAt(tag, e)) {
    const Node& leaf = *cursor_.leaf;
    if (up ? cursor_.index + 1 < leaf.count() : cursor_.index > 0) {
      cursor_.index = up ? cursor_.index + 1 : cursor_.index - 1;
      e.recno = leaf.recnos[cursor_.index];
      e.key.assign(leaf.key(cursor_.index));
      return true;
    }
  }
  const std::optional<Hit> h = up ? nextAsc(tag, t, e) : prevAsc(tag, t, e);
  if (!h) return false;
  cursor_ = Cursor{tag, h->leaf, h->index};
  e.recno = h->leaf->recnos[h->index];
  e.key.assign(h->leaf->key(h->index));
  return true;
}

IndexFile::SeekResult CdxFile::seek(int tag, std::string_view key, bool lastOne) {
  TagState& t = tagAt(tag);
  std::string_view k = key.substr(0, std::min(key.size(), static_cast<std::size_t>(t.keyLen)));
  auto cmp = [&](std::string_view ek) { return cmpKey(t, ek.substr(0, k.size()), k); };
  auto atOrAbove = [&](std::string_view ek, std::uint32_t) { return cmp(ek) >= 0; };
  auto above = [&](std::string_view ek, std::uint32_t) { return cmp(ek) > 0; };
  // Ascending: the first match, or the last with lastOne. A descending tag
  // reads the tree backwards, so its first match is the tree's last one.
  bool fromTop = t.descending ? lastOne : !lastOne;
  SeekResult r;
  std::optional<Hit> h = fromTop ? firstWhere(t, atOrAbove) : lastWhereNot(t, above);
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


}  // namespace db::cdx::detail

namespace db::cdx {

// --- opening and creating -------------------------------------------------------

std::unique_ptr<IndexFile> IndexFile::open(std::unique_ptr<rt::OsFile> file) {
  auto f = std::make_unique<detail::CdxFile>(std::move(file));
  f->load();
  return f;
}

std::unique_ptr<IndexFile> IndexFile::create(std::unique_ptr<rt::OsFile> file) {
  auto f = std::make_unique<detail::CdxFile>(std::move(file));
  f->initNew();
  return f;
}

}  // namespace db::cdx
