// Helpers shared by the toolkit's sources; not for callers outside storage/.
#pragma once

#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rt/clock.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/table/table.h"
#include "storage/settings.h"

namespace storage_detail {

// A pause of 0 (a setting that does not wait) is no pause at all.
inline void pause(int hundredths) {
  if (hundredths > 0) rt::clock().pause(hundredths);
}

// attempt() up to `attempts` times, r's pause after each failed one, the last
// included; true as soon as one succeeds.
template <class F>
bool retried(int attempts, const storage::Retries& r, F&& attempt) {
  for (int i = 1; i <= attempts; ++i) {
    if (attempt()) return true;
    pause(r.pauseHundredths);
  }
  return false;
}
template <class F>
bool retried(const storage::Retries& r, F&& attempt) {
  return retried(r.attempts, r, attempt);
}

// The memo file of a data file: its extension (of the file name, never of a
// folder) replaced by ".fpt", or ".fpt" appended when it has none.
inline std::string memoPathOf(std::string_view dbf) { return rt::withExtension(dbf, ".fpt"); }
// A 1250 file name in lower case, the Polish letters included (lowered in 852);
// a character that has no 852 twin is kept as it is.
std::string lowerFileName(std::string_view ansiName);

// A drive, the current drive's root or a network share as a whole ("C:\",
// "C:", "\", "\\server\share"): "everything in it" would be a whole disk.
bool isRootFolder(const std::string& path);

// Selects alias; a missing work area is the caller's runtime error. When the
// toolkit's open of that alias failed, the error names the table and why.
db::WorkArea& need(std::string_view alias);
// What the last open of alias met (nullptr: it opened, or none was tried).
void noteOpen(const std::string& alias, const std::string& dbf, const rt::ErrorPtr& failure);

// One restructure of the table targetDbf (docs/storage.md). Before its first
// work table is made, a journal beside the table (targetDbf + ".~rs") notes
// the work tables; before the swap, the complete new table, flushed to the
// disk first. The journal is written in sealed sections (rt/journal.h) that
// name files relative to the table's folder; a work table elsewhere is named
// only in the program folder's temp\ (else it is its caller's to remove). A crash at any
// point leaves what recoverTable, at the table's next open or restructure,
// finishes (a complete new table takes the table's place) or undoes, leaving
// no work table, aside file or journal behind. The journal stays open for
// the restructure's life, so a recovery in another process passes it by.
// Under a file system that takes unfinished work back as a whole (a firm
// data step's journal) no journal of its own is written and the old files
// are simply removed before the new ones take their names: a crash, or a
// failure of the swap (false), leaves them to the step's undo.
class Restructure {
 public:
  Restructure(std::string targetDbf, const std::vector<std::string>& workDbfs);
  ~Restructure();
  bool ok() const { return journal_ || covered_; }  // false: the journal could not be written, nothing done
  // A swap neither finished nor put back: the journal stays for the next recovery.
  bool unfinished() const { return keepJournal_; }
  // Puts the complete table newDbf (with its memo file, when it has one) in
  // place of the target. The old files are renamed aside first and deleted
  // only after the new ones are in place; any failed step puts the old ones
  // back (false). A new table in another folder is first copied beside the
  // target. After a replace the work tables go with the journal; after a
  // failure they stay for inspection. dropAfter names files of the old table
  // (its index) that go once the new one is in place, as part of the swap: a
  // crash finishes that too. One that stays gives false, the table replaced
  // and the journal kept for the next recovery.
  bool replaceWith(const std::string& newDbf, const std::vector<std::string>& dropAfter = {});
  Restructure(const Restructure&) = delete;
  Restructure& operator=(const Restructure&) = delete;

 private:
  bool note(const std::string& lines);
  bool swap(const std::string& srcDbf);
  std::string workLine(const std::string& dbf) const;
  std::string inFolder(const std::string& path) const;

  std::string target_;
  std::vector<std::string> work_, drop_;
  std::unique_ptr<rt::OsFile> journal_;  // none under a step's journal, which covers the restructure
  bool covered_ = false;                 // under such a journal: begun without one of its own
  std::uint64_t written_ = 0;
  bool replaced_ = false;
  bool keepJournal_ = false;  // a swap neither finished nor undone: the next recovery finishes it
};

// Finishes or undoes an interrupted restructure of the table (see Restructure),
// in the folder the journal is found in. A journal whose first section was cut
// short is removed alone. Raises a runtime error naming a journal that cannot
// be trusted (a whole section after one cut short, a line no restructure
// writes, a name outside the folder), touching nothing.
void recoverTable(const std::string& targetDbf);
// What a look at a table finds once recoverTable has finished it:
// kUnfinished when its journal still stands (a restructure running now holds
// it, or a step of the recovery failed and is tried again next time), so the
// files beside it may be half of a swap.
enum class TableState { kMissing, kThere, kUnfinished };
TableState finishTable(const std::string& targetDbf);

// FCOPY to a target file without finishing a table first: for the toolkit's
// own copies to work names, whose source it has just finished.
bool copyFile(const std::string& src, const std::string& target);

// Deletes a data file together with its memo file (and FCOPY's work copies of both).
void deleteTableFiles(const std::string& dbf);

}  // namespace storage_detail
