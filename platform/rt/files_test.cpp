/*
 * Checks the rt file layer: listings, renames, sharing, handles, line output and the splitting of
 * paths. Each test that touches the disk works in a TempDir of its own, so none counts on what
 * another left behind. Three tests install a FaultyFiles through a FileSystemScope: while the
 * scope lives, the changes made by rt calls pass through it, and it counts them and fails or stops
 * the chosen ones. The two path tests at the end work on strings alone.
 */
#include "platform/rt/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "testsupport/file_faults.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;

namespace {

bool listed(const std::vector<rt::DirEntry>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const rt::DirEntry& e) { return e.name == name; });
}

TEST(Files, ListingShowsHiddenSystemAndFoldersOnlyWhenAsked) {
  testing_support::TempDir dir;
  ASSERT_TRUE(rt::writeWholeFile(dir.file("plain.txt"), "x"));
  ASSERT_TRUE(rt::writeWholeFile(dir.file("hidden.txt"), "y"));
  SetFileAttributesW(rt::ansiToWide(dir.file("hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(rt::makeFolder(dir.file("sub")));

  auto plain = rt::directory(dir.path() + "*.*");
  EXPECT_TRUE(listed(plain, "plain.txt"));
  EXPECT_FALSE(listed(plain, "hidden.txt"));
  EXPECT_FALSE(listed(plain, "sub"));

  // The letters add folders, hidden and system entries to the plain files; the same mask without
  // them returned neither hidden.txt nor sub.
  auto all = rt::directory(dir.path() + "*.*", "DHS");
  EXPECT_TRUE(listed(all, "hidden.txt"));
  EXPECT_TRUE(listed(all, "sub"));
  EXPECT_FALSE(listed(all, "."));
}

TEST(Files, PolishNamesTravelAs1250) {
  testing_support::TempDir dir;
  // The literal holds code page 852 bytes while the layer takes ANSI names, so it is converted
  // first; the listing must give the same bytes back.
  std::string name = rt::oemToAnsi("Łódź_żółw.txt"_852);
  ASSERT_TRUE(rt::writeWholeFile(dir.file(name), "abc"));
  auto list = rt::directory(dir.path() + "*.txt");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, name);
  EXPECT_EQ(rt::fileSize(dir.file(name)), 3);
}

TEST(Files, RenameCopyEraseAndAttributes) {
  testing_support::TempDir dir;
  ASSERT_TRUE(rt::writeWholeFile(dir.file("a.txt"), "data"));
  EXPECT_EQ(rt::fileRename(dir.file("a.txt"), dir.file("b.txt")), 0);
  EXPECT_TRUE(rt::fileCopy(dir.file("b.txt"), dir.file("c.txt")));
  // Windows refuses to delete a read-only file, so fileErase gives -1 and leaves an error code;
  // once the attributes are cleared, the same call gives 0.
  SetFileAttributesW(rt::ansiToWide(dir.file("c.txt")).c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(rt::fileErase(dir.file("c.txt")), -1);
  EXPECT_NE(rt::lastOsError(), 0);
  EXPECT_TRUE(rt::clearAttributes(dir.file("c.txt")));
  EXPECT_EQ(rt::fileErase(dir.file("c.txt")), 0);
  EXPECT_FALSE(rt::fileExists(dir.file("c.txt")));
  ASSERT_TRUE(rt::makeFolder(dir.file("f1")));
  EXPECT_EQ(rt::fileRename(dir.file("f1\\"), dir.file("f2")), 0);
  EXPECT_TRUE(rt::folderExists(dir.file("f2\\")));
}

// Whether a rename would be let through, asked while another handle holds
// the file with each sharing; asking changes nothing, and the answer is the
// rename's own.
TEST(Files, CanRenameAnswersAsTheRenameWould) {
  struct Case {
    const char* holder;
    DWORD share;  // of the other handle; ~0: none open
    bool renamable;
  } cases[] = {
      {"none open", ~DWORD{0}, true},
      {"shares nothing", 0, false},
      {"shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"shares deletion too", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
  };
  testing_support::TempDir dir;
  EXPECT_FALSE(rt::canRename(dir.file("missing.exe")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    const std::string file = dir.file("qor.exe"), moved = dir.file("moved.exe");
    ASSERT_TRUE(rt::writeWholeFile(file, "program"));
    HANDLE h = INVALID_HANDLE_VALUE;
    // 0 is a real sharing mode (share nothing), so the case without a handle is marked by all bits
    // set instead.
    if (c.share != ~DWORD{0}) {
      // A rename opens the file for deletion, and Windows allows that only if the handles already
      // open share deletion. Sharing reading and writing is therefore not enough.
      h = CreateFileW(rt::ansiToWide(file).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(rt::canRename(file), c.renamable);
    EXPECT_TRUE(rt::fileExists(file));
    // The real rename comes after the question and while the holder is still open, so both face
    // the same state.
    EXPECT_EQ(rt::fileRename(file, moved) == 0, c.renamable);
    // Closed before the erasing, since an open handle could keep the file alive into the next
    // case. One of the two erasures finds nothing, whichever way the rename went, so their results
    // are ignored.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    rt::fileErase(file);
    rt::fileErase(moved);
  }
}

TEST(Files, HandlesNegativeOnFailureAndSeekable) {
  testing_support::TempDir dir;
  EXPECT_LT(rt::fileOpen(dir.file("missing.bin"), rt::kOpenRead), 0);
  int h = rt::fileCreate(dir.file("h.bin"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(rt::fileWrite(h, "hello", 5), 5);
  // Back to offset 1 after five bytes were written: the next three read are "ell" and the position
  // ends at 4, yet the size asked through the handle stays 5.
  EXPECT_EQ(rt::fileSeek(h, 1, rt::kSeekSet), 1);
  char buf[4] = {};
  EXPECT_EQ(rt::fileRead(h, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  EXPECT_EQ(rt::fileHandleSize(h), 5);
  EXPECT_TRUE(rt::fileClose(h));
  EXPECT_FALSE(rt::fileClose(h));
}

TEST(Files, ConsoleFileWritesLines) {
  testing_support::TempDir dir;
  {
    rt::ConsoleFile out;
    ASSERT_TRUE(out.open(dir.file("r.txt")));
    out.outLine("one");
    out.out("two");
  }
  rt::ConsoleFile more;
  ASSERT_TRUE(more.open(dir.file("r.txt"), true));
  // The second argument of open made it append, so "!" lands right after "two", which out() left
  // without a line end; outLine() then adds the "\r\n".
  more.outLine("!");
  more.close();
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(dir.file("r.txt"), text));
  EXPECT_EQ(text, "one\r\ntwo!\r\n");
}

// Every change of the handle layer and the whole-file operations passes the
// installed file system, which can fail the n-th one of a kind.
TEST(Files, AnInstalledFileSystemSeesAndCanFailEveryChange) {
  testing_support::TempDir dir;
  testing_support::FaultyFiles faults;
  // Declared after faults, so it is destroyed first, while the file system it installed still
  // exists.
  rt::FileSystemScope scope(faults);
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  ASSERT_TRUE(rt::writeWholeFile(a, "abc"));
  EXPECT_EQ(faults.changes(), 2);  // the creation and the write

  // Counting starts anew here and takes writes alone: "x" is the first and passes, "y" the second
  // and fails, although "abc" was written before.
  faults.failAt(2, testing_support::FaultyFiles::kWrite);
  const int h = rt::fileOpen(a, rt::kOpenReadWrite);
  ASSERT_GE(h, 0);
  EXPECT_EQ(rt::fileWrite(h, "x", 1), 1);
  EXPECT_EQ(rt::fileWrite(h, "y", 1), -1);
  EXPECT_EQ(rt::lastOsError(), ERROR_WRITE_FAULT);
  EXPECT_EQ(rt::fileWrite(h, "z", 1), 1);  // the fault was one write only
  rt::fileClose(h);
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(a, text));
  EXPECT_EQ(text, "xzc");  // a failed write does not move the position

  faults.failAt(1, testing_support::FaultyFiles::kRename);
  EXPECT_EQ(rt::fileRename(a, b), -1);
  EXPECT_TRUE(rt::fileExists(a));
  EXPECT_EQ(rt::fileRename(a, b), 0);
  EXPECT_TRUE(rt::fileExists(b));
}

// The probe of a folder that may be written leaves it as it was, even
// beside a file of the probe's own name; a folder where no file can be made
// says so, and why.
TEST(Files, AFolderIsWritableWhenAFileCanBeMadeThereAndTheProbeLeavesNothing) {
  testing_support::TempDir dir;
  const std::string theirs = dir.path() + "~qorzapis" + std::to_string(GetCurrentProcessId()) + ".tmp";
  ASSERT_TRUE(rt::writeWholeFile(theirs, "somebody's"));
  EXPECT_TRUE(rt::folderWritable(dir.path()));
  // Listed with "DHS" so that a hidden file or a folder left by the probe would be counted too.
  const std::vector<rt::DirEntry> left = rt::directory(dir.path() + "*.*", "DHS");
  ASSERT_EQ(left.size(), 1u);
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(theirs, text));
  EXPECT_EQ(text, "somebody's");

  EXPECT_FALSE(rt::folderWritable(dir.path() + "brak\\"));
  testing_support::FaultyFiles faults;
  rt::FileSystemScope scope(faults);
  // The same folder passed a moment ago; now the first creation is refused, so the answer must
  // come from really trying to make a file.
  faults.failAt(1, testing_support::FaultyFiles::kCreate);
  EXPECT_FALSE(rt::folderWritable(dir.path()));
  EXPECT_NE(rt::lastOsError(), 0);
  EXPECT_EQ(rt::directory(dir.path() + "*.*", "DHS").size(), 1u);
}

// A crash point stops every later change, as a killed process would.
TEST(Files, ACrashPointStopsEveryLaterChange) {
  testing_support::TempDir dir;
  testing_support::FaultyFiles faults;
  const std::string a = dir.file("a.txt");
  {
    rt::FileSystemScope scope(faults);
    faults.crashAt(3);
    ASSERT_TRUE(rt::writeWholeFile(a, "old"));         // changes 1 and 2
    EXPECT_FALSE(rt::writeWholeFile(a, "new"));        // 3: the creation that would empty it
    EXPECT_NE(rt::fileErase(a), 0);
    EXPECT_FALSE(rt::makeFolder(dir.file("sub")));
    EXPECT_TRUE(faults.crashed());
  }
  // Read after the scope has ended, so the check sees the disk itself: the stopped creation never
  // emptied the file.
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(a, text));
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(rt::folderExists(dir.file("sub")));
  EXPECT_TRUE(rt::writeWholeFile(a, "after"));  // out of the scope the disk is reachable again
}

TEST(Files, PathParts) {
  // In each row folder + name gives the path back. A dot in a folder name starts no extension,
  // only the last extension of ks.a.dbf is replaced, and "/" and a drive's ":" end the folder part
  // as "\" does.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* memo;
  } cases[] = {
      {"C:\\Dane\\ks.dbf", "C:\\Dane\\", "ks.dbf", "C:\\Dane\\ks.fpt"},
      {"C:\\Dane.2025\\ks", "C:\\Dane.2025\\", "ks", "C:\\Dane.2025\\ks.fpt"},
      {"ks.dbf", "", "ks.dbf", "ks.fpt"},
      {"C:ks.a.dbf", "C:", "ks.a.dbf", "C:ks.a.fpt"},
      {"..\\temp/ks.DBF", "..\\temp/", "ks.DBF", "..\\temp/ks.fpt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::folderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(rt::nameOf(c.path), c.name) << c.path;
    EXPECT_EQ(rt::withExtension(c.path, ".fpt"), c.memo) << c.path;
  }
  EXPECT_EQ(rt::joinPath("C:\\Dane", "a.dbf"), "C:\\Dane\\a.dbf");
  EXPECT_EQ(rt::joinPath("C:\\Dane\\", "a.dbf"), "C:\\Dane\\a.dbf");
}

TEST(Files, WithBackslashEndsAFolderOnceAndLeavesNoFolderEmpty) {
  // "C:" gains a backslash, which turns the drive's current folder into its root; "" stays empty,
  // since a lone "\" would mean the root of the current drive.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Dane", "C:\\Dane\\"},         {"C:\\Dane\\", "C:\\Dane\\"}, {"C:", "C:\\"},
      {"\\\\srv\\qor", "\\\\srv\\qor\\"}, {"..\\temp", "..\\temp\\"},   {"", ""},
  };
  for (const auto& [folder, ended] : cases) EXPECT_EQ(rt::withBackslash(folder), ended) << folder;
}

}  // namespace
