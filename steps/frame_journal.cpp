// The journal of a firm data step: what the body changes is noted before the
// change, each record sealed (rt/journal.h) and flushed before the operation
// it names, so a crash leaves at most the last record's operation undone or
// half begun, and a record cut short names nothing that began. Names are
// relative to the firm folder, where the journal lies; a work file in the
// program folder's temp\ is "<temp>\" and its name. A record is one or more
// of these lines:
//   step nnn            the first record: the step, and the program folder
//   program [F]         the run saw itself in (a key, only ever compared, so
//                       that <temp>\ means that folder's temp\ alone; none
//                       for a run without one)
//   new P               P did not exist; the step makes it
//   moved O|F|T         the original of O moves from F to T
//   saved O|B           the original of O, lying where the step is about to
//                       change it in place, is copied complete to B
//   folder P / rmdir P  the step makes or removes the (empty) folder P
//   left P|N|C          a file of the firm the step changed and closed holds
//                       N bytes of CRC-32 C (eight hex digits)
//   changes P           the step is about to change P again: its left line
//                       no longer holds (nor does it once a moved, saved or
//                       new line names P as a place)
// An original's place is the latest place named for it that exists: a move
// whose record was written but which never happened left the file where it
// was. The undo removes only what a new line names and what lies where an
// original's place was, and puts the originals back; any other file of the
// firm folder is nobody's to remove. A file found other than its left line
// says (there, of another size or CRC) was worked on after the kill: the
// recovery then fails and touches nothing. Of the change in flight at the
// kill nothing is known: a file the step changed after its last record is put
// back as any other.
// Trusted only whole: a journal whose first record is cut short, with nothing
// whole after it and no kept original beside it, is one whose step changed
// nothing; any other journal that is not whole records from its start to a
// cut-short tail, or that names a file outside the firm folder (a work file
// of temp\ aside), is damaged, and nothing of the firm is touched.
// The earlier form of the first record, "step nnn" and a "had" line for each
// file of the firm folder itself (its sub-folders aside), with no program
// line and no new lines for the files it made there, is undone as its writer
// would: a file of the firm folder its listing lacks is the step's.
#include "steps/frame_journal.h"

#include <algorithm>
#include <cstdio>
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
// The operation of the recovery's own refusals (isRecoveryRefusal).
constexpr const char* kRecovery = "RECOVER";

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

// What a file holds, as a left line records it.
struct Contents {
  std::int64_t size = 0;
  std::uint32_t crc = 0;
  bool operator==(const Contents&) const = default;
};

enum class Look { kThere, kMissing, kUnreadable };

// The file at path read through fs: its contents, or why there are none.
// buf is the caller's, kept from call to call: a large buffer made anew for
// every file would cost more than reading it.
Look contentsOf(rt::FileSystem& fs, const std::string& path, Contents& out, std::string& buf) {
  int err = 0;
  auto f = fs.open(path, rt::FileAccess::Read, rt::FileSharing::Shared, rt::FileCreation::OpenExisting, &err);
  if (!f) return err == 2 || err == 3 ? Look::kMissing : Look::kUnreadable;  // (no such file, no such folder)
  const std::int64_t size = f->size();
  if (size < 0) return Look::kUnreadable;
  buf.resize(kCopyChunk);
  out = {};
  while (out.size < size) {  // (asks for no more than the file holds; one read for most)
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - out.size, kCopyChunk));
    const std::int64_t got = f->readAt(static_cast<std::uint64_t>(out.size), buf.data(), want);
    if (got < 0) return Look::kUnreadable;
    if (got == 0) break;  // (cut short meanwhile: what is there is compared)
    out.crc = rt::crc32(std::string_view(buf.data(), static_cast<std::size_t>(got)), out.crc);
    out.size += got;
  }
  return Look::kThere;
}

std::string leftLine(const std::string& name, const Contents& c) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08lx", static_cast<unsigned long>(c.crc));
  return "left " + name + "|" + std::to_string(c.size) + "|" + crc;
}

// "N|C" of a left line read: false when it is not that.
bool readContents(std::string_view text, Contents& out) {
  const auto bar = text.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar > 18 || text.size() - bar - 1 != 8) return false;
  out = {};
  for (const char c : text.substr(0, bar)) {
    if (c < '0' || c > '9') return false;
    out.size = out.size * 10 + (c - '0');
  }
  for (const char c : text.substr(bar + 1)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    out.crc = out.crc << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A name whose characters did not all narrow to 1250 (each such became
// "?", which no file name holds): it stands for no file the undo may touch.
bool narrowed(std::string_view name) { return name.find('?') != std::string_view::npos; }

// What a journal says, and what the undo works from (full paths).
struct Plan {
  struct Original {
    std::string path;
    std::vector<std::string> places;  // where it lay, the latest last
  };
  struct Left {
    std::string path;
    Contents contents;
  };
  std::string number;     // empty: the journal had not even its first record
  std::string root;       // the firm folder, ending in "\"
  std::string writtenBy;  // the program folder of the run that wrote it ("": none)
  // The earlier form: its first record lists the firm folder's own files
  // before the first change (in lower case, as its writer lowered them).
  bool listing = false;
  std::set<std::string> had;
  std::vector<Original> originals;
  std::vector<std::string> mentioned;  // every path the step may have changed
  std::set<std::string> mentionedKeys;
  std::vector<std::string> folders, removedFolders;
  std::map<std::string, std::size_t> holds;  // key of a place -> the original lying there
  std::map<std::string, Left> left;          // key of a file -> what the step left there, while that holds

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
    const rt::JournalFile f = rt::journalFile(name, root, writtenBy);
    if (f.kind == rt::JournalFile::kDamaged || (f.kind == rt::JournalFile::kProgramTemp && !tempAllowed)) return false;
    out = f.path;  // a work file of another program folder's temp\, or of none: "", left alone
    return true;
  }
  // The first record: "step nnn" and its program line, or the earlier
  // listing. false when it is none.
  bool readFirst(const std::string& record) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < record.size();) {
      const auto eol = record.find('\n', at);
      lines.push_back(record.substr(at, eol - at));
      at = eol + 1;
    }
    if (lines.empty() || lines[0].size() != 8 || lines[0].compare(0, 5, "step ") != 0 ||
        lines[0].find_first_not_of("0123456789", 5) != std::string::npos)
      return false;
    number = lines[0].substr(5);
    if (lines.size() == 2 && (lines[1] == "program" || lines[1].rfind("program ", 0) == 0)) {
      writtenBy = lines[1].substr(std::min<std::size_t>(lines[1].size(), 8));
      return true;
    }
    listing = true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.compare(0, 4, "had ") != 0 || line.size() <= 4 || line.find('\\') != std::string::npos) return false;
      // A name that did not narrow is listed all the same, and is no damage.
      std::string name = line.substr(4), path;
      std::replace(name.begin(), name.end(), '?', '_');
      if (!resolve(name, path)) return false;
      had.insert(line.substr(4));
    }
    return true;
  }
  // One later record; false for one no step's journal writes.
  bool apply(const std::string& record) {
    if (record.empty() || record.back() != '\n') return false;
    for (std::size_t at = 0; at < record.size();) {
      const auto eol = record.find('\n', at);
      if (!applyLine(record.substr(at, eol - at))) return false;
      at = eol + 1;
    }
    return true;
  }

 private:
  bool applyLine(const std::string& line) {
    const auto space = line.find(' ');
    if (space == std::string::npos) return false;
    const std::string word = line.substr(0, space), rest = line.substr(space + 1);
    if (word == "left") {
      const auto bar = rest.find('|');
      Left l;
      if (bar == std::string::npos || !resolve(rest.substr(0, bar), l.path) ||
          !readContents(std::string_view(rest).substr(bar + 1), l.contents))
        return false;
      left[keyOf(l.path)] = l;
      return true;
    }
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
    if (word == "changes" && parts.size() == 1) {
      left.erase(keyOf(parts[0]));
    } else if (word == "new" && parts.size() == 1) {
      if (!parts[0].empty()) {
        mention(parts[0]);
        left.erase(keyOf(parts[0]));
      }
    } else if (word == "moved" && parts.size() == 3) {
      const std::size_t i = originalOf(parts[0]);
      mention(parts[1]);
      left.erase(keyOf(parts[1]));
      left.erase(keyOf(parts[2]));
      place(i, parts[2]);
    } else if (word == "saved" && parts.size() == 2) {
      const std::size_t i = originalOf(parts[0]);
      left.erase(keyOf(originals[i].places.back()));
      place(i, parts[1]);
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

// The files of the folder itself, the journal left out.
std::vector<rt::DirEntry> filesOf(const std::string& folder) {
  std::vector<rt::DirEntry> out;
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "HS"))
    if (!e.isFolder() && rt::lower(e.name) != kJournalName) out.push_back(e);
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
  // One record, its lines each ending in "\n" (none: only the beginning),
  // after the beginning, which goes in the same write while it is not on the
  // disk yet.
  bool write(const std::string& record) {
    const JournalTime timed;
    if (!open()) return false;
    if (!first && record.empty()) return true;
    std::string text = first ? rt::sealedRecord(first()) : std::string();
    if (!record.empty()) text += rt::sealedRecord(record);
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
  if (p.listing) {
    // The earlier form: a file of the folder its listing lacks is one the
    // step made there. The listing spelled names as its writer lowered them.
    for (const rt::DirEntry& e : filesOf(p.root)) {
      if (narrowed(e.name) || p.had.count(rt::lower(e.name)) || keep.count(keyOf(p.root + e.name))) continue;
      if (fs.erase(p.root + e.name) != 0) return false;
    }
  }
  for (const std::string& m : p.mentioned)
    if (!keep.count(keyOf(m)) && rt::fileExists(m) && fs.erase(m) != 0) return false;
  auto move = [&](std::size_t i, const std::string& to) {
    const auto line = movedLine(p.root, p.originals[i].path, now[i], to);
    if (!line || !lines.write(*line + "\n") || fs.rename(now[i], to) != 0) return false;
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

// A refusal of the recovery: the firm fails, naming file and the journal
// (the arguments, in 852), and nothing of it is touched.
[[noreturn]] void refuse(int genCode, const std::string& description, const std::string& file,
                         const std::string& journal) {
  auto err = std::make_shared<rt::Error>();
  err->genCode = genCode;
  err->description = description;
  err->filename = file;
  err->operation = kRecovery;
  err->args = rt::Array{rt::Value(rt::ansiToOem(journal)), rt::Value(rt::ansiToOem(file))};
  err->subSystem = "QOR";
  rt::raise(err);
  throw rt::Break{err};
}

[[noreturn]] void damaged(const std::string& journal, const std::string& why) {
  refuse(rt::kErrCorruption, "Damaged step journal (" + why + "); the firm is left as it is", journal, journal);
}

// A file the step finished that is no longer as the step left it: the firm
// was worked on after the kill, and the undo would throw that work away.
void refuseOverLaterWork(const Plan& plan, const std::string& journal) {
  std::string buf;
  for (const auto& [key, l] : plan.left) {
    Contents now;
    const Look look = contentsOf(rt::fileSystem(), l.path, now, buf);
    if (look == Look::kUnreadable)
      frame::fail(rt::kErrRead, "Cannot read a file the unfinished step " + plan.number + " changed", l.path);
    if (look == Look::kThere && !(now == l.contents))
      refuse(rt::kErrShared,
             "The firm was worked on after step " + plan.number + " was interrupted: the file is not as the step " +
                 "left it (" + journal + "); the firm is left as it is",
             l.path, journal);
  }
}

}  // namespace

bool isRecoveryRefusal(const rt::Error& err, bool& damagedJournal) {
  if (err.operation != kRecovery || err.subSystem != "QOR") return false;
  damagedJournal = err.genCode == rt::kErrCorruption;
  return true;
}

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
  std::string firm, firmKey, kept, keptKey;
  bool active = true;
  int counter = 0;
  Plan plan;
  Lines lines;
  // Files of the firm the step changed since their last left line, those of
  // them a handle still writes, and those with a left line that holds. A
  // file is settled once it was closed and unchanged at a record: only then
  // does it get its left line, so a file the step is still busy with (a work
  // table renamed next, a table whose index comes next) costs no read and no
  // changes line.
  struct Changed {
    std::string path;
    bool settled = false;
  };
  std::map<std::string, Changed> changedSince;
  std::map<std::string, int> writers;
  std::set<std::string> left;
  std::string readBuffer;  // for the contents of left lines

  bool inFirm(const std::string& key) const { return key.rfind(firmKey, 0) == 0; }
  bool untouched(const std::string& key) const { return !plan.holds.count(key) && !plan.mentionedKeys.count(key); }
  std::size_t heldAt(const std::string& key) const { return plan.holds.at(key); }
  // A file of the firm on which a user could carry on working (the kept folder is the journal's).
  bool tracked(const std::string& key) const { return inFirm(key) && key.rfind(keptKey, 0) != 0; }

  void changed(std::string_view path) {
    const std::string key = keyOf(path);
    if (tracked(key)) changedSince[key] = {rt::fullPath(path), false};
  }
  // A file gone has nothing to record; its left line may stay: a file the
  // step left that is found missing holds nobody's work.
  void gone(std::string_view path) { changedSince.erase(keyOf(path)); }
  void startsWriting(const std::string& key) {
    if (tracked(key)) ++writers[key];
  }
  void stopsWriting(const std::string& key) {
    if (auto w = writers.find(key); w != writers.end() && --w->second == 0) writers.erase(w);
  }

  // One record: a left line for each settled file the step changed (every
  // such file, settled or not, when all) that no handle writes now, a changes
  // line for each of changing that has a left line, then line (none: those
  // alone; no record at all when there is nothing). false when it could not
  // be written.
  bool record(const std::string& line, std::initializer_list<std::string_view> changing = {}, bool all = false) {
    const JournalTime timed;
    std::map<std::string, std::string> again;
    for (const std::string_view p : changing) again[keyOf(p)] = rt::fullPath(p);
    std::string text;
    std::vector<std::string> done, sealed, settling;
    for (const auto& [key, changed] : changedSince) {
      if (writers.count(key) || again.count(key)) continue;
      if (!all && !changed.settled) {
        settling.push_back(key);
        continue;
      }
      const std::string& path = changed.path;
      const auto name = nameIn(firm, path);
      Contents c;
      const Look look = name ? contentsOf(*inner, path, c, readBuffer) : Look::kMissing;
      if (look == Look::kUnreadable) continue;  // held for a moment: a later record has it
      done.push_back(key);
      if (look == Look::kMissing) continue;
      text += leftLine(*name, c) + "\n";
      sealed.push_back(key);
    }
    for (const auto& [key, path] : again)
      if (left.count(key))
        if (const auto name = nameIn(firm, path)) text += "changes " + *name + "\n";
    if (!line.empty()) text += line + "\n";
    if (text.empty()) return true;
    if (!lines.write(text)) return false;
    for (const std::string& key : done) changedSince.erase(key);
    for (const std::string& key : settling) changedSince[key].settled = true;
    for (const std::string& key : sealed) left.insert(key);
    for (const auto& [key, path] : again) left.erase(key);
    return true;
  }
  // A record of line (and what record adds), and line applied to the plan.
  bool note(const std::string& line, std::initializer_list<std::string_view> changing = {}) {
    if (!record(line, changing)) return false;
    plan.apply(line + "\n");
    return true;
  }
  // Before the step changes again a file it left: that left line goes first.
  bool before(std::string_view path) { return !left.count(keyOf(path)) || record({}, {path}); }

  // The original at its place moves into the kept folder.
  int moveAside(std::size_t i) {
    const JournalTime timed;
    const std::string from = plan.originals[i].places.back();
    const std::string to = keptName(kept, counter);
    const auto line = movedLine(firm, plan.originals[i].path, from, to);
    if (!line || !record(*line, {from}) || !keptFolderMade(*inner, kept)) return kFault;
    const int rc = inner->rename(from, to);
    if (rc == 0) {
      plan.place(i, to);
      gone(from);
      ++stepJournalCounts().moved;
    }
    return rc;
  }

  // Before path is replaced or made: an original there goes aside; a new
  // file is noted; a file the step left loses its left line.
  int beforeReplace(std::string_view path) {
    const std::string key = keyOf(path);
    if (plan.holds.count(key)) return moveAside(heldAt(key));
    if (!untouched(key)) return before(path) ? 0 : kFault;
    if (rt::fileExists(path)) return inFirm(key) ? moveAside(plan.originalOf(rt::fullPath(path))) : 0;
    return made(path) ? 0 : kFault;
  }

  // A file the step makes is noted before it exists. A file outside the
  // firm folder that is no work file of the program's temp\ is refused: no
  // journal names it, so no undo could take it back.
  bool made(std::string_view path) {
    const auto name = nameIn(firm, path, true);
    return name && note("new " + *name, {path});
  }

  // Before the first change in place of a file open as f: an original there
  // is copied first; a file the step left loses its left line.
  bool beforeWrite(const std::string& path, rt::OsFile& f) {
    const std::string key = keyOf(path);
    std::size_t i = 0;
    if (plan.holds.count(key)) {
      i = heldAt(key);
    } else {
      if (!untouched(key) || !inFirm(key)) return before(path);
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
    if (!record("saved " + *o + "|" + *b, {path})) return false;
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
    const int rc = inner->erase(path);
    if (rc == 0) gone(path);
    return rc;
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
      if (!line || !record(*line, {at, target})) return kFault;
      const int rc = inner->rename(from, to);
      if (rc == 0) {
        plan.place(*original, target);
        gone(from);
        changed(to);
      }
      return rc;
    }
    if (untouched(keyOf(to)) ? !made(to) : !before(to)) return kFault;
    const int rc = inner->rename(from, to);
    if (rc == 0) {
      gone(from);
      changed(to);
    }
    return rc;
  }
  int copy(std::string_view from, std::string_view to) override {
    if (!active) return inner->copy(from, to);
    if (const int rc = beforeReplace(to)) return rc;
    const int rc = inner->copy(from, to);
    changed(to);  // whole or not, what it holds now is the step's
    return rc;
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

// A file open for writing: its first change keeps the original first, and
// until it closes the file is one the step is still writing.
class GuardedFile final : public rt::OsFile {
 public:
  // created: the open made the file anew, its first change.
  GuardedFile(std::unique_ptr<rt::OsFile> f, std::shared_ptr<Guard> g, bool created)
      : f_(std::move(f)), g_(std::move(g)), key_(keyOf(f_->path())) {
    if (created) writing();
  }
  ~GuardedFile() override {
    f_.reset();
    if (kept_) g_->stopsWriting(key_);
  }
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
    if (!refused_) writing();
    return !refused_;
  }
  void writing() {
    kept_ = true;
    g_->startsWriting(key_);
    g_->changed(f_->path());
  }
  std::unique_ptr<rt::OsFile> f_;
  std::shared_ptr<Guard> g_;
  std::string key_;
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
    auto f = inner->open(path, access, sharing, creation, osError);
    changed(path);  // made or emptied, whether the open then went on or not
    if (!f) return f;
    return std::make_unique<GuardedFile>(std::move(f), shared_from_this(), true);
  }
  auto f = inner->open(path, access, sharing, creation, osError);
  if (!f || access == rt::FileAccess::Read) return f;
  return std::make_unique<GuardedFile>(std::move(f), shared_from_this(), false);
}

StepJournal::StepJournal(const std::string& cFirm, std::string_view number) : guard_(std::make_shared<Guard>()) {
  Guard& g = *guard_;
  g.firm = rt::withBackslash(rt::fullPath(cFirm));
  g.firmKey = keyOf(g.firm);
  if (!g.firmKey.empty() && g.firmKey.back() != '\\') g.firmKey += '\\';
  g.kept = keptFolder(g.firm);
  g.keptKey = g.firmKey + rt::upper(kKeptName) + "\\";
  g.lines.path = journalPath(g.firm);
  g.plan.root = g.firm;
  g.plan.writtenBy = rt::programFolder();
  g.lines.first = [n = std::string(number), program = g.plan.writtenBy] {
    return "step " + n + "\nprogram" + (program.empty() ? "" : " " + program) + "\n";
  };
  g.inner = &rt::fileSystem();
  g.installedBefore = rt::setFileSystem(guard_.get());
  g.lines.fs = g.inner;
}

StepJournal::~StepJournal() { end(); }

bool StepJournal::seal() {
  Guard& g = *guard_;
  return !g.active || !g.lines.begun() || g.record({}, {}, true);
}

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
    refuseOverLaterWork(plan, journal);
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
