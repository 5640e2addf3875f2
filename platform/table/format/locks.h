// Where record, append and file locks go: byte-range locks at virtual offsets
// past the data, in the FoxPro layouts. This is the one place that decides the
// layout, so it can follow QOR's own once that is measured (docs/table.md).
#pragma once

#include <cstdint>

#include "platform/table/format/dbf_format.h"

namespace db {

struct LockLayout {
  bool high = true;  // 0x7FFFFFFE downwards; else 0x40000000 + record offset
  int headerLen = 0;
  int recordLen = 0;

  std::uint64_t header() const { return high ? 0x7FFFFFFEull : 0x40000000ull; }
  std::uint64_t record(std::uint32_t n) const {
    return high ? 0x7FFFFFFEull - n
                : 0x40000000ull + static_cast<std::uint64_t>(headerLen) +
                      static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(recordLen);
  }
  // Covers both layouts' record bytes and the header byte.
  static constexpr std::uint64_t kFileStart = 0x40000000ull;
  static constexpr std::uint64_t kFileLength = 0x3FFFFFFFull;
};

// Memo files: 1 byte while a shared writer allocates blocks (sources differ:
// 0x40000000 keeps offset 0, the header, readable by others).
inline constexpr std::uint64_t kMemoAllocLock = 0x40000000ull;

// Tables with a structural compound index, and VFP tables, use the high
// layout; FoxPro 2.x tables without one the low layout.
inline LockLayout lockLayoutFor(const dbf::Header& h) {
  LockLayout l;
  l.high = h.hasCdx() || h.isVfp();
  l.headerLen = h.headerLen;
  l.recordLen = h.recordLen;
  return l;
}


}  // namespace db
