// Decoding and encoding of index nodes: compact leaves with their bit masks
// and duplicate/trailing compression, and interior nodes with big-endian
// record numbers and child offsets. Every count and offset is checked.
#include <cstring>

#include "platform/table/index/cdx_format.h"

namespace db::cdx::detail {

// Keys lie end to end in one string, keyLen bytes each, so entry i starts at i * keyLen. k must
// supply at least keyLen bytes, as its own size is not consulted. i equal to the count appends;
// child is ignored for a leaf.
void Node::insertAt(std::size_t i, std::string_view k, std::uint32_t rec, std::uint32_t child) {
  keys.insert(i * static_cast<std::size_t>(keyLen), k.data(), static_cast<std::size_t>(keyLen));
  recnos.insert(recnos.begin() + static_cast<std::ptrdiff_t>(i), rec);
  if (!leaf()) children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), child);
}

// i must name an existing entry. Keys, record numbers and, in interior nodes, children shift
// together so that one index keeps serving all of them.
void Node::eraseAt(std::size_t i) {
  keys.erase(i * static_cast<std::size_t>(keyLen), static_cast<std::size_t>(keyLen));
  recnos.erase(recnos.begin() + static_cast<std::ptrdiff_t>(i));
  if (!leaf()) children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
}

namespace {

int bitLength(std::uint64_t v) {
  int n = 0;
  while (v) { ++n; v >>= 1; }
  return n;
}

}  // namespace

void putWidths(unsigned char* page, const Widths& w) {
  // Shifting a 32-bit value by 32 is undefined in C++, so a full-width record mask is written out
  // as a constant.
  putLE32(page + 14, w.recBits >= 32 ? 0xFFFFFFFFu : ((1u << w.recBits) - 1));
  page[18] = static_cast<unsigned char>((1u << w.dupBits) - 1);
  page[19] = static_cast<unsigned char>((1u << w.trailBits) - 1);
  page[20] = static_cast<unsigned char>(w.recBits);
  page[21] = static_cast<unsigned char>(w.dupBits);
  page[22] = static_cast<unsigned char>(w.trailBits);
  page[23] = static_cast<unsigned char>(w.bytes);
}

Widths widthsFor(int keyLen, std::uint32_t maxRec) {
  Widths w;
  // A count can run from 0 to keyLen inclusive (a key of nothing but padding trails in full), so
  // the fields must hold keyLen itself.
  w.dupBits = w.trailBits = bitLength(static_cast<std::uint64_t>(keyLen));
  int needed = bitLength(maxRec);
  if (needed < 1) needed = 1;
  // Rounds up to whole bytes and leaves the spare bits to the record number. With keyLen 10 and
  // maxRec 1000, the counts take 4 bits each and the record needs 10: 18 bits become 3 bytes, and
  // recBits grows to 16.
  w.bytes = (needed + w.dupBits + w.trailBits + 7) / 8;
  w.recBits = 8 * w.bytes - w.dupBits - w.trailBits;
  // The record mask has four bytes: give any surplus to the counts.
  while (w.recBits > 32 && w.trailBits < 8) { --w.recBits; ++w.trailBits; }
  // Takes over once trailBits is at 8, the most its one-byte mask can hold. With keyLen 40 and a
  // 32-bit record number, 36/6/6 becomes 34/6/8 above and 32/8/8 here.
  while (w.recBits > 32 && w.dupBits < 8) { --w.recBits; ++w.dupBits; }
  return w;
}

namespace {

std::uint32_t maxRecno(const Node& n, std::size_t from, std::size_t to) {
  std::uint32_t m = 0;
  for (std::size_t i = from; i < to; ++i) m = n.recnos[i] > m ? n.recnos[i] : m;
  return m;
}

// The dup and trail counts of entry i of a leaf that starts at entry from.
void counts(const Node& n, std::size_t from, std::size_t i, char pad, int& dup, int& trail) {
  std::string_view k = n.key(i);
  trail = trailing(k, pad);
  // The first entry has no key before it to share bytes with, even when the range starts in the
  // middle of a node. Its cost therefore depends on from.
  dup = i == from ? 0 : dupCount(n.key(i - 1), k, trail);
}

}  // namespace

// Each interior entry is the key plus 4 bytes of record number and 4 of child offset.
int interiorCapacity(int keyLen) { return kInteriorArea / (keyLen + 8); }

// The size must be worked out afresh for each range: the largest record number sets the width of
// all its entries, and the first key is stored without sharing. In a 10-byte key, dup 3 and trail
// 5 leave 2 key bytes to add to the entry's width.
int leafBytes(const Node& n, std::size_t from, std::size_t to, char pad) {
  Widths w = widthsFor(n.keyLen, maxRecno(n, from, to));
  int total = static_cast<int>(to - from) * w.bytes;
  for (std::size_t i = from; i < to; ++i) {
    int dup, trail;
    counts(n, from, i, pad, dup, trail);
    total += n.keyLen - dup - trail;
  }
  return total;
}

bool leafFits(const Node& n, std::size_t from, std::size_t to, char pad) {
  return leafBytes(n, from, to, pad) <= kLeafArea;
}

// The range must already fit the page, by leafFits for a leaf or interiorCapacity for an interior
// node. Attributes and sibling links are taken from n whatever the range.
void encodeNode(const Node& n, std::size_t from, std::size_t to, char pad, unsigned char* page) {
  // store passes an uninitialised buffer; clearing it keeps stray memory out of the gap that is
  // written to the file.
  std::memset(page, 0, kPageSize);
  putLE16(page, n.attr);
  putLE16(page + 2, static_cast<std::uint16_t>(to - from));
  putLE32(page + 4, n.left);
  putLE32(page + 8, n.right);
  if (!n.leaf()) {
    unsigned char* p = page + 12;
    for (std::size_t i = from; i < to; ++i) {
      std::memcpy(p, n.key(i).data(), static_cast<std::size_t>(n.keyLen));
      putBE32(p + n.keyLen, n.recnos[i]);
      putBE32(p + n.keyLen + 4, n.children[i]);
      p += n.keyLen + 8;
    }
    return;
  }
  Widths w = widthsFor(n.keyLen, maxRecno(n, from, to));
  putWidths(page, w);
  unsigned char* entry = page + kLeafAreaStart;
  // Entries grow up from the start of the area while key bytes grow down from the page end, so the
  // free space is the single gap between them.
  int top = kPageSize;
  for (std::size_t i = from; i < to; ++i) {
    int dup, trail;
    counts(n, from, i, pad, dup, trail);
    putEntry(entry, w, n.recnos[i], dup, trail);
    entry += w.bytes;
    int frag = n.keyLen - dup - trail;
    top -= frag;
    std::memcpy(page + top, n.key(i).data() + dup, static_cast<std::size_t>(frag));
  }
  putLE16(page + 12, static_cast<std::uint16_t>(top - (entry - page)));
}

// Returns an empty string on success, otherwise the reason, with out possibly half filled.
// out.offset must be set beforehand, as the child check reads it. A null order skips the check of
// key order.
std::string decodeNode(const unsigned char* page, int keyLen, char pad, std::uint64_t fileSize, Node& out,
                       const std::array<std::uint8_t, 256>* order) {
  out.attr = getLE16(page);
  int count = getLE16(page + 2);
  out.left = getLE32(page + 4);
  out.right = getLE32(page + 8);
  out.keyLen = keyLen;
  // A reused node may have been an interior one, and a leaf must not keep its old children.
  out.children.clear();
  const std::size_t kl = static_cast<std::size_t>(keyLen);
  if (out.keys.capacity() < static_cast<std::size_t>(count) * kl)
    out.keys.reserve(Node::roundedCapacity(static_cast<std::size_t>(count) * kl));
  if (out.recnos.capacity() < static_cast<std::size_t>(count))
    out.recnos.reserve(Node::roundedCapacity(static_cast<std::size_t>(count)));
  if (!out.leaf()) {
    out.keys.clear();
    out.recnos.clear();
    if (count > interiorCapacity(keyLen)) return "interior node with too many keys";
    out.keys.resize(static_cast<std::size_t>(count) * kl);
    out.recnos.resize(static_cast<std::size_t>(count));
    out.children.resize(static_cast<std::size_t>(count));
    const unsigned char* p = page + 12;
    for (int i = 0; i < count; ++i) {
      std::memcpy(&out.keys[static_cast<std::size_t>(i) * kl], p, kl);
      out.recnos[static_cast<std::size_t>(i)] = getBE32(p + keyLen);
      std::uint32_t child = getBE32(p + keyLen + 4);
      // Catches a node that is its own child; longer loops run into the budget in load.
      if (!pageInFile(child, fileSize) || child == out.offset)
        return "child node outside the file";
      out.children[static_cast<std::size_t>(i)] = child;
      p += keyLen + 8;
    }
    return {};
  }
  std::uint32_t recMask = getLE32(page + 14);
  int dupMask = page[18], trailMask = page[19];
  int recBits = page[20], dupBits = page[21], trailBits = page[22], bytes = page[23];
  out.keys.clear();
  out.recnos.clear();
  // An empty leaf (a root: an empty tag) has its whole area free; anything
  // else is a count changed behind the writer's back.
  if (count == 0) return getLE16(page + 12) == kLeafArea ? std::string() : "leaf node whose free space does not add up";
  // An entry is gathered into the 64-bit v, hence at most 8 bytes. The widths come from the page
  // and need not equal what widthsFor would choose.
  if (bytes < 1 || bytes > 8 || recBits + dupBits + trailBits > 8 * bytes)
    return "leaf node with impossible entry widths";
  if (count * bytes > kLeafArea) return "leaf node with too many keys";
  out.keys.resize(static_cast<std::size_t>(count) * kl);
  out.recnos.resize(static_cast<std::size_t>(count));
  const unsigned char* entry = page + kLeafAreaStart;
  int floor = kLeafAreaStart + count * bytes;
  int top = kPageSize;
  int fragments = 0;
  char* keys = out.keys.data();
  for (int i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    // Lowest byte first, with the record number in the low bits, then dup, then trail. For widths
    // 16/4/4, bytes 05 00 23 (hex) give record 5, dup 3, trail 2.
    for (int b = 0; b < bytes; ++b) v |= std::uint64_t(entry[b]) << (8 * b);
    entry += bytes;
    std::uint32_t rec = static_cast<std::uint32_t>(v & recMask);
    int dup = static_cast<int>((v >> recBits) & static_cast<std::uint64_t>(dupMask));
    int trail = static_cast<int>((v >> (recBits + dupBits)) & static_cast<std::uint64_t>(trailMask));
    // Otherwise frag would go negative, or the first key would copy from before the buffer.
    if (dup + trail > keyLen || (i == 0 && dup > 0)) return "leaf node with a bad key entry";
    if (rec == 0) return "leaf node with an entry for record 0";
    int frag = keyLen - dup - trail;
    fragments += frag;
    top -= frag;
    // Tested before the copy, so key bytes are never read from the entry array or below it.
    if (top < floor) return "leaf node whose keys overrun its entries";
    char* k = keys + static_cast<std::size_t>(i) * kl;
    // Shared bytes come from the key just rebuilt, so entries must be decoded in order.
    if (dup > 0) copyShort(k, k - kl, static_cast<std::size_t>(dup));
    copyShort(k + dup, reinterpret_cast<const char*>(page + top), static_cast<std::size_t>(frag));
    fillShort(k + dup + frag, pad, static_cast<std::size_t>(trail));
    out.recnos[static_cast<std::size_t>(i)] = rec;
    if (order && i > 0) {
      // The keys agree on their first dup bytes: the order shows from there on.
      const char* prev = k - kl;
      std::size_t p = static_cast<std::size_t>(dup);
      while (p < kl && prev[p] == k[p]) ++p;
      // Bytes that differ may still weigh the same, so the scan goes on to the first difference in
      // weight.
      int c = 0;
      for (; p < kl && c == 0; ++p)
        c = int((*order)[static_cast<unsigned char>(prev[p])]) - int((*order)[static_cast<unsigned char>(k[p])]);
      // Keys of equal weight must have strictly rising record numbers, so a repeated key and
      // record pair is refused too.
      if (c > 0 || (c == 0 && out.recnos[static_cast<std::size_t>(i) - 1] >= rec)) return "leaf node whose keys are out of order";
    }
  }
  // Every writer keeps the free bytes: a count, width or entry changed
  // behind its back shows as a sum that no longer adds up.
  if (getLE16(page + 12) != kLeafArea - count * bytes - fragments) return "leaf node whose free space does not add up";
  return {};
}

}  // namespace db::cdx::detail
