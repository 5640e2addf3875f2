// Files and folders for every layer. Paths and names are byte strings in the
// ANSI code page 1250, as the A functions of a Polish Windows read them; this
// layer turns them into UTF-16 for the W functions and converts nothing else.
// Everything that opens or changes a file goes through the one file system
// of osfile.h, which tests can replace for a scope.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"

namespace rt {

// --- whole files and folders ---------------------------------------------------

// A file or folder of that name exists; a name with '*' or '?' matches any entry.
bool fileExists(std::string_view path);
bool folderExists(std::string_view path);
// Size in bytes, -1 when the file cannot be read.
std::int64_t fileSize(std::string_view path);

struct DirEntry {
  std::string name;   // 1250
  std::int64_t size = 0;
  Date date;
  std::string time;   // "hh:mm:ss"
  std::string attributes;  // letters of R H S D A
  bool isFolder() const { return attributes.find('D') != std::string::npos; }
};
// Entries matching mask (a path with wildcards). attrs adds "D" folders, "H"
// hidden, "S" system entries to the plain files; "." and ".." are left out.
std::vector<DirEntry> directory(std::string_view mask, std::string_view attrs = "");

// 0 on success, -1 on failure; lastOsError() tells why.
int fileErase(std::string_view path);
int fileRename(std::string_view from, std::string_view to);  // files and folders
// Nobody holds the file open in a way that would refuse its rename now (it is
// opened for that right alone, sharing reading and writing, and closed
// again); nothing changes. false also for a missing file.
bool canRename(std::string_view path);
// Copies a file, replacing the target. false on failure.
bool fileCopy(std::string_view from, std::string_view to);
// Writes what the system holds of the file to the disk (the file opened for
// writing, shared, and flushed). false when it could not be opened or flushed.
bool fileSync(std::string_view path);
// Clears the read-only, hidden, system and (when archive) archive attributes.
bool clearAttributes(std::string_view path, bool archive = false);
bool makeFolder(std::string_view path);    // one level
bool removeFolder(std::string_view path);  // an empty folder
// The folder is a junction or another reparse point: never descend into it.
bool isReparsePoint(std::string_view path);
// A file can be made in the folder (ends in "\"): a probe of a name no entry
// there has is created and deleted at once. false when it cannot be made;
// lastOsError() then tells why (5: no right to write there).
bool folderWritable(std::string_view folder);

int lastOsError();

// --- handles ------------------------------------------------------------------

enum OpenMode { kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2 };
enum SeekFrom { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// A handle >= 0, or -1 on failure.
int fileOpen(std::string_view path, int mode);
int fileCreate(std::string_view path);  // empties an existing file
std::int64_t fileRead(int h, void* buf, std::size_t n);
std::int64_t fileWrite(int h, const void* buf, std::size_t n);
std::int64_t fileSeek(int h, std::int64_t off, int from);
std::int64_t fileHandleSize(int h);
bool fileClose(int h);

// Whole-file helpers.
bool readWholeFile(std::string_view path, std::string& out);
bool writeWholeFile(std::string_view path, std::string_view data);

// --- process and environment ------------------------------------------------------

std::string getEnv(std::string_view name);  // 1250, "" when unset
bool setEnv(std::string_view name, std::string_view value);
// A tone through rt::tones() (system.h); the duration counts, as the
// runtime's does, in 1/18 s.
void tone(int frequency, double duration);
std::string exeName();      // full path of the running program
// The running program's arguments after its name, split as Windows splits
// a command line, in 1250.
std::vector<std::string> programArguments();
unsigned processId();       // of the running program
std::string currentFolder();  // ends in "\"
bool changeFolder(std::string_view path);
std::string tempFolder();   // the user's temporary folder, ends in "\"
// Starts a command line without waiting for it.
bool runDetached(std::string_view commandLine, std::string_view folder = "");

// Console text output redirected to a file, as the reports are written.
class ConsoleFile {
 public:
  ConsoleFile() = default;
  ~ConsoleFile();
  bool open(std::string_view path, bool append = false);
  void out(std::string_view text);  // as written
  void outLine(std::string_view text);  // text + CR LF
  void close();
  bool isOpen() const { return h_ >= 0; }
  ConsoleFile(const ConsoleFile&) = delete;
  ConsoleFile& operator=(const ConsoleFile&) = delete;

 private:
  int h_ = -1;
};

// --- paths (1250 in, 1250 out; "\", "/" and a drive's ":" end a folder) -----------

// Joins a folder (with or without its final "\") and a name.
std::string joinPath(std::string_view folder, std::string_view name);
// The folder with "\" appended when it does not end in one: "C:\Dane" gives
// "C:\Dane\". "" stays "": it names no folder, and "\" would be the root of
// the current drive.
std::string withBackslash(std::string_view folder);
// The folder part with its final separator ("" for a bare name): "C:\a\b.dbf" gives "C:\a\".
std::string folderOf(std::string_view path);
// The file name after the folder part: "C:\a\b.dbf" gives "b.dbf".
std::string nameOf(std::string_view path);
// Without the file name's extension (its last "."; a "." in a folder name is
// not an extension): "C:\Dane.2025\b" stays as it is.
std::string withoutExtension(std::string_view path);
// The file name's extension replaced by ext (".fpt"), or ext appended when it has none.
std::string withExtension(std::string_view path, std::string_view ext);
// The full path with "\" separators, the current folder applied.
std::string fullPath(std::string_view path);
// fullPath with every short (8.3) name of an existing part spelled out.
std::string longPath(std::string_view path);
// The two paths name the same file or folder: their long full paths agree
// case-blind (a final "\" aside), a folder of a mapped network drive counting
// as the share's own path.
bool sameFolder(std::string_view a, std::string_view b);

// The system's list of drive roots ("C:\\" and a NUL after each, a second NUL
// at the end) in a buffer of size bytes, blanks past what it wrote; "" when
// the system gives none.
std::string logicalDriveStrings(int size);
// The system's drive type of a root (0 unknown, 1 no root, 2 removable,
// 3 fixed, 4 remote, 5 CD, 6 RAM disk).
int driveType(std::string_view root);

}  // namespace rt
