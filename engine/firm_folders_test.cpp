// The firm-folder check: renumbering, the table count of a firm folder,
// recall, a short firmy.dbf, and the guard against acting on a folder that
// belongs to another row.
#include <gtest/gtest.h>

#include "engine/database.h"
#include "engine/firm_folders_testing.h"

using engine_testing::rowsOf;

namespace {

using FirmFolders = engine_testing::FirmFoldersTest;
using Marks = std::vector<std::pair<double, bool>>;

}  // namespace

TEST_F(FirmFolders, HundredTablesMakeAFirmAndNinetyNineDoNot) {
  folderWithTables(1, 100);
  folderWithTables(2, 99);
  folderWithTables(3, 150);
  lists({{1, false}, {2, false}, {3, true}}, 3);
  engine::SPRAWDZ_KATALOGI(base());
  EXPECT_TRUE(folderThere(1));
  EXPECT_FALSE(folderThere(2));
  EXPECT_TRUE(folderThere(3));
  const Marks want{{1, false}, {2, true}, {3, false}};  // the deleted row of a real firm is recalled
  EXPECT_EQ(want, numbersAndMarks(rowsOf(base() + "install.dbf")));
  EXPECT_EQ(want, numbersAndMarks(rowsOf(base() + "public\\firmy.dbf")));
  EXPECT_TRUE(rt::settings().deletedHidden);
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(FirmFolders, RenumbersARowWhoseOwnFolderIsMissing) {
  folderWithTables(2, 120);
  lists({{1, false}, {9, false}, {5, false}}, 2);  // firmy.dbf shorter than install.dbf
  engine::SPRAWDZ_KATALOGI(base());
  // Row 2 named no folder as firm 9: it is renumbered and firma2 examined.
  EXPECT_EQ((Marks{{1, true}, {2, false}, {3, true}}), numbersAndMarks(rowsOf(base() + "install.dbf")));
  EXPECT_EQ((Marks{{1, true}, {2, false}}), numbersAndMarks(rowsOf(base() + "public\\firmy.dbf")));
  EXPECT_TRUE(folderThere(2));
}

TEST_F(FirmFolders, NeverActsOnAFolderAnotherRowNames) {
  folderWithTables(7, 130);  // firm 7 lives in row 2
  folderWithTables(3, 50);   // a small firm whose row (4) carries 3
  folderWithTables(4, 40);   // row 4's record-number folder: no row of its own
  lists({{1, false}, {7, false}, {9, false}, {3, false}}, 4);
  engine::SPRAWDZ_KATALOGI(base());
  const auto ins = numbersAndMarks(rowsOf(base() + "install.dbf"));
  // Row 2 keeps 7 (its folder is there); row 4 keeps 3 likewise.
  EXPECT_EQ(7, ins[1].first);
  EXPECT_FALSE(ins[1].second);
  EXPECT_EQ(3, ins[3].first);
  // Row 3 (firm 9, no folder) would be renumbered onto firma3, which row 4
  // names: it is marked deleted and firma3 stays with its tables.
  EXPECT_EQ(3, ins[2].first);
  EXPECT_TRUE(ins[2].second);
  EXPECT_TRUE(folderThere(3));
  EXPECT_TRUE(folderThere(7));
  EXPECT_TRUE(folderThere(4));
  EXPECT_EQ(50u, rt::directory(base() + "firma3\\*.dbf").size());
}

TEST_F(FirmFolders, TablesThatDoNotOpenChangeNothing) {
  folderWithTables(1, 10);
  lists({{1, false}}, 1);
  storage_testing::Holder holder(dir, "excl", base() + "public\\firmy.dbf");
  ASSERT_TRUE(holder.holding());
  engine::SPRAWDZ_KATALOGI(base());
  EXPECT_TRUE(folderThere(1));
  EXPECT_TRUE(db::aliases().empty());
  holder.release();
  EXPECT_FALSE(rowsOf(base() + "install.dbf")[0].deleted);
}
