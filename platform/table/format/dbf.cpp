// Header parsing and field codecs of DBF tables. The parser checks every
// length against the file before anything trusts it, so a damaged file is an
// error and never a read past what the header promised.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/format/dbf_format.h"
#include "platform/table/format/errors.h"

namespace db::dbf {
namespace {

// Turns the header bytes of a DBF table into a Header and moves single values between record bytes
// and runtime values. parseHeader reads an existing header and newHeader builds a fresh one; both
// leave the header image in raw, where stampHeader later updates the fixed places. decode, encode,
// memoBlock and setMemoBlock work on one record through the offset, length and flags that those
// two set in each Field. They take no buffer size, so the caller must pass a whole record. Broken
// files end in corrupt or damaged, unacceptable structures and values in fail.
std::uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // The top byte is widened to unsigned before the shift, because 0x80 shifted by 24 does not fit
  // a signed int.
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
int le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8);
}
// Stores the lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02
// 01.
void put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Bits above the sixteenth are dropped, so callers keep v within 65535. newHeader checks the
// record length for this, and 255 fields give a header of at most 32 + 32 * 255 + 1 = 8193 bytes.
void put16(char* p, int v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

// An allow-list: any other first byte makes parseHeader refuse the file before it reads a length
// from it.
bool knownVersion(std::uint8_t v) {
  switch (v) {
    case 0x02: case 0x03: case 0x30: case 0x31: case 0x32: case 0x83: case 0xF5: case 0xFB:
    case 0x43: case 0x63: case 0x8B: case 0xCB:
      return true;
    default:
      return false;
  }
}

bool isMemoType(char t) { return t == 'M' || t == 'G' || t == 'P' || t == 'W'; }

// Every type the FoxPro, Visual FoxPro and dBASE formats define; the width
// a type has whenever it has one (0: any).
bool knownType(char t, int& width) {
  switch (t) {
    case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': case 'G': case 'P': case 'W':
    case 'V': case 'Q': case '0':
      width = 0;
      return true;
    case 'I': case '+':
      width = 4;
      return true;
    case 'B': case 'Y': case 'T': case '@': case 'O':
      width = 8;
      return true;
    default:
      return false;
  }
}

// Field names: letters, digits and "_", not beginning with a digit.
bool plausibleName(std::string_view n) {
  // Explicit ASCII ranges keep the answer independent of the locale.
  if (n.empty() || (n[0] >= '0' && n[0] <= '9')) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// The parser relies on this not returning: the code after each check uses the values without
// testing them again.
[[noreturn]] void corrupt(const std::string& path, const std::string& what) {
  damaged("table", path, what);
}

}  // namespace

// The memo flag bit counts only for the VFP versions. Otherwise the fields decide, so a table of
// version 0x03 with an M field still has a memo.
bool Header::hasMemo() const {
  if (version == kFoxMemo || version == 0x83 || (isVfp() && (flags & kFlagMemo))) return true;
  for (const auto& f : fields)
    if (f.memo) return true;
  return false;
}

// Stored names are in upper case, so the wanted name is trimmed and raised once and then compared
// exactly. The test for repeated names has to precede the scan, which would quietly return the
// first of the two fields.
int Header::fieldIndex(std::string_view name) const {
  const std::string up = rt::upper(rt::allTrim(name));
  if (!repeated.empty() && std::find(repeated.begin(), repeated.end(), up) != repeated.end())
    fail(rt::kErrArg, "Table " + file + " has two fields named " + up + ": a lookup by that name cannot tell them apart",
         file, 0, "field");
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].def.name == up) return static_cast<int>(i);
  return -1;
}

// bytes may be just the start of the file but must cover the whole header, while fileSize is the
// length of the entire file. The checks run in an order where each guards the reads that follow
// it.
Header parseHeader(std::string_view bytes, std::int64_t fileSize, const std::string& path) {
  // One byte more than the fixed part, since the field list needs at least its end mark.
  if (bytes.size() < static_cast<std::size_t>(kHeaderSize) + 1)
    corrupt(path, "the file is too short for a table header");
  Header h;
  h.file = path;
  h.version = static_cast<std::uint8_t>(bytes[kVersion]);
  if (!knownVersion(h.version)) corrupt(path, "not a table (unknown version byte)");
  h.recCount = le32(bytes.data() + kRecCount);
  h.headerLen = le16(bytes.data() + kHeaderLen);
  h.recordLen = le16(bytes.data() + kRecordLen);
  h.flags = static_cast<std::uint8_t>(bytes[kFlags]);
  h.codePage = static_cast<std::uint8_t>(bytes[kCodePage]);
  if (h.headerLen < kHeaderSize + 1 || static_cast<std::int64_t>(h.headerLen) > fileSize)
    corrupt(path, "the header length is outside the file");
  // A separate limit from the one above: the header can lie within the file and still be longer
  // than the piece the caller read.
  if (bytes.size() < static_cast<std::size_t>(h.headerLen)) corrupt(path, "the header is truncated");
  // The deletion flag and one byte of data are the least a record can hold.
  if (h.recordLen < 2) corrupt(path, "impossible record length");
  int pos = kHeaderSize;
  int offset = 1;
  while (true) {
    // The order matters: the bound is tested before bytes[pos] is read, and the end mark is looked
    // for before a full descriptor is demanded, because the mark takes only one byte.
    if (pos >= h.headerLen) corrupt(path, "the field list has no end mark");
    if (bytes[pos] == kTerminator) break;
    if (pos + kDescriptorSize > h.headerLen) corrupt(path, "a field descriptor is cut off");
    const char* d = bytes.data() + pos;
    Field f;
    std::size_t nameLen = 0;
    while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
    // Eleven bytes without their NUL: where the name ends is anybody's guess.
    if (nameLen == 11)
      corrupt(path, "the name of field " + std::to_string(h.fields.size() + 1) + " has no end mark");
    f.def.name = rt::upper(std::string_view(d, nameLen));
    f.def.type = rt::upperChar(d[kFieldType]);
    f.def.len = static_cast<unsigned char>(d[kFieldLen]);
    f.def.dec = static_cast<unsigned char>(d[kFieldDec]);
    if (nameLen == 0 || static_cast<unsigned char>(d[0]) < 0x20)
      corrupt(path, "field " + std::to_string(h.fields.size() + 1) + " has no name");
    if (!plausibleName(std::string_view(d, nameLen)))
      corrupt(path, "field " + std::to_string(h.fields.size() + 1) + " has a name no field can have");
    if (f.def.len == 0) corrupt(path, "field " + f.def.name + " has length 0");
    if (static_cast<unsigned char>(f.def.type) < 0x20)
      corrupt(path, "field " + f.def.name + " has no type");
    // The displacement stored in the descriptor is not read. Offsets are summed from the lengths,
    // and the sum is checked against the record length after the loop.
    f.offset = offset;
    int width = 0;
    // A type nobody defines, or a width its type cannot have: the field reads
    // as an error, the rest of the table as it is.
    f.readable = knownType(f.def.type, width) && (width == 0 || width == f.def.len);
    f.memo = f.readable && isMemoType(f.def.type);
    f.binaryMemo = f.memo && f.def.len == 4;
    switch (f.def.type) {
      case 'C': case 'N': case 'F': case 'D': case 'L':
        f.writable = true;
        break;
      case 'M':
        f.writable = f.def.len == 10 || f.def.len == 4;
        break;
      default:
        f.writable = false;
    }
    if (!f.readable) f.writable = false;
    if ((f.def.type == 'D' && f.def.len != 8) || (f.def.type == 'L' && f.def.len != 1) ||
        (f.memo && f.def.len != 10 && f.def.len != 4))
      corrupt(path, "field " + f.def.name + " has an impossible length");
    // Decimals must stay below the length: N with length 5 passes with 4 decimals and is refused
    // with 5.
    if ((f.def.type == 'N' || f.def.type == 'F') && (f.def.len > 20 || f.def.dec >= f.def.len))
      corrupt(path, "field " + f.def.name + " has an impossible length or decimals");
    // For types without decimals the stored byte is discarded, so later code finds 0 there.
    if (f.def.type != 'N' && f.def.type != 'F' && f.def.type != 'B') f.def.dec = 0;
    // Other writers leave such tables: they open, and a lookup by the name is an error.
    for (const Field& seen : h.fields)
      if (seen.def.name == f.def.name && std::find(h.repeated.begin(), h.repeated.end(), f.def.name) == h.repeated.end())
        h.repeated.push_back(f.def.name);
    offset += f.def.len;
    h.fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (h.fields.empty()) corrupt(path, "the table has no fields");
  // offset is now 1 plus all field lengths: fields of 10 and 8 bytes need a record length of 19.
  // This equality keeps each field inside its record when decode and encode add f.offset.
  if (offset != h.recordLen) corrupt(path, "the record length does not match the fields");
  // Widened to 64 bits first, since a 32-bit count times the record length can overflow 32 bits. A
  // file longer than this sum is accepted.
  const std::int64_t need = static_cast<std::int64_t>(h.headerLen) +
                            static_cast<std::int64_t>(h.recCount) * h.recordLen;
  if (need > fileSize) {
    // The records would fit behind a header as long as its field list needs:
    // the header length is what is wrong, not the count.
    const int listed = pos + 1 + (h.isVfp() ? kVfpBacklink : 0);
    // With two fields pos ends at 32 + 2 * 32 = 96, so listed is 97, or 360 with the VFP backlink.
    // Both outcomes below raise; the sum only picks the message that names the wrong number.
    const std::int64_t needListed = static_cast<std::int64_t>(listed) + static_cast<std::int64_t>(h.recCount) * h.recordLen;
    if (listed < h.headerLen && needListed <= fileSize)
      corrupt(path, "the header length " + std::to_string(h.headerLen) + " does not match its " +
                        std::to_string(h.fields.size()) + " fields (" + std::to_string(listed) + " expected)");
    corrupt(path, "the header counts " + std::to_string(h.recCount) + " records but the file is shorter");
  }
  // Keeps the whole header, including bytes this parser does not interpret, so that a rewrite can
  // carry them over unchanged.
  h.raw.assign(bytes.data(), static_cast<std::size_t>(h.headerLen));
  return h;
}

// Normalises and checks each definition, assigns its offset, and only then builds the header image
// from the finished list. The result describes an empty table, with recCount 0.
Header newHeader(const Structure& structure, std::uint8_t codePage) {
  Header h;
  std::vector<std::string> names;
  int offset = 1;
  bool memo = false;
  if (structure.empty()) fail(rt::kErrArg, "A table needs at least one field", {});
  if (structure.size() > 255) fail(rt::kErrLimit, "A table holds at most 255 fields", {});
  for (const FieldDef& in : structure) {
    Field f;
    f.def.name = rt::upper(rt::allTrim(in.name));
    f.def.type = rt::upperChar(in.type);
    f.def.len = in.len;
    f.def.dec = in.dec;
    const std::string& n = f.def.name;
    // Ten characters at most, because the eleventh byte of the name must stay NUL: parseHeader
    // rejects a name without it.
    bool okName = !n.empty() && n.size() <= 10 && (rt::isAlphaChar(n[0]) || n[0] == '_');
    for (char c : n)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) okName = false;
    if (!okName) fail(rt::kErrArg, "Impossible field name \"" + in.name + "\"", {});
    for (const auto& seen : names)
      if (seen == n) fail(rt::kErrArg, "Duplicate field name " + n, {});
    names.push_back(n);
    // For D, L and M the length is set here whatever the caller passed; only C, N and F have a
    // length to check.
    switch (f.def.type) {
      case 'C':
        if (f.def.len < 1 || f.def.len > 254) fail(rt::kErrArg, "Field " + n + ": character length must be 1 to 254", {});
        f.def.dec = 0;
        break;
      case 'N': case 'F':
        // Decimals need a point and at least one digit before it: with length 5, three decimals
        // leave room for 9.999, and four are refused.
        if (f.def.len < 1 || f.def.len > 20 || f.def.dec < 0 || (f.def.dec > 0 && f.def.dec > f.def.len - 2))
          fail(rt::kErrArg, "Field " + n + ": impossible numeric length or decimals", {});
        break;
      case 'D': f.def.len = 8; f.def.dec = 0; break;
      case 'L': f.def.len = 1; f.def.dec = 0; break;
      case 'M': f.def.len = 10; f.def.dec = 0; f.memo = true; memo = true; break;
      default:
        fail(rt::kErrArg, std::string("Field ") + n + ": unknown type " + in.type, {});
    }
    f.offset = offset;
    offset += f.def.len;
    h.fields.push_back(std::move(f));
  }
  // The sum includes the deletion flag and has to fit the two bytes that put16 writes.
  if (offset > 65535) fail(rt::kErrLimit, "The record is longer than 65535 bytes", {});
  h.version = memo ? kFoxMemo : kFoxNoMemo;
  h.recordLen = offset;
  h.headerLen = kHeaderSize + kDescriptorSize * static_cast<int>(h.fields.size()) + 1;
  h.codePage = codePage;
  // Zero filling supplies the NUL padding of the names and the value of every byte not set below.
  h.raw.assign(static_cast<std::size_t>(h.headerLen), '\0');
  h.raw[kVersion] = static_cast<char>(h.version);
  put16(h.raw.data() + kHeaderLen, h.headerLen);
  put16(h.raw.data() + kRecordLen, h.recordLen);
  h.raw[kCodePage] = static_cast<char>(codePage);
  char* d = h.raw.data() + kHeaderSize;
  for (const auto& f : h.fields) {
    std::memcpy(d + kFieldName, f.def.name.data(), f.def.name.size());
    d[kFieldType] = f.def.type;
    put32(d + kFieldOffset, static_cast<std::uint32_t>(f.offset));
    d[kFieldLen] = static_cast<char>(f.def.len);
    d[kFieldDec] = static_cast<char>(f.def.dec);
    d += kDescriptorSize;
  }
  *d = kTerminator;
  stampHeader(h, true);
  return h;
}

// Changes only the copy in raw; getting it into the file is up to the caller. Lengths and
// descriptors are left as they are, and without date the earlier update date stays.
void stampHeader(Header& h, bool date) {
  h.raw[kVersion] = static_cast<char>(h.version);
  put32(h.raw.data() + kRecCount, h.recCount);
  h.raw[kFlags] = static_cast<char>(h.flags);
  if (date) {
    const rt::Date today = rt::clock().today();
    // One byte holds the year without its century: 2024 is stored as 24.
    h.raw[kUpdateYmd] = static_cast<char>(today.year() % 100);
    h.raw[kUpdateYmd + 1] = static_cast<char>(today.month());
    h.raw[kUpdateYmd + 2] = static_cast<char>(today.day());
  }
}

// Accepts blanks or NULs, one run of digits, then blanks or NULs again. "       123" gives 123, an
// all-blank pointer gives 0, and "12 4" gives nullopt because the scan stops before the end of the
// field.
std::optional<std::uint32_t> memoBlock(const Field& f, const char* rec) {
  const char* p = rec + f.offset;
  if (f.binaryMemo) return le32(p);
  std::uint64_t n = 0;
  int i = 0;
  const int len = f.def.len;
  while (i < len && (p[i] == ' ' || p[i] == '\0')) ++i;
  // Ten digits can reach 9,999,999,999, which fits the 64-bit n but not the result, so the range
  // is tested once the run has ended.
  for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i) n = n * 10 + static_cast<std::uint64_t>(p[i] - '0');
  while (i < len && (p[i] == ' ' || p[i] == '\0')) ++i;
  if (i < len || n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

void setMemoBlock(const Field& f, char* rec, std::uint32_t block) {
  char* p = rec + f.offset;
  if (f.binaryMemo) {
    put32(p, block);
    return;
  }
  std::memset(p, ' ', static_cast<std::size_t>(f.def.len));
  // Block 0 is left as blanks, which memoBlock reads back as 0.
  if (block == 0) return;
  const std::string s = std::to_string(block);
  // Right-aligned. The largest block, 4294967295, has exactly ten digits and just fills a ten-byte
  // pointer.
  std::memcpy(p + f.def.len - static_cast<int>(s.size()), s.data(), s.size());
}

rt::Value decode(const Field& f, const char* rec, const std::string& file) {
  if (!f.readable) {
    char type[8];
    // Shown in hex because the type byte of a damaged descriptor need not be printable.
    std::snprintf(type, sizeof type, "0x%02X", static_cast<unsigned char>(f.def.type));
    damaged("table", file, "field " + f.def.name + " has a type this engine cannot read (" + type + ", " +
                               std::to_string(f.def.len) + " bytes)");
  }
  const char* p = rec + f.offset;
  const auto len = static_cast<std::size_t>(f.def.len);
  switch (f.def.type) {
    case 'C':
      // Trailing blanks are kept, so the text always has the full field length.
      return rt::Value(std::string(p, len));
    case 'N': case 'F':
      return rt::Value(rt::val(std::string_view(p, len)));
    case 'D': {
      return rt::Value(rt::stod(std::string_view(p, len)));
    }
    case 'L':
      // Any other byte, a blank or a question mark included, reads as false.
      return rt::Value(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
    case 'I':
      // The cast to a signed type restores negative numbers: four 0xFF bytes give -1, not
      // 4294967295.
      if (len == 4) return rt::Value(static_cast<double>(static_cast<std::int32_t>(le32(p))));
      break;
    case 'B':
      if (len == 8) {
        double d;
        // Copied rather than read through a cast pointer, because a field can start at any offset
        // and need not be aligned for a double.
        std::memcpy(&d, p, 8);
        return rt::Value(d);
      }
      break;
    case 'Y':
      if (len == 8) {
        std::int64_t v;
        std::memcpy(&v, p, 8);
        // The stored integer counts ten-thousandths: 12345 stands for 1.2345.
        return rt::Value(static_cast<double>(v) / 10000.0);
      }
      break;
    case 'T':
      if (len == 8) {
        // Only the first four bytes, the day number, are used; the time of day in the other four
        // is dropped. Zero or a negative day gives an empty date.
        const auto jdn = static_cast<std::int32_t>(le32(p));
        return rt::Value(jdn > 0 ? rt::Date::fromDayNumber(jdn) : rt::Date{});
      }
      break;
    default:
      break;
  }
  // Types without a value of their own here, memo pointers among them, come back as raw bytes.
  return rt::Value(std::string(p, len));
}

// Checks that the field is writable, then the value's type, then its width, all before the first
// byte is written, so a refused value leaves the record as it was.
void encode(const Field& f, const rt::Value& v, char* rec, const std::string& fileName) {
  char* p = rec + f.offset;
  const auto len = static_cast<std::size_t>(f.def.len);
  // Only a message needs the table's name.
  const auto of = [&] { return fileName.empty() ? std::string() : " of " + fileName; };
  auto wrongType = [&](const char* want) {
    fail(rt::kErrDataType, "Field " + f.def.name + of() + " takes " + want + ", not a value of type " + v.type(),
         fileName, 0, "put");
  };
  if (!f.writable)
    fail(rt::kErrUnsupported, "Field " + f.def.name + of() + " of type " + f.def.type + " is carried as read only",
         fileName, 0, "put");
  switch (f.def.type) {
    case 'C': {
      if (!v.isText()) wrongType("text");
      const std::string& s = v.text();
      // Only the part that would be cut off matters: "AB   " goes into a field of length 2, while
      // "ABC" raises.
      if (s.size() > len && !rt::isBlank(std::string_view(s).substr(len)))
        fail(rt::kErrDataWidth,
             "Text of " + std::to_string(s.size()) + " characters does not fit field " + f.def.name + " (" +
                 std::to_string(len) + ")",
             fileName, 0, "put");
      const std::size_t n = std::min(s.size(), len);
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
      return;
    }
    case 'N': case 'F': {
      if (!v.isNumber()) wrongType("a number");
      const auto s = rt::fitNumber(v.num(), f.def.len, f.def.dec);
      if (!s)
        fail(rt::kErrDataWidth,
             "Number " + rt::numberText(v.num()) + " does not fit field " + f.def.name + of() + " (" +
                 std::to_string(f.def.len) + "," + std::to_string(f.def.dec) + ")",
             fileName, 0, "put");
      // Copies len bytes, so it relies on fitNumber returning text as wide as the field.
      std::memcpy(p, s->data(), len);
      return;
    }
    case 'D': {
      if (!v.isDate()) wrongType("a date");
      const rt::Date d = v.date();
      // An empty date is given year -1, which sends it to the dtos path together with years that
      // do not fit four digits.
      const int y = d.empty() ? -1 : d.year();
      if (y < 0 || y > 9999) {
        const std::string s = rt::dtos(d);
        std::memcpy(p, s.data(), 8);
        return;
      }
      // What dtos() writes, without a text of its own for every record.
      const int m = d.month(), day = d.day();
      // 7 March 2024 becomes 2 0 2 4 0 3 0 7, written as "20240307".
      const int digits[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, day / 10, day % 10};
      for (int i = 0; i < 8; ++i) p[i] = static_cast<char>('0' + digits[i]);
      return;
    }
    case 'L':
      if (!v.isLogical()) wrongType("a logical");
      p[0] = v.logical() ? 'T' : 'F';
      return;
    // M fields are writable yet end here, because their pointer is set through setMemoBlock and
    // not from a value.
    default:
      fail(rt::kErrUnsupported, "Field " + f.def.name + of() + " is not written by this engine", fileName, 0, "put");
  }
}

}  // namespace db::dbf
