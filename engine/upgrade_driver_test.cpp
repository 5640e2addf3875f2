// qorsetup's database upgrade driver's parts that run without its progress
// window: the reference files refreshed from the kit.
#include <gtest/gtest.h>

#include <memory>

#include "engine/database.h"
#include "engine/db_testing.h"
#include "sample/sample.h"

using engine_testing::fieldOf;
using engine_testing::makeFolder;

namespace {

const std::string kKitVersion = sample::kNewestVersion;

class Driver : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    engine_testing::makeKit(kit, kKitVersion, "T");
    here = std::make_unique<engine_testing::CurrentFolder>(kit);
  }
  void TearDown() override {
    here.reset();
    TablesTest::TearDown();
  }

  const std::string kit = dir.file("kit\\");
  const std::string base = dir.file("baza\\");
  std::unique_ptr<engine_testing::CurrentFolder> here;
};

}  // namespace

// The reference files come from the kit in their order, and the two indexes
// of the exchange-rate tables go once the tables are in (the shared index
// rebuild builds them again); no other index is touched.
TEST_F(Driver, ReferenceFilesAreRefreshedInTheirOrderAndTheTwoRateIndexesGo) {
  makeFolder(base + "str");
  for (const char* cdx : {"euro.cdx", "ebc_euro.cdx", "pity.cdx"})
    ASSERT_TRUE(rt::writeWholeFile(base + "str\\" + cdx, "old"));
  const std::vector<std::string> order{"wersja.dbf", "wersje.dbf", "euro.dbf",    "ebc_euro.dbf", "speed.dbf",
                                       "pity.dbf",   "pl_min.dbf", "min_zus.dbf", "pl_ulga.dbf",  "st_ref.dbf",
                                       "fix_cfg.xml", "p_wolne.dbf", "rcx.acc"};
  std::vector<std::string> seen;
  engine::refreshReferenceFiles(base, [&] {
    std::string now;
    for (const std::string& f : order)
      if (rt::fileExists(base + "str\\" + f)) now += f + " ";
    for (const char* cdx : {"euro.cdx", "ebc_euro.cdx", "pity.cdx"})
      if (rt::fileExists(base + "str\\" + cdx)) now += std::string(cdx) + " ";
    seen.push_back(now);
  });
  std::vector<std::string> expected;
  std::string present;
  for (std::size_t i = 0; i < order.size(); ++i) {
    present += order[i] + " ";
    expected.push_back(present + (i + 1 < order.size() ? "euro.cdx ebc_euro.cdx pity.cdx " : "pity.cdx "));
  }
  EXPECT_EQ(expected, seen);
  EXPECT_EQ("kit", fieldOf(base + "str\\euro.dbf", "kit"));
}
