// Walks every tree level by level and checks the invariants listed in
// cdx_file.h, and all that navigation checks on its way: ascending entries,
// parents holding their child's greatest entry, sibling links both ways, the
// root bit on the root alone, leaves whose free space adds up, one entry per
// record and none past the count, tag headers whose fields agree, and, when
// the records' keys are given, each entry's key its record's.
#include "platform/table/index/cdx_check.h"

#include <algorithm>
#include <set>

#include "platform/table/index/cdx_format.h"

namespace db::cdx::detail {

namespace {

// Collects problems as text instead of stopping at the first, so one run can report damage in
// several trees. The directory is walked first; its entries give each tag's header offset, and
// each header gives the root and key length for that tag's walk. The walks share one set of
// visited pages, so a page reached from two trees is reported as well as one reached twice in the
// same tree. Pages are read straight from the file, with the size taken once at the start as the
// bound.
struct Checker {
  rt::OsFile& f;
  std::uint64_t size;
  CheckResult& out;
  std::optional<std::uint32_t> records;
  const RecordKey& recordKey;
  std::set<std::uint32_t> seen;

  bool read(std::uint64_t off, unsigned char* buf, std::size_t n) {
    if (off + n > size || f.readAt(off, buf, n) != static_cast<std::int64_t>(n)) {
      out.problems.push_back("cannot read at " + std::to_string(off));
      return false;
    }
    return true;
  }

  // Checks one tree; returns its entries in order.
  // tagIndex: the tag's place in header order (for recordKey), none for the directory.
  std::vector<std::pair<std::string, std::uint32_t>> tree(const std::string& tag, std::uint32_t root, int keyLen,
                                                          KeyType type, bool machine, TagCheck& t,
                                                          std::optional<std::size_t> tagIndex = std::nullopt) {
    int& levels = t.levels;
    char pad = type == KeyType::Character ? ' ' : '\0';
    // Equal keys are ordered by record number, so ("A", 3) before ("A", 5) is in order and the
    // reverse is not. The directory passes machine as true and is compared by plain bytes.
    auto cmp = [&](const std::string& a, std::uint32_t ra, const std::string& b, std::uint32_t rb) {
      int c = machine ? a.compare(b) : compareKeys(type, a, b);
      if (c != 0) return c;
      return ra < rb ? -1 : (ra > rb ? 1 : 0);
    };
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    struct Expect {
      std::uint32_t off;
      std::string key;
      std::uint32_t rec;
      bool check;
    };
    // The root has no parent entry to agree with, so its check flag is false; children queued
    // later carry their parent's key and record.
    std::vector<Expect> level{{root, {}, 0, false}};
    std::set<std::uint32_t> recnos;
    std::string own;
    levels = 0;
    for (bool isRootLevel = true; !level.empty(); isRootLevel = false) {
      if (++levels > 64) {
        out.problems.push_back(tag + ": too many levels");
        break;
      }
      std::vector<Expect> below;
      bool leafLevel = false;
      for (std::size_t i = 0; i < level.size(); ++i) {
        const Expect& e = level[i];
        // A page seen before is not descended into again, so a child pointer leading back up
        // cannot loop. Its offset stays in the level, so its neighbours' links are still compared
        // with it.
        if (!seen.insert(e.off).second) {
          out.problems.push_back(tag + ": page " + std::to_string(e.off) + " used twice");
          continue;
        }
        unsigned char page[kPageSize];
        if (!read(e.off, page, kPageSize)) continue;
        Node n;
        n.offset = e.off;
        std::string err = decodeNode(page, keyLen, pad, size, n);
        if (!err.empty()) {
          out.problems.push_back(tag + ": " + err);
          continue;
        }
        std::string where = tag + " page " + std::to_string(e.off) + ": ";
        if (n.root() != isRootLevel) out.problems.push_back(where + "root bit wrong");
        if (i == 0) leafLevel = n.leaf();
        if (n.leaf() != leafLevel) out.problems.push_back(where + "leaf and interior on one level");
        // The level lists pages in parent order, even across different parents. With pages at
        // 1024, 2048 and 3072, the middle one must link left to 1024 and right to 3072, and the
        // outer ones must end in kNoPage.
        std::uint32_t wantLeft = i == 0 ? kNoPage : level[i - 1].off;
        std::uint32_t wantRight = i + 1 == level.size() ? kNoPage : level[i + 1].off;
        if (n.left != wantLeft || n.right != wantRight) out.problems.push_back(where + "sibling links wrong");
        if (n.count() == 0 && !isRootLevel) out.problems.push_back(where + "empty node");
        ++t.nodes;
        if (n.count() == 1 && !isRootLevel) ++t.singleNodes;
        if (e.check && n.count() > 0 &&
            (n.key(n.count() - 1) != e.key || n.recnos.back() != e.rec))
          out.problems.push_back(where + "parent entry is not the greatest entry");
        for (std::size_t j = 0; j < n.count(); ++j) {
          std::string k(n.key(j));
          // Directory entries hold header offsets where a tag's entries hold record numbers, so
          // these record checks skip them.
          if (n.leaf() && !machine) {
            if (!recnos.insert(n.recnos[j]).second)
              out.problems.push_back(where + "record " + std::to_string(n.recnos[j]) + " has two entries");
            if (records && n.recnos[j] > *records)
              out.problems.push_back(where + "record " + std::to_string(n.recnos[j]) + " past the table's " +
                                     std::to_string(*records));
            else if (recordKey && tagIndex && recordKey(*tagIndex, n.recnos[j], own) && own != k)
              out.problems.push_back(where + "the entry of record " + std::to_string(n.recnos[j]) +
                                     " holds another key than the record");
          }
          if (n.leaf()) {
            // The last entry is kept across leaves, so order is checked over page borders too; an
            // exact repeat of key and record also counts as out of order.
            if (!entries.empty() && cmp(entries.back().first, entries.back().second, k, n.recnos[j]) >= 0)
              out.problems.push_back(where + "keys out of order");
            entries.emplace_back(k, n.recnos[j]);
          } else {
            // Children are appended in entry order, which is what lets the next level derive its
            // expected sibling links.
            below.push_back({n.children[j], k, n.recnos[j], true});
          }
        }
      }
      level = std::move(below);
    }
    return entries;
  }
};

}  // namespace

CheckResult checkIndex(rt::OsFile& file, const std::vector<KeyType>& types, std::optional<std::uint32_t> records,
                       const RecordKey& recordKey) {
  CheckResult out;
  std::int64_t size = file.size();
  if (size < kTagHeaderSize + kPageSize) {
    out.problems.push_back("file too short");
    return out;
  }
  Checker c{file, static_cast<std::uint64_t>(size), out, records, recordKey, {}};
  unsigned char h[kTagHeaderSize];
  if (!c.read(0, h, sizeof h)) return out;
  if ((h[kHdrOptions] & 0xE0) != 0xE0) out.problems.push_back("directory options not 0xE0");
  // Without a believable directory header its root and key length cannot be used, so the check
  // ends here; wrong option bits alone do not end it.
  if (const std::string fault = headerFault(h, true); !fault.empty()) {
    out.problems.push_back("directory: " + fault);
    return out;
  }
  TagCheck directory;
  auto dir = c.tree("directory", getLE32(h), getLE16(h + kHdrKeyLen), KeyType::Character, true, directory);
  // The directory comes out in name order, while types and recordKey count tags by header offset,
  // so it is sorted before i is used as the tag's place.
  std::sort(dir.begin(), dir.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (std::size_t i = 0; i < dir.size(); ++i) {
    TagCheck t;
    t.name = dir[i].first;
    while (!t.name.empty() && t.name.back() == ' ') t.name.pop_back();
    if (!plausibleTagName(dir[i].first))
      out.problems.push_back("directory: a tag name that is none: \"" + t.name + "\"");
    // A tag whose header fails is left out of the result's tags, but i still advances, so later
    // tags keep their own key types.
    if (!c.read(dir[i].second, h, sizeof h)) continue;
    if (const std::string fault = headerFault(h, false); !fault.empty()) {
      out.problems.push_back(t.name + ": " + fault);
      continue;
    }
    KeyType type = i < types.size() ? types[i] : KeyType::Character;
    auto entries = c.tree(t.name, getLE32(h), getLE16(h + kHdrKeyLen), type, false, t, i);
    t.keys = entries.size();
    out.tags.push_back(t);
  }
  return out;
}

}  // namespace db::cdx::detail
