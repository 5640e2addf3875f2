/*
 * Writes generated tables, firms, a database folder and a kit into the test folder, then reads
 * them back and compares them with fixed expectations. Most checks go through rowsOf and
 * structureOf, which look at the files on disk, so the generator and the table engine are tested
 * together. The expected field counts and widths are written out by hand and must be changed along
 * with the layouts. Two tests also pass tables to keepForPythonDbf for a comparison outside this
 * program, and the last one runs the command-line program as a separate process.
 */
#include "sample/sample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/table_testing.h"
#include "steps/step_testing.h"
#include "steps/steps.h"
#include "storage/tables_testing.h"

using namespace rt::literals;
using storage_testing::rowsOf;
using storage_testing::structureOf;

namespace {

class Sample : public storage_testing::TablesTest {};

// Positions count from 1, as in the case table. at() throws when the structure is too short, which
// fails the test and avoids reading past the end.
int fieldLen(const db::Structure& s, int pos) { return s.at(static_cast<std::size_t>(pos - 1)).len; }

}  // namespace

// Each guard of the firm data steps, just below the step's version and at it:
// the field count, or the width of the measured field at its place.
TEST_F(Sample, TablesMeetEveryStepGuardBelowAndAtItsVersion) {
  struct Case {
    const char* step;
    const char* table;
    int below, at;  // field count, or with pos the width of that field
    int pos = 0;
    const char* field = nullptr;  // the measured field at pos
  };
  // Several rows may test one step and table: ks_auto grows from 21 to 32 fields, and its fields 7
  // and 8 widen from 30 to 40. Equal numbers mean that the count must not move: st_gn goes from 54
  // to 57 at 025.01.004 and still has 57 on both sides of 025.01.005.
  const Case cases[] = {
      {"025.01.032", "ks_dok", 88, 92},
      {"025.01.043", "v_oss", 47, 49},
      {"025.01.044", "v_data", 79, 82},
      {"025.01.044", "rk_dok", 24, 27},
      {"025.01.045", "p_uz", 24, 25},
      {"025.01.045", "ks_auto", 21, 32},
      {"025.01.045", "ks_auto", 30, 40, 7},
      {"025.01.045", "ks_auto", 30, 40, 8},
      {"025.01.004", "st_en", 61, 62},
      {"025.01.004", "st_gn", 54, 57},
      {"025.01.005", "st_gn", 57, 57},
      {"025.01.004", "st_dok", 19, 21},
      {"025.01.030", "firma", 145, 146},
      {"025.01.042", "sam_rej", 79, 80},
      {"025.01.021", "p_us", 14, 22},
      {"025.01.024", "p_us", 22, 22},
      {"025.01.038", "p_pa", 65, 68},
      {"025.01.040", "p_f", 232, 236},
      {"025.01.046", "p_dat", 50, 76},
      {"025.01.045", "ks_fw", 34, 39},
      {"025.01.045", "ks_fw", 60, 80, 14, "NAZWA_KLI"},
      {"025.01.045", "ks_fw", 30, 40, 34},
      {"025.01.045", "sam_dok", 60, 80, 26, "FIRMA"},
      {"025.01.045", "sam_dok", 60, 80, 29},
      {"025.01.045", "sam_rej", 60, 80, 27, "FIRMA"},
      {"025.01.045", "sam_rej", 60, 80, 28},
      {"025.01.048", "st_fn", 60, 80, 12, "FIRMA"},
      {"025.01.048", "st_fn", 60, 80, 13},
      {"025.01.031", "p_skld", 120, 165, 16, "R1"},
      {"025.01.031", "p_skld", 120, 165, 19},
      {"025.01.036", "p_fcfg", 120, 200, 5, "PIMP"},
      {"025.01.011", "wspolnik", 8, 10, 15, "ADRES_NRD"},
      {"025.01.023", "ks_kor", 30, 40, 30},
      {"025.01.001", "ks_kor", 30, 33},
  };
  for (const Case& c : cases) {
    for (const bool atStep : {false, true}) {
      const std::string version = atStep ? c.step : sample::versionBefore(c.step);
      SCOPED_TRACE(std::string(c.table) + " at " + version + (c.pos ? " field " + std::to_string(c.pos) : ""));
      sample::FirmSpec recipe;
      recipe.version = version;
      // Cases share the test folder, and a table used before is replaced, so each round measures a
      // newly written file.
      sample::writeFirmTable(dir.path(), c.table, recipe);
      const std::string dbf = dir.file(std::string(c.table) + ".dbf");
      const db::Structure s = structureOf(dbf);
      // Shows that the file on disk has the structure promised by firmStructure. Both could still
      // be wrong in the same way, which is why the hand-written numbers are checked next.
      EXPECT_EQ(steps_testing::structureText(s), steps_testing::structureText(sample::firmStructure(c.table, version)));
      const int want = atStep ? c.at : c.below;
      if (c.pos) {
        EXPECT_EQ(want, fieldLen(s, c.pos));
        // The name makes sure that the right field was measured, since a shifted neighbour could
        // have the same width.
        if (c.field) {
          EXPECT_EQ(c.field, s.at(static_cast<std::size_t>(c.pos - 1)).name);
        }
      } else {
        EXPECT_EQ(want, static_cast<int>(s.size()));
      }
      // Only the last three digits of the version enter the name: v_oss gives
      // "sample_v_oss_042_below" and "sample_v_oss_043_at". The ending is needed because st_gn at
      // 025.01.004 is written twice, once at that step and once as the version below 025.01.005.
      steps_testing::keepForPythonDbf(dbf, "sample_" + std::string(c.table) + "_" + version.substr(7) +
                                             (atStep ? "_at" : "_below"));
    }
  }
}

// The fields the steps read by position are where they look, of the type they read.
TEST_F(Sample, FieldsReadByPositionStandWhereTheStepsReadThem) {
  struct Case {
    const char* table;
    int from, to;
    char type;
  };
  // Both ends of a range are included and count from 1. For ksef_nip, 2 to 15 are fourteen numeric
  // fields after NIP, and the size check below shows that the range ends at the last field.
  for (const Case c : {Case{"p_skld", 16, 23, 'C'}, Case{"p_sklm", 7, 14, 'C'}, Case{"ksef_nip", 2, 15, 'N'}}) {
    const db::Structure s = sample::firmStructure(c.table);
    for (int pos = c.from; pos <= c.to; ++pos)
      EXPECT_EQ(c.type, s.at(static_cast<std::size_t>(pos - 1)).type) << c.table << pos;
  }
  EXPECT_EQ(15u, sample::firmStructure("ksef_nip").size());
  EXPECT_EQ("NIP", sample::firmStructure("ksef_nip")[0].name);
}

TEST_F(Sample, FirmHoldsEveryCatalogueTableWithItsTagsAndTheMarkerFiles) {
  sample::FirmSpec recipe;
  // Older than 014.01.015 and than every KSeF step, so one firm shows both the obsolete tables and
  // the absence of the later ones.
  recipe.version = "013.01.001";
  sample::writeFirm(dir.path(), recipe);
  for (const char* marker : {"wersja.dbf", "firma.dbf", "ks_dok.dbf", "ntx.dbf", "klient\\klient.dbf"})
    EXPECT_TRUE(rt::fileExists(dir.file(marker))) << marker;
  for (const steps::CatalogueEntry& e : steps::firmCatalogue()) {
    // The names are put in upper case to match what tagNames gives, and comparing whole vectors
    // checks the order of the tags too.
    std::vector<std::string> want;
    for (const TagDef& t : e.tags) want.push_back(rt::upper(t.name));
    // An assertion and not an expectation, because the next lines work on the current area and
    // make no sense when the table did not open. Closing it frees the alias "t" for the next
    // table.
    ASSERT_TRUE(db::use(dir.file(e.table + ".dbf"), "t", false, true)) << e.table;
    EXPECT_EQ(want, db::area().tagNames()) << e.table;
    db::area().close();
  }
  // A firm this old still carries the tables the full reindex deletes; KSeF tables came later.
  for (const char* old : {"dsto.dbf", "dsto.lpp", "st_dd.dbf", "ppk_tree.dbf", "whw.dbf"})
    EXPECT_TRUE(rt::fileExists(dir.file(old))) << old;
  // ksef_nip is missing because of the version, p_ift because nobody asked for it.
  EXPECT_FALSE(rt::fileExists(dir.file("ksef_nip.dbf")));
  EXPECT_FALSE(rt::fileExists(dir.file("p_ift.dbf")));
  EXPECT_EQ("013.01.001", rt::trimRight(rowsOf(dir.file("wersja.dbf")).at(0).values.at(2).text()));
  EXPECT_EQ(12u, rowsOf(dir.file("p_cals.dbf")).size());
}

TEST_F(Sample, NewestFirmHasTheKsefTablesAndNoObsoleteOnes) {
  sample::writeFirm(dir.path());
  for (const char* t : {"ksef_p", "ksef_bz", "ksef_bza", "ksef_bzb", "ksef_dat", "ksef_bs", "ksef_bsa", "ksef_nip"})
    EXPECT_TRUE(rt::fileExists(dir.file(std::string(t) + ".dbf"))) << t;
  EXPECT_TRUE(rt::fileExists(dir.file("ksef_bz.fpt")));
  EXPECT_FALSE(rt::fileExists(dir.file("dsto.dbf")));
  const auto wer = rowsOf(dir.file("wersja.dbf"));
  ASSERT_EQ(1u, wer.size());
  // substr(1) drops the leading zero for qor and substr(7) leaves the three digits of wariant. The
  // year "2025" and the number 25.01 are literals, so they hold while the newest version begins
  // with 025.01 and need changing after that.
  EXPECT_EQ((rt::Array{"2025", sample::kNewestVersion.substr(1), sample::kNewestVersion, "T", 25.01,
                       sample::kNewestVersion.substr(7)}),
            wer[0].values);
}

TEST_F(Sample, RowsKeepTheirValuesDeletionMarksAndMemoTexts) {
  sample::FirmSpec recipe;
  // The names mix upper and lower case because matching ignores it. The second row names no lpp,
  // which stays blank, and is marked deleted, so the test also shows that such a row keeps its
  // long memo text.
  recipe.rows["uwagi"] = {
      {{{"modul", " PRACOWNIK"}, {"LPP", "     F00070000000012"}, {"tresc", "Zażółć gęślą jaźń\r\ndruga"_852}}, false},
      {{{"modul", "KSIEGA"}, {"tresc", std::string(700, 'x')}}, true},
  };
  sample::writeFirmTable(dir.path(), "uwagi", recipe);
  const auto rows = rowsOf(dir.file("uwagi.dbf"));
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ((rt::Array{" PRACOWNIK", "     F00070000000012", std::string("Zażółć gęślą jaźń\r\ndruga"_852)}),
            rows[0].values);
  EXPECT_FALSE(rows[0].deleted);
  EXPECT_EQ(std::string(700, 'x'), rows[1].values[2].text());
  EXPECT_TRUE(rows[1].deleted);
  // The index is built over the rows.
  ASSERT_TRUE(OTWORZ(dir.path(), "uwagi", "uw", std::string("lpp")));
  // The key is modul followed by lpp, both with their leading blanks: ten characters of "
  // PRACOWNIK" and twenty of the identifier. Finding it shows that the index was built after the
  // rows were in place.
  EXPECT_TRUE(db::area().seek(rt::Value(std::string(" PRACOWNIK     F00070000000012"))));
  ZAMKNIJ("uw");
}

TEST_F(Sample, UnknownFieldOrTableIsRefusedClearly) {
  sample::FirmSpec recipe;
  // The field name is not checked until the table is written, hence a runtime error, while an
  // unknown table or a malformed version is refused with a logic error. "25.01.001" fails because
  // it lacks the leading zero and so has nine characters.
  recipe.rows["p_us"] = {{{{"nie_ma", 1}}, false}};
  EXPECT_THROW(sample::writeFirmTable(dir.path(), "p_us", recipe), std::runtime_error);
  EXPECT_THROW(sample::firmStructure("nie_ma"), std::out_of_range);
  EXPECT_THROW(sample::versionBefore("25.01.001"), std::invalid_argument);
}

TEST_F(Sample, FillerRowsForEveryFieldType) {
  // One field of each type, with some tight widths: X has room for a single digit, yet all 30 rows
  // must be written.
  const db::Structure s{{"LPP", 'C', 10, 0}, {"NIP", 'C', 20, 0}, {"RMC", 'C', 6, 0},   {"KWOTA", 'N', 12, 2},
                        {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0},   {"OPIS", 'M', 10, 0}, {"X", 'N', 1, 0}};
  sample::writeTable(dir.file("f.dbf"), s, sample::fillerRows(s, 30));
  const auto rows = rowsOf(dir.file("f.dbf"));
  ASSERT_EQ(30u, rows.size());
  EXPECT_EQ("0000000001", rows[0].values[0].text());
  EXPECT_EQ("0000000030", rows[29].values[0].text());
  for (const auto& r : rows) {
    const std::string nip = r.values[1].text();
    ASSERT_EQ(10u, nip.size());
    // The weights of the Polish tax id: the weighted sum of the first nine digits modulo 11 must
    // equal the tenth. For 5260250995 the sum is 30 + 10 + 42 + 0 + 6 + 20 + 0 + 54 + 63 = 225,
    // and 225 modulo 11 is 5, the last digit. A remainder of 10 can match no digit, so the
    // generator must not produce such a number.
    static const int w[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += w[i] * (nip[static_cast<std::size_t>(i)] - '0');
    EXPECT_EQ(sum % 11, nip[9] - '0') << nip;
  }
  // A set drops repeats, so 30 rows must cover exactly twelve different months. It is also sorted,
  // so its first element is the earliest month, whose first four characters are the year.
  std::set<std::string> months;
  for (const auto& r : rows) months.insert(r.values[2].text());
  EXPECT_EQ(12u, months.size());
  EXPECT_EQ("2025", months.begin()->substr(0, 4));
  EXPECT_FALSE(rows[0].values[4].date().empty());
}

// Generated rows, memo texts and deletion marks for the Linux reader, with
// what our engine reads from them: check_with_python_dbf.py, run after the
// tests, compares the two.
TEST_F(Sample, WritesGeneratedRowsForPythonDbfToReadBack) {
  sample::FirmSpec recipe;
  recipe.version = "025.01.031";
  // Filler comes on top of the other rows: p_cals has 12 + 4 rows and uwagi 2 + 4, but wersja
  // keeps its single one.
  recipe.fillerRows = 4;
  recipe.rows["uwagi"] = {{{{"modul", "KLIENT"}, {"tresc", "Zażółć gęślą jaźń"_852}}, false},
                        {{{"modul", "KLIENT"}, {"tresc", std::string(600, 'm')}}, true}};
  for (const char* t : {"ks_dok", "uwagi", "p_cals", "wersja", "klient\\klient", "st_gn"}) {
    sample::writeFirmTable(dir.path(), t, recipe);
    std::string name = std::string("sample_rows_") + t;
    // The table "klient\klient" would otherwise put a folder separator into the name; it becomes
    // "sample_rows_klient_klient".
    std::replace(name.begin(), name.end(), '\\', '_');
    steps_testing::keepForPythonDbf(dir.file(std::string(t) + ".dbf"), name);
  }
}

TEST_F(Sample, VersionJustBelow) {
  EXPECT_EQ("025.01.042", sample::versionBefore("025.01.043"));
  EXPECT_EQ("024.12.999", sample::versionBefore("025.01.001"));
  EXPECT_EQ("014.01.014", sample::versionBefore("014.01.015"));
}

TEST_F(Sample, DatabaseFolderWithItsFirmsPublicAndTemplateTables) {
  sample::DatabaseSpec recipe;
  recipe.version = "024.12.999";
  // The values are number, recipe, folder, deletion mark and vnr. Firm 1 has its own vnr, firm 3
  // is marked deleted but still gets a folder, and firm 7 has a row in install.dbf and no folder.
  recipe.firms = {{1, {}, true, false, "A1"}, {3, {}, true, true, {}}, {7, {}, false, false, {}}};
  // Sets firm 1 alone to the older version; firm 3 keeps the default, so the database holds firms
  // of two versions.
  recipe.firms[0].firm.version = "024.12.999";
  sample::writeDatabase(dir.path(), recipe);

  EXPECT_EQ((rt::Array{"2025", "25.01.020", "024.12.999", "T"}), rowsOf(dir.file("wersja.dbf")).at(0).values);
  const auto ins = rowsOf(dir.file("install.dbf"));
  ASSERT_EQ(3u, ins.size());
  EXPECT_EQ((rt::Array{1, "A1", ""}), ins[0].values);
  EXPECT_TRUE(ins[1].deleted);
  EXPECT_TRUE(rt::fileExists(dir.file("firma1\\wersja.dbf")));
  EXPECT_TRUE(rt::fileExists(dir.file("firma3\\ks_dok.dbf")));
  EXPECT_FALSE(rt::folderExists(dir.file("firma7")));
  const auto firmy = rowsOf(dir.file("public\\firmy.dbf"));
  // Seven rows for three firms, because firmy is filled up to the highest number. Firm 7 gets its
  // number as vnr although it has no folder.
  ASSERT_EQ(7u, firmy.size());
  EXPECT_EQ(rt::Value("A1"), firmy[0].values[1]);
  EXPECT_EQ(rt::Value("7"), firmy[6].values[1]);

  for (const std::string& f : sample::templateFiles()) EXPECT_TRUE(rt::fileExists(dir.file("str\\" + f))) << f;
  for (const std::string& f : sample::referenceFiles()) EXPECT_TRUE(rt::fileExists(dir.file("str\\" + f))) << f;
  EXPECT_TRUE(rt::fileExists(dir.file("str\\nazwy.dbf")));
  EXPECT_TRUE(rt::fileExists(dir.file("str\\xml\\p28_26.xml")));  // erased by the first structure step
  // Templates and public tables follow the version of the database: wpit has 17 fields here and 18
  // in the newest kit, ks_dok has 88 here and 92 there.
  EXPECT_EQ(17u, structureOf(dir.file("public\\wpit.dbf")).size());
  EXPECT_EQ(17u, structureOf(dir.file("str\\wpit.dbf")).size());
  EXPECT_EQ(88u, structureOf(dir.file("str\\ks_dok.dbf")).size());
  EXPECT_TRUE(rt::fileExists(dir.file("public\\puter.fpt")));
  EXPECT_TRUE(rt::fileExists(dir.file("pit\\pit.cdx")));
  EXPECT_EQ(27u, rowsOf(dir.file("str\\ue.dbf")).size());
}

TEST_F(Sample, KitHoldsEveryTemplateInItsNewestStructure) {
  sample::writeKitDatabaseSide(dir.path());
  EXPECT_EQ((rt::Array{"2025", "25.01.048", sample::kNewestVersion, "T"}), rowsOf(dir.file("wb.dbf")).at(0).values);
  for (const std::string& f : sample::templateFiles()) EXPECT_TRUE(rt::fileExists(dir.file("str\\" + f))) << f;
  for (const std::string& f : sample::referenceFiles()) EXPECT_TRUE(rt::fileExists(dir.file("str\\" + f))) << f;
  EXPECT_EQ(92u, structureOf(dir.file("str\\ks_dok.dbf")).size());
  EXPECT_EQ(18u, structureOf(dir.file("str\\wpit.dbf")).size());
  // The template in the kit must match the firm table field by field, since firmStructure promises
  // the same structure for both.
  EXPECT_EQ(steps_testing::structureText(sample::firmStructure("p_dat")),
            steps_testing::structureText(structureOf(dir.file("str\\p_dat.dbf"))));
  // The steps erase this file and do not copy it, so it is no template, unlike in the older
  // database above, where it must exist.
  EXPECT_FALSE(rt::fileExists(dir.file("str\\xml\\p28_26.xml")));
  EXPECT_EQ(3u, rt::directory(dir.file("xml\\*.*")).size());
  EXPECT_TRUE(rt::fileExists(dir.file("public\\wpit.dbf")));
}

TEST_F(Sample, CommandLineWritesAFirmAndRefusesBadArguments) {
  // Looks for the program beside the test program. Without a backslash in the name, rfind gives
  // npos, npos + 1 wraps to 0, and the bare file name is left.
  const std::string exe = rt::exeName().substr(0, rt::exeName().rfind('\\') + 1) + "qorsample.exe";
  {
    // The folder is passed without a closing backslash, so the run also covers the one that parse
    // adds. The quotes keep a path with blanks in one argument.
    testing_support::Process p(exe, "firm \"" + dir.file("f") + "\" --version 025.01.031 --no-index");
    EXPECT_EQ(0, p.wait(60000));
  }
  EXPECT_EQ("025.01.031", rt::trimRight(rowsOf(dir.file("f\\wersja.dbf")).at(0).values.at(2).text()));
  EXPECT_FALSE(rt::fileExists(dir.file("f\\ks_dok.cdx")));
  // A command without a folder is too short for parse, which gives exit code 2, the code for wrong
  // usage; a failure while writing would give 1.
  testing_support::Process bad(exe, "firm");
  EXPECT_EQ(2, bad.wait(60000));
}
