// What the archive writer, reader and repair share: their files, the
// replacement of the archive, and little-endian fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/osfile.h"
#include "platform/zip/zip.h"

namespace zip::detail {

// Through the runtime's one file layer. Reading admits other users but never
// deletion; creating empties or makes the file, admitting nobody.
std::unique_ptr<rt::OsFile> openRead(std::string_view path1250);
std::unique_ptr<rt::OsFile> create(std::string_view path1250);
inline bool readExact(rt::OsFile& file, std::uint64_t offset, void* buf, std::size_t n) {
  return file.readAt(offset, buf, n) == static_cast<std::int64_t>(n);
}

// Moves from over to, replacing to when it exists.
bool replaceFile(std::string_view from1250, std::string_view to1250);
// A name beside path for the archive being written.
std::string scratchName(std::string_view path1250);

inline std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void set32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads the fields both headers share, from the general-purpose flags to the
// size (the local header's offset 6, the central header's offset 8).
void readShared(const unsigned char* flags, Entry& e);

// The headers as written for an entry (no extra fields, no entry comment).
std::string localHeader(const Entry& e);
std::string centralHeader(const Entry& e);
std::string endRecord(std::uint32_t entries, std::uint64_t dirSize, std::uint64_t dirOffset,
                      std::string_view comment);

}  // namespace zip::detail
