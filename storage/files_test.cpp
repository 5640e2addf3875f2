/*
 * Exercises the file and folder operations on real temporary folders, with files held by a Holder
 * to provoke the retries. A test clock takes the place of the real one and records the pauses, so
 * a test can count them and thereby prove how many passes and attempts were made. Clock, settings
 * and file system are replaced through scope objects that last until the end of their block. Tests
 * that change the current folder put it back themselves, before their final checks.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"
#include "storage/tables_testing.h"
#include "testsupport/file_faults.h"

using namespace rt::literals;
using storage_testing::ActingClock;
using storage_testing::countPauses;
using storage_testing::Holder;
using testing_support::TempDir;

namespace {


// The result of the read is not checked. The text starts empty and the callers expect some
// content, so an unread file shows up as a difference there.
std::string contentOf(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
}

// ASSERT_TRUE leaves only this helper: after a failed write the test is marked as failed, but its
// body runs on.
void write(const std::string& path, const std::string& text) { ASSERT_TRUE(rt::writeWholeFile(path, text)); }

}  // namespace

// --- DEL_FILE -------------------------------------------------------------------------

TEST(DelFile, MissingFileIsDoneAtOnce) {
  TempDir dir;
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  EXPECT_TRUE(DEL_FILE(dir.file("none.txt")));
  EXPECT_TRUE(clock.pauses().empty());
}

TEST(DelFile, ReadOnlyFileGoesAfterItsAttributesAreCleared) {
  TempDir dir;
  const std::string f = dir.file("ro.txt");
  write(f, "x");
  SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  EXPECT_TRUE(DEL_FILE(f));
  EXPECT_FALSE(rt::fileExists(f));
  // The first erase fails on the read-only mark. Pass 1 then pauses, clears the attributes, pauses
  // again and erases; pass 2 finds the file gone and returns before pausing.
  EXPECT_EQ(2u, clock.pauses().size());
}

TEST(DelFile, FileHeldByAnotherProcessGivesFalseAfterBoundedPauses) {
  struct Case {
    storage::Settings settings;
    int pauses;
  };
  storage::Settings everyPass;  // velmarch's: every pass clears the marks and pauses once more
  everyPass.deleteClearsMarksEveryPass = true;
  // With 10 passes the default settings pause twice in the first pass and once in the other nine,
  // 2 + 9 = 11. Clearing the marks in every pass makes it 2 x 10 = 20.
  for (const Case& c : {Case{storage::Settings{}, 11}, Case{everyPass, 20}}) {
    storage::SettingsScope ss(c.settings);
    TempDir dir;
    const std::string f = dir.file("held.dbf");
    write(f, "data");
    // Locals are destroyed in reverse order, so the holder goes before the folder that contains
    // the held file.
    Holder holder(dir, "file", f);
    ASSERT_TRUE(holder.holding());
    rt::TestClock clock;
    rt::ClockScope cs(clock);
    EXPECT_FALSE(DEL_FILE(f));
    EXPECT_TRUE(rt::fileExists(f));
    EXPECT_EQ(c.pauses, countPauses(clock, 2));
    // The line above counts only the pauses of 2/100 s; the total shows that there were none of
    // another length.
    EXPECT_EQ(c.pauses, static_cast<int>(clock.pauses().size()));
  }
}

TEST(DelFile, FileFreedDuringTheLastPauseIsDeleted) {
  TempDir dir;
  const std::string f = dir.file("held.dbf");
  write(f, "data");
  Holder holder(dir, "file", f);
  ASSERT_TRUE(holder.holding());
  // Pause 11 is the last one under the default settings, in pass 10. DEL_FILE erases once more
  // after it and takes its result from whether the file is still there, so a release this late
  // still counts.
  ActingClock clock(11, [&] { holder.release(); });
  rt::ClockScope cs(clock);
  EXPECT_TRUE(DEL_FILE(f));
  EXPECT_FALSE(rt::fileExists(f));
}

// --- FCOPY ------------------------------------------------------------------------------

TEST(Fcopy, CopiesIntoAFolderUnderTheSourceName) {
  TempDir src, dst;
  write(src.file("Kadry.dbf"), "new content");
  // The path ends in a backslash, and that is what makes FCOPY append the source's name. A folder
  // given without it would be refused as a target.
  EXPECT_TRUE(FCOPY(src.file("Kadry.dbf"), dst.path()));
  EXPECT_EQ("new content", contentOf(dst.file("Kadry.dbf")));
}

TEST(Fcopy, ReplacesAReadOnlyTarget) {
  TempDir dir;
  write(dir.file("a.txt"), "new");
  write(dir.file("b.txt"), "old");
  SetFileAttributesA(dir.file("b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(FCOPY(dir.file("a.txt"), dir.file("b.txt")));
  EXPECT_EQ("new", contentOf(dir.file("b.txt")));
  // The old target is renamed to ".~old" and loses its attributes only when it is erased there.
  // The listing includes hidden and system files, so neither that name nor ".~cp" can be left
  // unnoticed.
  EXPECT_TRUE(rt::directory(dir.file("*.~*"), "HS").empty());
}

TEST(Fcopy, MissingSourceKeepsTheOldTargetAfterTenPauses) {
  TempDir dir;
  write(dir.file("target.dbf"), "old table");
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  EXPECT_FALSE(FCOPY(dir.file("missing.dbf"), dir.file("target.dbf")));
  // An attempt ends at the check for the source, before the target is touched. The pause follows
  // every failed attempt, the last included, hence 10 and not 9.
  EXPECT_EQ(10, countPauses(clock, 5));
  EXPECT_EQ("old table", contentOf(dir.file("target.dbf")));
}

TEST(Fcopy, TargetHeldElsewhereStaysWholeAndTheCopyFails) {
  TempDir dir;
  write(dir.file("new.dbf"), "new table");
  write(dir.file("live.dbf"), "live table");
  Holder holder(dir, "file", dir.file("live.dbf"));
  ASSERT_TRUE(holder.holding());
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  EXPECT_FALSE(FCOPY(dir.file("new.dbf"), dir.file("live.dbf")));
  // Each of the ten attempts waits for the held target as a deletion would:
  // 11 pauses of 2/100 s, then the attempt's own 5/100 s (about 2.7 s in all).
  EXPECT_EQ(110, countPauses(clock, 2));
  EXPECT_EQ(10, countPauses(clock, 5));
  // The hold ends before the content is read, so that it cannot get in the way of the check
  // itself.
  holder.release();
  EXPECT_EQ("live table", contentOf(dir.file("live.dbf")));
  // The copy is complete before the target is moved aside, so each failed attempt has a work copy
  // to remove.
  EXPECT_FALSE(rt::fileExists(dir.file("live.dbf.~cp")));
}

// A target held for a moment only: the copy arrives once the hold ends.
TEST(Fcopy, TargetHeldForAMomentIsReplaced) {
  TempDir dir;
  write(dir.file("new.dbf"), "new table");
  write(dir.file("live.dbf"), "live table");
  Holder holder(dir, "file", dir.file("live.dbf"));
  ASSERT_TRUE(holder.holding());
  // A failed attempt takes 11 + 1 = 12 pauses, so two take 24 and pause 30 is the sixth of the
  // third. The rename tried right after that pause succeeds, and the same attempt goes on to swap
  // the copy in.
  storage_testing::ActingClock clock(30, [&] { holder.release(); });  // during the third attempt
  rt::ClockScope cs(clock);
  EXPECT_TRUE(FCOPY(dir.file("new.dbf"), dir.file("live.dbf")));
  EXPECT_EQ("new table", contentOf(dir.file("live.dbf")));
  EXPECT_FALSE(rt::fileExists(dir.file("live.dbf.~old")));
}

// --- WRITEFILE, WRITE_FILE, READ_FILE ---------------------------------------------------------

TEST(WriteFile, ReportsWhetherTheFileWasWritten) {
  TempDir dir;
  EXPECT_TRUE(WRITEFILE(dir.file("a.txt"), "abc"));
  EXPECT_EQ("abc", contentOf(dir.file("a.txt")));
  // Nothing is written for an empty text; creating and closing the file is the whole success, with
  // 0 bytes written out of 0.
  EXPECT_TRUE(WRITEFILE(dir.file("empty.txt"), ""));
  EXPECT_TRUE(rt::fileExists(dir.file("empty.txt")));
  EXPECT_FALSE(WRITEFILE(dir.file("no\\such\\a.txt"), "abc"));
  // An empty text is no success when the file could not even be created.
  EXPECT_FALSE(WRITEFILE(dir.file("no\\such\\b.txt"), ""));
}

TEST(WriteFile, StripsTheListedPiecesAndReplacesTheOldFile) {
  TempDir dir;
  write(dir.file("t.txt"), "old and longer text");
  // The pieces are removed one after the other wherever they occur, so both line ends vanish and
  // not only the last. The old file is deleted first, so nothing of its longer text can remain.
  EXPECT_TRUE(WRITE_FILE(dir.file("t.txt"), "line 1\r\nline 2\r\n", {"\r", "\n"}));
  EXPECT_EQ("line 1line 2", contentOf(dir.file("t.txt")));
  // Deleting a file that is not there counts as done, so the false comes from the creation that
  // fails in the missing folder.
  EXPECT_FALSE(WRITE_FILE(dir.file("no\\such\\t.txt"), "x"));
}

TEST(ReadFile, ReadsWholeFilesAndTheEndOfFileMark) {
  TempDir dir;
  write(dir.file("empty.txt"), "");
  write(dir.file("eof.txt"), "abc\x1A");
  // The fallback "NIL" keeps an empty file, which is a valid empty text, apart from one that could
  // not be read.
  EXPECT_EQ("", READ_FILE(dir.file("empty.txt")).value_or("NIL"));
  EXPECT_EQ("abc", READ_FILE(dir.file("eof.txt")).value_or("NIL"));
  EXPECT_EQ("abc\x1A", READ_FILE(dir.file("eof.txt"), true).value_or("NIL"));
  EXPECT_FALSE(READ_FILE(dir.file("missing.txt")).has_value());
}

// --- MKDIR, MAKEDIR ------------------------------------------------------------------------

TEST(MakeDir, CreatesOneLevelOrTheWholePath) {
  TempDir dir;
  // MKDIR drops the closing backslash and makes a single level, so the missing parent makes it
  // fail and is not created on the way.
  EXPECT_FALSE(MKDIR(dir.file("a\\b\\")));
  EXPECT_FALSE(rt::folderExists(dir.file("a")));
  EXPECT_TRUE(MKDIR(dir.file("one\\")));
  EXPECT_TRUE(rt::folderExists(dir.file("one")));

  // MAKEDIR makes x, then x\y, then x\y\z. Results of the upper levels are ignored, since those
  // folders may exist already; only the last one decides.
  EXPECT_TRUE(MAKEDIR(dir.file("x\\y\\z\\")));
  EXPECT_TRUE(rt::folderExists(dir.file("x\\y\\z")));
  EXPECT_FALSE(MAKEDIR("   "));
  // Without its closing backslash this is "Z:", which has no folder name left to create.
  EXPECT_FALSE(MAKEDIR("Z:\\"));
}

// --- COPY_KAT, DEL_KAT ------------------------------------------------------------------------

TEST(CopyKat, SkipListFiltersMaskAndLowerCaseNames) {
  TempDir src, dst;
  for (const char* n : {"BAZA.DBF", "xBAZA.DBF", "Natlib.DLL", "qor.exe", "inne.dll"}) write(src.file(n), n);
  // COPY_KAT puts the skip list in upper case and looks for the name between commas: ",BAZA.DBF,"
  // is found in it, ",XBAZA.DBF," is not, although the shorter name is part of the longer.
  COPY_KAT(src.path(), dst.path(), "*.*", ",baza.dbf,");
  EXPECT_FALSE(rt::fileExists(dst.file("baza.dbf")));
  EXPECT_TRUE(rt::fileExists(dst.file("xbaza.dbf")));
  // Windows finds a file whatever the case of its name, so the spelling actually given to the copy
  // can only be read from a listing.
  const auto copied = rt::directory(dst.file("natlib.dll"));
  ASSERT_EQ(1u, copied.size());
  EXPECT_EQ("natlib.dll", copied[0].name);

  TempDir onlyDll, filtered;
  COPY_KAT(src.path(), onlyDll.path(), "*.dll");
  EXPECT_EQ(2u, rt::directory(onlyDll.file("*.*")).size());
  // A filter is put in upper case and may stand anywhere in the name: of the five files only
  // NATLIB.DLL contains "LIB". The skip text "\" matches nothing, as names are sought there with
  // commas around them.
  COPY_KAT(src.path(), filtered.path(), "*.*", "\\", {"lib"});
  ASSERT_EQ(1u, rt::directory(filtered.file("*.*")).size());
  EXPECT_TRUE(rt::fileExists(filtered.file("natlib.dll")));

  // Without a source nothing happens; without a target nothing is copied.
  TempDir untouched;
  const std::string cwd = rt::currentFolder();
  // With an empty folder as the current one, a file copied under a bare name would land here and
  // be seen in the listing.
  ASSERT_TRUE(rt::changeFolder(untouched.path()));
  COPY_KAT(std::nullopt, untouched.path());
  COPY_KAT(src.path(), std::nullopt);
  const auto left = rt::directory(untouched.file("*.*"), "DHS");
  rt::changeFolder(cwd);
  EXPECT_TRUE(left.empty()) << "copied into " << untouched.path();
  EXPECT_EQ(5u, rt::directory(src.file("*.*")).size());
}

// A folder copy tells its caller whether every file arrived.
TEST(CopyKat, ResultSaysWhetherEveryFileWasCopied) {
  TempDir src, dst, empty;
  write(src.file("a.dll"), "a");
  write(src.file("b.dll"), "b");
  EXPECT_TRUE(COPY_KAT(src.path(), dst.path(), "*.dll"));
  // An empty folder gives true, because the result turns false only when a copy fails.
  EXPECT_TRUE(COPY_KAT(empty.path(), dst.path()));
  // The first copy above put b.dll there. Now a.dll is still replaced, but the held file uses up
  // its attempts and turns the result false.
  Holder holder(dst, "file", dst.file("b.dll"));
  ASSERT_TRUE(holder.holding());
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  EXPECT_FALSE(COPY_KAT(src.path(), dst.path(), "*.dll"));
}

// The two protections look in opposite directions: a file stays when its whole name occurs in the
// skip text, or when one of the keep pieces occurs in its name. Only the pieces are put in upper
// case before the comparison, so "wer" protects WERSJA.DBF while "baza.dbf" protects nothing.
TEST(DelKat, SkipTextProtectedPiecesAndMask) {
  struct Case {
    std::string skip;
    std::vector<std::string> keep;
    std::string mask;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"BAZA.DBF", {}, "*.*", {"A.DBF", "BAZA.DBF"}},  // A.DBF occurs in the skip text too
      {"baza.dbf", {}, "*.*", {}},                     // the skip text is not put in upper case
      {"\\", {"wer"}, "*.*", {"WERSJA.DBF"}},
      {"\\", {}, "*.cdx", {"A.DBF", "BAZA.DBF", "WERSJA.DBF"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* n : {"baza.dbf", "a.dbf", "wersja.dbf", "a.cdx"}) write(dir.file(n), n);
    DEL_KAT(dir.path(), c.mask, c.skip, c.keep);
    std::vector<std::string> left;
    for (const auto& e : rt::directory(dir.file("*.*"))) left.push_back(rt::upper(e.name));
    // The order of a folder listing is not part of what is tested, so the names are sorted like
    // the expected ones.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(c.left, left) << c.skip << " " << c.mask;
  }
}

// An empty folder text names no folder: it reaches neither the current
// folder nor, with "\\" appended, the root of the current drive. Every
// change is refused, so a faulty DEL_KAT is seen and harms nothing.
TEST(DelKat, EmptyFolderTextDeletesNothing) {
  TempDir dir;
  write(dir.file("a.dbf"), "a");
  std::vector<std::string> touched;
  // The callback answers true only for opening a file. Any other call is refused and its path
  // noted, so an attempted deletion leaves a trace even though the file survives.
  testing_support::WatchedFiles refusing([&](testing_support::WatchedFiles::Call call, std::string_view path) {
    if (call != testing_support::WatchedFiles::kOpen) touched.emplace_back(path);
    return call == testing_support::WatchedFiles::kOpen;
  });
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  const std::string cwd = rt::currentFolder();
  // The current folder holds a.dbf, so a mask used without a folder in front would find something
  // to delete.
  ASSERT_TRUE(rt::changeFolder(dir.path()));
  {
    // The inner block ends the refusal before the folder is changed back and the results are
    // checked.
    rt::FileSystemScope scope(refusing);
    DEL_KAT("");
  }
  rt::changeFolder(cwd);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(touched.empty()) << touched.front();
  EXPECT_TRUE(rt::fileExists(dir.file("a.dbf")));
}

TEST(DelKat, HeldFileGetsFourAttemptsAndVelmarchPausesBetweenThem) {
  struct Case {
    storage::Settings settings;
    int pauses;
  };
  storage::Settings velmarch;
  velmarch.deleteClearsMarksEveryPass = true;
  // Four attempts with a pause of 2/100 s after each failed one. That is the length DEL_FILE
  // pauses for as well, so one count covers both.
  velmarch.folderFileDelete = {4, 2};
  // qorsetup: 4 x DEL_FILE's 11; velmarch: 4 x (DEL_FILE's 20 + 1 after the attempt).
  for (const Case& c : {Case{storage::Settings{}, 44}, Case{velmarch, 84}}) {
    storage::SettingsScope ss(c.settings);
    TempDir dir;
    write(dir.file("held.dll"), "x");
    write(dir.file("free.dll"), "x");
    Holder holder(dir, "file", dir.file("held.dll"));
    ASSERT_TRUE(holder.holding());
    rt::TestClock clock;
    rt::ClockScope cs(clock);
    // The free file adds no pauses: its first erase works, DEL_FILE returns at its next check and
    // no further attempt follows.
    DEL_KAT(dir.path(), "*.dll");
    EXPECT_EQ(c.pauses, countPauses(clock, 2));
    EXPECT_TRUE(rt::fileExists(dir.file("held.dll")));
    EXPECT_FALSE(rt::fileExists(dir.file("free.dll")));
  }
}

// Listed names are 1250; the lists they are compared with are 852.
TEST(CopyKat, ComparesPolishNamesInTheOemCodePage) {
  TempDir src, dst;
  const std::string laka = rt::oemToAnsi("ŁĄKA.TXT"_852);
  const std::string zaba = rt::oemToAnsi("Żaba.txt"_852);
  write(src.file(laka), "1");
  write(src.file(zaba), "2");
  // The list is given in lower case on purpose: COPY_KAT raises it in code page 852, where it then
  // matches the name converted from 1250.
  COPY_KAT(src.path(), dst.path(), "*.*", std::string(",łąka.txt,"_852));
  EXPECT_FALSE(rt::fileExists(dst.file(laka)));
  const auto copied = rt::directory(dst.file("*.*"));
  ASSERT_EQ(1u, copied.size());
  EXPECT_EQ(rt::oemToAnsi("żaba.txt"_852), copied[0].name);

  // DEL_KAT takes its skip text as it stands, so here it has to be in upper case already to
  // protect the file.
  DEL_KAT(src.path(), "*.*", std::string("ŻABA.TXT"_852));
  EXPECT_TRUE(rt::fileExists(src.file(zaba)));
  EXPECT_FALSE(rt::fileExists(src.file(laka)));
}

// --- DEL_ALL_DIR ---------------------------------------------------------------------------

TEST(DelAllDir, RemovesHiddenReadOnlyFilesSubFoldersAndTheFolder) {
  TempDir dir;
  const std::string top = dir.file("top");
  ASSERT_TRUE(MAKEDIR(top + "\\sub\\deeper"));
  write(top + "\\sub\\secret.txt", "x");
  // The marks are set on a file and on a folder, since both must be listed despite being hidden
  // and have their attributes cleared before they can be removed.
  SetFileAttributesA((top + "\\sub\\secret.txt").c_str(),
                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  SetFileAttributesA((top + "\\sub").c_str(), FILE_ATTRIBUTE_HIDDEN);
  write(top + "\\a.dbf", "x");
  DEL_ALL_DIR(top + "\\");
  EXPECT_FALSE(rt::folderExists(top));
}

// A drive mapped onto a temporary folder stands in for a real one.
TEST(DelAllDir, NeverEmptiesADriveRoot) {
  TempDir dir;
  write(dir.file("keep.txt"), "x");
  std::string target = dir.path();
  // The device mapping takes the folder without its closing backslash.
  target.pop_back();
  char letter = 0;
  // Takes the first letter from Q to Y that has no drive behind it, so that no existing drive is
  // hidden by the mapping.
  for (char l = 'Q'; l <= 'Y' && !letter; ++l)
    if (GetDriveTypeA((std::string(1, l) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) letter = l;
  ASSERT_NE(0, letter);
  const std::string drive = std::string(1, letter) + ":";
  // The mapping counts only if keep.txt can be seen through it; otherwise it is taken down again
  // before the test is skipped.
  if (!DefineDosDeviceA(0, drive.c_str(), target.c_str()) || !rt::fileExists(drive + "\\keep.txt")) {
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive.c_str(), target.c_str());
    GTEST_SKIP() << "no drive mapping here";
  }

  const std::string before = rt::currentFolder();
  for (const std::string& root : {drive + "\\", drive, std::string("\\"), drive + "\\  "}) {
    // The plain "\" means the root of the current drive, so the mapped drive has to be current
    // during the call. Leaving it afterwards keeps it free for the removal of the mapping.
    rt::changeFolder(drive + "\\");
    DEL_ALL_DIR(root);
    rt::changeFolder(before);
    // EXPECT rather than ASSERT: a failed check must not leave the test before the mapping is
    // removed below.
    EXPECT_TRUE(rt::fileExists(dir.file("keep.txt"))) << root;
  }
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive.c_str(), target.c_str());
}

TEST(DelAllDir, UnlinksAJunctionWithoutEmptyingItsTarget) {
  TempDir dir;
  const std::string outside = dir.file("outside");
  ASSERT_TRUE(MKDIR(outside));
  write(outside + "\\precious.txt", "x");
  const std::string top = dir.file("top");
  ASSERT_TRUE(MKDIR(top));
  const std::string link = top + "\\link";
  // A junction, unlike a symbolic link, needs no special rights. Its target lies beside top and
  // not in it, so the file there can be lost only by following the link.
  const std::string cmd = "cmd /c mklink /J \"" + link + "\" \"" + outside + "\" >nul 2>nul";
  system(cmd.c_str());
  if (!rt::isReparsePoint(link)) GTEST_SKIP() << "no junctions here";
  DEL_ALL_DIR(top);
  // That top itself is gone shows the link was removed and not just passed over, for a folder must
  // be empty to be removed.
  EXPECT_FALSE(rt::folderExists(top));
  EXPECT_TRUE(rt::fileExists(outside + "\\precious.txt"));
}

TEST(DelAllDir, RecognisesDriveAndShareRoots) {
  struct Case {
    const char* path;
    bool root;
  };
  // A path is a root when no names are left beyond its root. "C:\Dane\.\..\..\" adds Dane, skips
  // ".", takes Dane away and has nothing left for the second "..", which gives 0.
  // "\\server\share\firma\.." ends with server and share, the 2 names a share may keep.
  // "C:\Dane\..\Firma" ends with 1 where a drive allows 0. Relative paths such as "C:Dane" are
  // answered with false before any names are counted.
  for (const Case c : {Case{"C:\\", true}, Case{"C:", true}, Case{"\\", true}, Case{"C:\\   ", true},
                       Case{"\\\\server\\share\\", true}, Case{"\\\\server", true}, Case{"", true},
                       Case{"C:\\Dane\\", false}, Case{"\\Dane", false}, Case{"\\\\server\\share\\firma", false},
                       Case{"temp\\", false},
                       // "." and ".." lead back to the root just as well
                       Case{"C:\\.", true}, Case{"C:\\Dane\\..", true}, Case{"C:\\Dane\\..\\", true},
                       Case{"C:\\Dane\\.\\..\\..\\", true}, Case{"\\.", true}, Case{"C:\\...", true},
                       Case{"\\\\server\\share\\firma\\..", true}, Case{"C:/Dane/../", true},
                       Case{"C:\\Dane\\..\\Firma", false}, Case{"C:\\Dane\\.\\", false}, Case{"..\\temp", false},
                       Case{"C:Dane", false}})
    EXPECT_EQ(c.root, storage_detail::isRootFolder(c.path)) << c.path;
}

// An empty name would be the current folder: it stays whole.
TEST(DelAllDir, EmptyPathDoesNothing) {
  TempDir dir;
  write(dir.file("a.txt"), "a");
  ASSERT_TRUE(rt::makeFolder(dir.file("sub")));
  write(dir.file("sub\\b.txt"), "b");
  const std::string cwd = rt::currentFolder();
  // Made current so that an empty name taken for the current folder would cost these two files,
  // one of them a level down.
  ASSERT_TRUE(rt::changeFolder(dir.path()));
  DEL_ALL_DIR("");
  rt::changeFolder(cwd);
  EXPECT_TRUE(rt::fileExists(dir.file("a.txt")));
  EXPECT_TRUE(rt::fileExists(dir.file("sub\\b.txt")));
}
