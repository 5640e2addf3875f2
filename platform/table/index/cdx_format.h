// Byte layout of compound index files: tag headers, node headers, compact
// leaves and interior nodes, all in 512-byte pages addressed by byte offset.
//
// Tag header (1024 bytes; the tag of tags sits at offset 0):
//   0 root (LE) | 4 free-list head (LE) | 8 change counter (BE) | 12 key length (LE 2)
//   14 options | 15 signature 0x01 | 494 collation name (8) | 502 descending (LE 2)
//   504 FOR offset in pool | 506 FOR length with NUL | 508 key offset (0) | 510 key length with NUL
//   512 expression pool: key text NUL, FOR text NUL
// Node: 0 attributes (LE 2: 1 root, 2 leaf) | 2 key count | 4 left | 8 right (LE, -1 none)
// Leaf: 12 free bytes | 14 record mask (4) | 18 dup mask | 19 trail mask | 20 recbits
//   21 dupbits | 22 trailbits | 23 bytes per entry; entries from 24 up, key fragments from 512 down.
// Interior: from 12, entries of key (full width) + record (BE 4) + child offset (BE 4).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace db::cdx::detail {

inline constexpr int kPageSize = 512;
inline constexpr int kTagHeaderSize = 1024;
inline constexpr int kLeafAreaStart = 24;
inline constexpr int kLeafArea = kPageSize - kLeafAreaStart;  // 488
inline constexpr int kInteriorArea = kPageSize - 12;          // 500
inline constexpr int kMaxKeyLen = 240;
inline constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;

inline constexpr int kHdrRoot = 0, kHdrFree = 4, kHdrCounter = 8, kHdrKeyLen = 12, kHdrOptions = 14,
                     kHdrSignature = 15, kHdrCollation = 494, kHdrDescending = 502, kHdrForOffset = 504,
                     kHdrForLen = 506, kHdrKeyOffset = 508, kHdrKeyExprLen = 510, kHdrPool = 512;
inline constexpr int kPoolSize = 512;

inline constexpr std::uint8_t kOptUnique = 0x01, kOptFor = 0x08, kOptCompact = 0x20, kOptCompound = 0x40,
                              kOptTagOfTags = 0x80;
inline constexpr std::uint16_t kAttrRoot = 0x01, kAttrLeaf = 0x02;
inline constexpr int kDirKeyLen = 10;  // tag names, upper case, blank-padded
// The index lock byte and its length (shared with the table's lock layout).
inline constexpr std::uint64_t kLockOffset = 0x7FFFFFFEull;

// A page offset that can be a node's: past the directory's header, on a page
// boundary, the whole page inside a file of fileSize bytes.
inline bool pageInFile(std::uint64_t offset, std::uint64_t fileSize) {
  return offset >= kPageSize && offset % kPageSize == 0 && offset + kPageSize <= fileSize;
}

// The fields of a tag header (the directory's when directory) that must
// agree with each other; what is wrong, or empty. The root's place is the
// caller's to check, against the file's size.
std::string headerFault(const unsigned char* header, bool directory);
// Tag names are letters, digits and "_", upper case, blank-padded.
bool plausibleTagName(std::string_view padded);

// One node, decoded. Keys are full width, pad bytes restored.
struct Node {
  std::uint32_t offset = 0;
  std::uint16_t attr = 0;
  std::uint32_t left = kNoPage, right = kNoPage;
  int keyLen = 0;
  std::string keys;                  // count() * keyLen bytes
  std::vector<std::uint32_t> recnos;
  std::vector<std::uint32_t> children;  // interior only

  // Copies keep capacities in powers of two: the heap then sees a few block
  // sizes only, which keeps it fast under long runs of page changes.
  Node() = default;
  Node(const Node& o) { *this = o; }
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  Node& operator=(const Node& o) {
    if (this == &o) return *this;
    offset = o.offset;
    attr = o.attr;
    left = o.left;
    right = o.right;
    keyLen = o.keyLen;
    keys.reserve(roundedCapacity(o.keys.size()));
    keys.assign(o.keys);
    recnos.reserve(roundedCapacity(o.recnos.size()));
    recnos.assign(o.recnos.begin(), o.recnos.end());
    if (!o.children.empty()) children.reserve(roundedCapacity(o.children.size()));
    children.assign(o.children.begin(), o.children.end());
    return *this;
  }
  static std::size_t roundedCapacity(std::size_t n) {
    std::size_t c = 64;
    while (c < n) c *= 2;
    return c;
  }

  bool leaf() const { return attr & kAttrLeaf; }
  bool root() const { return attr & kAttrRoot; }
  std::size_t count() const { return recnos.size(); }
  std::string_view key(std::size_t i) const {
    return std::string_view(keys).substr(i * static_cast<std::size_t>(keyLen), static_cast<std::size_t>(keyLen));
  }
  void insertAt(std::size_t i, std::string_view k, std::uint32_t rec, std::uint32_t child = 0);
  void eraseAt(std::size_t i);
};

// Decodes a page; a message of what is wrong, or empty. fileSize bounds child
// offsets. With order (the weights the tag's keys are ordered by), a leaf's
// entries out of (key, record) order are wrong too.
std::string decodeNode(const unsigned char* page, int keyLen, char pad, std::uint64_t fileSize, Node& out,
                       const std::array<std::uint8_t, 256>* order = nullptr);

// The widths of a leaf's entries: the fewest bytes that hold its greatest
// record number beside duplicate and trailing counts of the key length's bit length.
struct Widths {
  int bytes, recBits, dupBits, trailBits;
};
Widths widthsFor(int keyLen, std::uint32_t maxRec);
// A leaf's masks and widths (bytes 14 to 23), and one entry at at.
void putWidths(unsigned char* page, const Widths& w);
inline void putEntry(unsigned char* at, const Widths& w, std::uint32_t rec, int dup, int trail) {
  const std::uint64_t v = rec | (std::uint64_t(dup) << w.recBits) | (std::uint64_t(trail) << (w.recBits + w.dupBits));
  for (int b = 0; b < w.bytes; ++b) at[b] = static_cast<unsigned char>(v >> (8 * b));
}

// A leaf entry's counts: the pad bytes its key ends with (trailing), and the
// bytes it shares with the key before (dupCount), less any the trailing
// count stands for already. Keys are of one length.
inline int trailing(std::string_view key, char pad) {
  int t = 0;
  for (std::size_t i = key.size(); i > 0 && key[i - 1] == pad; --i) ++t;
  return t;
}
inline int dupCount(std::string_view prev, std::string_view key, int trail) {
  const int keyLen = static_cast<int>(key.size());
  int dup = 0;
  while (dup < keyLen && prev[static_cast<std::size_t>(dup)] == key[static_cast<std::size_t>(dup)]) ++dup;
  return dup + trail > keyLen ? keyLen - trail : dup;
}

// Bytes the leaf entries [from, to) need, for the entry width they would get.
int leafBytes(const Node& n, std::size_t from, std::size_t to, char pad);
bool leafFits(const Node& n, std::size_t from, std::size_t to, char pad);
int interiorCapacity(int keyLen);
// Encodes entries [from, to) of n with n's header fields into page (512 bytes).
void encodeNode(const Node& n, std::size_t from, std::size_t to, char pad, unsigned char* page);

// Short copies inline: a call of the library's copy for each few bytes of a
// key costs more than the bytes (the loops are kept from being turned into one).
__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void copyShort(void* to, const void* from,
                                                                                     std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  for (; n >= 8; n -= 8, d += 8, s += 8) {
    std::uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
  }
  for (; n > 0; --n) *d++ = *s++;
}

__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void fillShort(void* to, char c, std::size_t n) {
  auto* d = static_cast<char*>(to);
  for (; n > 0; --n) *d++ = c;
}

inline std::uint32_t getLE32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
inline std::uint16_t getLE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t getBE32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline void putLE32(unsigned char* p, std::uint32_t v) {
  p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = (v >> 16) & 0xFF; p[3] = (v >> 24) & 0xFF;
}
inline void putLE16(unsigned char* p, std::uint16_t v) { p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; }
inline void putBE32(unsigned char* p, std::uint32_t v) {
  p[0] = (v >> 24) & 0xFF; p[1] = (v >> 16) & 0xFF; p[2] = (v >> 8) & 0xFF; p[3] = v & 0xFF;
}

}  // namespace db::cdx::detail
