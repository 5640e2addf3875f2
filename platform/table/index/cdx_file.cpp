// Opening an index file: its tag directory and headers, and the reads of
// the public operations (tags, first, last, next, prev, seek).
#include "platform/table/index/cdx_file.h"

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db::cdx::detail {

// --- errors ------------------------------------------------------------------

void CdxFile::damaged(const std::string& what) { db::damaged("index file", path_, what, "CDX", table_); }

// Picks up the file's last system error itself, so it must be called right after the operation
// that failed, before other file work can replace that code.
void CdxFile::ioFailed(int genCode, const std::string& what) {
  fail(genCode, what + " " + path_, path_, f_->lastOsError(), "CDX");
}

// No system call has failed when growth is refused, so the system error passed on is 0.
void CdxFile::full() {
  fail(rt::kErrLimit, "Index file " + path_ + " is full: it cannot grow into its lock region", path_, 0, "CDX");
}

// Tag numbers count from 0 but the message counts from 1: tag 3 of a file with three tags reports
// "No tag 4". The -1 that directory walks use is refused here. The reference points into tags_ and
// goes stale once readHeaders replaces that vector.
TagState& CdxFile::tagAt(int tag) {
  if (tag < 0 || static_cast<std::size_t>(tag) >= tags_.size())
    fail(rt::kErrArg, "No tag " + std::to_string(tag + 1) + " in " + path_, path_, 0, "CDX");
  return tags_[static_cast<std::size_t>(tag)];
}

// --- headers -----------------------------------------------------------------

std::string headerFault(const unsigned char* h, bool directory) {
  const std::uint8_t options = h[kHdrOptions];
  if (!(options & kOptCompact)) return "not of a compact index";
  if (h[kHdrSignature] != 0x01) return "no signature";
  if (getLE16(h + kHdrDescending) > 1) return "an impossible order flag";
  const int keyLen = getLE16(h + kHdrKeyLen);
  if (keyLen < 1 || keyLen > kMaxKeyLen) return "an impossible key length";
  // The directory's answer ends here: its expression fields are not looked at, and readTagHeader
  // leaves its texts empty to match.
  if (directory) {
    if (!(options & kOptCompound)) return "not of a compound index";
    if (keyLen != kDirKeyLen) return "a directory whose keys are no tag names";
    return {};
  }
  auto textFault = [&](int offAt, int lenAt) -> const char* {
    const int off = getLE16(h + offAt), len = getLE16(h + lenAt);
    // Both values come from 16 bits, so their sum cannot overflow an int. A length of 1 passes: it
    // is an empty text, just the NUL.
    if (len < 1 || off + len > kPoolSize) return "an expression outside its pool";
    const unsigned char* p = h + kHdrPool + off;
    // For "NAME" the stored length is 5 and the scan stops at n = 4, so 4 + 1 matches. A NUL
    // already at 2 gives 3, and no NUL at all gives 6; both are faults.
    int n = 0;
    while (n < len && p[n] != 0) ++n;
    // The length counts the text and its NUL: a NUL elsewhere is a length that lies.
    return n + 1 == len ? nullptr : "an expression whose length does not match it";
  };
  if (const char* fault = textFault(kHdrKeyOffset, kHdrKeyExprLen)) return fault;
  // textFault lets an empty text through, but a tag cannot do without its key expression, so at
  // least one character besides the NUL is required.
  if (getLE16(h + kHdrKeyExprLen) < 2) return "no key expression";
  // The for-condition's flag and its text go together.
  const bool hasFor = getLE16(h + kHdrForLen) > 1;
  if (hasFor != ((options & kOptFor) != 0)) return "a for-condition and its flag that disagree";
  if (hasFor)
    if (const char* fault = textFault(kHdrForOffset, kHdrForLen)) return fault;
  return {};
}

// Only blanks at the end count as padding. "AB" followed by blanks passes, while "A B", a leading
// blank, lower case and an all-blank name are refused.
bool plausibleTagName(std::string_view padded) {
  const std::size_t last = padded.find_last_not_of(' ');
  if (last == std::string_view::npos) return false;
  for (char c : padded.substr(0, last + 1))
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Name, type and pad are not in the header: the result carries their defaults until readHeaders
// fills them in.
TagState CdxFile::readTagHeader(std::uint32_t offset, bool directory) {
  // The sum is taken in 64 bits: an offset of 0xFFFFFE00 plus 1024 would wrap to 512 in 32 bits
  // and pass as inside the file.
  if (std::uint64_t(offset) + kTagHeaderSize > fileSize_) damaged("tag header outside the file");
  unsigned char h[kTagHeaderSize];
  if (f_->readAt(offset, h, sizeof h) != static_cast<std::int64_t>(sizeof h)) ioFailed(rt::kErrRead, "Cannot read");
  if (const std::string fault = headerFault(h, directory); !fault.empty())
    damaged("tag header at offset " + std::to_string(offset) + ": " + fault);
  TagState t;
  t.header = offset;
  t.root = getLE32(h + kHdrRoot);
  t.freeHead = getLE32(h + kHdrFree);
  t.keyLen = getLE16(h + kHdrKeyLen);
  t.options = h[kHdrOptions];
  t.descending = getLE16(h + kHdrDescending) != 0;
  if (!pageInFile(t.root, fileSize_)) damaged("root node outside the file");
  if (directory) {
    // Tag names are compared as plain bytes, and with the type known the order of the directory's
    // entries can be checked from the first read.
    t.machine = true;
    t.typeKnown = true;
    return t;
  }
  // headerFault saw each text end at its NUL, inside the pool.
  auto text = [&](int offAt, int lenAt) {
    return std::string(reinterpret_cast<const char*>(h + kHdrPool + getLE16(h + offAt)), getLE16(h + lenAt) - 1u);
  };
  t.keyExpr = text(kHdrKeyOffset, kHdrKeyExprLen);
  if (t.options & kOptFor) t.forExpr = text(kHdrForOffset, kHdrForLen);
  return t;
}

void CdxFile::writeTagHeader(const TagState& t) {
  flushPages();
  // The zeroed buffer also supplies the NUL behind each pool text, since the copies below leave it
  // out.
  unsigned char h[kTagHeaderSize] = {};
  putLE32(h + kHdrRoot, t.root);
  // Offset 0 is the directory, whose header holds the free-list head and change counter of the
  // whole file. Those live in the members, not in its TagState; other headers get their own head
  // back and a counter of 0.
  putLE32(h + kHdrFree, t.header == 0 ? freeHead_ : t.freeHead);
  putBE32(h + kHdrCounter, t.header == 0 ? counter_ : 0);
  putLE16(h + kHdrKeyLen, static_cast<std::uint16_t>(t.keyLen));
  h[kHdrOptions] = t.options;
  h[kHdrSignature] = 0x01;
  putLE16(h + kHdrDescending, t.descending ? 1 : 0);
  // The for-text follows the key text directly. With "NAME" and no condition the key length is 5,
  // the for-offset 5 and the for-length 1, which headerFault reads as no condition. Both texts
  // with their NULs must fit the 512-byte pool.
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
  // Just the four root bytes are replaced; the other header fields stay as they are in the file.
  rawWrite(t.header + kHdrRoot, b, 4);
  markDirty();
}

void CdxFile::readHeaders() {
  cache_.clear();
  cacheBytes_ = 0;
  ahead_.clear();
  std::int64_t size = f_->size();
  if (size < 0) ioFailed(rt::kErrRead, "Cannot read");
  fileSize_ = static_cast<std::uint64_t>(size);
  // The least is 1536 bytes: the directory's header and one page for its root.
  if (fileSize_ < kTagHeaderSize + kPageSize) damaged("file too short");
  // The budget follows from fileSize_, so it is set after the size is known: 1536 bytes are 3
  // pages and give 3 * 2 + 64 = 70.
  resetBudget();
  unsigned char h[12];
  if (f_->readAt(0, h, sizeof h) != 12) ioFailed(rt::kErrRead, "Cannot read");
  freeHead_ = getLE32(h + kHdrFree);
  counter_ = getBE32(h + kHdrCounter);
  struct Known {
    std::string name;
    KeyType type;
    bool told;
  };
  // Types are not stored in the file, so what this open knows of them is saved before tags_ is
  // replaced. It is matched by name because a tag's number may have changed.
  std::vector<Known> known;
  for (auto& t : tags_) known.push_back({t.name, t.type, t.typeKnown});
  dir_ = readTagHeader(0, true);
  // A header just read has gen 0. A fresh number from gens_, which keeps rising across reloads,
  // stops an older walk from taking its leaf for current.
  touch(dir_);
  std::vector<TagState> found;
  WalkState w;
  for (bool more = begin(-1, dir_, w, true, firstAsc(dir_)); more; more = advance(-1, dir_, w, true)) {
    const std::string& k = w.entry().key;
    // In the directory an entry's key is a tag name and its record number is the byte offset of
    // that tag's header.
    const std::uint32_t at = w.at.recno;
    if (!pageInFile(at, fileSize_)) damaged("bad tag offset in the directory");
    if (!plausibleTagName(k)) damaged("the tag directory holds a name that is none: \"" + rt::trimRight(k) + "\"");
    TagState t = readTagHeader(at, false);
    t.name = rt::trimRight(k);
    found.push_back(std::move(t));
  }
  // The walk delivers tags by name; sorting by header offset sets the numbers by which the public
  // operations address them.
  std::sort(found.begin(), found.end(), [](const TagState& a, const TagState& b) { return a.header < b.header; });
  tags_ = std::move(found);
  for (auto& t : tags_) {
    touch(t);
    auto it = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.name == t.name; });
    if (it != known.end()) {
      t.type = it->type;
      // A type that was only guessed stays marked as a guess, so its key order is still not
      // checked.
      t.typeKnown = it->told;
    } else {
      t.type = guessType(t);
    }
    // Set last, because guessType leaves its trial pad of '\0' behind even when it decides on
    // Character.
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
  // A trial setting for decoding the first leaf: cut-off trailing bytes come back as '\0'.
  // typeKnown stays false, so the keys are not yet held to this order.
  t.type = KeyType::Numeric;
  t.pad = '\0';
  auto h = firstAsc(t);
  // An empty tree gives no evidence and counts as Character.
  KeyType guess = KeyType::Character;
  if (h) {
    guess = KeyType::Numeric;
    for (std::size_t i = 0; i < h->leaf->count(); ++i) {
      unsigned char c = static_cast<unsigned char>(h->leaf->key(i)[0]);
      // An 8-byte key starting with 'A' (0x41) lies just past the negative range, so one such key
      // makes the tag Character. For 4-byte keys 0x7F is the sole value below 0x80 that passes.
      bool binary = c >= 0x80 || (t.keyLen == 8 ? (c >= 0x3A && c <= 0x40) : c == 0x7F);
      if (!binary) {
        guess = KeyType::Character;
        break;
      }
    }
  }
  // The leaf was decoded with the trial pad; kept in the cache, it would give a character tag '\0'
  // where its keys end in blanks.
  cache_.clear();
  cacheBytes_ = 0;
  touch(t);
  return guess;
}

void CdxFile::initNew() {
  written_ = true;
  if (!f_->truncate(0)) ioFailed(rt::kErrCreate, "Cannot create");
  fileSize_ = 0;
  freeHead_ = 0;
  counter_ = 0;
  dir_ = TagState{};
  dir_.header = 0;
  dir_.keyLen = kDirKeyLen;
  dir_.options = kOptTagOfTags | kOptCompound | kOptCompact;
  dir_.machine = true;
  // The header's 1024 bytes are counted as taken before the root page is made. The header itself
  // is written after it, since it must hold the root's offset.
  fileSize_ = kTagHeaderSize;
  dir_.root = writeEmptyRoot(dir_);
  writeTagHeader(dir_);
  flushPages();
}

void CdxFile::load() { readHeaders(); }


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

// Stored names are upper case without padding, so the name sought is brought to that form: " name
// " finds "NAME". The -1 for no match is refused by tagAt.
int CdxFile::findTag(std::string_view name) {
  std::string want = rt::upper(rt::allTrim(name));
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i].name == want) return static_cast<int>(i);
  return -1;
}

void CdxFile::setKeyType(int tag, KeyType type) {
  TagState& t = tagAt(tag);
  // Set even when the type stays the same: being told turns a guess into knowledge, and from then
  // on the key order is checked.
  t.typeKnown = true;
  if (t.type == type) return;
  t.type = type;
  t.pad = padFor(type);
  // Decoded pages hold the old pad bytes in their keys, so they must be decoded again, and the new
  // gen keeps walks from going on in their old leaves.
  cache_.clear();
  cacheBytes_ = 0;
  ahead_.clear();
  touch(t);
}

}  // namespace db::cdx::detail

namespace db::cdx {

// --- opening and creating -------------------------------------------------------

std::unique_ptr<IndexFile> IndexFile::open(std::unique_ptr<rt::OsFile> file, std::string table) {
  // The constructor asks the file for its path, so file must not be null. It reads nothing itself:
  // load has to run before the index is handed out.
  auto f = std::make_unique<detail::CdxFile>(std::move(file), std::move(table));
  f->load();
  return f;
}

std::unique_ptr<IndexFile> IndexFile::create(std::unique_ptr<rt::OsFile> file, std::string table) {
  auto f = std::make_unique<detail::CdxFile>(std::move(file), std::move(table));
  // Cuts the file to nothing before writing an empty directory, so whatever it held is lost.
  f->initNew();
  return f;
}

}  // namespace db::cdx
