// One open table of this process: its DBF, FPT and index files, one handle
// each, shared by every work area on it (a second handle would lock the
// first out). Records are read and written here; appends of an exclusive
// table are gathered in a tail buffer that reaches the disk before the
// header's count does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/table/format/locks.h"
#include "platform/table/cdx.h"
#include "platform/table/expr.h"
#include "platform/table/format/dbf_format.h"
#include "platform/table/format/fpt.h"
#include "platform/rt/osfile.h"

namespace db {

class TableFile;

// The value of alias->field in another work area (key and filter
// expressions); engine.cpp provides it.
rt::Value foreignFieldValue(const std::string& alias, const std::string& field);

// Key expressions of the tags see the record being keyed.
class RecordScope : public ExprScope {
 public:
  explicit RecordScope(TableFile& t) : t_(t) {}
  int resolve(std::string_view alias, std::string_view field) override;
  rt::Value value(int handle) override;
  const char* rec = nullptr;

 private:
  TableFile& t_;
  std::vector<std::pair<std::string, std::string>> foreign_;  // alias, field
};

// Keys made of fields and a few functions are built from the record bytes
// without the evaluator (the hot loop of index builds and appends).
struct KeyPart {
  enum Kind { Field, Dtos, Str, Upper, Left } kind = Field;
  int field = 0;
  int width = 0, dec = 0;
};

struct Tag {
  cdx::IndexFile* bag = nullptr;
  std::vector<KeyPart> plan;  // empty: evaluate the expression
  int number = 0;
  cdx::TagInfo info;
  std::unique_ptr<Expr> key;      // null when the expression is beyond this engine
  std::unique_ptr<Expr> forCond;
  // Key and for-condition are made from the record alone: this engine
  // evaluates them and the key reads no other area (set by addBag).
  bool fromRecord = false;
  // Keys of records appended in this exclusive session that the tree does
  // not hold yet (TableFile::applyPending).
  std::string pendingKeys;
  std::vector<std::uint32_t> pendingRecnos;
};

struct Bag {
  std::unique_ptr<cdx::IndexFile> file;
  std::string path;
  bool structural = false;
};

class TableFile {
 public:
  // Opens the files; errors are raised (osError 32 when held elsewhere).
  static std::shared_ptr<TableFile> open(const std::string& path, bool shared, bool readOnly);
  ~TableFile();

  const std::string& path() const { return path_; }
  const dbf::Header& header() const { return h_; }
  bool shared() const { return shared_; }
  bool readOnly() const { return readOnly_; }
  std::uint32_t count() const { return diskCount_ + tailCount_; }
  std::uint32_t refreshCount();  // shared: the count from the header on disk
  const LockLayout& layout() const { return layout_; }
  rt::OsFile& dbf() { return *dbf_; }
  fpt::MemoFile* memo() { return memo_.get(); }

  void readRecord(std::uint32_t n, char* out);
  // Whether the file holds one blank record right past the count (a shared
  // append killed between its record and its count leaves one).
  bool blankPastCount();
  // The record in the read cache or tail, or null. Shared tables cache only
  // for bulk reads (import, index build), which read each record once.
  const char* peekRecord(std::uint32_t n, bool bulk = false);
  // A record of a read in file order, through a window of its own (the cache untouched).
  const char* streamRecord(std::uint32_t n);
  void dropCache();
  void writeRecord(std::uint32_t n, const char* rec);
  // Exclusive: into the tail. Shared: the caller holds the header lock.
  std::uint32_t appendRecord(const char* rec);
  void flushTail();
  void writeHeader();
  void setCount(std::uint32_t n);  // pack and zap: exclusive only
  // Takes back the last record, appended by this process and not yet part of
  // any index (a change undone); shared: under the header lock.
  void dropLastRecord(std::uint32_t n);
  void setCdxFlag(bool on);
  void flushAll(bool toDisk);
  // What the close of the table's last area writes (what waits in the cache,
  // the tail, the header, the index pages; a marked change ends): a failure
  // is the close's error, not lost in the destructor.
  void finish();

  // Write marks (docs/table.md): beside each index file of the table, a file
  // of this process that exists, held open, from its first change until
  // everything it changed is on the disk (endChange: commit, close). An index
  // file found with a mark nobody holds when it is opened may not match its table.
  void beginChange();
  void endChange();
  // A change, after beginChange. Shared, fn runs under the lock of every open
  // index file, and the pages it changed are written before the locks are
  // released. With wait false a lock held elsewhere is tried once: false,
  // and fn did not run.
  // When fn, or the writing after it, fails, undo takes back what fn did
  // (in memory and on the disk) and the error goes on; an undo that fails
  // too leaves the marks for good (suspect).
  bool change(bool wait, const std::function<void()>& fn, const std::function<void()>& undo);
  // The index files a change must mark: every open one, and the structural
  // one while it exists and is not open (changes then do not reach it).
  std::vector<std::string> markPaths() const;
  // An index file added to a marked session is marked too: later changes reach it.
  void markAddedBag(const std::string& path);

  // The memo block of field f in rec (record n, 0 when unknown, for the
  // message): a pointer of anything but blanks and digits is damage.
  std::uint32_t memoBlockOf(const dbf::Field& f, const char* rec, std::uint32_t n = 0);
  std::string memoText(const dbf::Field& f, const char* rec, std::uint32_t n = 0);

  // Indexes of the table (the order list).
  std::vector<Bag> bags;
  std::vector<Tag> tags;
  RecordScope scope{*this};
  void addBag(std::unique_ptr<cdx::IndexFile> file, const std::string& path, bool structural);
  // Opens the index file at path and adds it. One with a stale mark (a
  // writer was killed changing the table) is rebuilt from the tags it
  // defines, and its marks removed, when this open has the table alone
  // (exclusive, not read-only); otherwise that is a runtime error naming it.
  void addIndexFile(const std::string& path, bool structural);
  void closeBags();
  // Exclusive appends hand their keys over here instead of to the trees; they
  // reach the trees, sorted, or by a rebuild of the tag when they are many
  // next to its size, before anything reads or changes an index of the table
  // (applyPending), at commit and close, or when they fill 16 MB.
  void pendKey(Tag& tag, std::string_view key, std::uint32_t recno);
  void applyPending();
  void dropPending();  // pack and zap: their rebuilds take every key from the records

  // Encoded key of rec for tag; false when the record fails the for-condition.
  // A key that cannot be evaluated is an error naming the tag, its key and the table.
  bool makeKey(Tag& tag, const char* rec, std::string& out);
  // The key expression's value for rec, errors named as in makeKey.
  rt::Value evalKey(Tag& tag, const char* rec);
  std::string structuralPath() const;
  // The plan for a key expression, or empty when it needs the evaluator.
  std::vector<KeyPart> planKey(std::string_view expr, cdx::KeyType type) const;

  std::string key;  // the registry key (upper-case path)
  int refs = 0;
  bool touched = false;
  bool marked = false;  // this session's marks are in place
  bool suspect = false;  // a failed change could not be fully undone: the marks stay

 private:
  TableFile() = default;
  void openMemo();
  void recoverBag(Bag& bag, const std::vector<std::string>& stale);
  bool finished_ = false;  // finish() wrote everything: the destructor has nothing left

  rt::Value evaluate(Tag& tag, const char* rec, bool* passes);

  std::string path_;
  bool shared_ = false;
  bool readOnly_ = false;
  std::unique_ptr<rt::OsFile> dbf_;
  std::unique_ptr<fpt::MemoFile> memo_;
  dbf::Header h_;
  LockLayout layout_;
  std::uint32_t diskCount_ = 0;
  std::string tail_;
  std::uint32_t tailCount_ = 0;
  // A direct-mapped cache of record blocks: sequential and random reads alike.
  // Blocks are allocated when first used, so a small read of a big table costs little.
  std::size_t slots_ = 0;
  std::uint32_t perBlock_ = 1;
  static constexpr std::size_t kSlotsPerChunk = 256;
  char* slotData(std::size_t slot);
  // A chunk of slots fits the spare memory's blocks: it is taken from there and given back.
  bool chunkIsSpareBlock() const;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::uint32_t> slotBlock_;   // block number + 1 held by each slot, 0 empty
  // Slots changed since they were read (exclusive tables), and how many.
  std::vector<char> slotDirty_;
  std::size_t dirtySlots_ = 0;
  void writeChanged();
  void writeSlots(const std::vector<std::size_t>& slots);
  // Block + 1 of the last miss (none at first, so an open reads one block):
  // misses in sequence read ahead.
  std::uint32_t lastMiss_ = ~std::uint32_t{0};
  std::string ahead_;
  std::string stream_;  // bulk reads: a window of records in file order
  std::uint32_t streamFirst_ = 0, streamCount_ = 0;
  struct HeldMark {
    std::string index;
    std::unique_ptr<rt::OsFile> file;  // held for the session: open, the mark says its writer lives
  };
  std::vector<HeldMark> marks_;
  std::size_t pendingBytes_ = 0;
};

// Every record's key for a tag build, in record order. stream: through the
// bulk window only (the cache untouched); before: run for each record first
// (a work area placing itself and its relations for keys that read them).
class RecordKeys : public cdx::KeySource {
 public:
  RecordKeys(TableFile& t, Tag& tag, bool stream, std::function<void(std::uint32_t)> before = {})
      : t_(t), tag_(tag), stream_(stream), before_(std::move(before)),
        rec_(static_cast<std::size_t>(t.header().recordLen), ' ') {}
  ~RecordKeys() override {
    if (t_.shared()) t_.dropCache();
  }
  std::uint32_t recordCount() override { return t_.count(); }
  bool key(std::uint32_t n, std::string& out) override {
    if (before_) before_(n);
    const char* p = stream_ ? t_.streamRecord(n) : t_.peekRecord(n, true);
    if (!p) {
      t_.readRecord(n, rec_.data());
      p = rec_.data();
    }
    return t_.makeKey(tag_, p, out);
  }

 private:
  TableFile& t_;
  Tag& tag_;
  bool stream_;
  std::function<void(std::uint32_t)> before_;
  std::string rec_;
};

// The write lock of an index file, released (what waits written first) when the guard goes.
class IndexWriteLock {
 public:
  explicit IndexWriteLock(cdx::IndexFile* f = nullptr) : f_(f) {}
  IndexWriteLock(IndexWriteLock&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  IndexWriteLock& operator=(IndexWriteLock&&) = delete;
  ~IndexWriteLock();
  explicit operator bool() const { return f_ != nullptr; }

 private:
  cdx::IndexFile* f_;
};
// f locked for writing. With wait another user's lock is waited for as
// db::kIndexWriteWait says (format/lock_waits.h: a second), then it is a
// runtime error of op naming f; without, one try, and the guard is empty
// when the lock is held elsewhere.
IndexWriteLock lockIndexForWrite(cdx::IndexFile& f, bool wait, const char* op);

// Tables open in this process, by path (letter case ignored).
std::shared_ptr<TableFile> findOpenTable(const std::string& path);
void registerTable(const std::shared_ptr<TableFile>& t);
void unregisterTable(TableFile* t);
std::string tableKey(const std::string& path);

// The write marks beside an index file that no live writer holds: the index
// may not match its table.
std::vector<std::string> staleMarks(const std::string& indexPath);
// Opens an index file of table with the table's sharing; the marks beside it
// are the caller's to look at (staleMarks).
std::unique_ptr<cdx::IndexFile> openIndexFile(const std::string& path, const std::string& table, bool shared,
                                              bool readOnly);
// The error of an index that must be rebuilt before the table can be used with it.
[[noreturn]] void failNeedsRebuild(const std::string& indexPath, const std::string& table, const std::string& mark,
                                   const std::string& why, int osCode);
// This process's write mark of an index file, and the removal of every
// process's (a new index file in the place of one that is gone).
std::string writeMarkOf(const std::string& indexPath);
void clearWriteMark(const std::string& indexPath);

}  // namespace db
