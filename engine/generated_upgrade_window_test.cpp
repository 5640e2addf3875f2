// The database upgrade on generated databases with the real steps: which
// structure steps, public steps and shared index form ran, seen in the files;
// firms failing on a real missing table, and the run that takes them up.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "engine/database.h"
#include "engine/speed.h"
#include "engine/structure_steps.h"
#include "engine/db_testing.h"
#include "engine/upgrade_testing.h"
#include "engine/window_testing.h"
#include "sample/sample.h"
#include "steps/steps.h"

using namespace rt::literals;
using engine_testing::fieldOf;
using engine_testing::rowsOf;

namespace {

// Each test writes its own database, since the recipe decides its age, and then calls run() with
// the version the database is said to have.
class Generated : public engine_testing::KitUpgradeTest {
 protected:
  void SetUp() override {
    KitUpgradeTest::SetUp();
    enterKit();
  }
  std::string run(const std::string& cOld) { return windows->upgrade(program, base, cOld); }
  static sample::FirmEntry firm(int nr, const std::string& version) {
    sample::FirmEntry f;
    f.nr = nr;
    f.firm.version = version;
    return f;
  }
  // The result of the read is dropped, so a missing file is noticed only when the text is
  // compared.
  static std::string bytes(const std::string& path) {
    std::string s;
    rt::readWholeFile(path, s);
    return s;
  }
};

// The templates only the structure steps bring (no reference file, no shared
// table the index rebuild needs), with the version of the last step copying each.
std::map<std::string, std::string> stepOnlyTemplates() {
  std::set<std::string> kept;
  for (const std::string& f : sample::referenceFiles()) kept.insert(f);
  for (const engine::PublicIndex& e : engine::publicCatalogue())
    if (e.folder == "str\\") kept.insert(std::string(e.table) + ".dbf");
  // Later steps overwrite earlier ones, so a template copied by two steps keeps the later version.
  // This relies on structureSteps() listing the steps from oldest to newest. A database older than
  // that last version must receive the file.
  std::map<std::string, std::string> lastCopy;
  for (const engine::StructureStep& s : engine::structureSteps())
    for (const engine::TemplateAction& a : engine::templateActions(s.version, false))
      if (a.kind != engine::TemplateAction::Erase && !kept.count(std::string(a.name)))
        lastCopy[std::string(a.name)] = std::string(s.version);
  return lastCopy;
}

}  // namespace

TEST_F(Generated, TheOldVersionDecidesWhatRuns) {
  for (const std::string cOld : {"025.01.048", "025.01.040", "024.12.999"}) {
    // Each version starts from empty folders. Otherwise temp\pt.dbf or a template from one pass
    // could be taken for the work of the next.
    testing_support::removeTree(base);
    testing_support::removeTree(program + "temp");
    sample::DatabaseSpec recipe;
    recipe.version = cOld;
    recipe.firms = {firm(1, cOld), firm(2, cOld)};
    sample::writeDatabase(base, recipe);
    const auto templates = stepOnlyTemplates();
    // With the templates gone beforehand, a file found after the run proves that a step copied it.
    for (const auto& [name, version] : templates) DEL_FILE(base + "str\\" + name);
    DEL_KAT(base + "str\\xml\\");
    // A second fpit row with the first one's key, and a vnr that firmy.dbf does not hold yet.
    const auto fpit = rowsOf(base + "public\\fpit.dbf");
    ASSERT_TRUE(db::use(base + "public\\fpit.dbf", "f", false));
    // Both rows carry pit 36 and differ only in lpp, so the last row in the file is the duplicate
    // whose deletion mark is checked after the run.
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(db::area().append());
      db::area().put("lpp", rt::Value("DUP" + std::to_string(i)));
      db::area().put("pit", rt::Value("36"));
    }
    db::area().close();
    ASSERT_TRUE(db::use(base + "install.dbf", "i", false));
    db::area().goTop();
    db::area().put("vnr", rt::Value("NOWY"));
    db::area().close();
    // Counted before the run, to show that the generator really wrote the old, shorter layout.
    // Only then do 18 fields afterwards prove that a step extended the table.
    const std::size_t wpitFields = storage_testing::structureOf(base + "public\\wpit.dbf").size();

    EXPECT_EQ("00", run(cOld)) << cOld;

    // Versions compare as text, which gives their order because each part has a fixed width. Of
    // the limits written out below, 025.01.048 is under none, 025.01.040 only under 025.01.048,
    // and 024.12.999 under all of them.
    for (const auto& [name, version] : templates)
      EXPECT_EQ(cOld < version, rt::fileExists(base + "str\\" + name)) << cOld << " " << name;
    EXPECT_EQ(cOld < "025.01.048", rt::fileExists(base + "str\\xml\\pit11_29.xml")) << cOld;
    EXPECT_EQ(cOld < "025.01.002", wpitFields < 18) << cOld;
    EXPECT_EQ(18u, storage_testing::structureOf(base + "public\\wpit.dbf").size()) << cOld;
    // The new vnr was put into install.dbf alone, so finding it in firmy.dbf means the step that
    // carries it over has run.
    EXPECT_EQ(cOld < "025.01.013", fieldOf(base + "public\\firmy.dbf", "vnr") == "NOWY") << cOld;
    EXPECT_EQ(cOld < "025.01.048", rt::fileExists(program + "temp\\pt.dbf")) << cOld;
    const auto after = rowsOf(base + "public\\fpit.dbf");
    // The duplicate is only marked, not removed, so both added rows still count.
    ASSERT_EQ(fpit.size() + 2, after.size());
    EXPECT_EQ(cOld < "025.01.048", after.back().deleted) << cOld;
    // Whatever steps were left out, both firms and the database end with the newest version.
    for (int nr : {1, 2})
      EXPECT_EQ(sample::kNewestVersion, fieldOf(sample::firmFolder(base, nr) + "wersja.dbf", "baza")) << cOld;
    EXPECT_EQ(sample::kNewestVersion, fieldOf(base + "wersja.dbf", "baza"));
    EXPECT_EQ("T", fieldOf(base + "wersja.dbf", "ok"));
  }
}

TEST_F(Generated, FirmsWithoutATableTheirStepsNeedFailAndAreRetried) {
  sample::DatabaseSpec recipe;
  recipe.version = "025.01.040";
  recipe.firms = {firm(1, "025.01.040"), firm(2, "025.01.040"), firm(3, "025.01.040")};
  // The indexes count from 0, so these are firms 2 and 3. Firm 1 stays whole and must succeed
  // beside them.
  for (int i : {1, 2}) recipe.firms[static_cast<std::size_t>(i)].firm.omit = {"sam_rej"};
  sample::writeDatabase(base, recipe);

  EXPECT_EQ("01", run("025.01.040"));
  // Failed firms do not hold back the database's own version. What records the unfinished work is
  // ok, left at "N", together with the result "01".
  EXPECT_EQ(sample::kNewestVersion, fieldOf(base + "wersja.dbf", "baza"));
  EXPECT_EQ("N", fieldOf(base + "wersja.dbf", "ok"));
  const std::string report = bytes(base + "public\\ins_raport.txt");
  // The literal is split before "d" because a hex escape takes in every hex digit that follows,
  // and "d" is one. The same goes for the "b" after \xF3 below.
  const std::string firm2 = "\r\nFirma nr: 2 B\xB3\xB9" "d podczas instalacji:\r\n\r\nArgumenty         :  NIL\r\n";
  EXPECT_EQ(0u, report.find("(2025.03.31/10:00)  Raport z instalacji wersji: 25.01.048\r\n" + std::string(48, '-') +
                            firm2));
  EXPECT_NE(std::string::npos, report.find("filename          : " + sample::firmFolder(base, 2) + "sam_rej.dbf\r\n"));
  EXPECT_NE(std::string::npos, report.find(std::string(78, '-') + "\r\n\r\nFirma nr: 3 B\xB3\xB9" "d podczas instalacji:\r\n"));
  // Firm 3's heading is 38 bytes long with its line end, so this says that the report stops right
  // there: firm 2's error is described in full, firm 3's is not.
  EXPECT_EQ(report.size(), report.find("Firma nr: 3 B\xB3\xB9" "d podczas instalacji:\r\n") + 38);
  const std::string line = "Nie uda\xB3o si\xEA zainstalowa\xE6 firmy nr: %. Napraw firm\xEA i spr\xF3" "buj jeszcze raz!\r\n";
  // The log gets one line for each failed firm, in the order of their numbers, and nothing for
  // firm 1.
  EXPECT_EQ(rt::strTran(line, "%", "2") + rt::strTran(line, "%", "3"), bytes(kit + "error.log"));
  EXPECT_EQ(sample::kNewestVersion, fieldOf(sample::firmFolder(base, 1) + "wersja.dbf", "baza"));
  // The firm's own wersja.dbf shows how far its steps came before the missing table stopped them.
  const std::string stopped = fieldOf(sample::firmFolder(base, 2) + "wersja.dbf", "baza");
  EXPECT_LT(stopped, std::string("025.01.042"));

  // The missing table is written in the layout of the version where the firm stopped, since that
  // is what its remaining steps expect to find. Firm 2's version serves for firm 3 too: both began
  // at the same version and lacked the same table.
  sample::FirmSpec again;
  again.version = stopped;
  for (int nr : {2, 3}) sample::writeFirmTable(sample::firmFolder(base, nr), "sam_rej", again);
  // The database now carries the newest version, so that is what this run is given. The two firms
  // still have to be taken up from where they stopped.
  EXPECT_EQ("00", run(std::string(sample::kNewestVersion)));
  for (int nr : {1, 2, 3})
    EXPECT_EQ(sample::kNewestVersion, fieldOf(sample::firmFolder(base, nr) + "wersja.dbf", "baza")) << nr;
  EXPECT_EQ("T", fieldOf(base + "wersja.dbf", "ok"));
  // A run without failures leaves no report behind, not even the one from the run before.
  EXPECT_FALSE(rt::fileExists(base + "public\\ins_raport.txt"));
}

// The tags of every table of the list whose data file is there.
void expectTags(const std::string& f, const std::vector<steps::CatalogueEntry>& tables) {
  for (const steps::CatalogueEntry& t : tables) {
    if (!rt::fileExists(f + t.table + ".dbf")) continue;
    // A table may be listed with a subfolder, while OTWORZ takes folder and name apart. The split
    // is at the last backslash, which stays with the folder.
    const auto slash = t.table.rfind('\\');
    const std::string dir = f + (slash == std::string::npos ? "" : t.table.substr(0, slash + 1));
    const std::string name = slash == std::string::npos ? t.table : t.table.substr(slash + 1);
    // Opening with the first tag requires each entry to have at least one. A failed ASSERT leaves
    // only this helper, so the calling test goes on.
    ASSERT_TRUE(OTWORZ(dir, name, "t", rt::upper(t.tags[0].name))) << t.table;
    std::vector<std::string> want;
    for (const TagDef& tag : t.tags) want.push_back(rt::upper(tag.name));
    // The lists are compared in order, so tags built in another sequence fail as well.
    EXPECT_EQ(want, db::area().tagNames()) << t.table;
    ZAMKNIJ("t");
  }
}

TEST_F(Generated, AVeryOldFirmIsReindexedWholeAndKeepsTheStepsIndexes) {
  sample::DatabaseSpec recipe;
  recipe.version = "014.01.001";
  recipe.firms = {firm(1, "014.01.001"), firm(2, "014.01.001")};
  recipe.firms[1].firm.omit = {"ntx"};
  sample::writeDatabase(base, recipe);
  const std::string f = sample::firmFolder(base, 1);
  // Two files put there by hand: the document must survive the upgrade, and rob.dbf must be gone
  // after it.
  ASSERT_TRUE(rt::writeWholeFile(f + "aneks.doc", "keep"));
  ASSERT_TRUE(rt::writeWholeFile(f + "rob.dbf", "work"));
  engine::wskaznik_czasu() = 4;
  // The second firm has no ntx.dbf: the catalogue's rebuild ends in an error there.
  EXPECT_EQ("01", run("014.01.001"));
  // The run moves the speed class from 4 to 5. As the class outlives the test, it is set back to 4
  // right after the check.
  EXPECT_EQ(5, engine::wskaznik_czasu());
  engine::wskaznik_czasu() = 4;
  EXPECT_EQ(sample::kNewestVersion, fieldOf(f + "wersja.dbf", "baza"));
  EXPECT_TRUE(rt::fileExists(f + "aneks.doc"));
  EXPECT_FALSE(rt::fileExists(f + "rob.dbf"));
  expectTags(f, steps::firmCatalogue());
  // INDEKSUJ begins by clearing the folder's *.cdx files, so the steps' own indexes must be found
  // next to the catalogue's once everything is over.
  expectTags(f, steps::stepIndexes());
  // INDEKSUJ sets ok in ntx.dbf as its last act, so the marks show that the rebuild got to its
  // end.
  for (const auto& row : rowsOf(f + "ntx.dbf")) EXPECT_TRUE(row.values[1].logical());  // ok
  const std::string failed = sample::firmFolder(base, 2);
  EXPECT_NE(std::string::npos, bytes(base + "public\\ins_raport.txt").find("ntx.dbf"));
  // ntx.dbf is opened only after the whole plan has run, so the second firm fails late, and its
  // step indexes are expected in spite of the error.
  expectTags(failed, steps::stepIndexes());
}
