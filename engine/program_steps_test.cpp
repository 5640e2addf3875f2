// The program-folder steps on a generated kit, program folder and database.
#include "engine/program_steps.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/program_data_testing.h"
#include "platform/rt/system.h"

namespace {

using engine_testing::readFile;
using engine_testing::rowsOf;
using sample::programFileBytes;

// The kit stands at 25.01.048, the program folder and the database at 25.01.020. The tests run a
// step and compare the files it leaves byte for byte with kitCopy or oldCopy, so both the version
// and the origin of a template can be told from its contents.
class ProgramSteps : public engine_testing::InstallationTest {
 protected:
  // The base SetUp goes first: it sets the paths kit, program and baza and makes their folders,
  // which the calls below write into.
  void SetUp() override {
    InstallationTest::SetUp();
    writeKit();
    writeProgram();
    engine_testing::writeDatabase(baza, "25.01.020");
    rt::makeFolder(baza + "txt");
  }
  // Only the program folder is made anew. The kit and the database keep what earlier cases did to
  // them, so a loop that needs them fresh must write them itself.
  void freshProgram(const sample::ProgramFolderSpec& recipe = {}) {
    testing_support::removeTree(program);
    writeProgram(recipe);
  }
  std::string kitCopy(const std::string& relative) { return programFileBytes("kit", "25.01.048", relative); }
  std::string oldCopy(const std::string& relative) { return programFileBytes("old", "25.01.020", relative); }
  // The steps whose templates the program folder now holds in the kit's copy.
  std::vector<std::string> refreshed() {
    std::vector<std::string> out;
    for (const engine::ProgramStep& s : engine::programSteps()) {
      // A step without templates gives an empty list; it is passed over before t[0] is read and so
      // cannot show up in the result.
      const auto& t = engine::refreshedTemplates(s.version);
      // The first template speaks for its whole step. The result follows the order of
      // programSteps(), which the expected lists rely on.
      if (!t.empty() && readFile(program + "txt\\" + std::string(t[0])) == kitCopy("txt\\" + std::string(t[0])))
        out.emplace_back(s.version);
    }
    return out;
  }
};

// Marks in record order, one per row, deleted rows included, so a vector position is the record
// number less one.
std::vector<bool> deletedFlags(const std::string& dbf) {
  std::vector<bool> out;
  for (const auto& r : rowsOf(dbf)) out.push_back(r.deleted);
  return out;
}

TEST_F(ProgramSteps, RefreshReplacesTheProgramFoldersTemplateAndDropsTheDatabasesCopy) {
  // faktura.txt belongs to L25_01_021 and p_lst4b.txt does not. The pair shows that the step
  // deletes by its own list rather than emptying the database's txt folder.
  rt::writeWholeFile(baza + "txt\\faktura.txt", "database's own");
  rt::writeWholeFile(baza + "txt\\p_lst4b.txt", "another step's");
  engine::L25_01_021(program, baza);
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), kitCopy("txt\\faktura.txt"));
  EXPECT_EQ(readFile(program + "txt\\faktura_zw.txt"), kitCopy("txt\\faktura_zw.txt"));
  EXPECT_FALSE(rt::fileExists(baza + "txt\\faktura.txt"));
  EXPECT_TRUE(rt::fileExists(baza + "txt\\p_lst4b.txt"));
  EXPECT_EQ(readFile(program + "txt\\p_lst4b.txt"), oldCopy("txt\\p_lst4b.txt"));
}

// The copy keeps the old file when the kit lacks the template; the
// database's copy goes all the same.
TEST_F(ProgramSteps, TemplateMissingFromTheKitKeepsTheOldCopy) {
  // The steps read the kit from disk when they run, so erasing the file here is enough to make the
  // template missing.
  rt::fileErase(kit + "txt\\ks_dok.txt");
  rt::writeWholeFile(baza + "txt\\ks_dok.txt", "database's own");
  engine::L25_01_048(program, baza);
  EXPECT_EQ(readFile(program + "txt\\ks_dok.txt"), oldCopy("txt\\ks_dok.txt"));
  EXPECT_FALSE(rt::fileExists(baza + "txt\\ks_dok.txt"));
}

TEST_F(ProgramSteps, RegisterLosesTheRefreshedTemplatesButNotARowSomebodyHolds) {
  struct Case {
    engine::ProgramSettings settings;
    engine::ProgramStepFn step;
    std::vector<std::string> rows;
    std::vector<bool> deleted;
  };
  // Names match whole, with outer blanks and letter case ignored: " FAKTURA.TXT " is deleted,
  // while "faktura.txt1" stays although it begins with a template's name. In the second case the
  // held row 3 is not one of the step's templates, so the lock changes nothing. Under velmarch's
  // settings the same rows all stay.
  const std::vector<Case> cases = {
      {engine::qorsetupSettings(), engine::L25_01_021, {" FAKTURA.TXT ", "other.txt", "faktura_zw.txt", "faktura.txt1"},
       {true, false, false, false}},  // row 3 held by another workstation
      {engine::qorsetupSettings(), engine::L25_01_024, {"p_pus1.txt", "VZ_VAT.TXT", "faktura.txt"},
       {true, true, false}},
      {engine::velmarchSettings(), engine::L25_01_024, {"p_pus1.txt", "VZ_VAT.TXT", "faktura.txt"},
       {false, false, false}},
  };
  for (const Case& c : cases) {
    engine_testing::ProgramSettingsScope scope(c.settings);
    engine_testing::writeWzorce(baza, c.rows);
    {
      // Record 3 alone is locked, not the table. The step must pass over that row without an error
      // and still delete the others that match.
      storage_testing::Holder holder(dir, "lock", baza + "str\\wzorce.dbf", 3);
      ASSERT_TRUE(holder.holding());
      c.step(program, baza);
    }
    // Read after the inner block, when the holder is gone and its lock can no longer disturb the
    // reading.
    EXPECT_EQ(deletedFlags(baza + "str\\wzorce.dbf"), c.deleted) << c.rows[0];
    // The program folder carries over between cases, so the L25_01_021 case has to come first:
    // once L25_01_024 has run, p_pus1.txt stays the kit's copy.
    EXPECT_EQ(readFile(program + "txt\\p_pus1.txt"),
              c.step == engine::L25_01_024 ? kitCopy("txt\\p_pus1.txt") : oldCopy("txt\\p_pus1.txt"));
  }
}

TEST_F(ProgramSteps, RegisterThatIsMissingOrDamagedChangesNothing) {
  engine::L25_01_021(program, baza);  // no register at all
  // Five bytes are fewer than the header of a dbf file, so this cannot open as a table. The step
  // has to end normally, leave the bytes alone and still have its template in place.
  rt::writeWholeFile(baza + "str\\wzorce.dbf", "short");
  engine::L25_01_021(program, baza);
  EXPECT_EQ(readFile(baza + "str\\wzorce.dbf"), "short");
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), kitCopy("txt\\faktura.txt"));
}

TEST_F(ProgramSteps, WordPathIsClearedOnlyFromWindows11On) {
  // Both conditions count. Build 21999 keeps the path and 22000 clears it, while WIN9X keeps it
  // even with build 22631.
  struct Case {
    const char* family;
    int build;
    bool cleared;
  } cases[] = {{"WINNT", 19045, false}, {"WINNT", 21999, false}, {"WINNT", 22000, true},
               {"WINNT", 22631, true},  {"WIN9X", 22631, false}};
  for (const Case& c : cases) {
    // A cleared path would stay cleared: without a new folder the last case would find it blank
    // from the 22631 case before it.
    freshProgram();
    rt::FixedOsInfo os(c.family, c.build);
    rt::OsInfoScope scope(os);
    engine::L25_01_019(program, baza);
    const auto rows = rowsOf(program + "setings\\station.dbf");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values[1].text(), c.cleared ? "" : "C:\\Dokumenty\\") << c.family << c.build;
    // The neighbouring field shows that only the path is blanked, not the row.
    EXPECT_EQ(rows[0].values[2].text(), "HP");
    // The template is refreshed on whichever Windows the case names; only the path depends on the
    // build.
    EXPECT_EQ(readFile(program + "txt\\de_mini6.txt"), kitCopy("txt\\de_mini6.txt"));
  }
}

// The settings table somebody holds: nothing is written, least of all into
// the table that happens to be selected.
TEST_F(ProgramSteps, WordPathOfAHeldSettingsTableStaysAndNoOtherTableIsWritten) {
  // A build on which the step does want to clear the path, so that the held table is the only
  // thing in its way.
  rt::FixedOsInfo os("WINNT", 22631);
  rt::OsInfoScope scope(os);
  const std::string other = dir.file("other.dbf");
  // This table has a PATH_WORD field of its own. A write that went to the selected area after a
  // failed open would succeed here and blank "keep".
  engine_testing::makeTable(other, {{"PATH_WORD", 'C', 20, 0}}, {{"keep"}});
  ASSERT_TRUE(db::use(other, "other", false));
  storage_testing::Holder holder(dir, "excl", program + "setings\\station.dbf");
  ASSERT_TRUE(holder.holding());
  engine::L25_01_019(program, baza);
  // Closes the table this test opened itself, so that rowsOf can read it from disk.
  db::closeAll();
  EXPECT_EQ(rowsOf(other)[0].values[0].text(), "keep");
  // The holder has station.dbf exclusively, so it must let go before the row can be read.
  holder.release();
  EXPECT_EQ(rowsOf(program + "setings\\station.dbf")[0].values[1].text(), "C:\\Dokumenty\\");
}

TEST_F(ProgramSteps, FirstStepDropsTheRegisterCopiesItsTemplatesAndErasesItsFiles) {
  engine_testing::writeWzorce(baza, {"faktura.txt"});
  rt::writeWholeFile(baza + "txt\\ew_kas.txt", "database's own");
  engine::L25_01_001(program, baza);
  // The whole register file goes here, where the later refresh steps only mark rows in it.
  EXPECT_FALSE(rt::fileExists(baza + "str\\wzorce.dbf"));
  for (std::string_view t : engine::firstStepTemplates())
    EXPECT_EQ(readFile(program + "txt\\" + std::string(t)), kitCopy("txt\\" + std::string(t))) << t;
  // The first step leaves this database copy in place, unlike L25_01_021, which deletes the
  // database's copies of its templates.
  EXPECT_TRUE(rt::fileExists(baza + "txt\\ew_kas.txt"));
  for (const std::string& f : engine::firstStepErasures()) EXPECT_FALSE(rt::fileExists(program + f)) << f;
  // These lie in the same folders as files the step deals with and must outlive it.
  for (const char* kept : {"mask\\old.scn", "vorlamp\\stary.txt", "txt\\keep.txt"})
    EXPECT_TRUE(rt::fileExists(program + kept)) << kept;
}

TEST_F(ProgramSteps, FirstStepOnAFolderWithoutTheMasksEndsNormally) {
  sample::ProgramFolderSpec recipe;
  // Leaves out the files the step would erase. Their absence must not stop it before its templates
  // are copied.
  recipe.firstStepFiles = false;
  freshProgram(recipe);
  engine::L25_01_001(program, baza);
  EXPECT_EQ(readFile(program + "txt\\p_wyp7b.txt"), kitCopy("txt\\p_wyp7b.txt"));
  EXPECT_TRUE(rt::fileExists(program + "mask\\old.scn"));
}

TEST_F(ProgramSteps, StepsAreChosenAboveTheOldVersionAndABlankVersionChoosesNone) {
  // The choice is strictly above the old version: 25.01.045 runs 25.01.046 and 25.01.048, but
  // 25.01.048 itself runs nothing. Trailing blanks do not count. A blank version chooses no step,
  // although as plain text it would sort below them all.
  struct Case {
    std::string old;
    std::vector<std::string> ran;
  } cases[] = {{"25.01.045", {"25.01.046", "25.01.048"}},
               {"25.01.045  ", {"25.01.046", "25.01.048"}},
               {"25.01.048", {}},
               {"25.02.001", {}},
               {"", {}},
               {"   ", {}}};
  for (const Case& c : cases) {
    freshProgram();
    // The same version goes in for the program folder and the database, so both halves of a step
    // are chosen alike.
    engine::runProgramSteps(c.old, c.old, program, baza);
    EXPECT_EQ(refreshed(), c.ran) << "'" << c.old << "'";
  }
  freshProgram();
  engine_testing::writeWzorce(baza, {"x.txt"});
  // This version lies below 25.01.001 too, so the first step runs as well; the vanished register
  // shows it, since refreshed() looks only at the refresh templates.
  engine::runProgramSteps("24.01.078", "24.01.078", program, baza);
  EXPECT_EQ(refreshed().size(), 16u);  // every step with templates
  EXPECT_FALSE(rt::fileExists(baza + "str\\wzorce.dbf"));
}

// A database another workstation upgraded keeps what its users wrote since;
// a program folder behind its database still gets its own half.
TEST_F(ProgramSteps, EachHalfRunsByItsOwnFoldersRecord) {
  // programHalf and databaseHalf tell whether the halves of 25.01.021 ran, the two "first" flags
  // those of 25.01.001. With "24.01.078" and "25.01.030" both program halves run but neither
  // database half, so the register survives with its faktura.txt row unmarked.
  struct Case {
    std::string programOld, databaseOld;
    bool programHalf, databaseHalf, firstProgramHalf, firstDatabaseHalf;
  } cases[] = {
      {"25.01.020", "25.01.020", true, true, false, false},
      {"25.01.020", "25.01.048", true, false, false, false},
      {"25.01.048", "25.01.020", false, true, false, false},
      {"", "25.01.020", false, true, false, false},
      {"25.01.020", "  ", true, false, false, false},
      {"24.01.078", "25.01.030", true, false, true, false},
      {"25.01.030", "24.01.078", false, true, false, true},
  };
  for (const Case& c : cases) {
    const std::string what = "'" + c.programOld + "' '" + c.databaseOld + "'";
    freshProgram();
    // The database is not rebuilt between cases, so its template copy and register are written
    // again after a case that removed them.
    rt::writeWholeFile(baza + "txt\\faktura.txt", "database's own");
    engine_testing::writeWzorce(baza, {"faktura.txt", "other.txt"});
    engine::runProgramSteps(c.programOld, c.databaseOld, program, baza);
    EXPECT_EQ(readFile(program + "txt\\faktura.txt") == kitCopy("txt\\faktura.txt"), c.programHalf) << what;
    EXPECT_EQ(!rt::fileExists(baza + "txt\\faktura.txt"), c.databaseHalf) << what;
    EXPECT_EQ(readFile(program + "txt\\p_wyp7b.txt") == kitCopy("txt\\p_wyp7b.txt"), c.firstProgramHalf) << what;
    EXPECT_EQ(!rt::fileExists(program + "mask\\01_01_01.scn"), c.firstProgramHalf) << what;
    EXPECT_EQ(!rt::fileExists(baza + "str\\wzorce.dbf"), c.firstDatabaseHalf) << what;
    // Once the first step's database half has erased the register there are no marks to read.
    // Otherwise the faktura.txt row follows databaseHalf and other.txt stays.
    if (!c.firstDatabaseHalf) {
      EXPECT_EQ(deletedFlags(baza + "str\\wzorce.dbf"), (std::vector<bool>{c.databaseHalf, false})) << what;
    }
  }
}

// Every file under a folder with its bytes.
void snapshot(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
  // Folders are entered by recursion and leave no entry of their own, so the map compares files
  // and their bytes, not empty folders.
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "D")) {
    if (e.isFolder()) {
      snapshot(folder + e.name + "\\", prefix + e.name + "\\", out);
    } else {
      out[prefix + e.name] = readFile(folder + e.name);
    }
  }
}

TEST_F(ProgramSteps, EveryStepRunTwiceLeavesWhatItLeftOnce) {
  // Windows 11, so that L25_01_019 really clears the Word path instead of passing over it.
  rt::FixedOsInfo os("WINNT", 22631);
  rt::OsInfoScope scope(os);
  for (const engine::ProgramStep& s : engine::programSteps()) {
    freshProgram();
    // The database is rebuilt as well, so that one step's changes cannot hide what the next one
    // does.
    testing_support::removeTree(baza);
    engine_testing::writeDatabase(baza, "25.01.020");
    rt::makeFolder(baza + "txt");
    for (std::string_view t : engine::refreshedTemplates(s.version))
      rt::writeWholeFile(baza + "txt\\" + std::string(t), "database's own");
    engine_testing::writeWzorce(baza, {"faktura.txt", "p_pus2.txt", "other.txt"});
    s.run(program, baza);
    std::map<std::string, std::string> once, twice;
    // The prefixes keep the two folders apart in one map; equal relative names would otherwise
    // overwrite one another.
    snapshot(program, "qor\\", once);
    snapshot(baza, "baza\\", once);
    s.run(program, baza);
    snapshot(program, "qor\\", twice);
    snapshot(baza, "baza\\", twice);
    EXPECT_EQ(once, twice) << s.version;
  }
}

}  // namespace

namespace {

// QOR is a field of fixed width, so its padding is trimmed before comparing. at() throws if the
// table has no row.
std::string databaseQorOf(const std::string& cBaza) {
  return rt::trimRight(engine_testing::rowsOf(cBaza + "wersja.dbf").at(0).values.at(1).text());
}

// The database's version before its first stamp is kept once: a second
// stamp (a run after one that left a firm failed) finds the database's qor
// raised already and keeps the older marker. The installation's steps take
// the database halves from the marker, whatever version they are given,
// and the marker goes once they ran; a marker that is not whole is no marker.
TEST_F(ProgramSteps, TheDatabasesVersionBeforeItsStampChoosesTheHalvesUntilTheyRan) {
  const std::string marker = baza + std::string(engine::kDatabaseHalvesMarker);
  rt::makeFolder(program + "temp");
  ASSERT_TRUE(engine::keepDatabaseHalvesVersion(baza));
  EXPECT_EQ(engine::markedDatabaseVersion(baza), std::optional<std::string>("25.01.020"));
  EXPECT_EQ(rt::directory(baza + "qor_przed.*").size(), 1u) << "the marker alone";
  // Plays the stamp: the database's qor is raised to 25.01.048 while the marker still says
  // 25.01.020.
  engine_testing::writeDatabase(baza, "25.01.048");
  rt::makeFolder(baza + "txt");
  ASSERT_EQ(databaseQorOf(baza), "25.01.048");
  ASSERT_TRUE(engine::keepDatabaseHalvesVersion(baza));
  EXPECT_EQ(engine::markedDatabaseVersion(baza), std::optional<std::string>("25.01.020")) << "the older one stays";

  rt::writeWholeFile(baza + "txt\\faktura.txt", "database's own");
  // Both versions given are 25.01.048, above which no step lies. Only the marker's 25.01.020 can
  // bring the database half of L25_01_021 to run.
  engine::runInstallationSteps("25.01.048", "25.01.048", program, baza);
  EXPECT_FALSE(rt::fileExists(baza + "txt\\faktura.txt")) << "L25_01_021's database half ran";
  EXPECT_EQ(readFile(program + "txt\\faktura.txt"), oldCopy("txt\\faktura.txt")) << "its program half did not";
  EXPECT_FALSE(rt::fileExists(marker));

  // A piece left by a run stopped while it wrote the marker goes first.
  ASSERT_TRUE(rt::writeWholeFile(marker + ".~wr", "25.01.0"));
  ASSERT_TRUE(engine::keepDatabaseHalvesVersion(baza));
  // The old marker went with the finished halves, so this one is taken afresh from the database's
  // qor, now 25.01.048.
  EXPECT_EQ(engine::markedDatabaseVersion(baza), std::optional<std::string>("25.01.048"));
  EXPECT_EQ(rt::directory(baza + "qor_przed.*").size(), 1u) << "the marker alone";

  // A version cut to seven of its nine characters, then two versions where one belongs: neither
  // may be taken for a version.
  for (const char* damaged : {"25.01.0", "25.01.020\r\n25.01.021\r\n", ""}) {
    ASSERT_TRUE(rt::writeWholeFile(marker, damaged));
    EXPECT_EQ(engine::markedDatabaseVersion(baza), std::nullopt) << damaged;
  }
}

// A marker that is there but not whole says that halves are due without
// saying which: it is never deleted unread. A stamp keeps it as it is, and
// the installation runs the halves above the version it was given (the
// database's before this run's stamp), keeps the marker and tells its
// caller, whose box names the file.
TEST_F(ProgramSteps, ADamagedMarkerIsKeptUnreadAndNamed) {
  const std::string marker = baza + std::string(engine::kDatabaseHalvesMarker);
  rt::makeFolder(program + "temp");
  for (const char* damaged : {"25.01.0", "25.01.020\r\n25.01.021\r\n", ""}) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(rt::writeWholeFile(marker, damaged));
    EXPECT_TRUE(engine::damagedDatabaseHalvesMarker(baza));
    EXPECT_TRUE(engine::keepDatabaseHalvesVersion(baza)) << "the stamp goes on";
    EXPECT_EQ(readFile(marker), damaged) << "kept unread";

    rt::writeWholeFile(baza + "txt\\faktura.txt", "database's own");
    rt::writeWholeFile(baza + "txt\\ks_dok.txt", "database's own");
    // The marker cannot be read, so the database version given decides. Above 25.01.024 lies
    // L25_01_048, which drops ks_dok.txt, but not L25_01_021. The false result is how the caller
    // learns of the marker.
    EXPECT_FALSE(engine::runInstallationSteps("25.01.048", "25.01.024", program, baza));
    EXPECT_TRUE(rt::fileExists(baza + "txt\\faktura.txt")) << "L25_01_021 lies below the version given";
    EXPECT_FALSE(rt::fileExists(baza + "txt\\ks_dok.txt")) << "a later step's database half ran";
    EXPECT_EQ(readFile(marker), damaged) << "kept for the user";
    // The text is in the OEM code page, so the path is converted before it is looked for.
    EXPECT_NE(engine::damagedMarkerText(baza).find(rt::ansiToOem(marker)), std::string::npos);
  }
  ASSERT_EQ(rt::fileErase(marker), 0);
  EXPECT_FALSE(engine::damagedDatabaseHalvesMarker(baza)) << "no marker is no damaged one";
}

}  // namespace
