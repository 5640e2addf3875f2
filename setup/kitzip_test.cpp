// The kit archive: its maker's tag, when nothing is packed, what a failure
// leaves, the one archive kept per version, and a damaged one repaired.
#include <gtest/gtest.h>

#include "platform/rt/files.h"
#include "platform/zip/zip.h"
#include "setup/kitzip_testing.h"
#include "setup/setup.h"
#include "storage/tables_testing.h"

namespace {

using setup_testing::KitZipTest;

TEST_F(KitZipTest, AnotherTagNamesTheMaker) {
  file("wk.dbf");
  const std::string archive = base.path() + "kit.zip";
  ASSERT_TRUE(setup::MAKEZIP(archive, {".\\*.DBF"}, "Inny"));
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORInny");
  EXPECT_EQ(setup::ZIPMETRYKA(base.path() + "brak.zip"), "");
  ASSERT_TRUE(rt::writeWholeFile(base.path() + "nie.zip", "to nie jest archiwum"));
  EXPECT_EQ(setup::ZIPMETRYKA(base.path() + "nie.zip"), "");
}

TEST_F(KitZipTest, NoMatchingFileMakesNoArchive) {
  file("readme.txt");
  MAKEDIR(kitDir + "str\\sub");
  file("str\\sub\\a.dbf");
  const std::string archive = base.path() + "kit.zip";
  EXPECT_FALSE(setup::MAKEZIP(archive, setup::kitMasks()));
  EXPECT_FALSE(rt::fileExists(archive));
}

TEST_F(KitZipTest, TheFirstFailingAddStopsWithoutSaving) {
  typicalKit();
  storage_testing::Holder held(kit, "file", kitDir + "str\\ks_dok.dbf");
  ASSERT_TRUE(held.holding());
  const std::string archive = base.path() + "kit.zip";
  EXPECT_FALSE(setup::MAKEZIP(archive, setup::kitMasks()));
  EXPECT_TRUE(rt::directory(base.path() + "*.*", "HS").empty()) << "no archive, no part of one";
}

TEST_F(KitZipTest, TheArchiveOfTheVersionIsKeptOnce) {
  typicalKit();
  const std::string install = base.path() + "install\\";
  const std::string archive = setup::kitArchivePath(base.path());
  EXPECT_EQ(archive, install + "25.01.048.zip");

  // No install\ yet: made, packed.
  setup::PAKUJ_DO_ZIPA(base.path());
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORTarvolex-NB");

  // The archive of this version is there: nothing else is touched.
  ASSERT_TRUE(rt::writeWholeFile(install + "25.01.020.zip", "old"));
  ASSERT_TRUE(rt::writeWholeFile(archive, "kept"));
  setup::PAKUJ_DO_ZIPA(base.path());
  std::string kept;
  ASSERT_TRUE(rt::readWholeFile(archive, kept));
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(rt::fileExists(install + "25.01.020.zip"));

  // Another version's archive and other files go once the new one is saved.
  rt::fileErase(archive);
  ASSERT_TRUE(rt::writeWholeFile(install + "notatka.txt", "x"));
  setup::PAKUJ_DO_ZIPA(base.path());
  std::vector<std::string> left;
  for (const rt::DirEntry& e : rt::directory(install + "*.*", "HS")) left.push_back(e.name);
  EXPECT_EQ(left, std::vector<std::string>{"25.01.048.zip"});
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORTarvolex-NB");
}

TEST_F(KitZipTest, APackingThatFailsKeepsTheOlderKits) {
  typicalKit();
  const std::string install = base.path() + "install\\";
  MAKEDIR(install);
  ASSERT_TRUE(rt::writeWholeFile(install + "25.01.020.zip", "older kit"));
  storage_testing::Holder held(kit, "file", kitDir + "str\\ks_dok.dbf");
  ASSERT_TRUE(held.holding());
  setup::PAKUJ_DO_ZIPA(base.path());
  std::vector<std::string> left;
  for (const rt::DirEntry& e : rt::directory(install + "*.*", "HS")) left.push_back(e.name);
  EXPECT_EQ(left, std::vector<std::string>{"25.01.020.zip"});
}

// The archive's directory damaged, its entries and end record whole: the
// corruption handler repairs it in place and the comment reads back.
TEST_F(KitZipTest, ADamagedArchiveIsRepairedThroughTheCorruptionHandler) {
  typicalKit();
  const std::string archive = base.path() + "kit.zip";
  ASSERT_TRUE(setup::MAKEZIP(archive, setup::kitMasks()));
  std::string bytes;
  ASSERT_TRUE(rt::readWholeFile(archive, bytes));
  const std::size_t directory = bytes.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  bytes[directory] = 'X';
  ASSERT_TRUE(rt::writeWholeFile(archive, bytes));
  {
    zip::ZIPLIBZIP unguarded;
    EXPECT_FALSE(unguarded.open(archive, zip::kModeRead)) << "damaged indeed";
  }
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORTarvolex-NB");
  zip::ZIPLIBZIP z;
  EXPECT_TRUE(z.open(archive, zip::kModeRead)) << "repaired in place";
  EXPECT_EQ(z.entries().size(), entryNames(archive).size());
  EXPECT_FALSE(z.entries().empty());

  // A damaged file under the archive's name is written anew.
  z.close();
  ASSERT_TRUE(rt::writeWholeFile(archive, "PK\x05\x06 uszkodzony"));
  EXPECT_TRUE(setup::MAKEZIP(archive, setup::kitMasks(), std::string("Inny")));
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORInny");
}

}  // namespace
