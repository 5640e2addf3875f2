// Win32 side of the file layer. Paths come as 1250 bytes and go out as UTF-16.
#include "platform/rt/files.h"

#include <windows.h>

#include <shellapi.h>
#include <winnetwk.h>

#include <memory>

#include "platform/rt/osfile.h"
#include "platform/rt/text.h"

namespace rt {

namespace {

// Kept per thread, so a call in one thread does not overwrite the code another is about to read.
// Plain attribute lookups such as fileSize leave it as it was.
thread_local int t_lastError = 0;

std::wstring W(std::string_view s) { return ansiToWide(s); }

// Takes the code from GetLastError, so call it right after the Win32 call it reports on, before
// another one can replace the code.
void remember(bool ok) { t_lastError = ok ? 0 : static_cast<int>(GetLastError()); }

// Handles of fileOpen/fileCreate: files of the one file system, each with its position.
struct Handle {
  std::unique_ptr<OsFile> file;
  std::uint64_t pos = 0;
};

// A handle number is an index into this vector. Entries are never removed, only emptied, so
// closing one file leaves the numbers of the others valid.
std::vector<Handle>& handles() {
  static auto* h = new std::vector<Handle>;  // never destroyed: files close during the exit
  return *h;
}

// Null for a negative number, one past the end, or a closed slot. The pointer goes into the vector
// and holds only until storeHandle adds an entry.
Handle* handleOf(int h) {
  auto& v = handles();
  if (h < 0 || static_cast<std::size_t>(h) >= v.size() || !v[h].file) return nullptr;
  return &v[h];
}

// Takes the first empty slot before growing: with 0, 1 and 2 open, closing 1 makes the next file 1
// again. A number kept after fileClose may therefore name another file. A null file gives -1,
// which lets callers pass on the result of a failed open directly.
int storeHandle(std::unique_ptr<OsFile> f) {
  if (!f) return -1;
  auto& v = handles();
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!v[i].file) {
      v[i] = Handle{std::move(f), 0};
      return static_cast<int>(i);
    }
  v.push_back(Handle{std::move(f), 0});
  return static_cast<int>(v.size() - 1);
}

// The result of a file-system call, remembered for lastOsError().
bool done(int code) {
  t_lastError = code;
  return code == 0;
}

// Sets the code and yields the -1 that the handle functions return, so both happen in one
// statement.
std::int64_t failedWith(int code) {
  done(code);
  return -1;
}

// The file system's stamp is in UTC and is turned into local time before it is split. time may be
// null when only the date is wanted.
Date fileDate(const FILETIME& ft, std::string* time) {
  FILETIME local;
  SYSTEMTIME st;
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, &st);
  if (time) {
    char buf[16];
    wsprintfA(buf, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
    *time = buf;
  }
  return Date::fromYmd(st.wYear, st.wMonth, st.wDay);
}

std::string attrLetters(DWORD a) {
  std::string s;
  if (a & FILE_ATTRIBUTE_READONLY) s += 'R';
  if (a & FILE_ATTRIBUTE_HIDDEN) s += 'H';
  if (a & FILE_ATTRIBUTE_SYSTEM) s += 'S';
  if (a & FILE_ATTRIBUTE_DIRECTORY) s += 'D';
  if (a & FILE_ATTRIBUTE_ARCHIVE) s += 'A';
  return s;
}

// Drops trailing separators but keeps the one in "C:\", because "C:" alone means the current
// folder of that drive. "C:\Dane\" becomes "C:\Dane", and a lone "\" stays.
std::string stripSlash(std::string_view p) {
  std::string s(p);
  while (s.size() > 1 && (s.back() == '\\' || s.back() == '/') && !(s.size() == 3 && s[1] == ':'))
    s.pop_back();
  return s;
}

}  // namespace

int lastOsError() { return t_lastError; }

bool fileExists(std::string_view path) {
  if (path.empty()) return false;
  // With "DHS" no kind of entry is filtered out, so a hidden file or a folder counts as a match
  // too.
  if (path.find_first_of("*?") != std::string_view::npos) return !directory(path, "DHS").empty();
  DWORD a = GetFileAttributesW(W(stripSlash(path)).c_str());
  return a != INVALID_FILE_ATTRIBUTES;
}

bool folderExists(std::string_view path) {
  if (path.empty()) return false;
  DWORD a = GetFileAttributesW(W(stripSlash(path)).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t fileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  // Asks for the attributes without opening the file. The size comes in two 32-bit halves: high 1
  // and low 5 make 4294967301.
  if (!GetFileAttributesExW(W(path).c_str(), GetFileExInfoStandard, &d)) return -1;
  return (static_cast<std::int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

std::vector<DirEntry> directory(std::string_view mask, std::string_view attrs) {
  std::vector<DirEntry> out;
  std::string m(mask);
  // A mask that ends in a separator names no entries, so "C:\Dane\" is searched as "C:\Dane\*.*",
  // which also matches names without a dot.
  if (!m.empty() && (m.back() == '\\' || m.back() == '/')) m += "*.*";
  bool wantDirs = attrs.find_first_of("Dd") != std::string_view::npos;
  bool wantHidden = attrs.find_first_of("Hh") != std::string_view::npos;
  bool wantSystem = attrs.find_first_of("Ss") != std::string_view::npos;
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(W(m).c_str(), &fd);
  // A mask that matches nothing ends here as well; lastOsError() tells that apart from a folder
  // that could not be read.
  if (f == INVALID_HANDLE_VALUE) {
    remember(false);
    return out;
  }
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    DWORD a = fd.dwFileAttributes;
    // The three filters add up: a hidden folder is listed only when attrs has both "D" and "H".
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !wantDirs) continue;
    if ((a & FILE_ATTRIBUTE_HIDDEN) && !wantHidden) continue;
    if ((a & FILE_ATTRIBUTE_SYSTEM) && !wantSystem) continue;
    DirEntry e;
    e.name = wideToAnsi(n);
    e.size = (static_cast<std::int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    e.date = fileDate(fd.ftLastWriteTime, &e.time);
    e.attributes = attrLetters(a);
    out.push_back(std::move(e));
  } while (FindNextFileW(f, &fd));
  FindClose(f);
  return out;
}

int fileErase(std::string_view path) { return done(fileSystem().erase(path)) ? 0 : -1; }

int fileRename(std::string_view from, std::string_view to) {
  return done(fileSystem().rename(stripSlash(from), stripSlash(to))) ? 0 : -1;
}

bool canRename(std::string_view path) {
  int err = 0;
  // Opening with the Move right is the whole test. The handle closes when f goes out of scope,
  // before the caller can try the rename.
  auto f = openFile(path, FileAccess::Move, FileSharing::Shared, &err);
  done(err);
  return f != nullptr;
}

bool fileCopy(std::string_view from, std::string_view to) { return done(fileSystem().copy(from, to)); }

bool fileSync(std::string_view path) {
  int err = 0;
  auto f = openFile(path, FileAccess::ReadWrite, FileSharing::Shared, &err);
  // The 1 stands in when no code was given; otherwise done() would take the 0 for success.
  if (!f) return done(err ? err : 1);
  return done(f->flush() ? 0 : f->lastOsError() ? f->lastOsError() : 1);
}

bool clearAttributes(std::string_view path, bool archive) {
  std::wstring p = W(stripSlash(path));
  DWORD a = GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    remember(false);
    return false;
  }
  DWORD clear = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (archive) clear |= FILE_ATTRIBUTE_ARCHIVE;
  // The other bits stay, the folder bit among them. Read-only plus archive (0x21) becomes 0x20;
  // read-only alone (0x01) leaves 0, which is written as FILE_ATTRIBUTE_NORMAL, the value for no
  // attributes.
  DWORD n = a & ~clear;
  if (n == 0) n = FILE_ATTRIBUTE_NORMAL;
  if (n == a) return done(0);  // nothing to clear: no change to the disk
  return done(fileSystem().setAttributes(stripSlash(path), n));
}

bool makeFolder(std::string_view path) { return done(fileSystem().makeFolder(stripSlash(path))); }

bool removeFolder(std::string_view path) { return done(fileSystem().removeFolder(stripSlash(path))); }

bool isReparsePoint(std::string_view path) {
  DWORD a = GetFileAttributesW(W(stripSlash(path)).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool folderWritable(std::string_view folder) {
  // The process number keeps programs running at the same time on different names. Names already
  // taken get a suffix: "_1", then "_2", up to "_99".
  const std::string base = std::string(folder) + "~qorzapis" + std::to_string(processId());
  for (int n = 0; n < 100; ++n) {
    const std::string probe = base + (n ? "_" + std::to_string(n) : std::string()) + ".tmp";
    if (fileExists(probe)) continue;  // somebody's file: never emptied
    int err = 0;
    // Held: the probe goes with its handle even when the erase cannot come.
    std::unique_ptr<OsFile> f = createFile(probe, FileSharing::Held, &err);
    // Only a taken name moves on to the next number; a refused creation is the answer itself and
    // ends the search.
    if (!f) return done(err ? err : 1);
    // The result is not looked at, since creating the file has already answered the question.
    fileErase(probe);
    return true;
  }
  return done(ERROR_FILE_EXISTS);
}

int fileOpen(std::string_view path, int mode) {
  // A mode other than kOpenRead or kOpenWrite opens for both reading and writing.
  const FileAccess access = mode == kOpenRead ? FileAccess::Read : mode == kOpenWrite ? FileAccess::Write
                                                                                      : FileAccess::ReadWrite;
  int err = 0;
  auto f = openFile(path, access, FileSharing::Shared, &err);
  done(err);
  return storeHandle(std::move(f));
}

int fileCreate(std::string_view path) {
  int err = 0;
  auto f = createFile(path, FileSharing::Shared, &err);
  done(err);
  return storeHandle(std::move(f));
}

// The position lives in the Handle and is passed with each read. It moves by what was read, not by
// n: 10 bytes got at position 90 leave it at 100, even if 20 were asked for. A failed read leaves
// it in place.
std::int64_t fileRead(int h, void* buf, std::size_t n) {
  Handle* f = handleOf(h);
  if (!f) return failedWith(ERROR_INVALID_HANDLE);
  const std::int64_t got = f->file->readAt(f->pos, buf, n);
  if (got < 0) return failedWith(f->file->lastOsError());
  f->pos += static_cast<std::uint64_t>(got);
  return got;
}

std::int64_t fileWrite(int h, const void* buf, std::size_t n) {
  Handle* f = handleOf(h);
  if (!f) return failedWith(ERROR_INVALID_HANDLE);
  // Nothing is written for n = 0, and the call returns 0. The result is either all of n or -1, and
  // on -1 the position has not moved.
  if (n > 0 && !f->file->writeAt(f->pos, buf, n)) return failedWith(f->file->lastOsError());
  f->pos += n;
  return static_cast<std::int64_t>(n);
}

// Only the stored position changes. An offset of -10 from the end of a 100-byte file gives 90; a
// target below 0 is refused and the old position stays. A from value other than kSeekCur or
// kSeekEnd counts from the start.
std::int64_t fileSeek(int h, std::int64_t off, int from) {
  Handle* f = handleOf(h);
  if (!f) return failedWith(ERROR_INVALID_HANDLE);
  std::int64_t base = 0;
  if (from == kSeekCur) base = static_cast<std::int64_t>(f->pos);
  if (from == kSeekEnd) {
    base = f->file->size();
    if (base < 0) return failedWith(f->file->lastOsError());
  }
  if (base + off < 0) return failedWith(ERROR_NEGATIVE_SEEK);
  f->pos = static_cast<std::uint64_t>(base + off);
  return base + off;
}

std::int64_t fileHandleSize(int h) {
  Handle* f = handleOf(h);
  return f ? f->file->size() : -1;
}

bool fileClose(int h) {
  Handle* f = handleOf(h);
  if (!f) return false;
  // Destroying the file empties the slot, which storeHandle may then give out again.
  f->file.reset();
  return done(0);
}

bool readWholeFile(std::string_view path, std::string& out) {
  int h = fileOpen(path, kOpenRead);
  if (h < 0) return false;
  std::int64_t n = fileHandleSize(h);
  // An empty file gives n = 0 and got = 0, so the result is true with out empty. When the size is
  // unknown, n is -1 and got stays 0, so the comparison below fails.
  out.assign(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  std::int64_t got = n > 0 ? fileRead(h, out.data(), out.size()) : 0;
  fileClose(h);
  return got == n;
}

bool writeWholeFile(std::string_view path, std::string_view data) {
  int h = fileCreate(path);
  if (h < 0) return false;
  // Empty data skips the write but still leaves an empty file, because fileCreate has already made
  // or emptied it.
  std::int64_t put = data.empty() ? 0 : fileWrite(h, data.data(), data.size());
  bool ok = fileClose(h);
  return ok && put == static_cast<std::int64_t>(data.size());
}

std::string getEnv(std::string_view name) {
  std::wstring n = W(name);
  // This call counts the closing NUL, the second one does not: for "abc" they return 4 and 3, and
  // the resize drops the extra character. A variable set to nothing gives "", the same as an unset
  // one.
  DWORD len = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (len == 0) return {};
  std::wstring v(len, L'\0');
  len = GetEnvironmentVariableW(n.c_str(), v.data(), len);
  v.resize(len);
  return wideToAnsi(v);
}

bool setEnv(std::string_view name, std::string_view value) {
  return SetEnvironmentVariableW(W(name).c_str(), W(value).c_str());
}

unsigned processId() { return static_cast<unsigned>(GetCurrentProcessId()); }

std::string exeName() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  return wideToAnsi(std::wstring_view(buf, n));
}

std::vector<std::string> programArguments() {
  std::vector<std::string> out;
  int n = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n)) {
    // Starts at 1 to skip the program's name. The strings lie in the one block that LocalFree
    // releases, so they are converted first.
    for (int i = 1; i < n; ++i) out.push_back(wideToAnsi(argv[i]));
    LocalFree(argv);
  }
  return out;
}

std::string currentFolder() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, buf);
  std::string s = wideToAnsi(std::wstring_view(buf, n));
  // Windows ends only a root such as "C:\" with a backslash; other folders get theirs here.
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

bool changeFolder(std::string_view path) {
  bool ok = SetCurrentDirectoryW(W(path).c_str());
  remember(ok);
  return ok;
}

std::string tempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::string s = wideToAnsi(std::wstring_view(buf, n));
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

bool runDetached(std::string_view commandLine, std::string_view folder) {
  // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring cmd = W(commandLine);
  std::wstring dir = W(folder);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  bool ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : dir.c_str(), &si, &pi);
  remember(ok);
  if (ok) {
    // Closing these handles does not stop the new process; keeping them would hold its system
    // objects until this program ends.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  return ok;
}

ConsoleFile::~ConsoleFile() { close(); }

bool ConsoleFile::open(std::string_view path, bool append) {
  // Ends any earlier output and sets h_ to -1, which the test before fileCreate relies on.
  close();
  if (append) {
    h_ = fileOpen(path, kOpenReadWrite);
    if (h_ >= 0) fileSeek(h_, 0, kSeekEnd);
  }
  // Also reached in append mode when the file could not be opened, as when it does not exist yet.
  if (h_ < 0) h_ = fileCreate(path);
  return h_ >= 0;
}

void ConsoleFile::out(std::string_view text) {
  // Text sent while no file is open is dropped without an error.
  if (h_ >= 0 && !text.empty()) fileWrite(h_, text.data(), text.size());
}

void ConsoleFile::outLine(std::string_view text) {
  out(text);
  out("\r\n");
}

void ConsoleFile::close() {
  if (h_ >= 0) fileClose(h_);
  h_ = -1;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string s(folder);
  // An empty folder adds no separator, so the name stays relative to the current folder.
  if (!s.empty() && s.back() != '\\' && s.back() != '/') s += '\\';
  return s + std::string(name);
}

std::string withBackslash(std::string_view folder) {
  std::string s(folder);
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

namespace {
// Where the file name begins: after the last "\", "/" or drive colon.
std::size_t nameStart(std::string_view path) {
  // A drive colon counts as well: "C:b.dbf" splits into "C:" and "b.dbf".
  const auto sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}
// Where the file name's extension begins (its last "."), or npos.
std::size_t extensionStart(std::string_view path) {
  const auto dot = path.find_last_of('.');
  // A dot before the name belongs to a folder: in "C:\Dane.2025\b" the dot is at 7 and the name
  // starts at 13, so there is no extension. A name like ".fpt" is all extension.
  return dot == std::string_view::npos || dot < nameStart(path) ? std::string_view::npos : dot;
}
}  // namespace

std::string folderOf(std::string_view path) { return std::string(path.substr(0, nameStart(path))); }

std::string nameOf(std::string_view path) { return std::string(path.substr(nameStart(path))); }

std::string withoutExtension(std::string_view path) {
  // npos is the largest size, so without an extension the minimum is the path's length and the
  // whole path is kept.
  return std::string(path.substr(0, std::min(extensionStart(path), path.size())));
}

std::string withExtension(std::string_view path, std::string_view ext) { return withoutExtension(path) + std::string(ext); }

std::string fullPath(std::string_view path) {
  std::wstring wide = W(path);
  for (auto& c : wide)
    if (c == L'/') c = L'\\';
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH * 2, buf, nullptr);
  // 0 means failure, and a value at or above the buffer's size is the room needed. In both cases
  // the path goes back as it came, with its own separators.
  if (n == 0 || n >= MAX_PATH * 2) return std::string(path);
  return wideToAnsi(std::wstring_view(buf, n));
}

std::string longPath(std::string_view path) {
  const std::string full = fullPath(path);
  const std::wstring wide = W(full);
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetLongPathNameW(wide.c_str(), buf, MAX_PATH * 2);
  // The system can spell out only names that exist, so a missing path comes back as fullPath gave
  // it, short parts included.
  if (n == 0 || n >= MAX_PATH * 2) return full;
  return wideToAnsi(std::wstring_view(buf, n));
}

bool sameFolder(std::string_view a, std::string_view b) {
  // Brings both paths to one spelling: long full path, share name in place of a mapped drive, no
  // final backslash, upper case. With Z: mapped to \\serwer\dane, "Z:\x\" becomes
  // "\\SERWER\DANE\X".
  auto canonical = [](std::string_view p) {
    std::wstring w = W(longPath(p));
    // A folder on a mapped network drive by its share's own name.
    if (w.size() >= 2 && w[1] == L':') {
      const wchar_t root[] = {w[0], L':', L'\\', 0};
      if (GetDriveTypeW(root) == DRIVE_REMOTE) {
        alignas(UNIVERSAL_NAME_INFOW) BYTE buf[4096];
        DWORD size = sizeof buf;
        // The name returned points into buf, so it is copied into w while buf still exists. If the
        // call fails, the path keeps its drive letter.
        if (WNetGetUniversalNameW(w.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buf, &size) == NO_ERROR)
          w = reinterpret_cast<UNIVERSAL_NAME_INFOW*>(buf)->lpUniversalName;
      }
    }
    while (w.size() > 3 && w.back() == L'\\') w.pop_back();
    // Upper case by the system's rules also covers letters outside ASCII, such as the Polish ones.
    CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
    return w;
  };
  return canonical(a) == canonical(b);
}

std::string logicalDriveStrings(int size) {
  // The buffer is returned at full length, NULs included. Roots "A:\" and "C:\" take 4 + 4 + 1 = 9
  // bytes, so a size of 12 leaves 3 blanks at the end.
  std::string buf(static_cast<std::size_t>(size), ' ');
  if (GetLogicalDriveStringsA(static_cast<DWORD>(size), buf.data()) == 0) return {};
  return buf;
}

// The copy supplies the closing NUL that the system call needs and a string_view does not promise.
int driveType(std::string_view root) { return static_cast<int>(GetDriveTypeA(std::string(root).c_str())); }

}  // namespace rt
