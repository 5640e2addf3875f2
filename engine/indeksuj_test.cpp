/*
 * Runs the rebuild on sample firm folders written to disk and checks what it leaves there: the
 * tags of the CDX files, the deleted tables and the ok marks in ntx.dbf. The fixture writes a
 * folder from a recipe, a test damages or locks part of it where needed, calls INDEKSUJ and reads
 * the files back. steps::firmCatalogue() supplies the expected tags, so the expectation follows
 * the catalogue when that changes. The last test touches no folder and checks the two action plans
 * by position alone.
 */
#include "engine/indeksuj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/program_settings_testing.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/expr.h"
#include "sample/sample.h"
#include "steps/step_testing.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"

using storage_testing::rowsOf;

namespace {

// The fields of one work area, for evaluating its key expressions.
class AreaScope : public db::ExprScope {
 public:
  // Keeps only a reference, so the scope and expressions compiled with it must not be evaluated
  // once the area is closed.
  explicit AreaScope(db::WorkArea& a) : a_(a) {}
  // The alias part is ignored because a single area is in play. The field's position serves as the
  // handle that value() passes to get(), with position 0 turned into -1.
  int resolve(std::string_view, std::string_view field) override {
    const int pos = a_.fieldPos(field);
    return pos ? pos : -1;
  }
  rt::Value value(int handle) override { return a_.get(handle); }

 private:
  db::WorkArea& a_;
};

// Equal keys count as in order, since a tag may hold duplicates. Text goes through rt::collate,
// not a byte comparison, and the type of a decides how b is read, so both must come from the same
// key expression.
bool inOrder(const rt::Value& a, const rt::Value& b) {
  if (a.isText()) return rt::collate(a.text(), b.text()) <= 0;
  if (a.isDate()) return a.date() <= b.date();
  return a.num() <= b.num();
}

class Indeksuj : public engine_testing::ProgramTest {
 protected:
  // Takes the recipe by value, so filling in a blank version leaves the caller's copy as it was
  // for later use.
  void writeFirm(sample::FirmSpec recipe) {
    recipe.version = recipe.version.empty() ? "013.01.001" : recipe.version;
    sample::writeFirm(dir.path(), recipe);
  }
  std::string firm() const { return dir.path(); }
  std::vector<std::string> tagsOf(const std::string& table) const { return steps_testing::tagsOf(firm() + table); }
  // Builds the expected list in the same NAME=key form that tagsOf reads from disk, so the two
  // vectors compare directly, order included.
  static std::vector<std::string> catalogueTags(const steps::CatalogueEntry& e) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const TagDef& t : e.tags) list.emplace_back(t.name, t.key);
    return steps_testing::tags(list);
  }
  // Every tag of the table walks its records with keys that never go down.
  void expectEveryTagInKeyOrder(const steps::CatalogueEntry& e) {
    ASSERT_TRUE(db::use(firm() + e.table + ".dbf", "t", false, true)) << e.table;
    db::WorkArea& a = db::area();
    AreaScope scope(a);
    std::size_t walked = 0;
    for (const TagDef& t : e.tags) {
      ASSERT_TRUE(a.setOrder(t.name)) << e.table << " " << t.name;
      auto key = db::Expr::compile(t.key, scope);
      ASSERT_TRUE(key) << t.key;
      rt::Value last;
      // Starts again for each tag: the first record has no predecessor, and a key from the
      // previous tag would be meaningless here.
      walked = 0;
      for (a.goTop(); !a.eof(); a.skip(), ++walked) {
        const rt::Value k = key->eval();
        if (walked) {
          EXPECT_TRUE(inOrder(last, k)) << e.table << " " << t.name << " record " << a.recNo();
        }
        last = k;
      }
      // An index that lacks records could still be in order, so the walk must also visit as many
      // records as the table holds.
      EXPECT_EQ(a.recCount(), walked) << e.table << " " << t.name;
    }
    a.close();
    db::selectNone();
  }
};

}  // namespace

TEST_F(Indeksuj, EveryCatalogueIndexHoldsExactlyItsTagsEachInKeyOrder) {
  sample::FirmSpec recipe;
  recipe.fillerRows = 7;
  writeFirm(recipe);
  // A stale index in the sub-folder survives the folder's deletion and is rebuilt.
  ASSERT_EQ(kIndexDone, INDEXON(firm() + "klient\\klient", {{"old", "miasto"}}));
  // Proves the uwagi index exists beforehand; otherwise its absence after the run would show
  // nothing.
  ASSERT_EQ((std::vector<std::string>{"LPP=modul+lpp"}), tagsOf("uwagi"));

  engine::INDEKSUJ(firm());

  for (const steps::CatalogueEntry& e : steps::firmCatalogue()) {
    EXPECT_EQ(catalogueTags(e), tagsOf(e.table)) << e.table;
    expectEveryTagInKeyOrder(e);
  }
  // Indexes outside the catalogue are gone and not rebuilt; the obsolete tables are gone.
  for (const char* other : {"uwagi", "sme_ewi", "sme_zw"})
    EXPECT_FALSE(rt::fileExists(firm() + other + ".cdx")) << other;
  for (const char* old :
       {"dsto.dbf", "dsto.lpp", "st_dd.dbf", "ppk_tree.dbf", "p_wyp1.dbf", "wpu.dbf", "wp.dbf", "wh.dbf", "whw.dbf"})
    EXPECT_FALSE(rt::fileExists(firm() + old)) << old;
  EXPECT_TRUE(rt::fileExists(firm() + "uwagi.dbf"));
  const auto ntx = rowsOf(firm() + "ntx.dbf");
  ASSERT_EQ(8u, ntx.size());
  for (const auto& row : ntx) EXPECT_EQ(rt::Value(true), row.values.at(1));
  EXPECT_TRUE(db::aliases().empty());
}

// velmarch's own order builds the same index files: st_dok keeps its tag
// tip, which QOR searches by and velmarch's asset step builds too.
TEST_F(Indeksuj, VelmarchBuildsTheSameTwoHundredFiftyNineTags) {
  writeFirm({});
  // Has to precede INDEKSUJ, which takes its plan from the program's settings.
  asVelmarch();
  engine::INDEKSUJ(firm());
  std::size_t tags = 0;
  for (const steps::CatalogueEntry& e : steps::firmCatalogue()) {
    EXPECT_EQ(catalogueTags(e), tagsOf(e.table)) << e.table;
    tags += tagsOf(e.table).size();
  }
  // The loop compares with the catalogue only, so a tag dropped from the catalogue itself would
  // pass there; the fixed total catches it.
  EXPECT_EQ(259u, tags);
  EXPECT_EQ(3u, tagsOf("st_dok").size());
  EXPECT_FALSE(rt::fileExists(firm() + "ppk_tree.dbf"));
}

TEST_F(Indeksuj, MissingTablesAreSkippedAndTheRunGoesOn) {
  sample::FirmSpec recipe;
  // Covers both ways of skipping: sld_buff and p_ald are tried only if their data file exists,
  // while ks_raty and p_us are tried and fail.
  recipe.omit = {"sld_buff", "p_ald", "ks_raty", "p_us"};
  writeFirm(recipe);
  engine::INDEKSUJ(firm());
  for (const char* missing : {"sld_buff", "p_ald", "ks_raty", "p_us"}) {
    EXPECT_FALSE(rt::fileExists(firm() + missing + ".dbf")) << missing;
    EXPECT_FALSE(rt::fileExists(firm() + missing + ".cdx")) << missing;
  }
  EXPECT_EQ((std::vector<std::string>{"LPO=lpp_o"}), tagsOf("wspolnik"));
  EXPECT_EQ(rt::Value(true), rowsOf(firm() + "ntx.dbf").at(0).values.at(1));
}

// An index file held by another program stays; the rest is rebuilt and
// ntx.dbf marked all the same.
TEST_F(Indeksuj, IndexThatCannotBeDeletedStaysAndTheRunGoesOn) {
  writeFirm({});
  storage_testing::Holder holder(dir, "file", firm() + "klient\\klient.cdx");
  // Without a real hold on the file the run would be an ordinary one and the test would prove
  // nothing.
  ASSERT_TRUE(holder.holding());
  engine::INDEKSUJ(firm());
  holder.release();
  EXPECT_EQ((std::vector<std::string>{"LPO=lpp_o"}), tagsOf("wspolnik"));
  EXPECT_EQ(rt::Value(true), rowsOf(firm() + "ntx.dbf").at(0).values.at(1));
}

TEST_F(Indeksuj, WithoutNtxEveryEntryRunsThenTheErrorReachesTheCaller) {
  sample::FirmSpec recipe;
  recipe.omit = {"ntx"};
  writeFirm(recipe);
  const rt::ErrorPtr err = rt::trapped([&] { engine::INDEKSUJ(firm()); });
  ASSERT_NE(nullptr, err);
  // Lowered first, so the check does not depend on the letter case of the reported path.
  EXPECT_NE(std::string::npos, rt::lower(err->filename).find("ntx.dbf")) << err->filename;
  EXPECT_EQ((std::vector<std::string>{"LPO=lpp_o"}), tagsOf("wspolnik"));
  EXPECT_FALSE(rt::fileExists(firm() + "whw.dbf"));
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(Indeksuj, MarksTheRowsTheRunShowsAndAnEmptyNtxIsNoError) {
  sample::FirmSpec recipe;
  // Row b is marked deleted and so hidden from the run: ok comes out true, false, true.
  recipe.rows["ntx"] = {{{{"plik", "a"}}, false}, {{{"plik", "b"}}, true}, {{{"plik", "c"}}, false}};
  writeFirm(recipe);
  engine::INDEKSUJ(firm());
  const auto rows = rowsOf(firm() + "ntx.dbf");
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ((std::vector<rt::Value>{true, false, true}),
            (std::vector<rt::Value>{rows[0].values[1], rows[1].values[1], rows[2].values[1]}));
  EXPECT_TRUE(rows[1].deleted);

  // An entry with no rows gives an empty table, whereas a recipe without an ntx entry gives the
  // sample's own rows, eight in the first test.
  recipe.rows["ntx"] = {};
  sample::writeFirmTable(firm(), "ntx", recipe);
  engine::INDEKSUJ(firm());
  EXPECT_TRUE(rowsOf(firm() + "ntx.dbf").empty());
}

TEST_F(Indeksuj, SecondRunGivesTheSameIndexFiles) {
  sample::FirmSpec recipe;
  recipe.fillerRows = 3;
  writeFirm(recipe);
  engine::INDEKSUJ(firm());
  std::map<std::string, std::string> first;
  for (const steps::CatalogueEntry& e : steps::firmCatalogue())
    ASSERT_TRUE(rt::readWholeFile(firm() + e.table + ".cdx", first[e.table])) << e.table;
  engine::INDEKSUJ(firm());
  for (const steps::CatalogueEntry& e : steps::firmCatalogue()) {
    std::string again;
    ASSERT_TRUE(rt::readWholeFile(firm() + e.table + ".cdx", again)) << e.table;
    // Compares whole files byte for byte, so anything that varied between runs, even outside the
    // keys, would fail.
    EXPECT_EQ(first[e.table], again) << e.table;
  }
}

TEST(ReindexPlan, EachEntryOnceWithTheDeletionsInTheirPlaces) {
  for (const bool velmarch : {false, true}) {
    const auto& plan = velmarch ? engine::reindexInVelmarchOrder() : engine::reindexInCatalogueOrder();
    std::vector<int> order;
    std::vector<std::string> deleted;
    // Maps "e" plus the entry number, or a deleted file's name, to its place in the plan. A
    // missing key would read as 0, so the position checks below lean on the completeness checks
    // before them.
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].kind == engine::ReindexAction::Entry) {
        order.push_back(plan[i].entry);
        at["e" + std::to_string(plan[i].entry)] = i;
      } else {
        deleted.emplace_back(plan[i].file);
        at[std::string(plan[i].file)] = i;
      }
    }
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(139u, sorted.size());
    // With the size fixed at 139, matching 1 to 139 in turn rules out both gaps and repeats.
    for (int i = 0; i < 139; ++i) EXPECT_EQ(i + 1, sorted[static_cast<std::size_t>(i)]);
    EXPECT_EQ((std::vector<std::string>{"dsto.dbf", "dsto.lpp", "st_dd.dbf", "ppk_tree.dbf", "p_wyp1.dbf", "wpu.dbf",
                                        "wp.dbf", "wh.dbf", "whw.dbf"}),
              deleted);
    EXPECT_EQ(at["e120"] + 1, at["p_wyp1.dbf"]);
    EXPECT_EQ(at["whw.dbf"] + 1, at["e121"]);
    if (!velmarch) {
      EXPECT_EQ(order, sorted);
      EXPECT_EQ(at["e19"] + 1, at["dsto.dbf"]);
      EXPECT_EQ(at["st_dd.dbf"] + 1, at["e20"]);
      EXPECT_EQ(at["e105"] + 1, at["ppk_tree.dbf"]);
    } else {
      // Entry 24 moves up to sit between 19 and the dsto.dbf deletion.
      EXPECT_EQ(at["e19"] + 1, at["e24"]);
      EXPECT_EQ(at["e24"] + 1, at["dsto.dbf"]);
      // Entry 38 moves up between 35 and 36.
      EXPECT_EQ(at["e35"] + 1, at["e38"]);
      EXPECT_EQ(at["e38"] + 1, at["e36"]);
      // The ppk_tree.dbf deletion comes one entry earlier than in catalogue order: after 104, not
      // after 105.
      EXPECT_EQ(at["e104"] + 1, at["ppk_tree.dbf"]);
      EXPECT_EQ(at["ppk_tree.dbf"] + 1, at["e105"]);
    }
  }
}
