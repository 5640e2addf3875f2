// Counting and failing the changes a test's code makes to the disk.
#include "testsupport/file_faults.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace testing_support {

// Decides, for a fault-injecting file system, whether a change may reach the disk, and counts and
// logs it either way. FaultyFiles asks allow() before CreateAlways opens and before folder,
// rename, copy, erase and attribute calls; the FaultyFile it hands out asks for writes, flushes
// and truncations. Both hold this State by shared_ptr, so a fault armed later also governs files
// already open. WatchedFiles keeps no counts and asks its callback instead. atEveryChange repeats
// one piece of work with a failure, then a crash, at each change in turn.
struct FaultyFiles::State {
  int changes = 0;
  int failAt = 0;  // 0: none
  unsigned failKinds = kAnyChange;
  int kindCount = 0;
  int crashAt = 0;  // 0: none
  bool crashed = false;
  std::vector<std::string> journal;
  // The one-off failure beside what is armed: the n-th change of its kinds to its paths.
  int alsoAt = 0;
  unsigned alsoKinds = 0;
  std::string alsoPath;
  int alsoCount = 0;
  bool alsoFrom = false;  // every one from the n-th on
  // The write cut short: the n-th write to its paths, and what of it stays.
  int tearAt = 0;
  long tearKeep = 0;
  std::string tearPath;
  int tearCount = 0;

  // Both sides go through unsigned char because tolower on a negative char is undefined. An empty
  // part is found in any path.
  static bool contains(std::string_view path, const std::string& part) {
    std::string p(path), q(part);
    for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : q) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p.find(q) != std::string::npos;
  }

  // Whether the change may reach the disk.
  bool allow(Kind kind, std::string_view what, std::string_view path) {
    // Counted and logged before the verdict, so a refused change keeps its number too and journal
    // entry k - 1 is change k, which atEveryChange relies on.
    ++changes;
    journal.push_back(std::string(what) + " " + std::string(path));
    // The flag stays set until reset(): with crashAt 3, changes 1 and 2 pass, while 3 and all
    // later ones are refused.
    if (crashAt > 0 && changes >= crashAt) crashed = true;
    if (crashed) return false;
    // The order of the && terms makes kindCount move only for the armed kinds. failAt(2, kWrite)
    // over write, flush, write refuses the third change; the next write makes the count 3, which
    // passes again.
    if (failAt > 0 && (kind & failKinds) && ++kindCount == failAt) return false;
    // A change already refused above does not advance alsoCount. With alsoAt 2, alsoFrom refuses
    // the matching changes 2, 3, 4 and on; without it just the second.
    if (alsoAt > 0 && (kind & alsoKinds) && contains(path, alsoPath) &&
        (alsoFrom ? ++alsoCount >= alsoAt : ++alsoCount == alsoAt))
      return false;
    return true;
  }
  // How much of a write of n bytes to path may reach the disk, n when all;
  // a write cut short is a crash from then on.
  std::size_t writable(std::string_view path, std::size_t n) {
    // tearCount moves only for writes to matching paths while no crash is in force. After a crash
    // the full n comes back, and the refusal is left to allow().
    if (crashed || tearAt == 0 || !contains(path, tearPath) || ++tearCount != tearAt) return n;
    crashed = true;
    // For a write of 100 bytes, keep 30 leaves 30 and keep -4 leaves 96. For a write of 3 bytes,
    // keep -4 gives -1, which the clamp raises to 0.
    const long keep = tearKeep >= 0 ? tearKeep : static_cast<long>(n) + tearKeep;
    return static_cast<std::size_t>(std::clamp<long>(keep, 0, static_cast<long>(n)));
  }
};

namespace {

constexpr int kWriteFault = ERROR_WRITE_FAULT;
constexpr int kRefused = ERROR_ACCESS_DENIED;

// Owns the real open file and puts its changes before the shared State. Reads, size and locks go
// straight through, uncounted, even after a crash, so a test can still look at what was left on
// disk.
class FaultyFile final : public rt::OsFile {
 public:
  FaultyFile(std::unique_ptr<rt::OsFile> f, std::shared_ptr<FaultyFiles::State> s)
      : f_(std::move(f)), s_(std::move(s)) {}
  const std::string& path() const override { return f_->path(); }
  std::int64_t readAt(std::uint64_t offset, void* buf, std::size_t n) override { return f_->readAt(offset, buf, n); }
  bool writeAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    const std::size_t kept = s_->writable(path(), n);
    if (kept < n) {
      // This branch does not go through allow(), so it logs and counts the write itself to keep
      // journal and changes in step. The kept bytes really are written, yet the caller is told the
      // write failed.
      s_->journal.push_back("write (cut short) " + path());
      ++s_->changes;
      refused_ = true;
      if (kept > 0) f_->writeAt(offset, buf, kept);
      return false;
    }
    return pass(FaultyFiles::kWrite, "write") && f_->writeAt(offset, buf, n);
  }
  std::int64_t size() override { return f_->size(); }
  bool truncate(std::uint64_t size) override {
    return pass(FaultyFiles::kTruncate, "truncate") && f_->truncate(size);
  }
  bool lock(std::uint64_t offset, std::uint64_t length) override { return f_->lock(offset, length); }
  bool unlock(std::uint64_t offset, std::uint64_t length) override { return f_->unlock(offset, length); }
  bool flush() override {
    return pass(FaultyFiles::kFlush, "flush") && f_->flush();
  }
  // A refused change never reached the system, so the real file's last error would not describe
  // it. The flag holds until a later change on this file is allowed.
  int lastOsError() const override { return refused_ ? kWriteFault : f_->lastOsError(); }

 private:
  bool pass(FaultyFiles::Kind kind, const char* what) {
    refused_ = !s_->allow(kind, what, path());
    return !refused_;
  }
  std::unique_ptr<rt::OsFile> f_;
  std::shared_ptr<FaultyFiles::State> s_;
  bool refused_ = false;
};

}  // namespace

FaultyFiles::FaultyFiles() : state_(std::make_shared<State>()) {}
FaultyFiles::~FaultyFiles() = default;

void FaultyFiles::failAt(int n, unsigned kinds) {
  // The reset also drops the extra fault, which is why alsoFailAt has to come after this call and
  // not before it.
  reset();
  state_->failAt = n;
  state_->failKinds = kinds;
}

void FaultyFiles::crashAt(int n) {
  reset();
  state_->crashAt = n;
}

void FaultyFiles::alsoFailAt(int n, unsigned kinds, const std::string& pathPart) {
  State& s = *state_;
  s.alsoAt = n;
  s.alsoKinds = kinds;
  s.alsoPath = pathPart;
  // Only the extra fault's own count starts over; changes(), the journal and the main fault go on
  // as they were.
  s.alsoCount = 0;
  s.alsoFrom = false;
}

void FaultyFiles::alsoFailFrom(int n, unsigned kinds, const std::string& pathPart) {
  alsoFailAt(n, kinds, pathPart);
  // Has to follow the call, because alsoFailAt clears this flag.
  state_->alsoFrom = true;
}

void FaultyFiles::tearAt(int n, long keep, const std::string& pathPart) {
  reset();
  State& s = *state_;
  s.tearAt = n;
  s.tearKeep = keep;
  s.tearPath = pathPart;
}

// Clears the State in place instead of making a new one, since files still open share it and would
// otherwise keep the old faults.
void FaultyFiles::reset() {
  State& s = *state_;
  s.changes = s.failAt = s.kindCount = s.crashAt = 0;
  s.failKinds = kAnyChange;
  s.crashed = false;
  s.journal.clear();
  s.alsoAt = s.alsoCount = 0;
  s.alsoKinds = 0;
  s.alsoPath.clear();
  s.alsoFrom = false;
  s.tearAt = s.tearCount = 0;
  s.tearKeep = 0;
  s.tearPath.clear();
}

int FaultyFiles::changes() const { return state_->changes; }
bool FaultyFiles::crashed() const { return state_->crashed; }
const std::vector<std::string>& FaultyFiles::journal() const { return state_->journal; }

std::unique_ptr<rt::OsFile> FaultyFiles::open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                              rt::FileCreation creation, int* osError) {
  // Only CreateAlways counts as a change, and it is refused before the real open, so an existing
  // file keeps its contents. Other opens pass uncounted, but their files are wrapped all the same.
  if (creation == rt::FileCreation::CreateAlways && !state_->allow(kCreate, "create", path)) {
    if (osError) *osError = kRefused;
    return nullptr;
  }
  auto f = rt::systemFileSystem().open(path, access, sharing, creation, osError);
  if (!f) return nullptr;
  return std::make_unique<FaultyFile>(std::move(f), state_);
}

int FaultyFiles::erase(std::string_view path) {
  return state_->allow(kErase, "erase", path) ? rt::systemFileSystem().erase(path) : kRefused;
}
int FaultyFiles::rename(std::string_view from, std::string_view to) {
  // The path given to allow() is "from -> to", so a fault armed for a part of a path matches
  // either name.
  return state_->allow(kRename, "rename", std::string(from) + " -> " + std::string(to))
             ? rt::systemFileSystem().rename(from, to)
             : kRefused;
}
int FaultyFiles::copy(std::string_view from, std::string_view to) {
  return state_->allow(kCopy, "copy", std::string(from) + " -> " + std::string(to))
             ? rt::systemFileSystem().copy(from, to)
             : kRefused;
}
int FaultyFiles::makeFolder(std::string_view path) {
  // Shares kFolder with removeFolder; only the journal word, mkdir or rmdir, tells the two apart.
  return state_->allow(kFolder, "mkdir", path) ? rt::systemFileSystem().makeFolder(path) : kRefused;
}
int FaultyFiles::removeFolder(std::string_view path) {
  return state_->allow(kFolder, "rmdir", path) ? rt::systemFileSystem().removeFolder(path) : kRefused;
}
int FaultyFiles::setAttributes(std::string_view path, std::uint32_t attributes) {
  return state_->allow(kAttributes, "attributes", path) ? rt::systemFileSystem().setAttributes(path, attributes)
                                                        : kRefused;
}

void atEveryChange(FaultyFiles& faults, int changes, const std::function<void()>& fresh,
                   const std::function<void()>& work,
                   const std::function<bool(const std::string& what, bool crash)>& check) {
  // With changes = 3 this makes up to six runs: failure and crash at 1, then at 2, then at 3.
  for (int k = 1; k <= changes; ++k) {
    for (const bool crash : {false, true}) {
      // Runs outside the scope, so its own disk work is neither counted nor hit by the fault left
      // armed from the previous run.
      fresh();
      {
        // The scope ends with this block, so check() below no longer works through the faulty file
        // system.
        rt::FileSystemScope scope(faults);
        if (crash)
          faults.crashAt(k);
        else
          faults.failAt(k);
        work();
      }
      const auto& journal = faults.journal();
      // Work that made fewer than k changes has no journal line k; the parentheses then stay
      // empty.
      const std::string what = std::string(crash ? "a crash" : "a failure") + " at change " + std::to_string(k) +
                               " of " + std::to_string(changes) + " (" +
                               (k <= static_cast<int>(journal.size()) ? journal[static_cast<std::size_t>(k) - 1] : "") +
                               ")";
      if (!check(what, crash)) return;
    }
  }
}

namespace {
constexpr int kAccessDenied = 5;
}  // namespace

std::unique_ptr<rt::OsFile> WatchedFiles::open(std::string_view path, rt::FileAccess access, rt::FileSharing sharing,
                                               rt::FileCreation creation, int* osError) {
  // Unlike FaultyFiles, this asks about plain opens too. The file returned is the real one, so
  // later writes through it are not seen by look_.
  if (!look_(creation == rt::FileCreation::CreateAlways ? kCreate : kOpen, path)) {
    if (osError) *osError = kAccessDenied;
    return nullptr;
  }
  return rt::systemFileSystem().open(path, access, sharing, creation, osError);
}
int WatchedFiles::erase(std::string_view path) {
  return look_(kErase, path) ? rt::systemFileSystem().erase(path) : kAccessDenied;
}
int WatchedFiles::rename(std::string_view from, std::string_view to) {
  return look_(kRename, to) ? rt::systemFileSystem().rename(from, to) : kAccessDenied;
}
int WatchedFiles::copy(std::string_view from, std::string_view to) {
  return look_(kCopy, to) ? rt::systemFileSystem().copy(from, to) : kAccessDenied;
}
int WatchedFiles::makeFolder(std::string_view path) {
  return look_(kMakeFolder, path) ? rt::systemFileSystem().makeFolder(path) : kAccessDenied;
}
int WatchedFiles::removeFolder(std::string_view path) {
  return look_(kRemoveFolder, path) ? rt::systemFileSystem().removeFolder(path) : kAccessDenied;
}
int WatchedFiles::setAttributes(std::string_view path, std::uint32_t attributes) {
  return look_(kAttributes, path) ? rt::systemFileSystem().setAttributes(path, attributes) : kAccessDenied;
}

}  // namespace testing_support
