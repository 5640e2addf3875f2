// The folder chooser's parts that open no window: its list of drives, read
// from the system's buffer, and its folder-tree delete on a temporary tree.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>

#include "dialogs/internal.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "testsupport/file_faults.h"
#include "testsupport/testsupport.h"

namespace {

TEST(ChooserDrives, TheBufferListsEveryDriveUpToTheEmptyEntry) {
  std::string all;
  for (char d = 'A'; d <= 'Z'; ++d) all += std::string(1, d) + ":\\" + std::string(1, '\0');
  all += '\0';
  ASSERT_EQ(all.size(), 105u);
  std::string buf = all + std::string(200 - all.size(), ' ');
  auto roots = dialogs::chooser::driveRoots(buf);
  ASSERT_EQ(roots.size(), 26u);
  EXPECT_EQ(roots.front(), "A:\\");
  EXPECT_EQ(roots.back(), "Z:\\");
  EXPECT_TRUE(dialogs::chooser::driveRoots(std::string(200, ' ')).empty());
}

// A mount-point junction at link (a new folder) pointing to target.
bool makeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::wstring sub = L"\\??\\" + rt::ansiToWide(target);
  std::wstring print = rt::ansiToWide(target);
  std::vector<char> buf(8 + 8 + (sub.size() + print.size() + 2) * 2);
  auto put16 = [&](std::size_t at, std::size_t v) { *reinterpret_cast<std::uint16_t*>(&buf[at]) = static_cast<std::uint16_t>(v); };
  *reinterpret_cast<std::uint32_t*>(&buf[0]) = IO_REPARSE_TAG_MOUNT_POINT;
  put16(4, buf.size() - 8);
  put16(8, 0);
  put16(10, sub.size() * 2);
  put16(12, (sub.size() + 1) * 2);
  put16(14, print.size() * 2);
  std::memcpy(&buf[16], sub.c_str(), (sub.size() + 1) * 2);
  std::memcpy(&buf[16 + (sub.size() + 1) * 2], print.c_str(), (print.size() + 1) * 2);
  DWORD got = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &got, nullptr);
  CloseHandle(h);
  return ok;
}

// A temporary folder tree, as the chooser shows it (852).
struct ChooserTest : ::testing::Test {
  testing_support::TempDir tmp;
  std::string base = rt::ansiToOem(tmp.path());

  void mkdir(std::string_view rel852) { ASSERT_TRUE(rt::makeFolder(rt::oemToAnsi(base + std::string(rel852)))); }
  bool exists(std::string_view rel852) { return rt::folderExists(rt::oemToAnsi(base + std::string(rel852))); }
};

TEST_F(ChooserTest, TreeDeleteRemovesALinkButNotWhatItPointsTo) {
  mkdir("Cel");
  ASSERT_TRUE(rt::writeWholeFile(rt::oemToAnsi(base + "Cel\\wazny.dbf"), "dane"));
  mkdir("Kosz");
  std::string link = rt::oemToAnsi(base + "Kosz\\link");
  std::string target = rt::oemToAnsi(base + "Cel");
  if (!makeJunction(link, target) || !rt::isReparsePoint(link)) GTEST_SKIP() << "no junctions on this system";
  dialogs::chooser::deleteFolderTree(base + "Kosz\\");
  EXPECT_FALSE(exists("Kosz"));
  EXPECT_TRUE(rt::fileExists(rt::oemToAnsi(base + "Cel\\wazny.dbf")));
}

// A root is refused before anything is touched: the disk is watched, and
// every change refused as well, so a missing guard would fail here, not harm.
TEST_F(ChooserTest, TreeDeleteRefusesADriveOrShareRoot) {
  mkdir("Kosz");
  int changes = 0;
  testing_support::WatchedFiles disk([&](testing_support::WatchedFiles::Call call, std::string_view) {
    if (call == testing_support::WatchedFiles::kOpen) return true;
    ++changes;
    return false;
  });
  rt::FileSystemScope scope(disk);
  std::string climb = base + "Kosz\\";
  for (int i = 0; i < 40; ++i) climb += "..\\";
  for (const std::string& root : {rt::currentFolder().substr(0, 3), std::string("\\\\serwer\\udzial\\"), climb})
    dialogs::chooser::deleteFolderTree(root);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(exists("Kosz"));
}

}  // namespace
