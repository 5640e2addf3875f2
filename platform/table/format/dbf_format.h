// DBF table file layout (FoxPro family): the 32-byte header, 32-byte field
// descriptors ended by 0x0D, fixed-length records, 0x1A after the last one.
// All integers little-endian. Offsets and magic numbers live here only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/value.h"
#include "platform/table/table.h"

namespace db::dbf {

// Header bytes.
inline constexpr int kVersion = 0;        // table 2.1 of the format notes
inline constexpr int kUpdateYmd = 1;      // 3 bytes: year mod 100, month, day
inline constexpr int kRecCount = 4;       // uint32
inline constexpr int kHeaderLen = 8;      // uint16, offset of record 1
inline constexpr int kRecordLen = 10;     // uint16, with the deletion flag
inline constexpr int kFlags = 28;         // 0x01 structural CDX, 0x02 memo (VFP)
inline constexpr int kCodePage = 29;
inline constexpr int kHeaderSize = 32;
inline constexpr int kDescriptorSize = 32;
inline constexpr int kVfpBacklink = 263;

inline constexpr std::uint8_t kFoxNoMemo = 0x03;
inline constexpr std::uint8_t kFoxMemo = 0xF5;
inline constexpr std::uint8_t kFlagCdx = 0x01;
inline constexpr std::uint8_t kFlagMemo = 0x02;
inline constexpr std::uint8_t kCodePage852 = 0x64;
inline constexpr char kTerminator = 0x0D;
inline constexpr char kEof = 0x1A;
inline constexpr char kActive = ' ';
inline constexpr char kDeleted = '*';

// Descriptor bytes.
inline constexpr int kFieldName = 0;      // 11 bytes, NUL padded
inline constexpr int kFieldType = 11;
inline constexpr int kFieldOffset = 12;   // uint32, displacement in the record
inline constexpr int kFieldLen = 16;
inline constexpr int kFieldDec = 17;

struct Field {
  FieldDef def;
  int offset = 0;   // in the record, the deletion flag at 0
  bool memo = false;        // M G P W: a block pointer
  bool binaryMemo = false;  // VFP's 4-byte pointer instead of 10 digits
  bool writable = true;     // C N F D L M; others are carried as raw bytes
  bool readable = true;     // a type the formats define, of a width it can have
};

struct Header {
  std::uint8_t version = kFoxNoMemo;
  std::uint32_t recCount = 0;
  int headerLen = 0;
  int recordLen = 0;
  std::uint8_t flags = 0;
  std::uint8_t codePage = kCodePage852;
  std::vector<Field> fields;
  std::string raw;  // the header bytes as read, rewritten only in the fixed places
  std::string file;                   // the table, for errors
  std::vector<std::string> repeated;  // names two fields of another writer's table share

  bool isVfp() const { return version == 0x30 || version == 0x31 || version == 0x32; }
  bool hasMemo() const;
  bool hasCdx() const { return (flags & kFlagCdx) != 0; }
  // -1 when absent, letter case ignored; a name two fields share is an error.
  int fieldIndex(std::string_view name) const;
};

// Parses the header of the file named path; a damaged or foreign header is a
// runtime error naming the file and what is wrong. fileSize checks the records.
Header parseHeader(std::string_view bytes, std::int64_t fileSize, const std::string& path);

// The header bytes of a new FoxPro 2.x table (raising for impossible structures).
Header newHeader(const Structure& structure, std::uint8_t codePage);
// Writes count, today's date and flags into the fixed places of raw.
void stampHeader(Header& h, bool date);

// A field value from its bytes in the record; memo fields give their block
// number. A field of a type no format defines is damage (file names the table).
rt::Value decode(const Field& f, const char* rec, const std::string& file);
// The memo block a record points at (0: no memo); nullopt when a 10-byte
// pointer holds anything but blanks around one run of digits.
std::optional<std::uint32_t> memoBlock(const Field& f, const char* rec);
void setMemoBlock(const Field& f, char* rec, std::uint32_t block);
// Writes v into the record; a value that does not fit the field or its type
// raises (fieldOwner names the table in the error).
void encode(const Field& f, const rt::Value& v, char* rec, const std::string& fileName);

}  // namespace db::dbf
