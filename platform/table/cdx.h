// Compound index files: a directory of named tags, each a B-tree of
// fixed-length keys with record numbers, in 512-byte pages. The work areas
// drive it; the keys come to it already encoded (see the encoders below).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/osfile.h"

namespace db::cdx {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

struct TagInfo {
  std::string name;      // upper case
  std::string keyExpr;
  std::string forExpr;   // empty: every record
  bool descending = false;
  bool unique = false;
  KeyType type = KeyType::Character;
  int keyLen = 0;
};

struct Entry {
  std::string key;  // keyLen bytes
  std::uint32_t recno = 0;
};

namespace detail {
struct WalkState;
class CdxFile;
}  // namespace detail

// A walk through one tag: the entry it stands on and what it met since its
// pass began (first, last or seek; a change of direction, or a change of
// the tag by anybody, begins a new one). Within one pass a walk visits no
// page twice and no record twice: either is a damaged file.
class Walk {
 public:
  Walk();
  ~Walk();
  Walk(Walk&&) noexcept;
  Walk& operator=(Walk&&) noexcept;
  // The entry it stands on; key empty and recno 0 when it stands nowhere.
  const Entry& at() const;
  // Stands on (key, recno) by value only: the next step looks for its place
  // anew, in a new pass (key and recno need not be an entry of the tag).
  void placeAt(std::string_view key, std::uint32_t recno);
  void clear();  // stands nowhere

 private:
  friend class detail::CdxFile;
  std::unique_ptr<detail::WalkState> s_;
};

// Hands the keys of a table's records to a tag build.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual std::uint32_t recordCount() = 0;
  // The encoded key of record recno into out; false when the record does not
  // pass the tag's for-condition.
  virtual bool key(std::uint32_t recno, std::string& out) = 0;
};

class IndexFile {
 public:
  virtual ~IndexFile() = default;

  // A damaged or foreign file is a runtime error (kErrCorruption) that names
  // the file, and table, the path of the table it indexes, when one is given.
  static std::unique_ptr<IndexFile> open(std::unique_ptr<rt::OsFile> file, std::string table = {});
  // A new, empty compound file (table as for open).
  static std::unique_ptr<IndexFile> create(std::unique_ptr<rt::OsFile> file, std::string table = {});

  virtual const std::string& path() const = 0;
  virtual std::vector<TagInfo> tags() = 0;
  virtual int findTag(std::string_view name) = 0;  // letter case ignored; -1 when absent
  // The file does not record a tag's key type: the caller, which evaluates the
  // key expression, tells it (character keys are ordered by the collation,
  // others byte by byte). Until then the type is guessed from the keys.
  virtual void setKeyType(int tag, KeyType type) = 0;

  // Builds a tag from every record (replacing a tag of the same name), in
  // bounded memory whatever the table's size. Returns the tag's number.
  virtual int buildTag(const TagInfo& info, KeySource& keys) = 0;
  // Empties every tag (zap), or rebuilds one from keys. A tree that may be
  // damaged (trustOld false: a change of it was interrupted) is not read:
  // its pages stay unused until the next full rebuild.
  virtual void clearTags() = 0;
  virtual void rebuildTag(int tag, KeySource& keys, bool trustOld = true) = 0;

  // Key maintenance, one entry at a time. remove takes out the entry of recno
  // under key; in a numeric tag, when there is none, the record's entry whose
  // key agrees with key (numberKeysAgree) goes instead. Neither there: nothing changes.
  virtual void insert(int tag, std::string_view key, std::uint32_t recno) = 0;
  virtual void remove(int tag, std::string_view key, std::uint32_t recno) = 0;

  // Navigation in the tag's own order (a descending tag runs from its
  // greatest key down). Keys equal under the collation keep record order.
  virtual std::optional<Entry> first(int tag) = 0;
  virtual std::optional<Entry> last(int tag) = 0;
  virtual std::optional<Entry> next(int tag, const Entry& from) = 0;
  virtual std::optional<Entry> prev(int tag, const Entry& from) = 0;
  // Walks: first and last begin a pass on the tag's first (last) entry,
  // false when the tag is empty; step goes to the next entry (the previous
  // with back), false at the end with w unchanged. A step allocates nothing.
  // A step from a place given by value (placeAt) goes from the entry of that
  // record under that key, or, in a numeric tag, from the record's entry whose
  // key agrees with it (numberKeysAgree); from the place by value otherwise.
  // A damaged tree (a loop, a broken sibling chain, keys out of order, a
  // record met twice, a node other than the root without entries) is a
  // runtime error naming the file and the tag.
  virtual bool first(int tag, Walk& w) = 0;
  virtual bool last(int tag, Walk& w) = 0;
  virtual bool step(int tag, Walk& w, bool back) = 0;
  // The first entry, in the tag's order, whose key begins with key (which may
  // be shorter than the tag's keys); with last, the last such entry. When none
  // matches: exact is false and the entry is where the key would stand (the
  // next one in the tag's order), or nullopt at the end.
  struct SeekResult {
    std::optional<Entry> entry;
    bool exact = false;
  };
  virtual SeekResult seek(int tag, std::string_view key, bool last) = 0;
  // The same, and w stands on the entry found, in a new pass (nowhere when none).
  virtual SeekResult seek(int tag, std::string_view key, bool last, Walk& w) = 0;

  // Shared use: changes happen between beginWrite and endWrite under the
  // file's lock; cached pages are dropped when another writer changed the file.
  virtual bool beginWrite() = 0;  // false when the lock could not be had
  virtual void endWrite() = 0;    // writes what waits, then releases the lock
  virtual void refresh() = 0;     // before reads in a shared table
  // Changed pages waiting in memory, and the change counter, reach the file
  // (the lock of a shared write stays).
  virtual void writePending() = 0;
  virtual void flush() = 0;       // writePending, then the file to the disk
};

// --- key encodings -----------------------------------------------------------------

// Character keys: the 852 bytes, blank-padded or cut to len. Their order is the
// run's collation (compareKeys); the bytes themselves stay raw.
std::string charKey(std::string_view text, int len);
// Numbers and dates: 8 bytes that sort in plain byte order.
std::string numberKey(double n);
// The number an 8-byte number key holds (numberKey read back; 0 for a key of another length).
double keyNumber(std::string_view key);
std::string dateKey(rt::Date d);
std::string logicalKey(bool b);
// Order of two keys of one type (character keys over the collation's weights).
int compareKeys(KeyType type, std::string_view a, std::string_view b);
// Whether two number keys stand for one number read to 15 significant digits:
// equal, or apart by no more than half a unit of the 15th digit (and the
// doubles' own rounding). Another engine that reads a field's text to 15
// digits keys "999999999999.9999" as 1e12, where this one reads the double
// nearest to the text.
bool numberKeysAgree(std::string_view a, std::string_view b);

}  // namespace db::cdx
