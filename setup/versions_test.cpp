// The version records: how versions, years and the finished mark compare,
// and baza.dbf written and read back.
#include <gtest/gtest.h>

#include "platform/rt/text.h"
#include "setup/setup.h"
#include "setup/fixture_testing.h"
#include "storage/tables_testing.h"

using namespace rt::literals;

namespace {

using VersionsTest = setup_testing::SetupTest;

// Each pair has parts of equal width, so the first differing character decides: 25.01.001 and
// 25.01.010 part at the eighth, "0" against "1".
TEST_F(VersionsTest, VersionsCompareAsText) {
  EXPECT_LT(setup::compareVersions("25.01.001", "25.01.010"), 0);
  EXPECT_GT(setup::compareVersions("25.01.001", "24.01.078"), 0);
  EXPECT_GT(setup::compareVersions("025.01.048", "025.01.046"), 0);
  EXPECT_EQ(setup::compareVersions("24.01.078", "24.01.078"), 0);
  EXPECT_LT(setup::compareVersions("24.01.077", "24.01.078"), 0);
}

// Year and mark are judged independently: a finished record of 2024 stays finished, and an
// unfinished one of 2025 is still of that year.
TEST_F(VersionsTest, TheRecordsYearAndFinishedMark) {
  struct Case {
    std::string rok, ok;
    bool of2025, finished;
  } cases[] = {
      {"2025", "T", true, true}, {"2025  ", "T", true, true}, {"2024", "T", false, true},
      {"2025", "t", true, false}, {"2025", "N", true, false}, {"2025", " ", true, false},
  };
  for (const Case& c : cases) {
    // QOR is ten wide for a version of nine characters, so the stored value carries a trailing
    // blank that reading must remove.
    storage_testing::makeTable(dir.file("wersja.dbf"),
                            {{"ROK", 'C', 6, 0}, {"QOR", 'C', 10, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
                            {{c.rok, "25.01.020", "025.01.040", c.ok}});
    const auto r = setup::readVersionRecord(dir.path(), "wersja.dbf", "wer");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(setup::ofYear(*r, "2025"), c.of2025) << c.rok;
    EXPECT_EQ(setup::isFinished(*r), c.finished) << c.ok;
    EXPECT_EQ(r->qor, "25.01.020");  // without trailing blanks
    EXPECT_EQ(r->baza, "025.01.040");
    // An alias left open would keep the file in use for the erase below and the next case.
    EXPECT_TRUE(db::aliases().empty());
    rt::fileErase(dir.file("wersja.dbf"));
  }
  // The program folder's record has no ok: not finished, and no error.
  storage_testing::makeTable(dir.file("wersja.dbf"), {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}},
                          {{"2025", "25.01.020", "025.01.020"}});
  // With no OK column the field lookup is skipped and ok stays empty, which isFinished takes as
  // unfinished.
  const auto p = setup::readVersionRecord(dir.path(), "wersja.dbf", "wer");
  ASSERT_TRUE(p.has_value());
  EXPECT_FALSE(setup::isFinished(*p));
  EXPECT_FALSE(setup::readVersionRecord(dir.path(), "brak.dbf", "wer").has_value());
}

// The folder has a space and Polish letters in code page 852, so the comparison after reading back
// also shows that the bytes pass through unconverted.
TEST_F(VersionsTest, BazaDbfHoldsTheDatabaseFolderIn852) {
  const std::string folder("D:\\Dane Łódź\\"_852);
  ASSERT_TRUE(setup::writeBazaDbf(dir.path(), folder));
  const db::Structure s = storage_testing::structureOf(dir.file("baza.dbf"));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].name, "PATH");
  EXPECT_EQ(s[0].type, 'C');
  EXPECT_EQ(s[0].len, 60);
  // One record only, since readBazaDbf takes the path from the record it stands on after opening
  // and looks no further.
  EXPECT_EQ(storage_testing::rowsOf(dir.file("baza.dbf")).size(), 1u);
  // The path is shorter than the 60 characters of the field, so equality depends on the padding
  // being trimmed and the closing backslash kept.
  EXPECT_EQ(setup::readBazaDbf(dir.path()), folder);
  EXPECT_FALSE(setup::readBazaDbf(dir.file("brak\\")).has_value());
}

}  // namespace
