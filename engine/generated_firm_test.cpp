// Generated firms of every age through the one-firm upgrade both programs
// run: the generator's layouts, the steps and the full reindex agree.
#include <gtest/gtest.h>

#include "engine/database.h"
#include "engine/speed.h"
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/step_testing.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"

namespace {

// The kit version and the speed class are shared by the whole process, so SetUp saves them and
// TearDown puts them back for the tests that follow. The firm number is simply reset to 0. The kit
// is set to the newest version the generator knows, which is the version each firm must end with.
class GeneratedFirm : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    previousKit_ = rt::vars().wersja_b;
    previousClass_ = engine::wskaznik_czasu();
    rt::vars().wersja_b = std::string(sample::kNewestVersion);
  }
  void TearDown() override {
    rt::vars().wersja_b = previousKit_;
    engine::wskaznik_czasu() = previousClass_;
    rt::vars().num_fir = 0;
    TablesTest::TearDown();
  }

 private:
  std::string previousKit_;
  int previousClass_ = 4;
};

}  // namespace

TEST_F(GeneratedFirm, EveryAgeEndsInTheNewestStructuresWithTheCatalogueTags) {
  sample::DatabaseSpec recipe;
  recipe.version = sample::kNewestVersion;  // the structure steps have run: str\ holds the newest templates
  recipe.firms.clear();
  // Firms 1 to 4 take these versions in order, so one database holds firms of four ages under
  // shared templates that are already the newest.
  const char* const versions[] = {"013.01.001", "024.12.999", "025.01.031", "025.01.047"};
  int nr = 0;
  for (const char* v : versions) {
    sample::FirmEntry e;
    e.nr = ++nr;
    e.firm.version = v;
    e.firm.fillerRows = 3;
    e.firm.withSkl52r = true;
    recipe.firms.push_back(e);
  }
  sample::writeDatabase(dir.path(), recipe);

  for (const sample::FirmEntry& e : recipe.firms) {
    SCOPED_TRACE(e.firm.version);
    const std::string firm = sample::firmFolder(dir.path(), e.nr);
    rt::vars().num_fir = e.nr;
    std::string cErr;
    // protectFirm hands an error back as a pointer instead of letting it end the test. Null means
    // the upgrade ran through, and the files are worth reading only then.
    const rt::ErrorPtr err = engine::protectFirm(
        [&] { engine::MAKE_WINFIR(firm, dir.file("qor\\"), cErr, dir.path(), "022.01.001"); });
    ASSERT_EQ(nullptr, err) << err->description << " " << err->filename;
    EXPECT_EQ(sample::kNewestVersion, rt::trimRight(storage_testing::rowsOf(firm + "wersja.dbf").at(0).values.at(2).text()));
    // The steps and the generator describe the newest layout separately, so this comparison
    // catches a change made in only one of them. Tables the generator did not write for this firm
    // are passed over.
    for (const std::string& t : sample::firmTables()) {
      if (!rt::fileExists(firm + t + ".dbf")) continue;
      EXPECT_EQ(steps_testing::structureText(sample::firmStructure(t, sample::kNewestVersion)),
                steps_testing::structureText(storage_testing::structureOf(firm + t + ".dbf")))
          << t;
    }
    // Each catalogue entry is checked, without asking whether its table is there: the generated
    // firm has to hold them all.
    for (const steps::CatalogueEntry& c : steps::firmCatalogue()) {
      std::vector<std::pair<std::string, std::string>> tags;
      for (const TagDef& t : c.tags) tags.emplace_back(t.name, t.key);
      EXPECT_EQ(steps_testing::tags(tags), steps_testing::tagsOf(firm + c.table)) << c.table;
    }
    // A table left open here would stay in the way of the next firm in the loop.
    EXPECT_TRUE(db::aliases().empty());
  }
}
