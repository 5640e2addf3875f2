// The firm-folder check: renumbering, the table count of a firm folder,
// recall, a short firmy.dbf, and the guard against acting on a folder that
// belongs to another row.
#include <gtest/gtest.h>

#include "engine/database.h"
#include "dialogs/dialogs.h"
#include "engine/db_testing.h"

using engine_testing::makeFolder;
using engine_testing::makeTable;
using engine_testing::rowsOf;
using namespace rt::literals;

namespace {

class FirmFolders : public storage_testing::TablesTest {
 protected:
  std::string base() const { return dir.path(); }
  void folderWithTables(int nr, int tables) {
    const std::string f = base() + "firma" + std::to_string(nr) + "\\";
    makeFolder(f);
    for (int i = 0; i < tables; ++i) ASSERT_TRUE(rt::writeWholeFile(f + "t" + std::to_string(i) + ".dbf", "x"));
    ASSERT_TRUE(rt::writeWholeFile(f + "notatka.txt", "x"));
  }
  bool folderThere(int nr) const { return rt::folderExists(base() + "firma" + std::to_string(nr)); }
  // install.dbf rows {nr, deleted}; firmy.dbf with the given number of rows.
  void lists(const std::vector<std::pair<int, bool>>& install, int firmyRows) {
    makeFolder(base() + "public");
    std::vector<rt::Array> rows;
    std::vector<int> deleted;
    for (std::size_t i = 0; i < install.size(); ++i) {
      rows.push_back({install[i].first, "", ""});
      if (install[i].second) deleted.push_back(static_cast<int>(i + 1));
    }
    makeTable(base() + "install.dbf", engine_testing::installFields(), rows, deleted);
    std::vector<rt::Array> firmy;
    for (int i = 0; i < firmyRows; ++i) firmy.push_back({0, ""});
    makeTable(base() + "public\\firmy.dbf", {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}}, firmy);
  }
  static std::vector<std::pair<double, bool>> numbersAndMarks(const std::vector<storage_testing::Row>& rows) {
    std::vector<std::pair<double, bool>> out;
    for (const auto& r : rows) out.push_back({r.values[0].num(), r.deleted});
    return out;
  }
};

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

TEST_F(FirmFolders, VelmarchsCaptionHasNoDots) {
  lists({{1, false}, {2, false}}, 2);
  gui::DialogOptions o;
  o.size = {400, 300};
  gui::Dialog* owner = gui::createDialog(o);
  for (bool velmarch : {false, true}) {
    if (velmarch) asVelmarch();
    LICZNIK_OPEN(gui::Vec{10, 10}, 300, 1, "x", owner->drawingArea());
    engine::SPRAWDZ_KATALOGI(base());
    EXPECT_EQ(velmarch ? "Sprawdzanie katalogów"_852 : "Sprawdzanie katalogów..."_852, LICZNIK_STATE().box->caption());
    EXPECT_EQ(2, LICZNIK_STATE().total);
    EXPECT_EQ(2, LICZNIK_STATE().done);
    LICZNIK_CLOSE();
  }
  owner->destroy();
  gui::clearEvents();
}
