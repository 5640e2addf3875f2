// Our own ZIP archive class over zlib: writes a new archive of deflated files
// with an archive comment, reads an existing one's entries and comment, and
// salvages the intact entries of a damaged one. Paths are 1250 as the file
// layer takes them; the comment's bytes are stored as given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zip {

// What addfile gives: 0 when the file was added, a negative code otherwise.
enum AddResult : int {
  kAdded = 0,
  kCannotRead = -1,      // the file is missing, held exclusively, or a read failed
  kBadLevel = -2,        // a wrong compression factor (outside 0..9)
  kNotWriting = -3,      // no archive is open in mode 1
  kNoMemory = -4,        // no free memory
  kBufferTooSmall = -5,  // the compressor's output buffer was too small
  kWriteFailed = -6,     // the archive could not be written (disk full, ...)
  kCancelled = -7,       // CancelAdd or checkevents asked to stop
  kBadName = -8,         // no usable entry name ("..", empty), or the name is taken
  kTooLarge = -9,        // beyond 4 GB or 65534 entries: this layer writes no ZIP64
};

// Open modes.
inline constexpr int kModeCreate = 1;  // write a new archive
inline constexpr int kModeRead = 4;    // read an existing archive

struct Entry {
  std::string name;  // as stored: "/" between folders; UTF-8 when utf8, else OEM 852
  bool utf8 = false;
  int method = 0;    // 0 stored, 8 deflated
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint16_t dosTime = 0, dosDate = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t localHeaderOffset = 0;
  bool isFolder() const { return !name.empty() && name.back() == '/'; }
  // The name as a relative Windows path in 1250 ("STR\a.dbf").
  std::string path1250() const;
};

// The archive object. One archive at a time; open again or close to let go.
class ZIPLIBZIP {
 public:
  ZIPLIBZIP() = default;
  ~ZIPLIBZIP();  // closes; an archive written but not saved is discarded

  // Asked between blocks of every add, save and fix; true stops the work
  // (an add then gives kCancelled, fix fails).
  std::function<bool()> checkevents;
  // Asked before each block of an add with (path, bytes done, file size);
  // non-zero stops that add with kCancelled.
  std::function<int(const std::string& path, std::int64_t done, std::int64_t total)> CancelAdd;
  // Asked before each entry's data is read back (by fix) with (entry name,
  // target, bytes done, entry size); true stops the reading.
  std::function<bool(const std::string& name, const std::string& target, std::int64_t done,
                     std::int64_t total)>
      CancelExtract;
  // Called by open in mode 4 when the archive's directory is damaged; when it
  // returns true (the archive was repaired, as fix does), open reads it again.
  std::function<bool(ZIPLIBZIP& archive)> oncorruption;

  // Compression factor of the adds: 0 stores, 1..9 deflate (6 by default).
  int compressionFactor = 6;

  // Mode 1: starts a new archive at path. It is written under a scratch name
  // beside it and takes the final name only when save succeeds, so a file of
  // that name stays as it is until then. Mode 4: reads the archive's
  // directory and comment; a damaged one goes to oncorruption first. False
  // when the file cannot be created or read, is not a ZIP archive (and not
  // repaired), spans disks or needs ZIP64; another mode gives false too.
  bool open(std::string_view path, int mode);

  // Mode 1: adds one file by its path (1250). The entry name is the path
  // relative to the current folder (".\STR\a.dbf" and "STR\a.dbf" give
  // "STR/a.dbf"); an absolute path elsewhere loses its drive or server part.
  // ASCII names are stored as spelled, others as UTF-8 with flag bit 11.
  // Empty files are stored, others deflated with their DOS time and
  // attributes. On failure nothing of the file stays in the archive.
  int addfile(std::string_view path);

  // Mode 1: writes the directory and the end record with comment (at most
  // 65535 bytes, stored as given), then gives the archive its final name,
  // replacing a file of that name. True when the archive is complete; on
  // false nothing was renamed and close discards the scratch file.
  bool save(std::string_view comment);

  // Lets go of the archive; in mode 1 without a successful save the scratch
  // file is deleted and the path is left as it was.
  void close();

  // Mode 4: the archive comment's bytes ("" when none).
  const std::string& fileComment() const { return comment_; }
  // The entries read (mode 4) or added so far (mode 1), in directory order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The path given to the last open.
  const std::string& path() const { return path_; }

  // Repairs the archive of the last open: every entry whose local header and
  // data check out (method, sizes, CRC-32) is copied into a new, valid
  // archive that keeps the comment when its end record is found; that
  // archive then replaces the damaged file and is open in mode 4. False,
  // with the file left untouched, when no entry can be salvaged or the new
  // archive cannot be written.
  bool fix();

  ZIPLIBZIP(const ZIPLIBZIP&) = delete;
  ZIPLIBZIP& operator=(const ZIPLIBZIP&) = delete;

 private:
  struct Writer;
  bool readDirectory();  // true: read; false with damaged_ telling why
  void discard();
  bool keepGoing();

  int mode_ = 0;
  std::string path_, comment_;
  std::vector<Entry> entries_;
  bool damaged_ = false;
  Writer* writer_ = nullptr;
};

// CRC-32 of a whole file (zlib's, as ZIP entries carry it), nullopt when it
// cannot be read. For comparing files with an archive's entries.
std::optional<std::uint32_t> fileCrc32(std::string_view path);

}  // namespace zip
