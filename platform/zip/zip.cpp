// The archive class: writing (local header, deflated data, sizes filled in
// afterwards by seeking back, so no data descriptors), reading the directory
// and the comment from the end record, and the file access both share.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_internal.h"

namespace zip {

namespace f = format;
using detail::get16;
using detail::get32;
using detail::put16;
using detail::put32;

namespace {

// One buffer size for file reads and compressor output; 65536 bytes also fits zlib's 32-bit
// lengths, so the casts to uInt lose nothing.
constexpr std::size_t kChunk = 1 << 16;

// The first call only measures and the second fills. Lengths are passed explicitly, so no
// terminator is counted in n; empty text returns early because the API rejects a zero length.
std::string wideToUtf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring utf8ToWide(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// Both sides are widened before the comparison so that letters outside ASCII fold too. An empty
// prefix matches nothing, which keeps entryName from treating every path as lying below an empty
// folder.
bool startsWithCaseBlind(std::string_view s, std::string_view prefix) {
  if (prefix.empty() || s.size() < prefix.size()) return false;
  std::wstring a = rt::ansiToWide(s.substr(0, prefix.size())), b = rt::ansiToWide(prefix);
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The stored name of a path: relative to the current folder, "/" between
// folders; "" when none can be made (empty, or a ".." that would climb out).
std::string entryName(std::string_view path, bool& utf8) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  std::string here = rt::currentFolder();
  if (startsWithCaseBlind(p, here)) {
    p.erase(0, here.size());
  } else if (p.size() >= 2 && p[1] == ':') {
    // "C:\data\a.dbf" becomes "\data\a.dbf"; the leading backslash only yields an empty part,
    // which the loop below skips.
    p.erase(0, 2);
  } else if (p.rfind("\\\\", 0) == 0) {  // \\server\share\rest
    // With "\\srv\pub\x\a.dbf", server is 5 and share is 9, leaving "\x\a.dbf". A path that ends
    // at the share leaves nothing, so its name comes out empty and addfile refuses it.
    std::size_t server = p.find('\\', 2);
    std::size_t share = server == std::string::npos ? server : p.find('\\', server + 1);
    p = share == std::string::npos ? "" : p.substr(share);
  }
  std::string name;
  std::size_t i = 0;
  // The last part ends at p.size(), which sets i one past it and ends the loop. ".\STR\\a.dbf"
  // gives "STR/a.dbf"; any ".." part rejects the whole path, even one that would stay inside.
  while (i <= p.size()) {
    std::size_t j = p.find('\\', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") return {};
    if (!part.empty() && part != ".") name += (name.empty() ? "" : "/") + part;
    i = j + 1;
  }
  // Tested on the ANSI bytes, before conversion. Pure ASCII reads the same in UTF-8, so such names
  // need neither conversion nor the flag.
  utf8 = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return utf8 ? wideToUtf8(rt::ansiToWide(name)) : name;
}

// DOS date and time of a listing's entry, clamped to 1980..2107.
void dosStamp(const rt::DirEntry& e, std::uint16_t& date, std::uint16_t& time) {
  int y = e.date.empty() ? 1980 : e.date.year();
  int h = 0, m = 0, s = 0;
  // Expects "HH:MM:SS" with digits at 0, 3 and 6; a shorter text leaves the time at midnight.
  if (e.time.size() >= 8) {
    h = std::stoi(e.time.substr(0, 2));
    m = std::stoi(e.time.substr(3, 2));
    s = std::stoi(e.time.substr(6, 2));
  }
  // The DOS year is an offset from 1980, so earlier or absent dates become 1 January 1980,
  // midnight.
  if (y < 1980 || e.date.empty()) {
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  if (y > 2107) {
    // Seven bits of year end at 127, that is 2107; later dates become its last moment, 23:59:58.
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // 15 March 2024 packs as (44 << 9) | (3 << 5) | 15 = 22639. Seconds are stored halved, so
  // 13:45:31 gives 28079 and reads back as 13:45:30.
  date = static_cast<std::uint16_t>(((y - 1980) << 9) | (e.date.month() << 5) | e.date.day());
  time = static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2));
}

std::uint32_t dosAttributes(const std::string& letters) {
  std::uint32_t a = 0;
  if (letters.find('R') != std::string::npos) a |= 0x01;
  if (letters.find('H') != std::string::npos) a |= 0x02;
  if (letters.find('S') != std::string::npos) a |= 0x04;
  if (letters.find('A') != std::string::npos) a |= f::kDosArchive;
  return a;
}

// Translates a failed deflateInit2. zlib reports bad parameters as Z_STREAM_ERROR, and the level
// is the only parameter addfile varies, hence kBadLevel.
int fromZlib(int code) {
  switch (code) {
    case Z_MEM_ERROR: return kNoMemory;
    case Z_BUF_ERROR: return kBufferTooSmall;
    case Z_STREAM_ERROR: return kBadLevel;
    default: return kWriteFailed;
  }
}

// These two flag bits only inform about the effort spent; inflating does not depend on them.
// Levels 3 to 7 leave both clear, the normal setting.
std::uint16_t levelFlags(int level) {
  if (level >= 8) return 1u << 1;  // maximum
  if (level == 2) return 1u << 2;  // fast
  if (level == 1) return 3u << 1;  // super fast
  return 0;
}

// Only a to z change, so the multi-byte sequences of a UTF-8 name stay intact. Names differing
// only in the case of other letters therefore count as different.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// --- file access -------------------------------------------------------------------

namespace detail {

std::unique_ptr<rt::OsFile> openRead(std::string_view path) {
  int err = 0;
  return rt::openFile(path, rt::FileAccess::Read, rt::FileSharing::Shared, &err);
}

std::unique_ptr<rt::OsFile> create(std::string_view path) {
  int err = 0;
  return rt::createFile(path, rt::FileSharing::Exclusive, &err);
}

// The source must be closed first, since create opens it exclusively. Write-through makes the call
// return only once the move has reached the disk.
bool replaceFile(std::string_view from, std::string_view to) {
  return MoveFileExW(rt::ansiToWide(from).c_str(), rt::ansiToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// For "k.zip" in process 1234 this gives "k.zip.1234.part". Being in the same folder keeps the
// final move a rename on one volume, and the process number keeps two programs writing the same
// archive apart.
std::string scratchName(std::string_view path) {
  return std::string(path) + "." + std::to_string(GetCurrentProcessId()) + ".part";
}

// The fields the local and central headers share, from "version needed" to
// the name's length, in the same order.
void putShared(std::string& h, const Entry& e) {
  put16(h, e.method == f::kMethodStored ? f::kNeedStored : f::kNeedDeflate);
  put16(h, e.flags);
  put16(h, static_cast<std::uint32_t>(e.method));
  put16(h, e.dosTime);
  put16(h, e.dosDate);
  // In a local header this field falls at offset 14: four signature bytes and five 16-bit fields
  // precede it. addfile seeks there to fill in the CRC and sizes, so the order here must not
  // change.
  put32(h, e.crc32);
  put32(h, static_cast<std::uint32_t>(e.compressedSize));
  put32(h, static_cast<std::uint32_t>(e.size));
  put16(h, static_cast<std::uint32_t>(e.name.size()));
}

// Needs 20 readable bytes from flags on. The name length that follows is left to the caller, which
// also needs the lengths beside it.
void readShared(const unsigned char* flags, Entry& e) {
  e.flags = get16(flags);
  e.method = get16(flags + 2);
  e.dosTime = get16(flags + 4);
  e.dosDate = get16(flags + 6);
  e.crc32 = get32(flags + 8);
  e.compressedSize = get32(flags + 12);
  e.size = get32(flags + 16);
  e.utf8 = (e.flags & f::kFlagUtf8) != 0;
}

// addfile writes this before the data, while the CRC and both sizes are still zero. The length
// depends only on the name, so the later patch fits exactly over the zeros.
std::string localHeader(const Entry& e) {
  std::string h;
  put32(h, f::kLocalSig);
  putShared(h, e);
  put16(h, 0);  // extra
  return h + e.name;
}

std::string centralHeader(const Entry& e) {
  std::string h;
  put32(h, f::kCentralSig);
  put16(h, f::kMadeBy);
  putShared(h, e);
  put16(h, 0);  // extra
  put16(h, 0);  // entry comment
  put16(h, 0);  // disk
  put16(h, 0);  // internal attributes
  put32(h, e.externalAttributes);
  put32(h, static_cast<std::uint32_t>(e.localHeaderOffset));
  return h + e.name;
}

// The count appears twice, for this disk and for the whole archive; they are equal because the
// archive is a single file.
std::string endRecord(std::uint32_t entries, std::uint64_t dirSize, std::uint64_t dirOffset, std::string_view comment) {
  std::string h;
  put32(h, f::kEndSig);
  put16(h, 0);
  put16(h, 0);
  put16(h, entries);
  put16(h, entries);
  put32(h, static_cast<std::uint32_t>(dirSize));
  put32(h, static_cast<std::uint32_t>(dirOffset));
  put16(h, static_cast<std::uint32_t>(comment.size()));
  return h + std::string(comment);
}

}  // namespace detail

// The slashes are turned only after decoding, so the result is a path the file layer can take
// directly.
std::string Entry::path1250() const {
  std::string p = utf8 ? rt::wideToAnsi(utf8ToWide(name)) : rt::oemToAnsi(name);
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// An empty file gives 0, while a read that fails midway gives nullopt rather than the CRC of the
// part read so far.
std::optional<std::uint32_t> fileCrc32(std::string_view path) {
  int h = rt::fileOpen(path, rt::kOpenRead);
  if (h < 0) return std::nullopt;
  std::vector<unsigned char> buf(kChunk);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    std::int64_t got = rt::fileRead(h, buf.data(), buf.size());
    if (got < 0) {
      rt::fileClose(h);
      return std::nullopt;
    }
    if (got == 0) break;
    crc = crc32(crc, buf.data(), static_cast<uInt>(got));
  }
  rt::fileClose(h);
  return static_cast<std::uint32_t>(crc);
}

// --- the archive object -----------------------------------------------------------

struct ZIPLIBZIP::Writer {
  // The file discard erases unless saved is set.
  std::string scratch;
  // Open from the start of the archive until save closes it for the rename.
  std::unique_ptr<rt::OsFile> file;
  std::uint64_t end = 0;  // where the next entry starts; bytes past it are dropped
  std::set<std::string> names;  // upper-cased ASCII: Windows unpacks names case-blind
  // Set only after the rename has succeeded. From then on addfile and save refuse, and discard has
  // no scratch file to erase.
  bool saved = false;
};

ZIPLIBZIP::~ZIPLIBZIP() { close(); }

bool ZIPLIBZIP::keepGoing() { return !(checkevents && checkevents()); }

// The flag and name are copied out because the writer goes first: deleting it closes the
// exclusively opened file, and only then can the file be erased.
void ZIPLIBZIP::discard() {
  if (!writer_) return;
  bool saved = writer_->saved;
  std::string scratch = writer_->scratch;
  delete writer_;
  writer_ = nullptr;
  if (!saved) rt::fileErase(scratch);
}

// Entries, comment and path stay readable after this; the next open clears or replaces them.
void ZIPLIBZIP::close() {
  discard();
  mode_ = 0;
}

// Whatever was open is given up first, so an unsaved archive is lost even when this open then
// fails.
bool ZIPLIBZIP::open(std::string_view path, int mode) {
  close();
  path_ = std::string(path);
  comment_.clear();
  entries_.clear();
  damaged_ = false;
  if (mode == kModeCreate) {
    auto w = std::make_unique<Writer>();
    w->scratch = detail::scratchName(path);
    w->file = detail::create(w->scratch);
    if (!w->file) return false;
    // Until here the unique_ptr frees the writer if the file can't be created; from now on writer_
    // owns it and discard deletes it.
    writer_ = w.release();
    mode_ = kModeCreate;
    return true;
  }
  if (mode != kModeRead) return false;
  if (readDirectory()) {
    mode_ = kModeRead;
    return true;
  }
  // Only damage is handed over. A file that can't be opened, spans disks or needs ZIP64 leaves
  // damaged_ false and fails at once.
  if (!damaged_ || !oncorruption || !oncorruption(*this)) return false;
  if (mode_ == kModeRead) return true;  // the handler's fix reopened it
  // One more reading after the handler; if it fails too, the handler is not asked again.
  if (!readDirectory()) return false;
  mode_ = kModeRead;
  return true;
}

// All progress is kept in locals, and w.end, the names and the entries change only in the last
// lines. A return before that leaves stray bytes past w.end, which the next add or save writes
// over.
int ZIPLIBZIP::addfile(std::string_view path) {
  if (mode_ != kModeCreate || !writer_ || writer_->saved) return kNotWriting;
  Writer& w = *writer_;
  const int level = compressionFactor;
  if (level < 0 || level > 9) return kBadLevel;
  Entry e;
  e.name = entryName(path, e.utf8);
  if (e.name.empty() || e.name.size() > 0xFFFF || w.names.count(upperAscii(e.name))) return kBadName;
  if (entries_.size() >= f::kMaxEntries) return kTooLarge;
  std::vector<rt::DirEntry> listed = rt::directory(path, "HS");
  if (listed.size() != 1 || listed[0].isFolder()) return kCannotRead;
  // Checked early to spare the work, and again during the copy, since the file may grow after it
  // was listed.
  if (static_cast<std::uint64_t>(listed[0].size) > f::kMax32 || w.end > f::kMax32) return kTooLarge;
  dosStamp(listed[0], e.dosDate, e.dosTime);
  e.externalAttributes = dosAttributes(listed[0].attributes);
  // Deflating nothing would still produce a few bytes, so an empty file is stored, as is
  // everything at level 0.
  e.method = listed[0].size == 0 || level == 0 ? f::kMethodStored : f::kMethodDeflate;
  e.flags = static_cast<std::uint16_t>((e.utf8 ? f::kFlagUtf8 : 0) | (e.method == f::kMethodDeflate ? levelFlags(level) : 0));
  e.localHeaderOffset = w.end;

  int src = rt::fileOpen(path, rt::kOpenRead);
  if (src < 0) return kCannotRead;
  // Closes the source on each of the many returns below.
  struct Closer {
    int h;
    ~Closer() { rt::fileClose(h); }
  } closer{src};

  std::string header = detail::localHeader(e);
  std::uint64_t at = w.end;
  if (!w.file->writeAt(at, header.data(), header.size())) return kWriteFailed;
  at += header.size();
  const std::uint64_t dataStart = at;

  z_stream z{};
  bool deflating = e.method == f::kMethodDeflate;
  if (deflating) {
    // Negative window bits ask for raw deflate with a 32 KB window and no zlib header or checksum,
    // which is what a ZIP entry holds.
    int rc = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return fromZlib(rc);
  }
  // Set up only after deflateInit2 has succeeded; for a stored file the pointer is null and
  // nothing is ended.
  struct Ender {
    z_stream* z;
    ~Ender() {
      if (z) deflateEnd(z);
    }
  } ender{deflating ? &z : nullptr};

  std::vector<unsigned char> in(kChunk), out(kChunk);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t done = 0;
  const std::string pathText(path);
  // Hands the compressor's output to the archive until it asks for more input.
  auto pump = [&](int flush) -> int {
    for (;;) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return kWriteFailed;
      std::size_t have = out.size() - z.avail_out;
      if (have && !w.file->writeAt(at, out.data(), have)) return kWriteFailed;
      at += have;
      if (flush != Z_FINISH) {
        // Room left in the buffer means deflate has taken all its input. If output fills it
        // exactly, one more round may return Z_BUF_ERROR with no bytes, which ends here as
        // success.
        if (z.avail_out != 0) return kAdded;
      } else if (rc == Z_STREAM_END) {
        return kAdded;
      } else if (rc == Z_BUF_ERROR && have == 0) {
        return kBufferTooSmall;
      }
    }
  };
  for (;;) {
    // Asked first with 0 bytes done and once more after the last block, before the read that finds
    // the end of the file.
    if ((CancelAdd && CancelAdd(pathText, static_cast<std::int64_t>(done), listed[0].size) != 0) || !keepGoing())
      return kCancelled;
    std::int64_t got = rt::fileRead(src, in.data(), in.size());
    if (got < 0) return kCannotRead;
    if (got == 0) break;
    crc = crc32(crc, in.data(), static_cast<uInt>(got));
    done += static_cast<std::uint64_t>(got);
    if (done > f::kMax32) return kTooLarge;
    if (deflating) {
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
      if (int rc = pump(Z_NO_FLUSH); rc != kAdded) return rc;
    } else {
      if (!w.file->writeAt(at, in.data(), static_cast<std::size_t>(got))) return kWriteFailed;
      at += static_cast<std::uint64_t>(got);
    }
  }
  if (deflating) {
    z.next_in = nullptr;
    z.avail_in = 0;
    if (int rc = pump(Z_FINISH); rc != kAdded) return rc;
  }
  // The compressed size has its own check because data that won't deflate grows slightly; at is
  // also the offset the next header or the directory would get.
  if (at > f::kMax32) return kTooLarge;
  e.crc32 = static_cast<std::uint32_t>(crc);
  e.size = done;
  e.compressedSize = at - dataStart;
  unsigned char fields[12];
  detail::set32(fields, e.crc32);
  detail::set32(fields + 4, static_cast<std::uint32_t>(e.compressedSize));
  detail::set32(fields + 8, static_cast<std::uint32_t>(e.size));
  // Overwrites the 12 zero bytes of CRC, compressed size and size in the local header, now that
  // they are known.
  if (!w.file->writeAt(e.localHeaderOffset + 14, fields, sizeof fields)) return kWriteFailed;
  // From here the file belongs to the archive. The name is recorded before the entry is moved
  // from.
  w.end = at;
  w.names.insert(upperAscii(e.name));
  entries_.push_back(std::move(e));
  return kAdded;
}

bool ZIPLIBZIP::save(std::string_view comment) {
  if (mode_ != kModeCreate || !writer_ || writer_->saved) return false;
  if (comment.size() > static_cast<std::size_t>(f::kMaxComment)) return false;
  Writer& w = *writer_;
  std::string dir;
  for (const Entry& e : entries_) dir += detail::centralHeader(e);
  if (w.end + dir.size() > f::kMax32) return false;
  // The directory starts at w.end, the end of the last complete entry, so leftovers of a failed
  // add are overwritten.
  std::string tail = dir + detail::endRecord(static_cast<std::uint32_t>(entries_.size()), dir.size(), w.end, comment);
  if (!keepGoing()) return false;
  // Truncating removes leftovers that reach beyond the end record, which must come last in the
  // file. Flushing before the rename keeps the final name from pointing at data not yet on disk.
  if (!w.file->writeAt(w.end, tail.data(), tail.size()) || !w.file->truncate(w.end + tail.size()) ||
      !w.file->flush())
    return false;
  // The scratch file is held exclusively and could not be renamed while open.
  w.file.reset();
  if (!detail::replaceFile(w.scratch, path_)) return false;
  w.saved = true;
  comment_ = std::string(comment);
  return true;
}

bool ZIPLIBZIP::readDirectory() {
  damaged_ = false;
  entries_.clear();
  comment_.clear();
  auto file = detail::openRead(path_);
  if (!file) return false;
  const std::int64_t size = file->size();
  // The end record begins at most 22 + 65535 = 65557 bytes before the end, so nothing earlier
  // needs searching.
  const std::int64_t tailSize = std::min<std::int64_t>(size, f::kEndSize + f::kMaxComment);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  if (size < f::kEndSize || !detail::readExact(*file, static_cast<std::uint64_t>(size - tailSize), tail.data(), tail.size())) {
    // A file under 22 bytes, even an empty one, counts as damaged and so reaches oncorruption.
    damaged_ = size >= 0;
    return false;
  }
  const std::int64_t base = size - tailSize;
  // The end record is the last signature whose comment reaches the end of the
  // file and whose directory lies just before it: a comment may hold "PK\5\6".
  for (std::int64_t i = tailSize - f::kEndSize; i >= 0; --i) {
    const unsigned char* r = tail.data() + i;
    if (get32(r) != f::kEndSig) continue;
    const std::uint16_t commentLen = get16(r + 20);
    // In a 1000-byte file with a 14-byte comment the record must start at 964, as 964 + 22 + 14 =
    // 1000.
    if (i + f::kEndSize + commentLen != tailSize) continue;
    const std::int64_t at = base + i;
    const std::uint32_t dirSize = get32(r + 12), dirOffset = get32(r + 16);
    // A ZIP64 locator is 20 bytes long and stands directly before the end record.
    const bool zip64 = at >= 20 && [&] {
      unsigned char loc[4];
      return detail::readExact(*file, static_cast<std::uint64_t>(at - 20), loc, 4) && get32(loc) == f::kZip64LocatorSig;
    }();
    if (zip64) return false;  // not written by us, not read either
    // Added in 64 bits so that large fields can't wrap around to a match. Passing also bounds
    // dirSize by the file's size before the buffer below is allocated.
    if (static_cast<std::int64_t>(dirOffset) + dirSize != at) continue;
    if (get16(r + 4) != 0 || get16(r + 6) != 0 || get16(r + 8) != get16(r + 10)) return false;  // disks
    const std::uint16_t count = get16(r + 10);
    std::vector<unsigned char> dir(dirSize);
    // Once a record has matched, a fault in its directory ends the search as damage; earlier
    // signatures are not tried.
    if (!detail::readExact(*file, dirOffset, dir.data(), dir.size())) break;
    std::size_t p = 0;
    std::vector<Entry> found;
    bool ok = true;
    while (ok && found.size() < count) {
      // The size test comes first, so dir[p] is read only when a whole fixed header fits.
      if (p + f::kCentralSize > dir.size() || get32(&dir[p]) != f::kCentralSig) {
        ok = false;
        break;
      }
      const unsigned char* c = &dir[p];
      Entry e;
      detail::readShared(c + 8, e);
      const std::size_t n = get16(c + 28), m = get16(c + 30), k = get16(c + 32);
      e.externalAttributes = get32(c + 38);
      e.localHeaderOffset = get32(c + 42);
      if (p + f::kCentralSize + n + m + k > dir.size()) {
        ok = false;
        break;
      }
      e.name.assign(reinterpret_cast<const char*>(c + f::kCentralSize), n);
      p += f::kCentralSize + n + m + k;
      // The local header must be there, under the same name, with its data before the directory.
      unsigned char local[f::kLocalSize];
      std::string localName(n, '\0');
      // The local extra length is read from the local header because it may differ from the
      // central one. Only names and positions are compared here; the data's CRC is not.
      if (!detail::readExact(*file, e.localHeaderOffset, local, sizeof local) || get32(local) != f::kLocalSig ||
          get16(local + 26) != n || !detail::readExact(*file, e.localHeaderOffset + f::kLocalSize, localName.data(), n) ||
          localName != e.name ||
          e.localHeaderOffset + f::kLocalSize + n + get16(local + 28) + e.compressedSize > dirOffset) {
        ok = false;
        break;
      }
      found.push_back(std::move(e));
    }
    // The entries must use up the directory exactly; bytes left over count as damage too.
    if (!ok || p != dir.size()) break;
    // Filled in only after every check, so a failed read leaves the entries and comment empty.
    entries_ = std::move(found);
    comment_.assign(reinterpret_cast<const char*>(r + f::kEndSize), commentLen);
    return true;
  }
  damaged_ = true;
  return false;
}

}  // namespace zip
