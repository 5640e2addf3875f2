// The frame every firm data step shares, on generated firms: the gate, the
// stamp, the checked building blocks, the run order and the catalogue.
#include "steps/frame.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/journal.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/frame_journal.h"
#include "steps/step_testing.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"
#include "testsupport/testsupport.h"

using storage_testing::rowsOf;
using storage_testing::structureOf;

namespace {

// Every file of a folder tree with its bytes, by relative path.
void snapshot(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "DHS")) {
    if (e.isFolder()) {
      snapshot(folder + e.name + "\\", prefix + e.name + "\\", out);
      continue;
    }
    std::string bytes;
    // A name with characters 1250 does not spell is listed narrowed ("?") and read by its own name only.
    if (e.name.find('?') == std::string::npos) {
      EXPECT_TRUE(rt::readWholeFile(folder + e.name, bytes)) << e.name;
    }
    out[prefix + rt::lower(e.name)] = bytes;
  }
}
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  snapshot(folder, "", out);
  return out;
}

std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (auto it = b.find(name); it == b.end() || it->second != bytes) out.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) out.push_back(name);
  return out;
}

class Frame : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    firm = dir.file("firma7\\");
    rt::vars().num_fir = 7;
  }
  void TearDown() override {
    rt::vars().num_fir = 0;
    TablesTest::TearDown();
  }
  // The error a call raised (under a local trap), or null.
  template <class F>
  rt::ErrorPtr failure(F&& fn) {
    return rt::trapped(std::forward<F>(fn));
  }
  rt::Array versionRecord() { return rowsOf(firm + "wersja.dbf").at(0).values; }

  std::string firm;
};

}  // namespace

// Called with its own version or a later one, a step touches nothing; only
// velmarch's form creates bak before the gate.
TEST_F(Frame, GateLeavesTheFirmByteForByteAsItWas) {
  sample::FirmSpec recipe;
  recipe.version = sample::kNewestVersion;
  recipe.withSkl52r = true;
  recipe.fillerRows = 2;
  recipe.pSwpRtf = "{\\rtf1 szablon}";
  sample::writeFirm(firm, recipe);
  const auto before = snapshot(firm);
  for (const steps::FirmStepEntry& step : steps::firmSteps()) {
    SCOPED_TRACE(std::string(step.version));
    for (const std::string& later : {std::string(step.version), sample::kNewestVersion, std::string("026.01.001")}) {
      EXPECT_TRUE(step.qorsetup(firm, dir.path(), dir.path(), later));
      EXPECT_TRUE(step.velmarch(dir.path(), firm, later));
      EXPECT_TRUE(rt::folderExists(firm + "bak")) << later;
      EXPECT_TRUE(rt::removeFolder(firm + "bak"));
    }
    EXPECT_EQ(std::vector<std::string>{}, differences(before, snapshot(firm)));
  }
}

TEST_F(Frame, StampWritesItsThreeFieldsAndKeepsTheOthers) {
  sample::writeFirmVersion(firm, "024.12.999");
  const rt::Array old = versionRecord();  // rok, qor, baza, ok, nr, wariant
  EXPECT_TRUE(steps::frame::runStep("001", firm, "024.12.999", [] {}));
  const auto rows = rowsOf(firm + "wersja.dbf");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ((rt::Array{old[0], old[1], "025.01.001", old[3], 25.01, "001"}), rows[0].values);
  EXPECT_TRUE(db::aliases().empty());
}

// A stamp that cannot be written (no wersja.dbf, or one without its record)
// is a runtime error after the body's work: the step never counts as done.
TEST_F(Frame, AStampThatCannotBeWrittenIsARuntimeError) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"no wersja.dbf", [&] { ASSERT_EQ(0, rt::fileErase(firm + "wersja.dbf")); }},
      {"wersja.dbf without its record",
       [&] { storage_testing::makeTable(firm + "wersja.dbf", structureOf(firm + "wersja.dbf"), {}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sample::writeFirmVersion(firm, "025.01.009");
    c.spoil();
    bool worked = false;
    const rt::ErrorPtr err = failure([&] { steps::frame::runStep("010", firm, "025.01.009", [&] { worked = true; }); });
    ASSERT_NE(nullptr, err);
    EXPECT_TRUE(worked);
    EXPECT_NE(std::string::npos, rt::lower(err->filename + " " + err->description).find("wersja")) << err->description;
    db::closeAll();
  }
}

TEST_F(Frame, BodyThatRaisesLeavesNoStampAndTheErrorGoesOn) {
  sample::writeFirmVersion(firm, "025.01.009");
  const auto before = snapshot(firm);
  bool after = false;
  const rt::ErrorPtr err = failure([&] {
    steps::frame::runStep("010", firm, "025.01.009", [&] {
      steps::frame::fail(rt::kErrWrite, "broken", firm + "p_cals.dbf");
      after = true;
    });
  });
  ASSERT_NE(nullptr, err);
  EXPECT_EQ("broken", err->description);
  EXPECT_FALSE(after) << "a handler that returns must not let the body go on";
  EXPECT_EQ(std::vector<std::string>{}, differences(before, snapshot(firm)));
}

// A handler that asks for the default does not turn a failed building block into success.
TEST_F(Frame, FailedBuildingBlockEndsTheStepEvenUnderAForgivingHandler) {
  sample::writeFirmVersion(firm, "025.01.009");
  rt::ErrorHandlerScope forgiving([](const rt::ErrorPtr&) { return rt::Recovery::Default; });
  EXPECT_THROW(
      steps::frame::runStep("010", firm, "025.01.009", [&] { steps::frame::fieldCount(firm, "brak.dbf", "b"); }),
      rt::Break);
  EXPECT_EQ("025.01.009", rt::trimRight(versionRecord()[2].text()));
}

// Each checked building block raises when the toolkit says it failed, and
// names the file; the step that used it is not stamped.
TEST_F(Frame, BuildingBlocksThatFailRaiseNamingTheFile) {
  using namespace steps::frame;
  sample::FirmSpec recipe;
  recipe.version = "025.01.044";
  sample::writeFirmTable(firm, "ks_fw", recipe);
  sample::writeFirmVersion(firm, "025.01.044");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* file;
  };
  const Case cases[] = {
      {"field count of a missing table", [&] { fieldCount(firm, "brak.dbf", "b"); }, "brak.dbf"},
      {"field length of a missing field", [&] { fieldLength(firm, "ks_fw.dbf", "fw", "nie_ma"); }, "ks_fw.dbf"},
      {"open of a missing table", [&] { open(firm, "brak", "b"); }, "brak.dbf"},
      {"fields added to a missing table",
       [&] {
         addFields(firm, "brak.dbf", {{"X", 'C', 1, 0}});
       },
       "brak.dbf"},
      {"lengths of a missing table",
       [&] {
         widenFields(firm, "brak.dbf", {{1, 10}});
       },
       "brak.dbf"},
      {"copy of a missing template", [&] { copyTemplate(dir.path(), firm, "cpn.dbf"); }, "cpn.dbf"},
      {"tags of a missing table", [&] { rebuildTags(firm, "p_pa"); }, "p_pa.cdx"},
      {"a tag on a missing field",
       [&] {
         rebuildTags(firm, "ks_fw", {{"x", "nie_ma"}});
       },
       "ks_fw.cdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::ErrorPtr err = failure([&] { runStep("045", firm, "025.01.044", c.call); });
    ASSERT_NE(nullptr, err);
    EXPECT_NE(std::string::npos, rt::lower(err->filename).find(c.file)) << err->filename;
    EXPECT_EQ("025.01.044", rt::trimRight(versionRecord()[2].text()));
    db::closeAll();
  }
  EXPECT_EQ(34u, structureOf(firm + "ks_fw.dbf").size()) << "no failed call changed ks_fw";
}

// A template copy replaces the firm's table with its memo file, and leaves
// no index that describes the old rows; a template without memo takes the
// firm's stray memo file away.
TEST_F(Frame, TemplateCopyTakesTheMemoAlongAndDropsTheOldIndex) {
  sample::FirmSpec recipe;
  recipe.version = "025.01.048";
  recipe.rows["ksef_bz"] = {{{{"lpp", "0000000009"}, {"xml", "<stary/>"}}, false}};
  sample::writeFirmTable(firm, "ksef_bz", recipe);
  sample::writeFirmTable(firm, "cpn", recipe);
  ASSERT_TRUE(rt::writeWholeFile(firm + "cpn.fpt", "stray memo"));
  sample::KitSpec kit;
  sample::writeKitDatabaseSide(dir.path(), kit);  // dir holds str\ with the templates
  ASSERT_TRUE(rt::fileExists(firm + "ksef_bz.cdx"));
  steps::frame::copyTemplate(dir.path(), firm, "ksef_bz.dbf");
  steps::frame::copyTemplate(dir.path(), firm, "cpn.dbf");
  EXPECT_TRUE(rowsOf(firm + "ksef_bz.dbf").empty());
  EXPECT_TRUE(rt::fileExists(firm + "ksef_bz.fpt"));
  EXPECT_FALSE(rt::fileExists(firm + "ksef_bz.cdx"));
  EXPECT_FALSE(rt::fileExists(firm + "cpn.fpt"));
  EXPECT_FALSE(rt::fileExists(firm + "cpn.cdx"));
  std::string a, b;
  ASSERT_TRUE(rt::readWholeFile(firm + "ksef_bz.fpt", a));
  ASSERT_TRUE(rt::readWholeFile(dir.file("str\\ksef_bz.fpt"), b));
  EXPECT_EQ(b, a);
}

// Field names compare without regard to case: 024 finds the zus52 and is_z52
// that 021 added, 045 finds F_KURS when asked for F_kURS.
TEST_F(Frame, StepsFindFieldsWhateverTheirCase) {
  sample::DatabaseSpec db;
  db.version = sample::kNewestVersion;
  db.firms = {{7, {}, true, false, {}}};
  db.firms[0].firm.version = "025.01.023";
  sample::writeDatabase(dir.path(), db);
  const std::string pUs = steps_testing::structureText(structureOf(firm + "p_us.dbf"));
  ASSERT_EQ(22u, structureOf(firm + "p_us.dbf").size());
  EXPECT_TRUE(steps::I_25_01_024(firm, "", dir.path(), "025.01.023"));
  EXPECT_EQ(pUs, steps_testing::structureText(structureOf(firm + "p_us.dbf")));

  // ks_fw with the five fields of 045 but nazwa_kli still 60: not rebuilt, 14 and 34 keep their lengths.
  db::Structure fw = sample::firmStructure("ks_fw", "025.01.045");
  fw[13].len = 60;
  fw[33].len = 30;
  sample::writeTable(firm + "ks_fw.dbf", fw, {});
  steps::frame::addFields(firm, "ks_fw.dbf",
                          {{"IL_TER", 'N', 5, 0},
                           {"DATA_VAT", 'D', 8, 0},
                           {"D_KURS_QOR", 'D', 8, 0},
                           {"D_KURS_VAT", 'D', 8, 0},
                           {"F_kURS", 'N', 10, 4}},
                          std::nullopt, {{14, 80}, {34, 40}});
  EXPECT_EQ(steps_testing::structureText(fw), steps_testing::structureText(structureOf(firm + "ks_fw.dbf")));
}

// A firm below the series run through every step in run order, against a
// database whose str\ holds the newest templates, ends with every table in
// the structure the generator gives a firm of the newest version: the layouts and
// the steps agree, guard by guard.
TEST_F(Frame, GeneratedFirmBelowTheSeriesEndsInTheNewestStructures) {
  for (const bool velmarch : {false, true}) {
    SCOPED_TRACE(velmarch ? "velmarch" : "qorsetup");
    if (velmarch) {
      // velmarch's: it runs in install\ and widens fields through ..\temp\.
      useSettings(rt::PlaceSettings{true});
      storage::Settings s;
      s.lengthChangeWorksInTemp = true;
      useSettings(s);
    }
    testing_support::TempDir baza;
    sample::DatabaseSpec db;
    db.version = sample::kNewestVersion;
    db.firms = {{7, {}, true, false, {}}};
    db.firms[0].firm.version = "024.12.999";
    db.firms[0].firm.withSkl52r = true;
    db.firms[0].firm.withPift = true;
    db.firms[0].firm.fillerRows = 3;
    sample::writeDatabase(baza.path(), db);
    const std::string f = sample::firmFolder(baza.path(), 7);
    // velmarch runs in the program folder's install\ and widens fields through ..\temp\.
    ASSERT_TRUE(rt::makeFolder(baza.file("qor")) && rt::makeFolder(baza.file("qor\\install")) &&
                rt::makeFolder(baza.file("qor\\temp")));
    const std::string cwd = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(baza.file("qor\\install")));
    struct Back {
      std::string to;
      ~Back() { rt::changeFolder(to); }
    } back{cwd};
    for (const steps::FirmStepEntry& step : steps::firmSteps()) {
      SCOPED_TRACE(std::string(step.version));
      const rt::ErrorPtr err = failure([&] {
        if (velmarch)
          step.velmarch(baza.path(), f, "024.12.999");
        else
          step.qorsetup(f, "", baza.path(), "024.12.999");
      });
      ASSERT_EQ(nullptr, err) << err->description << " " << err->filename;
      ASSERT_TRUE(db::aliases().empty());
    }
    EXPECT_EQ((rt::Array{"2024", "24.12.999", sample::kNewestVersion, "T", 25.01, sample::kNewestVersion.substr(7)}), rowsOf(f + "wersja.dbf").at(0).values);
    for (const std::string& t : sample::firmTables()) {
      if (!rt::fileExists(f + t + ".dbf")) continue;
      EXPECT_EQ(steps_testing::structureText(sample::firmStructure(t, sample::kNewestVersion)),
                steps_testing::structureText(structureOf(f + t + ".dbf")))
          << t;
    }
  }
}

// A step journal is trusted only whole. One whose first write was cut short,
// with nothing whole after it and no kept original beside it, is a step that
// changed nothing: the next run removes that journal and touches nothing else.
// Any other journal that is not whole, or that names a file outside the firm
// folder, fails the firm with an error naming the journal, and every file of
// the firm stays as it is.
TEST_F(Frame, AStepJournalIsTrustedOnlyWhole) {
  sample::FirmSpec recipe;
  recipe.version = "025.01.009";
  const std::string journal = steps::frame_detail::journalPath(firm);
  const std::string kept = steps::frame_detail::keptFolder(firm);
  const std::string first = rt::sealedRecord("step 010\nhad firma.dbf\nhad ks_dok.dbf\nhad wersja.dbf\n");
  const std::string move = rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|krok.~kp\\1\n");
  const std::string current = rt::sealedRecord("step 010\nprogram\n");
  struct Case {
    const char* what;
    std::string text;       // the journal ("-": none)
    bool keptOriginal;      // krok.~kp\1 holds a file
    const char* damage;     // nullptr: no error, only the journal goes
  };
  const Case cases[] = {
      {"first record cut after one byte", first.substr(0, 1), false, nullptr},
      {"first record cut before its last byte", first.substr(0, first.size() - 1), false, nullptr},
      {"first record empty", "", false, nullptr},
      {"a whole record after a first one cut short", first.substr(0, 30) + move, false, "damaged"},
      {"a kept original beside a first record cut short", first.substr(0, 30), true, "damaged"},
      {"a kept original without a journal", "-", true, "damaged"},
      {"no first record (a move first)", move, true, "damaged"},
      {"a move from another firm's folder",
       first + rt::sealedRecord("moved ..\\firma8\\ks_dok.dbf|..\\firma8\\ks_dok.dbf|krok.~kp\\1\n"), true,
       "damaged"},
      {"a new file on another drive", first + rt::sealedRecord("new C:\\Dane\\ks_dok.dbf\n"), false, "damaged"},
      {"a listing naming a file elsewhere", rt::sealedRecord("step 010\nhad ..\\ks_dok.dbf\n"), false, "damaged"},
      {"a work file of temp\\ as a move", first + rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|<temp>\\x\n"),
       false, "damaged"},
      {"a record no step writes", first + rt::sealedRecord("erase ks_dok.dbf\n"), false, "damaged"},
      {"a listing after the program line", rt::sealedRecord("step 010\nprogram\nhad firma.dbf\n"), false,
       "damaged"},
      {"a left line without its contents", current + rt::sealedRecord("left ks_dok.dbf|120\n"), false, "damaged"},
      {"a left line of a work file of temp\\", current + rt::sealedRecord("left <temp>\\x|1|0badf00d\n"), false,
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::removeTree(firm);
    for (const char* table : {"firma", "ks_dok"}) sample::writeFirmTable(firm, table, recipe);
    sample::writeFirmVersion(firm, "025.01.009");
    if (c.text != "-") {
      ASSERT_TRUE(rt::writeWholeFile(journal, c.text));
    }
    if (c.keptOriginal) {
      ASSERT_TRUE(rt::makeFolder(kept));
      ASSERT_TRUE(rt::writeWholeFile(kept + "1", "oryginał"));
    }
    const auto before = snapshot(firm);
    const rt::ErrorPtr err = failure([&] { steps::frame::recoverFirm(firm); });
    db::closeAll();
    if (c.damage) {
      ASSERT_NE(nullptr, err);
      EXPECT_EQ(rt::lower(journal), rt::lower(err->filename));
      EXPECT_NE(std::string::npos, rt::lower(err->description).find(c.damage)) << err->description;
      EXPECT_EQ(std::vector<std::string>{}, differences(before, snapshot(firm)));
    } else {
      ASSERT_EQ(nullptr, err) << err->description;
      auto want = before;
      want.erase("krok.~jr");
      EXPECT_EQ(std::vector<std::string>{}, differences(want, snapshot(firm)));
    }
  }
}

// A journal of the earlier form (a listing of the firm folder's files, no
// program line, no new lines for what the step made there) is undone as its
// writer would: a file its listing lacks goes, with its name as it is on the
// disk (Polish letters included); a listed name that did not narrow to 1250
// ("?") is no damage, and its file stays.
TEST_F(Frame, AJournalOfTheEarlierFormIsUndoneByItsListing) {
  using rt::literals::operator""_852;
  sample::FirmSpec recipe;
  recipe.version = "025.01.009";
  for (const char* table : {"firma", "ks_dok"}) sample::writeFirmTable(firm, table, recipe);
  sample::writeFirmVersion(firm, "025.01.009");
  const std::string document = rt::oemToAnsi("Źródła.txt"_852), made = rt::oemToAnsi("ŹRÓDŁO.~cp"_852);
  ASSERT_TRUE(rt::writeWholeFile(firm + document, "skan"));
  const testing_support::WideNamedFile wide{firm, L"umowa_\u0416.txt"};
  ASSERT_TRUE(wide.write("umowa"));
  const auto before = snapshot(firm);
  std::string listing = "step 010\n";
  for (const rt::DirEntry& e : rt::directory(firm + "*.*")) listing += "had " + rt::lower(e.name) + "\n";
  ASSERT_NE(std::string::npos, listing.find("had umowa_?.txt\n")) << listing;
  // The step set ks_dok.dbf aside and made a new one, a work file and a table.
  ASSERT_TRUE(rt::makeFolder(steps::frame_detail::keptFolder(firm)));
  ASSERT_EQ(0, rt::fileRename(firm + "ks_dok.dbf", steps::frame_detail::keptFolder(firm) + "1"));
  for (const std::string& f : {std::string("ks_dok.dbf"), made, std::string("n~ks_dok.dbf")})
    ASSERT_TRUE(rt::writeWholeFile(firm + f, "krok"));
  ASSERT_TRUE(rt::writeWholeFile(steps::frame_detail::journalPath(firm),
                                 rt::sealedRecord(listing) +
                                     rt::sealedRecord("moved ks_dok.dbf|ks_dok.dbf|krok.~kp\\1\n")));
  const rt::ErrorPtr err = failure([&] { steps::frame::recoverFirm(firm); });
  ASSERT_EQ(nullptr, err) << err->description;
  EXPECT_EQ(std::vector<std::string>{}, differences(before, snapshot(firm)));
  EXPECT_EQ("umowa", wide.read().value_or("(gone)"));
  EXPECT_TRUE(wide.erase());
}

// A firm table another program holds cannot be replaced by its template:
// the error names that table in the firm folder, the one the user has to
// free, not the template it was to be copied from.
TEST_F(Frame, ATemplateCopyOverAHeldTableNamesTheHeldTable) {
  sample::FirmSpec recipe;
  recipe.version = "025.01.048";
  sample::writeFirmTable(firm, "ks_dok", recipe);
  sample::writeFirmVersion(firm, "024.12.999");
  sample::KitSpec kit;
  sample::writeKitDatabaseSide(dir.path(), kit);
  const auto before = snapshot(firm);
  rt::ErrorPtr err;
  {
    storage_testing::Holder holder(dir, "file", firm + "ks_dok.dbf");
    ASSERT_TRUE(holder.holding());
    err = failure([&] {
      steps::frame::runStep("001", firm, "024.12.999", [&] { steps::frame::copyTemplate(dir.path(), firm, "ks_dok.dbf"); });
    });
  }
  ASSERT_NE(nullptr, err);
  EXPECT_EQ(rt::lower(firm + "ks_dok.dbf"), rt::lower(err->filename)) << err->description;
  EXPECT_NE(std::string::npos, rt::lower(err->description).find("str\\ks_dok.dbf")) << err->description;
  db::closeAll();
  EXPECT_EQ(std::vector<std::string>{}, differences(before, snapshot(firm)));
}

TEST(RunOrder, EveryStepOnceInAscendingVersion) {
  std::vector<std::string> versions;
  for (const steps::FirmStepEntry& s : steps::firmSteps()) versions.emplace_back(s.version);
  EXPECT_EQ((std::vector<std::string>{
                "025.01.001", "025.01.004", "025.01.005", "025.01.009", "025.01.010", "025.01.011", "025.01.013",
                "025.01.017", "025.01.019", "025.01.021", "025.01.023", "025.01.024", "025.01.025", "025.01.027",
                "025.01.030", "025.01.031", "025.01.032", "025.01.036", "025.01.038", "025.01.040", "025.01.042",
                "025.01.043", "025.01.044", "025.01.045", "025.01.046", "025.01.048"}),
            versions);
}

TEST(Catalogue, HoldsEachTableOnceWithTwoHundredFiftyNineTags) {
  const auto& cat = steps::firmCatalogue();
  ASSERT_EQ(139u, cat.size());
  std::set<std::string> tables;
  std::size_t tags = 0;
  std::vector<std::string> conditional;
  for (const steps::CatalogueEntry& e : cat) {
    EXPECT_TRUE(tables.insert(e.table).second) << e.table;
    tags += e.tags.size();
    if (e.onlyWhenPresent) conditional.push_back(e.table);
    EXPECT_EQ(&e.tags, &steps::firmTags(e.table));
  }
  EXPECT_EQ(259u, tags);
  EXPECT_EQ((std::vector<std::string>{"sld_buff", "p_ald"}), conditional);
  EXPECT_EQ("klient\\klient", cat.at(19).table);
  EXPECT_EQ("wspolnik", cat.back().table);
  EXPECT_THROW(steps::firmTags("cpn"), std::out_of_range);
}

TEST(Context, ScopesEmptyTheListsOnEveryExit) {
  steps::context().terr = {"stare"};
  steps::context().tlist = {"x"};
  steps::context().kraje_ue = ",PL,";
  {
    steps::DriverScope driver;
    EXPECT_TRUE(steps::context().tlist.empty());
    EXPECT_TRUE(steps::context().kraje_ue.empty());
    try {
      steps::FirmReportScope firm;
      EXPECT_TRUE(steps::context().terr.empty());
      steps::context().terr.push_back("linia");
      throw rt::Break{};
    } catch (const rt::Break&) {
    }
    EXPECT_TRUE(steps::context().terr.empty());
    steps::context().tlist.push_back("FIRMA7\\");
  }
  EXPECT_TRUE(steps::context().tlist.empty());
}
