#include "platform/rt/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/rt/text.h"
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

  auto all = rt::directory(dir.path() + "*.*", "DHS");
  EXPECT_TRUE(listed(all, "hidden.txt"));
  EXPECT_TRUE(listed(all, "sub"));
  EXPECT_FALSE(listed(all, "."));
}

TEST(Files, PolishNamesTravelAs1250) {
  testing_support::TempDir dir;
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

TEST(Files, HandlesNegativeOnFailureAndSeekable) {
  testing_support::TempDir dir;
  EXPECT_LT(rt::fileOpen(dir.file("missing.bin"), rt::kOpenRead), 0);
  int h = rt::fileCreate(dir.file("h.bin"));
  ASSERT_GE(h, 0);
  EXPECT_EQ(rt::fileWrite(h, "hello", 5), 5);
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
  more.outLine("!");
  more.close();
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(dir.file("r.txt"), text));
  EXPECT_EQ(text, "one\r\ntwo!\r\n");
}

}  // namespace
