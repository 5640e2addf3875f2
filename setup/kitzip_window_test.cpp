// The kit archive: which files of the kit go in, in which order, under
// which names and comment; when nothing is packed, and what a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "platform/zip/zip.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/unix.h"

using setup_testing::SetupTest;

namespace {

class KitZipTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    previous_ = rt::currentFolder();
    kitDir = kit.path();
    ASSERT_TRUE(rt::changeFolder(kitDir));
  }
  void TearDown() override {
    rt::changeFolder(previous_);
    SetupTest::TearDown();
  }
  void file(const std::string& relative, const std::string& bytes = "x") {
    const auto slash = relative.find_last_of('\\');
    if (slash != std::string::npos) MAKEDIR(kitDir + relative.substr(0, slash));
    ASSERT_TRUE(rt::writeWholeFile(kitDir + relative, bytes));
  }
  // A kit with a file for most masks, a sub-folder in STR and no W001.
  void typicalKit() {
    for (const char* f : {"wk.dbf", "wb.dbf", "natlib.dll", "qor.exe", "un_qor.exe", "velmarch.exe", "7z.exe",
                          "czytaj.to\\zmiany.chm", "vorlamp\\f1.frm", "mask\\m1.msk", "public\\firmy.dbf",
                          "str\\ks_dok.dbf", "str\\sub\\ukryty.dbf", "txt\\umowa.txt", "xml\\a.xml", "readme.txt"})
      file(f);
    file("str\\pusty.dbf", "");
  }
  static std::vector<std::string> entryNames(const std::string& archive) {
    zip::ZIPLIBZIP z;
    std::vector<std::string> names;
    if (z.open(archive, zip::kModeRead))
      for (const zip::Entry& e : z.entries()) names.push_back(e.name);
    return names;
  }

  testing_support::TempDir kit, base;
  std::string kitDir;

 private:
  std::string previous_;
};

TEST_F(KitZipTest, TheMasksPackTheirFoldersInOrderWithTheComment) {
  typicalKit();
  const std::string archive = base.path() + "kit.zip";
  gui::Dialog* w = mainWindow();
  LICZNIK_OPEN({10, 10}, 300, 5, "x", w->drawingArea());
  ASSERT_TRUE(setup::MAKEZIP(archive, setup::kitMasks()));
  const std::vector<std::string> names = entryNames(archive);
  const std::set<std::string> want{"wb.dbf",        "wk.dbf",        "czytaj.to/zmiany.chm", "VORLAMP/f1.frm",
                                   "MASK/m1.msk",   "natlib.dll",    "qor.exe",              "un_qor.exe",
                                   "velmarch.exe",  "7z.exe",        "PUBLIC/firmy.dbf",     "STR/ks_dok.dbf",
                                   "STR/pusty.dbf", "TXT/umowa.txt", "XML/a.xml"};
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
  EXPECT_EQ(names.size(), want.size());
  // Mask order: the folders come in the order of the masks.
  auto rank = [](const std::string& n) {
    const std::vector<std::string> order{"dbf", "czytaj.to/", "VORLAMP/", "MASK/", "dll", "qor.exe",
                                         "un_qor.exe", "velmarch.exe", "7z.exe", "PUBLIC/", "STR/", "TXT/", "XML/"};
    for (std::size_t i = 0; i < order.size(); ++i)
      if (n.rfind(order[i], 0) == 0 || (n.find('/') == std::string::npos && n.size() > 3 &&
                                        n.substr(n.size() - 3) == order[i]))
        return i;
    return order.size();
  };
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); }));
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORTarvolex-NB");
  const LicznikState bar = LICZNIK_STATE();
  EXPECT_EQ(bar.total, static_cast<double>(want.size()));
  EXPECT_EQ(bar.done, static_cast<double>(want.size()));
  LICZNIK_CLOSE();
  if (harness::haveUnixTool("unzip")) {
    harness::UnixResult r = harness::runUnix("unzip -tq " + harness::shellQuote(harness::unixPath(archive)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
}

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
