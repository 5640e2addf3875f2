// The public-table steps on small shared tables: wpit.dbf onto its new
// structure, firms' vnr into firmy.dbf, puter.dbf with its memo file.
#include <gtest/gtest.h>

#include "engine/database.h"
#include "engine/db_testing.h"
#include "platform/rt/osfile.h"
#include "testsupport/file_faults.h"

using namespace rt::literals;
using engine_testing::makeFolder;
using engine_testing::makeTable;
using engine_testing::rowsOf;
using storage_testing::Holder;

namespace {

// The step decides by the number of fields, which n sets: 17 gives LPP, PIT and F2 to F16. Below 2
// the two named fields remain.
db::Structure fieldsNumbered(int n) {
  db::Structure s{{"LPP", 'C', 10, 0}, {"PIT", 'C', 4, 0}};
  while (static_cast<int>(s.size()) < n) s.push_back({"F" + std::to_string(s.size()), 'C', 3, 0});
  return s;
}

// Lays out a database folder with the shared tables in public and their templates in str. Tests
// that expect a failure run the step through errorOf and then look at the files it left.
class PublicSteps : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    makeFolder(base + "public");
    makeFolder(base + "str");
  }
  const std::string base = dir.file("baza\\");
  std::string pub(const std::string& name) const { return base + "public\\" + name; }

  // The error the step raised, the handler having left the step at it.
  template <class F>
  rt::ErrorPtr errorOf(F&& step) {
    // Null when the step ends without an error, which the tests of a quiet return rely on.
    return rt::trapped(std::forward<F>(step));
  }
};

}  // namespace

TEST_F(PublicSteps, WpitOfSeventeenFieldsTakesTheTemplatesStructure) {
  db::Structure tpl = fieldsNumbered(18);
  tpl[17] = {"NOWE", 'C', 5, 0};
  makeTable(base + "str\\wpit.dbf", tpl, {});
  // One field is added and F5 removed, so the count stays at 17 and the step still converts. The
  // fields behind F5 now stand one place earlier than in the template, so only an import by name
  // puts them right.
  db::Structure old = fieldsNumbered(17);
  old.push_back({"STARE", 'C', 4, 0});  // a field the template lacks
  old.erase(old.begin() + 5);
  // The last argument marks record 2 as deleted; the step hides such rows, so A2 is not imported.
  makeTable(pub("wpit.dbf"), old, {{"A1", "PIT3"}, {"A2", "PIT4"}, {"A3", "PIT5"}}, {2});
  engine::PUB_25_01_002(base);
  EXPECT_EQ(tpl.size(), storage_testing::structureOf(pub("wpit.dbf")).size());
  const auto rows = rowsOf(pub("wpit.dbf"));
  ASSERT_EQ(2u, rows.size());  // the row marked deleted is not carried
  EXPECT_EQ("A1", rows[0].values[0].text());
  EXPECT_EQ("PIT5", rows[1].values[1].text());
  // Field 18 is NOWE, which the old table lacked, so it comes out blank.
  EXPECT_EQ("", rows[1].values[17].text());
  EXPECT_FALSE(rt::fileExists(pub("awpit.dbf")));
}

TEST_F(PublicSteps, WpitLeftAloneWhenNewOrWithoutTemplateOrMissing) {
  // Eighteen fields is the first count taken as new. With 17 and no template the copy to the work
  // table fails, and the step ends quietly with the old table in place.
  struct Case {
    const char* what;
    int fields;
    bool tableThere, templateThere;
  } cases[] = {
      {"eighteen fields", 18, true, true},
      {"nineteen fields", 19, true, true},
      {"no template", 17, true, false},
      {"no table", 17, false, true},
  };
  for (const Case& c : cases) {
    DEL_FILE(pub("wpit.dbf"));
    DEL_FILE(base + "str\\wpit.dbf");
    if (c.tableThere) makeTable(pub("wpit.dbf"), fieldsNumbered(c.fields), {{"A1", "PIT"}});
    // The template has twenty fields, more than any table here, so a conversion that should not
    // happen would change the bytes.
    if (c.templateThere) makeTable(base + "str\\wpit.dbf", fieldsNumbered(20), {});
    std::string before;
    // For the missing table both readings give nothing and compare equal; the check of the file's
    // existence below covers that case.
    rt::readWholeFile(pub("wpit.dbf"), before);
    EXPECT_EQ(nullptr, errorOf([&] { engine::PUB_25_01_002(base); })) << c.what;
    std::string after;
    rt::readWholeFile(pub("wpit.dbf"), after);
    EXPECT_EQ(before, after) << c.what;
    EXPECT_EQ(c.tableThere, rt::fileExists(pub("wpit.dbf"))) << c.what;
    EXPECT_FALSE(rt::fileExists(pub("awpit.dbf"))) << c.what;
  }
}

TEST_F(PublicSteps, WpitHeldByAnotherProgramIsAnErrorAndStaysWhole) {
  makeTable(base + "str\\wpit.dbf", fieldsNumbered(18), {});
  makeTable(pub("wpit.dbf"), fieldsNumbered(17), {{"A1", "PIT"}});
  // Another program has the table open shared, which is enough to refuse the step the access it
  // asks for.
  Holder holder(dir, "shared", pub("wpit.dbf"));
  ASSERT_TRUE(holder.holding());
  rt::ErrorPtr err = errorOf([&] { engine::PUB_25_01_002(base); });
  ASSERT_NE(nullptr, err);
  // An open error means the step stopped while counting fields, before any work table was filled;
  // its failed import or replacement would carry the read or write code.
  EXPECT_EQ(rt::kErrOpen, err->genCode);
  EXPECT_TRUE(err->canRetry);
  holder.release();
  EXPECT_EQ(17u, storage_testing::structureOf(pub("wpit.dbf")).size());
  EXPECT_EQ(1u, rowsOf(pub("wpit.dbf")).size());
}

// The work table goes however the step ends: when a killed run's swap had
// already put the new table in place (so there is nothing to convert), when
// the table is missing, and when its replacement fails.
TEST_F(PublicSteps, WpitsWorkTableGoesOnEveryRoad) {
  struct Case {
    const char* what;
    int fields;
    bool tableThere, copyRefused;
  } cases[] = {
      {"the new table already in place", 18, true, false},
      {"no table", 17, false, false},
      {"its replacement refused", 17, true, true},
  };
  makeTable(base + "str\\wpit.dbf", fieldsNumbered(18), {});
  for (const Case& c : cases) {
    DEL_FILE(pub("wpit.dbf"));
    if (c.tableThere) makeTable(pub("wpit.dbf"), fieldsNumbered(c.fields), {{"A1", "PIT"}});
    // The step's first act is to delete this table, before it looks at wpit.dbf, so it goes even
    // when there is nothing to convert.
    makeTable(pub("awpit.dbf"), fieldsNumbered(18), {{"L1", "LEFT"}});  // left by a killed run
    // False refuses the call. Only copies whose path holds "c~wpit" are hit, which is the
    // replacement of wpit.dbf. The earlier copy of the template to awpit.dbf does not match and
    // goes through, so the failure comes at the last moment.
    testing_support::WatchedFiles refusing([&](testing_support::WatchedFiles::Call call, std::string_view path) {
      return !(c.copyRefused && call == testing_support::WatchedFiles::kCopy &&
               rt::lower(std::string(path)).find("c~wpit") != std::string::npos);
    });
    rt::ErrorPtr err;
    {
      // The refusal covers the step alone; the checks after the block work on the ordinary file
      // system.
      rt::FileSystemScope scope(refusing);
      err = errorOf([&] { engine::PUB_25_01_002(base); });
    }
    EXPECT_EQ(c.copyRefused, err != nullptr) << c.what;
    if (c.tableThere) {
      // With the replacement refused the table must still have its old 17 fields.
      EXPECT_EQ(c.fields, static_cast<int>(storage_testing::structureOf(pub("wpit.dbf")).size())) << c.what;
    }
    // The whole folder is listed rather than awpit.dbf asked for, so a staging file left by the
    // swap would show as well.
    std::vector<std::string> left;
    for (const auto& e : rt::directory(pub("*.*"))) left.push_back(rt::lower(e.name));
    EXPECT_EQ(c.tableThere ? std::vector<std::string>{"wpit.dbf"} : std::vector<std::string>{}, left) << c.what;
  }
}

TEST_F(PublicSteps, FirmyTakesEachFirmsVnrByRecordNumber) {
  // nr is the record number in firmy.dbf. Firm 7 is written twice in table order, first SIEDEM,
  // then OSTATNI. Nr 9 lies past the eight rows and is skipped, and the fifth row, for firm 3, is
  // marked deleted and never seen.
  makeTable(base + "install.dbf", engine_testing::installFields(),
            {{7, "SIEDEM", ""}, {2, "DWA", ""}, {7, "OSTATNI", ""}, {9, "DALEKO", ""}, {3, "USUNIETY", ""}}, {5});
  std::vector<rt::Array> firmy;
  for (int i = 1; i <= 8; ++i) firmy.push_back({i, "old" + std::to_string(i)});
  makeTable(pub("firmy.dbf"), {{"NR", 'N', 5, 0}, {"VNR", 'C', 10, 0}}, firmy);
  engine::PUB_25_01_013(base);
  const auto rows = rowsOf(pub("firmy.dbf"));
  ASSERT_EQ(8u, rows.size());  // firm 9 past the end adds no row
  EXPECT_EQ("old1", rows[0].values[1].text());
  EXPECT_EQ("DWA", rows[1].values[1].text());
  EXPECT_EQ("old3", rows[2].values[1].text());  // its install row is deleted
  EXPECT_EQ("OSTATNI", rows[6].values[1].text());  // the later of two rows wins
  EXPECT_EQ("old8", rows[7].values[1].text());
  // Both tables the step opened are closed again.
  EXPECT_TRUE(db::aliases().empty());
}

// puter.dbf has two fields and its template three, so the field count tells whether the table was
// rebuilt. Row B is marked deleted and has a memo of its own.
class Puter : public PublicSteps {
 protected:
  void SetUp() override {
    PublicSteps::SetUp();
    makeFolder(program);
    const db::Structure tpl{{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}, {"NOWE", 'C', 4, 0}};
    makeTable(base + "str\\pt.dbf", tpl, {});
    makeTable(pub("puter.dbf"), {{"LPP", 'C', 10, 0}, {"OPIS", 'M', 10, 0}},
              {{"A", memoA}, {"B", memoB}, {"C", ""}}, {2});
  }
  const std::string program = dir.file("prog\\");
  // Letters outside ASCII, a line end, 700 more characters and the byte 0x1A, an old end-of-text
  // mark: a copy that converted the text or stopped at that byte would lose part of it.
  const std::string memoA = std::string("Zażółć gęślą jaźń\r\n"_852) + std::string(700, 'x') + "\x1a;koniec";
  const std::string memoB = "skasowany";
};

TEST_F(Puter, RebuiltWithDeletedRowsAndMemoTextsKept) {
  engine::PUB_25_01_048(base, program);
  // The step shows deleted rows while it copies; the setting must be back afterwards, or later
  // code would see them.
  EXPECT_TRUE(rt::settings().deletedHidden);
  const auto rows = rowsOf(pub("puter.dbf"));
  ASSERT_EQ(3u, rows.size());
  ASSERT_EQ(3u, rows[0].values.size());
  EXPECT_EQ(memoA, rows[0].values[1].text());
  EXPECT_EQ(memoB, rows[1].values[1].text());
  EXPECT_TRUE(rows[1].deleted);
  EXPECT_FALSE(rows[0].deleted);
  // The work copy and its memo file stay in temp, unlike the work table of wpit.dbf.
  EXPECT_TRUE(rt::fileExists(program + "temp\\pt.dbf"));
  EXPECT_TRUE(rt::fileExists(program + "temp\\pt.fpt"));
  EXPECT_TRUE(rt::folderExists(program + "temp\\arch"));
  // A second run rebuilds from the same rows.
  engine::PUB_25_01_048(base, program);
  // The work copy left by the first run is overwritten with the template before the import, so
  // there are three rows, not six.
  EXPECT_EQ(3u, rowsOf(pub("puter.dbf")).size());
}

TEST_F(Puter, HeldMemoFileLeavesThePairAsItWas) {
  std::string dbfBefore, fptBefore;
  rt::readWholeFile(pub("puter.dbf"), dbfBefore);
  rt::readWholeFile(pub("puter.fpt"), fptBefore);
  // Only the memo file is held, and others may still read it. The import can therefore succeed,
  // and the failure falls on the replacement, where the table and its memo file must change
  // together or not at all.
  Holder holder(dir, "readable", pub("puter.fpt"));
  ASSERT_TRUE(holder.holding());
  rt::ErrorPtr err = errorOf([&] { engine::PUB_25_01_048(base, program); });
  holder.release();
  ASSERT_NE(nullptr, err);
  EXPECT_TRUE(rt::settings().deletedHidden);
  std::string dbfAfter, fptAfter;
  rt::readWholeFile(pub("puter.dbf"), dbfAfter);
  rt::readWholeFile(pub("puter.fpt"), fptAfter);
  EXPECT_EQ(dbfBefore, dbfAfter);
  EXPECT_EQ(fptBefore, fptAfter);
  // Equal bytes aside, the row must still find its text in the memo file.
  EXPECT_EQ(memoA, rowsOf(pub("puter.dbf"))[0].values[1].text());
}

TEST_F(Puter, MissingTemplateIsAnErrorWithDeletedRowsHiddenAgain) {
  // Copying the template is the step's first work on files after it finds puter.dbf, so the old
  // table with its two fields is untouched. The error leaves while deleted rows are shown, and the
  // setting has to be restored on that way out too.
  DEL_FILE(base + "str\\pt.dbf");
  rt::ErrorPtr err = errorOf([&] { engine::PUB_25_01_048(base, program); });
  ASSERT_NE(nullptr, err);
  EXPECT_TRUE(rt::settings().deletedHidden);
  EXPECT_EQ(2u, storage_testing::structureOf(pub("puter.dbf")).size());
}

TEST_F(Puter, VelmarchsFormWorksInTheProgramsTempAndMakesNoFolder) {
  makeFolder(program + "install");
  makeFolder(program + "temp");
  // This form works in "..\temp\", taken from the current folder. From install that is the
  // program's temp, which the test makes beforehand because this form creates no folders.
  engine_testing::CurrentFolder here(program + "install\\");
  engine::PUB_25_01_048(base);
  EXPECT_TRUE(rt::fileExists(program + "temp\\pt.dbf"));
  EXPECT_FALSE(rt::folderExists(program + "temp\\arch"));
  EXPECT_EQ(3u, storage_testing::structureOf(pub("puter.dbf")).size());
}
