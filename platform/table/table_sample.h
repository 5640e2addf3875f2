// A table for the damage tests and the fuzzer: numbered records with names,
// dates, amounts and memos of one to several blocks, three tags, written by
// this engine; the same files for the same number of records. And where a
// table keeps its records and its index its tags and leaves, for damage at
// chosen places.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rt/date.h"
#include "platform/table/format/dbf_format.h"
#include "platform/table/index/cdx_format.h"
#include "platform/table/table.h"

namespace db::sample {

inline const Structure kStructure = {
    {"NR", 'N', 8, 0}, {"NAZWA", 'C', 20, 0}, {"DATA", 'D', 8, 0}, {"KWOTA", 'N', 12, 2}, {"OPIS", 'M', 10, 0}};

struct TagDef {
  const char* name;
  const char* key;
};
inline constexpr TagDef kTags[] = {{"NR", "NR"}, {"NAZWA", "UPPER(NAZWA)"}, {"DNR", "DTOS(DATA)+STR(NR,8,0)"}};

// Names repeat (about four records each), in scattered order.
inline std::string nameOf(int i) {
  static const char* const kWords[] = {"Kowalski", "Nowak", "Adamska", "Zielinski", "Lis", "Bak", "Mak", "Kot"};
  const unsigned h = static_cast<unsigned>(i) * 2654435761u;
  return std::string(kWords[h % 8]) + " " + std::to_string(h / 8 % 1250);
}
inline rt::Date dateOf(int i) { return rt::Date::fromYmd(2024, 1, 1) + static_cast<int>(i * 37u % 700); }
inline double amountOf(int i) { return static_cast<double>(i * 7919 % 100000) / 100.0 - 250.0; }
// Every third record has none; the others one to six blocks of 64 bytes.
inline std::string memoOf(int i) {
  if (i % 3 == 0) return {};
  std::string s = "memo " + std::to_string(i) + ":";
  while (s.size() < static_cast<std::size_t>(i * 13 % 370)) s += " tekst " + std::to_string(s.size());
  return s;
}

// The values of record i into the selected area's current record.
inline void write(int i) {
  WorkArea& a = area();
  a.put("NR", rt::Value(i));
  a.put("NAZWA", rt::Value(nameOf(i)));
  a.put("DATA", rt::Value(dateOf(i)));
  a.put("KWOTA", rt::Value(amountOf(i)));
  a.put("OPIS", rt::Value(memoOf(i)));
}

// Creates path (a .dbf, with its .fpt and .cdx) with records 1..n, and closes it.
inline void build(const std::string& path, int n) {
  createTable(path, kStructure);
  use(path, "SAMPLE", false);
  WorkArea& a = area();
  for (int i = 1; i <= n; ++i) {
    a.append();
    write(i);
  }
  for (const TagDef& t : kTags) a.createOrder("", t.name, t.key);
  a.close();
}

// --- where the table keeps things (bytes of a .dbf) -----------------------------

inline std::size_t headerLen(const std::string& dbf) {
  return cdx::detail::getLE16(reinterpret_cast<const unsigned char*>(dbf.data() + dbf::kHeaderLen));
}
inline std::size_t recordLen(const std::string& dbf) {
  return cdx::detail::getLE16(reinterpret_cast<const unsigned char*>(dbf.data() + dbf::kRecordLen));
}
// The memo block record rec of the sample points at (its memo is the last field).
inline std::uint32_t memoBlockOf(const std::string& dbf, int rec) {
  const std::size_t rl = recordLen(dbf);
  return static_cast<std::uint32_t>(
      std::stoul(dbf.substr(headerLen(dbf) + static_cast<std::size_t>(rec) * rl - 10, 10)));
}

// --- where the index keeps things (bytes of a .cdx) -----------------------------

inline std::uint32_t le32At(const std::string& b, std::size_t at) {
  return cdx::detail::getLE32(reinterpret_cast<const unsigned char*>(b.data() + at));
}

// The header offset of tag name (a directory of one leaf, as ours of a few tags are); 0 when absent.
inline std::uint32_t tagHeader(const std::string& cdxBytes, const std::string& name) {
  cdx::detail::Node dir;
  const auto* page = reinterpret_cast<const unsigned char*>(cdxBytes.data() + le32At(cdxBytes, 0));
  if (!cdx::detail::decodeNode(page, cdx::detail::kDirKeyLen, ' ', cdxBytes.size(), dir).empty()) return 0;
  for (std::size_t i = 0; i < dir.count(); ++i) {
    std::string k(dir.key(i));
    k.erase(k.find_last_not_of(' ') + 1);
    if (k == name) return dir.recnos[i];
  }
  return 0;
}

// The leaves of a tag, left to right (down the first children, then along the chain).
inline std::vector<std::uint32_t> leavesOf(const std::string& cdxBytes, const std::string& name) {
  std::vector<std::uint32_t> out;
  const std::uint32_t header = tagHeader(cdxBytes, name);
  if (!header) return out;
  const int keyLen = cdx::detail::getLE16(reinterpret_cast<const unsigned char*>(cdxBytes.data() + header + 12));
  std::uint32_t off = le32At(cdxBytes, header);
  while (!(cdxBytes[off] & cdx::detail::kAttrLeaf)) off = cdx::detail::getBE32(reinterpret_cast<const unsigned char*>(cdxBytes.data() + off + 12 + keyLen + 4));
  for (; off != cdx::detail::kNoPage && out.size() < cdxBytes.size() / 512; off = le32At(cdxBytes, off + 8)) out.push_back(off);
  return out;
}

}  // namespace db::sample
