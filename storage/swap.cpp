// Restructures that survive a crash at any point: a journal beside the table
// names the work tables and, once it is complete, the new table; the swap
// renames the old files aside, the new ones into place, then deletes the old.
// recoverTable reads the journal at the table's next open or restructure and
// finishes what was begun.
#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

namespace storage_detail {

namespace {

// Renames with the same bounded patience as FCOPY: another workstation may
// hold the file for a moment.
bool renameRetrying(const std::string& from, const std::string& to) {
  return retried(storage::settings().rename, [&] { return rt::fileRename(from, to) == 0; });
}

// Where the old files wait until the new ones are in place.
std::string asideName(const std::string& path) { return path + ".old"; }
std::string journalOf(const std::string& targetDbf) { return targetDbf + ".~rs"; }

bool sameFolder(const std::string& a, const std::string& b) {
  return rt::upper(rt::ansiToOem(rt::folderOf(rt::fullPath(a)))) ==
         rt::upper(rt::ansiToOem(rt::folderOf(rt::fullPath(b))));
}

bool samePath(const std::string& a, const std::string& b) {
  return rt::upper(rt::ansiToOem(rt::fullPath(a))) == rt::upper(rt::ansiToOem(rt::fullPath(b)));
}

// What a journal says. It is written in sections, each sealed (rt/journal.h)
// and named relative to the table's folder: a section cut short by a crash
// counts for nothing, and the journal means the same files by whatever path
// the folder is reached.
struct Journal {
  std::vector<std::string> work;  // full paths; a work file of temp\ in a run without a program folder is left out
  std::string newDbf;  // empty: the swap had not begun
  bool newMemo = false;
  std::vector<std::string> drop;  // files of the old table the new one must not find beside it
  bool firstWhole = false;        // the first section is whole: the restructure may have begun
  std::string damage;             // why the journal cannot be trusted ("": it can)
};

constexpr std::string_view kProgramLine = "program=";

// The program folder the first section records for the run that wrote it ("" none).
std::string writtenBy(const rt::JournalRecords& records) {
  if (records.records.empty()) return {};
  const std::string& first = records.records.front();
  for (std::size_t at = 0; at < first.size();) {
    const std::size_t eol = first.find('\n', at);
    const std::string_view line = std::string_view(first).substr(at, eol - at);
    if (line.substr(0, kProgramLine.size()) == kProgramLine) return std::string(line.substr(kProgramLine.size()));
    at = eol + 1;
  }
  return {};
}

Journal parse(const std::string& text, const std::string& folder) {
  Journal j;
  const rt::JournalRecords records = rt::readRecords(text);
  if (records.damaged) {
    j.damage = "a whole section after one cut short";
    return j;
  }
  j.firstWhole = !records.records.empty();
  const std::string program = writtenBy(records);
  for (const std::string& section : records.records) {
    Journal s;
    bool undone = false;
    for (std::size_t at = 0; at < section.size();) {
      const std::size_t eol = section.find('\n', at);
      const std::string line = section.substr(at, eol - at);
      at = eol + 1;
      auto named = [&](std::size_t skip, bool tempAllowed, std::vector<std::string>* into, std::string* one) {
        const rt::JournalFile f = rt::journalFile(line.substr(skip), folder, program);
        if (f.kind == rt::JournalFile::kDamaged || (f.kind == rt::JournalFile::kProgramTemp && !tempAllowed)) {
          j.damage = "a name outside the table's folder: " + line;
          return;
        }
        if (f.path.empty()) return;  // not this run's to delete
        if (into) into->push_back(f.path);
        if (one) *one = f.path;
      };
      if (line == "undone")
        undone = true;
      else if (line.rfind(kProgramLine, 0) == 0 && &section == &records.records.front())
        continue;  // read above: a key, compared and never opened
      else if (line.rfind("work=", 0) == 0)
        named(5, true, &s.work, nullptr);
      else if (line.rfind("new=", 0) == 0)
        named(4, false, nullptr, &s.newDbf);
      else if (line == "memo=1")
        s.newMemo = true;
      else if (line.rfind("drop=", 0) == 0)
        named(5, false, &s.drop, nullptr);
      else
        j.damage = "a line no restructure writes: " + line;
      if (!j.damage.empty()) return j;
    }
    j.work.insert(j.work.end(), s.work.begin(), s.work.end());
    if (!s.newDbf.empty()) {
      j.newDbf = s.newDbf;
      j.newMemo = s.newMemo;
      j.drop = s.drop;
    }
    if (undone) j.newDbf.clear();
  }
  return j;
}

[[noreturn]] void damagedJournal(const std::string& journal, const std::string& why) {
  auto err = std::make_shared<rt::Error>();
  err->genCode = rt::kErrCorruption;
  err->description = "Damaged table journal (" + why + "); the table is left as it is";
  err->filename = rt::ansiToOem(journal);
  err->operation = "RECOVER";
  rt::raise(err);
  throw rt::Break{err};
}

// Without a journal: a table whose live files are gone while their aside
// copies are there gets them back.
bool restoreAside(const std::string& dbf) {
  bool ok = true;
  // Asked in the order that finds the usual answer soonest: a name that is
  // not there costs a search of the folder (under Wine, a scan of every
  // name), one that is costs little. The data file is there, a memo file
  // often is not, an aside file hardly ever is.
  const std::string memo = memoPathOf(dbf);
  if (!rt::fileExists(dbf) && rt::fileExists(asideName(dbf))) ok = renameRetrying(asideName(dbf), dbf) && ok;
  if (rt::fileExists(asideName(memo)) && !rt::fileExists(memo)) ok = renameRetrying(asideName(memo), memo) && ok;
  return ok;
}

bool dropAll(const std::vector<std::string>& files) {
  bool ok = true;
  for (const std::string& f : files) ok = DEL_FILE(f) && ok;
  return ok;
}

// The swap the journal names, done to its end whatever part of it was done.
// false when a step failed or the files are in no state a swap leaves.
bool rollForward(const std::string& target, const Journal& j) {
  // The new table gone before it took the table's place: the old one comes back.
  if (!rt::fileExists(j.newDbf) && !rt::fileExists(target)) return restoreAside(target);
  auto place = [](const std::string& live, const std::string& src, bool srcExpected) {
    const std::string old = asideName(live);
    if (rt::fileExists(src)) {
      if (rt::fileExists(live)) {
        if (rt::fileExists(old)) return false;  // neither swap's state: touch nothing
        if (!renameRetrying(live, old)) return false;
      }
      return renameRetrying(src, live);
    }
    if (srcExpected) return rt::fileExists(live);  // already in place
    // The new table has no such file: a live one is the old table's.
    if (rt::fileExists(live)) {
      if (rt::fileExists(old)) return false;
      return renameRetrying(live, old);
    }
    return true;
  };
  if (!place(target, j.newDbf, true)) return false;
  if (!place(memoPathOf(target), memoPathOf(j.newDbf), j.newMemo)) return false;
  return dropAll(j.drop) && DEL_FILE(asideName(target)) && DEL_FILE(asideName(memoPathOf(target)));
}

}  // namespace

void recoverTable(const std::string& targetDbf) {
  const std::string journal = journalOf(targetDbf);
  if (!rt::fileExists(journal)) {
    restoreAside(targetDbf);
    return;
  }
  int err = 0;
  auto f = rt::openFile(journal, rt::FileAccess::ReadWrite, rt::FileSharing::Exclusive, &err);
  if (!f) return;  // a restructure running now holds it (err 32), or it cannot be read: left alone
  const std::int64_t size = f->size();
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (!text.empty() && f->readAt(0, text.data(), text.size()) != size) return;
  const Journal j = parse(text, rt::folderOf(rt::fullPath(targetDbf)));
  if (!j.damage.empty()) damagedJournal(journal, j.damage);
  if (j.firstWhole) {
    if (!j.newDbf.empty() ? !rollForward(targetDbf, j) : !restoreAside(targetDbf)) return;  // tried again next time
    for (const std::string& w : j.work)
      if (!samePath(w, targetDbf)) deleteTableFiles(w);
  } else if (!restoreAside(targetDbf)) {
    // Its first section cut short: this restructure changed nothing, but an
    // original set aside under its names (by a swap before it) must not be
    // lost with the journal.
    return;
  }
  f.reset();
  DEL_FILE(journal);
}

TableState finishTable(const std::string& targetDbf) {
  recoverTable(targetDbf);
  if (rt::fileExists(journalOf(targetDbf))) return TableState::kUnfinished;
  return rt::fileExists(targetDbf) ? TableState::kThere : TableState::kMissing;
}

Restructure::Restructure(std::string targetDbf, const std::vector<std::string>& workDbfs)
    : target_(std::move(targetDbf)) {
  recoverTable(target_);
  // A journal still there is another restructure's, running or not yet
  // finished: this one does not begin.
  if (rt::fileExists(journalOf(target_))) return;
  for (const std::string& w : workDbfs) work_.push_back(rt::fullPath(w));
  // Inside a firm data step a crash takes the whole step back, this
  // restructure with it: a journal of its own would never be read.
  if (rt::fileSystem().takesBackUnfinished(target_)) {
    covered_ = true;
    return;
  }
  int err = 0;
  journal_ = rt::createFile(journalOf(target_), rt::FileSharing::Exclusive, &err);
  std::string lines;
  for (const std::string& w : workDbfs) lines += workLine(w);
  // The program folder whose temp\ its <temp>\ work tables lie in, for comparison only.
  if (const std::string program = rt::programFolder(); !program.empty())
    lines += std::string(kProgramLine) + program + "\n";
  if (journal_ && !note(lines)) journal_.reset();
}

// A work table as the journal names it; one outside the table's folder and
// the program's temp\ is not named (its caller's to remove), as a journal
// never names a file elsewhere.
std::string Restructure::workLine(const std::string& dbf) const {
  const auto name = rt::journalName(dbf, rt::folderOf(rt::fullPath(target_)));
  return name ? "work=" + *name + "\n" : std::string();
}

// A file of the table's folder as the journal names it: "" when it lies elsewhere.
std::string Restructure::inFolder(const std::string& path) const {
  const auto name = rt::journalName(path, rt::folderOf(rt::fullPath(target_)));
  return name && name->rfind(rt::kProgramTempPrefix, 0) != 0 ? *name : std::string();
}

Restructure::~Restructure() {
  if (!ok()) return;
  if (keepJournal_) return;
  if (replaced_)
    for (const std::string& w : work_)
      if (!samePath(w, target_)) deleteTableFiles(w);
  if (!journal_) return;
  journal_.reset();
  DEL_FILE(journalOf(target_));
}

// One section more, on the disk before anything it names happens.
bool Restructure::note(const std::string& lines) {
  if (!journal_) return covered_;  // the step's journal covers it; otherwise nothing was begun
  const std::string section = rt::sealedRecord(lines);
  if (!journal_->writeAt(written_, section.data(), section.size()) || !journal_->flush()) return false;
  written_ += section.size();
  return true;
}

bool Restructure::replaceWith(const std::string& newDbf, const std::vector<std::string>& dropAfter) {
  if (!ok() || !rt::fileExists(newDbf)) return false;
  for (const std::string& f : dropAfter) drop_.push_back(rt::fullPath(f));
  if (sameFolder(newDbf, target_)) return replaced_ = swap(newDbf);
  // Renames stay within one folder (and one volume): the new files are first
  // copied beside the target, as work files of this restructure.
  const std::string stagedDbf = rt::folderOf(target_) + "n~" + rt::nameOf(target_);
  const std::string stagedFpt = memoPathOf(stagedDbf);
  const bool memo = rt::fileExists(memoPathOf(newDbf));
  work_.push_back(rt::fullPath(stagedDbf));
  if (!note(workLine(stagedDbf))) return false;
  deleteTableFiles(stagedDbf);  // a memo file of an earlier pair must not join this one
  if (!FCOPY(newDbf, stagedDbf) || (memo && !FCOPY(memoPathOf(newDbf), stagedFpt))) {
    deleteTableFiles(stagedDbf);
    return false;
  }
  // The new table is whole beside the target: its source goes before the
  // swap, so a swap that a crash leaves to be finished needs nothing outside
  // the table's folder.
  const std::string newFpt = memoPathOf(newDbf);
  if (DEL_FILE(newDbf) && (!memo || DEL_FILE(newFpt)) && swap(stagedDbf)) return replaced_ = true;
  // Failed, the target as it was: the source comes back from the staged pair,
  // which goes (a swap left unfinished still needs it).
  auto back = [&](const std::string& from, const std::string& to) { return rt::fileExists(to) || FCOPY(from, to); };
  if (!keepJournal_ && back(stagedDbf, newDbf) && (!memo || back(stagedFpt, newFpt))) deleteTableFiles(stagedDbf);
  return false;
}

bool Restructure::swap(const std::string& srcDbf) {
  const std::string srcFpt = memoPathOf(srcDbf);
  const std::string dstDbf = target_, dstFpt = memoPathOf(target_);
  const bool newHasMemo = rt::fileExists(srcFpt);
  const std::string oldDbf = asideName(dstDbf), oldFpt = asideName(dstFpt);
  const bool hadDbf = rt::fileExists(dstDbf);
  const bool hadFpt = rt::fileExists(dstFpt);
  // An aside file beside a live table is left from an earlier swap; without
  // the live table it may be the only copy of the data, and it stays.
  if ((hadDbf && !DEL_FILE(oldDbf)) || (hadFpt && !DEL_FILE(oldFpt))) return false;
  if (!journal_) {
    // Under a step's journal the old files simply go (the journal keeps them
    // for the step's undo, which also answers any failure from here on) and
    // the new ones take their names.
    if ((hadDbf && !DEL_FILE(dstDbf)) || (hadFpt && !DEL_FILE(dstFpt))) return false;
    if (!renameRetrying(srcDbf, dstDbf) || (newHasMemo && !renameRetrying(srcFpt, dstFpt))) return false;
    return dropAll(drop_);
  }
  // From here a crash rolls forward: the new table is complete, on the disk
  // before the journal says so.
  const std::string newName = inFolder(srcDbf);
  std::string drops;
  for (const std::string& f : drop_) {
    const std::string name = inFolder(f);
    if (name.empty()) return false;
    drops += "drop=" + name + "\n";
  }
  if (newName.empty() || !rt::fileSync(srcDbf) || (newHasMemo && !rt::fileSync(srcFpt)) ||
      !note("new=" + newName + "\n" + (newHasMemo ? "memo=1\n" : "") + drops))
    return false;
  bool movedDbf = false, movedFpt = false, placedDbf = false;
  auto undo = [&] {
    bool back = true;
    if (placedDbf) back = renameRetrying(dstDbf, srcDbf) && back;
    if (movedFpt) {
      if (rt::fileExists(dstFpt)) back = renameRetrying(dstFpt, srcFpt) && back;
      back = renameRetrying(oldFpt, dstFpt) && back;
    }
    if (movedDbf) back = renameRetrying(oldDbf, dstDbf) && back;
    // Taken back whole, the journal's swap no longer holds; otherwise the next
    // recovery finishes the swap.
    if (back) note("undone\n");
    keepJournal_ = !back;
    return false;
  };

  if (hadDbf && !(movedDbf = renameRetrying(dstDbf, oldDbf))) return undo();
  if (hadFpt && !(movedFpt = renameRetrying(dstFpt, oldFpt))) return undo();
  if (!(placedDbf = renameRetrying(srcDbf, dstDbf))) return undo();
  if (newHasMemo && !renameRetrying(srcFpt, dstFpt)) return undo();

  // The new table is complete in place; only now does the old one go. An
  // aside file that stays is the next recovery's to delete.
  if ((movedDbf && !DEL_FILE(oldDbf)) || (movedFpt && !DEL_FILE(oldFpt))) keepJournal_ = true;
  if (!dropAll(drop_)) {
    keepJournal_ = true;
    return false;
  }
  return true;
}

}  // namespace storage_detail
