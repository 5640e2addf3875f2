// The ZIP container's byte layout, in one place. Every field is little-endian.
//
// Archive: [local header][data] ... [central header] ... [end record][comment]
//
// Local header (30 + name + extra):
//   0 sig 50 4B 03 04 | 4 version needed | 6 flags | 8 method | 10 time | 12 date
//   14 crc-32 | 18 compressed size | 22 size | 26 name length | 28 extra length
// Central header (46 + name + extra + comment):
//   0 sig 50 4B 01 02 | 4 made by | 6 needed | 8 flags | 10 method | 12 time | 14 date
//   16 crc-32 | 20 compressed | 24 size | 28 name len | 30 extra len | 32 comment len
//   34 disk | 36 internal attributes | 38 external attributes | 42 local header offset
// End record (22 + comment), the last thing in the file:
//   0 sig 50 4B 05 06 | 4 disk | 6 directory's disk | 8 entries here | 10 entries
//   12 directory size | 16 directory offset | 20 comment length
// Data descriptor (after the data when flag bit 3 is set; we never write one):
//   [sig 50 4B 07 08] crc-32 | compressed size | size
#pragma once

#include <cstdint>

namespace zip::format {

inline constexpr std::uint32_t kLocalSig = 0x04034B50;
inline constexpr std::uint32_t kCentralSig = 0x02014B50;
inline constexpr std::uint32_t kEndSig = 0x06054B50;
inline constexpr std::uint32_t kDescriptorSig = 0x08074B50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064B50;

inline constexpr int kLocalSize = 30;
inline constexpr int kCentralSize = 46;
inline constexpr int kEndSize = 22;
inline constexpr int kMaxComment = 65535;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;

inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagDescriptor = 1u << 3;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;

inline constexpr std::uint16_t kNeedStored = 10;
inline constexpr std::uint16_t kNeedDeflate = 20;
// Made by: APPNOTE 6.3 (the UTF-8 flag), host 0 (MS-DOS/FAT): the external
// attributes' low byte is the DOS attribute byte.
inline constexpr std::uint16_t kMadeBy = 63;

// The classic limits; 0xFFFF and 0xFFFFFFFF mark ZIP64, which we do not write.
inline constexpr std::uint32_t kMaxEntries = 0xFFFE;
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFEull;

inline constexpr std::uint32_t kDosArchive = 0x20;

}  // namespace zip::format
