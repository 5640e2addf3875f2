// The journal of a firm data step: what the body changes is noted before the
// change, each record sealed (rt/journal.h) and flushed before the operation
// it names, so a crash leaves at most the last record's operation undone or
// half begun, and a record cut short names nothing that began. Names are
// relative to the firm folder, where the journal lies; a work file in the
// program folder's temp\ is "<temp>\" and its name. Records:
//   step nnn            the first record, with one line for each file of the
//   had N               firm folder itself (its sub-folders aside) before the
//                       step's first change: whole, it is the complete listing,
//                       and the undo removes every other file the folder then holds
//   new P               P, not in the firm folder itself, did not exist; the step makes it
//   moved O|F|T         the original of O moves from F to T
//   saved O|B           the original of O, lying where the step is about to
//                       change it in place, is copied complete to B
//   folder P / rmdir P  the step makes or removes the (empty) folder P
// An original's place is the latest place named for it that exists: a move
// whose record was written but which never happened left the file where it was.
// Trusted only whole: a journal whose first record is cut short, with nothing
// whole after it and no kept original beside it, is one whose step changed
// nothing; any other journal that is not whole records from its start to a
// cut-short tail, or that names a file outside the firm folder (a work file
// of temp\ aside), is damaged, and nothing of the firm is touched.
#include "steps/frame_journal.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/frame_testing.h"
#include "storage/storage.h"

namespace steps::frame_detail {

namespace {

constexpr int kFault = 29;  // ERROR_WRITE_FAULT: the journal could not be written
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr const char* kJournalName = "krok.~jr";
constexpr const char* kKeptName = "krok.~kp";

std::string keyOf(std::string_view path) { return rt::upper(rt::ansiToOem(rt::fullPath(path))); }

// How the journal of the firm folder root names path: a name inside it, or
// none (a work file of temp\ only where allowed).
std::optional<std::string> nameIn(const std::string& root, std::string_view path, bool tempAllowed = false) {
  std::optional<std::string> name = rt::journalName(path, root);
  if (name && !tempAllowed && name->rfind(rt::kProgramTempPrefix, 0) == 0) return std::nullopt;
  return name;
}

std::optional<std::string> movedLine(const std::string& root, const std::string& original, const std::string& from,
                                     const std::string& to) {
  const auto o = nameIn(root, original), f = nameIn(root, from), t = nameIn(root, to);
  if (!o || !f || !t) return std::nullopt;
  return "moved " + *o + "|" + *f + "|" + *t;
}

// What a journal says, and what the undo works from (full paths).
struct Plan {
  struct Original {
    std::string path;
    std::vector<std::string> places;  // where it lay, the latest last
  };
  std::string number;  // empty: the journal had not even its first record
  std::string root;    // the firm folder, ending in "\"
  bool listed = false;
  std::set<std::string> had;  // the firm folder's own files before the first change (lower case)
  std::vector<Original> originals;
  std::vector<std::string> mentioned;  // every path the step may have changed
  std::set<std::string> mentionedKeys;
  std::vector<std::string> folders, removedFolders;
  std::map<std::string, std::size_t> holds;  // key of a place -> the original lying there

  void mention(const std::string& p) {
    if (mentionedKeys.insert(keyOf(p)).second) mentioned.push_back(p);
  }
  std::size_t originalOf(const std::string& path) {
    const std::string k = keyOf(path);
    for (std::size_t i = 0; i < originals.size(); ++i)
      if (keyOf(originals[i].path) == k) return i;
    originals.push_back({path, {path}});
    holds[k] = originals.size() - 1;
    mention(path);
    return originals.size() - 1;
  }
  void place(std::size_t i, const std::string& at) {
    holds.erase(keyOf(originals[i].places.back()));
    originals[i].places.push_back(at);
    holds[keyOf(at)] = i;
    mention(at);
  }
  // A name of the journal as a full path; false for one no step's journal writes.
  bool resolve(const std::string& name, std::string& out, bool tempAllowed = false) const {
    const rt::JournalFile f = rt::journalFile(name, root);
    if (f.kind == rt::JournalFile::kDamaged || (f.kind == rt::JournalFile::kProgramTemp && !tempAllowed)) return false;
    out = f.path;  // a work file of temp\ in a run without a program folder: "", left alone
    return true;
  }
  // The first record: "step nnn" and the listing. false when it is none.
  bool readFirst(const std::string& record) {
    std::size_t at = 0;
    bool first = true;
    while (at < record.size()) {
      const auto eol = record.find('\n', at);
      const std::string line = record.substr(at, eol - at);
      at = eol + 1;
      if (first) {
        if (line.size() != 8 || line.compare(0, 5, "step ") != 0 ||
            line.find_first_not_of("0123456789", 5) != std::string::npos)
          return false;
        number = line.substr(5);
        first = false;
      } else if (line.compare(0, 4, "had ") == 0 && line.size() > 4 && line.find('\\') == std::string::npos) {
        std::string path;
        if (!resolve(line.substr(4), path)) return false;
        had.insert(line.substr(4));
      } else {
        return false;
      }
    }
    listed = !first;
    return listed;
  }
  // One later record (a line and its end); false for one no step's journal writes.
  bool apply(const std::string& record) {
    if (record.empty() || record.back() != '\n' || record.find('\n') != record.size() - 1) return false;
    const std::string line = record.substr(0, record.size() - 1);
    const auto space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string word = line.substr(0, space), rest = line.substr(space + 1);
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const auto bar = rest.find('|', at);
      std::string path;
      if (!resolve(rest.substr(at, bar == std::string::npos ? std::string::npos : bar - at), path, word == "new"))
        return false;
      parts.push_back(path);
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    if (word == "new" && parts.size() == 1) {
      if (!parts[0].empty()) mention(parts[0]);
    } else if (word == "moved" && parts.size() == 3) {
      const std::size_t i = originalOf(parts[0]);
      mention(parts[1]);
      place(i, parts[2]);
    } else if (word == "saved" && parts.size() == 2) {
      place(originalOf(parts[0]), parts[1]);
    } else if (word == "folder" && parts.size() == 1) {
      folders.push_back(parts[0]);
    } else if (word == "rmdir" && parts.size() == 1) {
      removedFolders.push_back(parts[0]);
    } else {
      return false;
    }
    return true;
  }
};

// The files of the folder itself (lower case), the journal left out.
std::vector<std::string> filesOf(const std::string& folder) {
  std::vector<std::string> out;
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "HS"))
    if (!e.isFolder() && rt::lower(e.name) != kJournalName) out.push_back(rt::lower(e.name));
  return out;
}

// Whether the kept folder holds an original.
bool keepsFiles(const std::string& kept) {
  if (!rt::folderExists(kept)) return false;
  for (const rt::DirEntry& e : rt::directory(kept + "*.*", "HS"))
    if (!e.isFolder()) return true;
  return false;
}

// A fresh name in the kept folder; nothing is made yet.
std::string keptName(const std::string& folder, int& counter) {
  std::string name;
  do name = folder + std::to_string(++counter);
  while (rt::fileExists(name));
  return name;
}

// The kept folder, made when missing: only once the journal's first record is on the disk.
bool keptFolderMade(rt::FileSystem& fs, const std::string& folder) {
  return rt::folderExists(folder) || fs.makeFolder(folder) == 0;
}

// The journal file, written record by record (each sealed and flushed).
struct Lines {
  rt::FileSystem* fs = nullptr;
  std::string path;
  std::unique_ptr<rt::OsFile> file;
  std::uint64_t written = 0;  // where the whole records end
  // The lines of the first record, until it is on the disk: a write or flush
  // of it that failed leaves it to be written again, from the start, before
  // any other record (none: the journal has it already).
  std::function<std::string()> first;

  bool begun() const { return !first; }

  // The journal's beginning on the disk: false when it could not be put there.
  bool begin() { return write({}); }
  // One record (none: only the beginning), after the beginning, which goes
  // in the same write while it is not on the disk yet.
  bool write(const std::string& line) {
    const JournalTime timed;
    if (!open()) return false;
    if (!first && line.empty()) return true;
    std::string text = first ? rt::sealedRecord(first()) : std::string();
    if (!line.empty()) text += rt::sealedRecord(line + "\n");
    if (!file->writeAt(written, text.data(), text.size()) || !file->flush()) return false;
    written += text.size();
    first = nullptr;
    ++stepJournalCounts().lines;
    return true;
  }

 private:
  bool open() {
    if (file) return true;
    int err = 0;
    file = fs->open(path, rt::FileAccess::ReadWrite, rt::FileSharing::Exclusive,
                    first ? rt::FileCreation::CreateAlways : rt::FileCreation::OpenExisting, &err);
    if (!file) return false;
    // A tail cut short goes, so the records that follow stand right after the whole ones.
    const std::int64_t size = file->size();
    if (!first && (size < 0 || (static_cast<std::uint64_t>(size) > written && !file->truncate(written)))) {
      file.reset();
      return false;
    }
    return true;
  }
};

// Puts every original back where it lay before the step and removes what the
// step made. Every move is noted first, so a crash here is finished by the next run.
bool undoPlan(Plan& p, Lines& lines, rt::FileSystem& fs, const std::string& kept, int& counter) {
  for (const std::string& f : p.removedFolders)
    if (!rt::folderExists(f) && fs.makeFolder(f) != 0) return false;
  std::vector<std::string> now(p.originals.size());
  std::set<std::string> keep;
  for (std::size_t i = 0; i < p.originals.size(); ++i) {
    const auto& places = p.originals[i].places;
    const auto found =
        std::find_if(places.rbegin(), places.rend(), [](const std::string& at) { return rt::fileExists(at); });
    if (found == places.rend()) return false;  // nowhere to be found: nothing is touched
    now[i] = *found;
    keep.insert(keyOf(now[i]));
  }
  const std::vector<std::string> made = p.listed ? filesOf(p.root) : std::vector<std::string>();
  for (const std::string& f : made)
    if (!p.had.count(f) && !keep.count(keyOf(p.root + f)) && fs.erase(p.root + f) != 0) return false;
  for (const std::string& m : p.mentioned)
    if (!keep.count(keyOf(m)) && rt::fileExists(m) && fs.erase(m) != 0) return false;
  auto move = [&](std::size_t i, const std::string& to) {
    const auto line = movedLine(p.root, p.originals[i].path, now[i], to);
    if (!line || !lines.write(*line) || fs.rename(now[i], to) != 0) return false;
    now[i] = to;
    return true;
  };
  for (std::size_t i = 0; i < p.originals.size(); ++i) {
    const std::string& home = p.originals[i].path;
    if (keyOf(now[i]) == keyOf(home)) continue;
    if (rt::fileExists(home)) {
      // Another original lies in its way (two files that traded places).
      for (std::size_t j = 0; j < now.size(); ++j) {
        if (j == i || keyOf(now[j]) != keyOf(home)) continue;
        if (!keptFolderMade(fs, kept) || !move(j, keptName(kept, counter))) return false;
      }
    }
    if (!move(i, home)) return false;
  }
  for (auto f = p.folders.rbegin(); f != p.folders.rend(); ++f)
    if (rt::folderExists(*f)) fs.removeFolder(*f);  // one the step's user filled stays
  return true;
}

// The kept folder emptied and removed, then the journal: kept files never
// stay without the journal that says what they are.
bool clearUp(rt::FileSystem& fs, const std::string& cFirm) {
  const std::string kept = keptFolder(cFirm);
  bool ok = true;
  if (rt::folderExists(kept)) {
    for (const auto& e : rt::directory(kept + "*.*", "HS"))
      if (!e.isFolder()) ok = fs.erase(kept + e.name) == 0 && ok;
    ok = ok && fs.removeFolder(kept) == 0;
  }
  const std::string journal = journalPath(cFirm);
  if (ok && rt::fileExists(journal)) ok = fs.erase(journal) == 0;
  return ok;
}

[[noreturn]] void damaged(const std::string& journal, const std::string& why) {
  frame::fail(rt::kErrCorruption, "Damaged step journal (" + why + "); the firm is left as it is", journal);
}

}  // namespace

StepJournalCounts& stepJournalCounts() {
  static StepJournalCounts counts;
  return counts;
}

std::string journalPath(const std::string& cFirm) { return cFirm + kJournalName; }
std::string keptFolder(const std::string& cFirm) { return cFirm + kKeptName + "\\"; }

// The file system a step's body runs under.
struct Guard final : rt::FileSystem, std::enable_shared_from_this<Guard> {
  rt::FileSystem* inner = nullptr;           // where every call goes on
  rt::FileSystem* installedBefore = nullptr;  // nullptr: the system's own
  std::string firm, firmKey, kept;
  bool active = true;
  int counter = 0;
  Plan plan;
  Lines lines;

  bool inFirm(const std::string& key) const { return key.rfind(firmKey, 0) == 0; }
  bool untouched(const std::string& key) const { return !plan.holds.count(key) && !plan.mentionedKeys.count(key); }
  std::size_t heldAt(const std::string& key) const { return plan.holds.at(key); }
  bool note(const std::string& line) {
    if (!lines.write(line)) return false;
    plan.apply(line + "\n");
    return true;
  }

  // The original at its place moves into the kept folder.
  int moveAside(std::size_t i) {
    const JournalTime timed;
    const std::string from = plan.originals[i].places.back();
    const std::string to = keptName(kept, counter);
    const auto line = movedLine(firm, plan.originals[i].path, from, to);
    if (!line || !lines.write(*line) || !keptFolderMade(*inner, kept)) return kFault;
    const int rc = inner->rename(from, to);
    if (rc == 0) {
      plan.place(i, to);
      ++stepJournalCounts().moved;
    }
    return rc;
  }

  // Before path is replaced or made: an original there goes aside; a new file is noted.
  int beforeReplace(std::string_view path) {
    const std::string key = keyOf(path);
    if (plan.holds.count(key)) return moveAside(heldAt(key));
    if (!untouched(key)) return 0;
    if (rt::fileExists(path)) return inFirm(key) ? moveAside(plan.originalOf(rt::fullPath(path))) : 0;
    return made(path) ? 0 : kFault;
  }

  // A file the step makes: in the firm folder itself the listing of the
  // journal's beginning covers it; elsewhere it is noted. A file outside the
  // firm folder that is no work file of the program's temp\ is refused: no
  // journal names it, so no undo could take it back.
  bool made(std::string_view path) {
    const std::string key = keyOf(path);
    if (!inFirm(key) || key.find('\\', firmKey.size()) != std::string::npos) {
      const auto name = nameIn(firm, path, true);
      return name && note("new " + *name);
    }
    if (!lines.begin()) return false;
    plan.mention(rt::fullPath(path));
    return true;
  }

  // Before the first change in place of a file open as f: an original there is copied first.
  bool beforeWrite(const std::string& path, rt::OsFile& f) {
    const std::string key = keyOf(path);
    std::size_t i = 0;
    if (plan.holds.count(key)) {
      i = heldAt(key);
    } else {
      if (!untouched(key) || !inFirm(key)) return true;
      i = plan.originalOf(rt::fullPath(path));
    }
    const JournalTime timed;
    if (!lines.begin() || !keptFolderMade(*inner, kept)) return false;
    const std::string to = keptName(kept, counter);
    const auto o = nameIn(firm, plan.originals[i].path), b = nameIn(firm, to);
    if (!o || !b) return false;
    int err = 0;
    auto copy = inner->open(to, rt::FileAccess::ReadWrite, rt::FileSharing::Exclusive, rt::FileCreation::CreateAlways,
                            &err);
    if (!copy) return false;
    std::string buf(kCopyChunk, '\0');
    std::uint64_t at = 0;
    for (;;) {
      const std::int64_t got = f.readAt(at, buf.data(), buf.size());
      if (got < 0) return false;
      if (got == 0) break;
      if (!copy->writeAt(at, buf.data(), static_cast<std::size_t>(got))) return false;
      at += static_cast<std::uint64_t>(got);
    }
    if (!copy->flush()) return false;
    copy.reset();
    if (!lines.write("saved " + *o + "|" + *b)) return false;
    plan.place(i, to);
    ++stepJournalCounts().saved;
    stepJournalCounts().savedBytes += at;
    return true;
  }

  std::unique_ptr<rt::OsFile> open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                   rt::FileCreation creation, int* osError) override;
  int erase(std::string_view path) override {
    if (!active) return inner->erase(path);
    const std::string key = keyOf(path);
    if (plan.holds.count(key)) return moveAside(heldAt(key));
    if (untouched(key) && inFirm(key) && rt::fileExists(path)) return moveAside(plan.originalOf(rt::fullPath(path)));
    return inner->erase(path);
  }
  int rename(std::string_view from, std::string_view to) override {
    // (fileExists holds for a folder too.)
    if (!active || rt::fileExists(to) || rt::folderExists(from)) return inner->rename(from, to);
    const std::string fromKey = keyOf(from), target = rt::fullPath(to);
    std::optional<std::size_t> original;
    if (plan.holds.count(fromKey))
      original = heldAt(fromKey);
    else if (untouched(fromKey) && inFirm(fromKey) && rt::fileExists(from))
      original = plan.originalOf(rt::fullPath(from));
    if (original) {
      // An original never leaves the firm folder: no journal could name where it went.
      const std::string at = plan.originals[*original].places.back();
      const auto line = movedLine(firm, plan.originals[*original].path, at, target);
      if (!line || !lines.write(*line)) return kFault;
      const int rc = inner->rename(from, to);
      if (rc == 0) plan.place(*original, target);
      return rc;
    }
    if (untouched(keyOf(to)) && !made(to)) return kFault;
    return inner->rename(from, to);
  }
  int copy(std::string_view from, std::string_view to) override {
    if (active)
      if (const int rc = beforeReplace(to)) return rc;
    return inner->copy(from, to);
  }
  int makeFolder(std::string_view path) override {
    if (active && !rt::folderExists(path)) {
      const auto name = nameIn(firm, path);
      if (!name || !note("folder " + *name)) return kFault;
    }
    return inner->makeFolder(path);
  }
  int removeFolder(std::string_view path) override {
    if (active && rt::folderExists(path)) {
      const auto name = nameIn(firm, path);
      if (!name || !note("rmdir " + *name)) return kFault;
    }
    return inner->removeFolder(path);
  }
  int setAttributes(std::string_view path, std::uint32_t attributes) override {
    return inner->setAttributes(path, attributes);
  }
  // Only the firm folder's files are kept for the undo; a file elsewhere that
  // the step changes or removes is not.
  bool takesBackUnfinished(std::string_view path) const override { return active && inFirm(keyOf(path)); }
};

namespace {

// A file open for writing: its first change keeps the original first.
class GuardedFile final : public rt::OsFile {
 public:
  GuardedFile(std::unique_ptr<rt::OsFile> f, std::shared_ptr<Guard> g) : f_(std::move(f)), g_(std::move(g)) {}
  const std::string& path() const override { return f_->path(); }
  std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) override { return f_->readAt(offset, buf, n); }
  bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    return ready() && f_->writeAt(offset, buf, n);
  }
  std::int64_t size() override { return f_->size(); }
  bool truncate(std::uint64_t size) override { return ready() && f_->truncate(size); }
  bool lock(std::uint64_t offset, std::uint64_t length) override { return f_->lock(offset, length); }
  bool unlock(std::uint64_t offset, std::uint64_t length) override { return f_->unlock(offset, length); }
  bool flush() override { return f_->flush(); }
  int lastOsError() const override { return refused_ ? kFault : f_->lastOsError(); }

 private:
  bool ready() {
    if (kept_ || !g_->active) return true;
    refused_ = !g_->beforeWrite(f_->path(), *f_);
    kept_ = !refused_;
    return kept_;
  }
  std::unique_ptr<rt::OsFile> f_;
  std::shared_ptr<Guard> g_;
  bool kept_ = false, refused_ = false;
};

}  // namespace

std::unique_ptr<rt::OsFile> Guard::open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                        rt::FileCreation creation, int* osError) {
  if (!active) return inner->open(path, access, sharing, creation, osError);
  if (creation == rt::FileCreation::CreateAlways) {
    if (const int rc = beforeReplace(path)) {
      if (osError) *osError = rc;
      return nullptr;
    }
    return inner->open(path, access, sharing, creation, osError);
  }
  auto f = inner->open(path, access, sharing, creation, osError);
  if (!f || access == rt::FileAccess::Read) return f;
  return std::make_unique<GuardedFile>(std::move(f), shared_from_this());
}

StepJournal::StepJournal(const std::string& cFirm, std::string_view number) : guard_(std::make_shared<Guard>()) {
  Guard& g = *guard_;
  g.firm = rt::withBackslash(rt::fullPath(cFirm));
  g.firmKey = keyOf(g.firm);
  if (!g.firmKey.empty() && g.firmKey.back() != '\\') g.firmKey += '\\';
  g.kept = keptFolder(g.firm);
  g.lines.path = journalPath(g.firm);
  g.plan.root = g.firm;
  // Listed again at every attempt: nothing changed before the first record is on the disk.
  g.lines.first = [&g, n = std::string(number)] {
    const std::vector<std::string> files = filesOf(g.firm);
    std::string text = "step " + n + "\n";
    g.plan.had.clear();
    for (const std::string& f : files) {
      text += "had " + f + "\n";
      g.plan.had.insert(f);
    }
    g.plan.listed = true;
    return text;
  };
  g.inner = &rt::fileSystem();
  g.installedBefore = rt::setFileSystem(guard_.get());
  g.lines.fs = g.inner;
}

StepJournal::~StepJournal() { end(); }

void StepJournal::end() {
  Guard& g = *guard_;
  if (!g.active) return;
  g.active = false;
  rt::setFileSystem(g.installedBefore);
  g.lines.file.reset();
}

bool StepJournal::undo() {
  Guard& g = *guard_;
  if (g.active) rt::trapped([] { CLOSEALL(); });
  end();
  if (!g.lines.begun()) {
    // No change began: all there may be is a first record cut short.
    return !rt::fileExists(g.lines.path) || g.inner->erase(g.lines.path) == 0;
  }
  if (!undoPlan(g.plan, g.lines, *g.inner, g.kept, g.counter)) {
    g.lines.file.reset();
    return false;
  }
  g.lines.file.reset();
  return clearUp(*g.inner, g.firm);
}

void discard(const std::string& cFirm) {
  if (!rt::fileExists(journalPath(cFirm)) && !rt::folderExists(keptFolder(cFirm))) return;
  const JournalTime timed;
  if (!clearUp(rt::fileSystem(), cFirm))
    frame::fail(rt::kErrWrite, "Cannot remove the finished step's journal", journalPath(cFirm));
}

void recover(const std::string& cFirm) {
  const std::string journal = journalPath(cFirm);
  const std::string kept = keptFolder(cFirm);
  if (!rt::fileExists(journal)) {
    // The commit removes the kept files before the journal: originals
    // without it are nobody's to remove.
    if (keepsFiles(kept)) damaged(journal, "kept originals without it");
    if (rt::folderExists(kept)) discard(cFirm);
    return;
  }
  std::string text;
  if (!rt::readWholeFile(journal, text)) frame::fail(rt::kErrRead, "Cannot read the step journal", journal);
  const rt::JournalRecords records = rt::readRecords(text);
  if (records.damaged) damaged(journal, "a whole record after one cut short");
  if (records.records.empty()) {
    // Its first write cut short: the step changed nothing yet.
    if (keepsFiles(kept)) damaged(journal, "kept originals beside a first record cut short");
    discard(cFirm);
    return;
  }
  Plan plan;
  plan.root = rt::withBackslash(rt::fullPath(cFirm));
  if (!plan.readFirst(records.records[0])) damaged(journal, "no first record");
  for (std::size_t i = 1; i < records.records.size(); ++i)
    if (!plan.apply(records.records[i])) damaged(journal, "a record no step writes");
  bool stamped = false;
  if (rt::fileExists(cFirm + "wersja.dbf")) {
    db::WorkArea& wer = frame::open(cFirm, "wersja.dbf", "wer");
    stamped = rt::trimRight(wer.get("baza").text()) >= "025.01." + plan.number;
    ZAMKNIJ("wer");
  }
  if (!stamped) {
    Lines lines;
    lines.fs = &rt::fileSystem();
    lines.path = journal;
    lines.written = records.wholeBytes;
    int counter = 0;
    if (!undoPlan(plan, lines, rt::fileSystem(), kept, counter)) {
      lines.file.reset();
      frame::fail(rt::kErrWrite, "Cannot undo the unfinished step " + plan.number + " of the firm", journal);
    }
  }
  discard(cFirm);
}

}  // namespace steps::frame_detail
