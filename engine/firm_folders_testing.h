// What the firm-folder check's tests share: a database folder with firm
// folders of a given number of tables, and install.dbf and public\firmy.dbf
// with the rows given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/db_testing.h"
#include "engine/program_settings_testing.h"

namespace engine_testing {

class FirmFoldersTest : public engine_testing::ProgramTest {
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

}  // namespace engine_testing
