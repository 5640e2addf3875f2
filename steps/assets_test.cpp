// Fixed-asset, partner, vehicle and template steps on small firm folders.
#include "steps/payroll_testing.h"

namespace steps_testing::payroll {
namespace {

// The fixture for steps 004 and 005. A test calls assetTables() first; disposals() then swaps in
// its own st_gn rows, because it reads the structure of the table already there.
class AssetSteps : public FirmTest {
 protected:
  // st_gn already holds typ_l and dok_l but not NR_OT.
  void assetTables() {
    table("st_gn", {{"LPP", 'C', 10, 0}, {"DATA_L", 'D', 8, 0}, {"POWODY_L", 'C', 60, 0}, {"TYP_L", 'C', 1, 0},
                    {"DOK_L", 'C', 40, 0}});
    // The four rows cover every pairing of filled and blank LPP_I and NIP, the two fields that the
    // entry code expectations below turn on.
    table("st_en", {{"LPP", 'C', 10, 0}, {"LPP_G", 'C', 10, 0}, {"LPP_I", 'C', 10, 0}, {"NIP", 'C', 13, 0}},
          {{"E1", "G1", "I1", "5260001246"}, {"E2", "G1", "", "5260001246"}, {"E3", "G2", "", ""},
           {"E4", "G2", "I4", ""}});
    table("st_dok", {{"LPP", 'C', 10, 0}, {"LPP_G", 'C', 10, 0}, {"RMC", 'C', 6, 0}, {"TIP", 'C', 2, 0}});
  }
  void disposals(const std::vector<rt::Array>& rows) {
    // The structure has to be read before the file is deleted. The new table then has the same
    // fields, and each row gives its values in that order: LPP, DATA_L, POWODY_L, TYP_L, DOK_L.
    db::Structure s = structure("st_gn");
    ASSERT_TRUE(DEL_FILE(firm + "st_gn.dbf"));
    table("st_gn", s, rows);
  }
};

// Rows with a disposal date get a kind and a document text from step 004; the row without a date
// must keep what it had.
TEST_F(AssetSteps, DisposalKindComesFromTheFirstReasonWordInAnyCase) {
  assetTables();
  struct Case {
    const char* reason;
    bool disposed;
    const char* kind;
    const char* document;
  };
  // "sprzedaż, potem darowizna" gives S because the sale comes first, and "niedobór po kradzieży"
  // gives X, not K, for the same reason; its leading blanks do not matter. An empty reason and
  // "likwidacja" both end as I. The last row has a reason that would give S, but no date, so Q and
  // its old document stay.
  const Case cases[] = {
      {"sprzedaż, potem darowizna", true, "S", "Brak danych"},
      {"Darowizna dla szkoły", true, "D", "Brak danych"},
      {"", true, "I", "Brak danych"},
      {"  niedobór po kradzieży", true, "X", "Brak danych"},
      {"KRADZIEŻ", true, "K", "Brak danych"},
      {"likwidacja", true, "I", "Brak danych"},
      {"sprzedaż", false, "Q", "stary dokument"},
  };
  std::vector<rt::Array> rows;
  // Every row starts with Q and "stary dokument", values that no dated case expects back, so a row
  // the step skipped by mistake shows up. The reason is converted to the OEM code page before it
  // is stored.
  for (const Case& c : cases)
    rows.push_back({"A", c.disposed ? day(2024, 5, 1) : rt::Value(rt::Date{}), rt::utf8ToOem(c.reason), "Q",
                    "stary dokument"});
  disposals(rows);

  ASSERT_EQ(failure(steps::I_25_01_004), "");
  const auto kinds = column("st_gn", "typ_l");
  const auto documents = column("st_gn", "dok_l");
  // Rows were added in the order of the cases, so index i is the same case in both columns.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(kinds[i].text(), cases[i].kind) << cases[i].reason;
    EXPECT_EQ(documents[i].text(), cases[i].document) << cases[i].reason;
  }
  EXPECT_EQ(stamp(), stampOf("004"));
}

TEST_F(AssetSteps, EntryCodesAndFieldsAreAddedOnceAndTagsRebuilt) {
  assetTables();
  ASSERT_EQ(failure(steps::I_25_01_004), "");
  // The new sn starts as "-" and is then computed for every entry.
  std::vector<std::string> codes;
  for (const auto& v : column("st_en", "sn")) codes.push_back(v.text());
  // A filled LPP_I gives W with or without a NIP (E1, E4). Without it, a filled NIP gives F (E2)
  // and a blank one S (E3).
  EXPECT_EQ(codes, (std::vector<std::string>{"W", "F", "S", "W"}));
  EXPECT_EQ(structure("st_gn").size(), 6u);  // NR_OT only: typ_l and dok_l were there
  EXPECT_EQ(structure("st_gn").back().name, "NR_OT");
  // st_dok starts with four fields, so the step adds two.
  EXPECT_EQ(structure("st_dok").size(), 6u);
  EXPECT_EQ(tags("st_gn"), "lpp=lpp");
  EXPECT_EQ(tags("st_en"), "lpp=lpp,lpg=lpp_g");
  EXPECT_EQ(tags("st_dok"), "lpg=lpp_g+rmc+tip,lpp=lpp,tip=tip+lpp_g+rmc");
}

TEST_F(AssetSteps, EntryCodesAreRecomputedWhenTheFieldIsThere) {
  assetTables();
  // SN is already among the 62 fields here, holding codes that do not fit their rows. The step
  // must add no field yet still correct them: E1 has neither LPP_I nor NIP, so W becomes S; E2 has
  // a NIP, so S becomes F.
  db::Structure s = padded({{"LPP", 'C', 10, 0}, {"LPP_G", 'C', 10, 0}, {"LPP_I", 'C', 10, 0},
                                {"NIP", 'C', 13, 0}, {"SN", 'C', 1, 0}},
                               62);
  ASSERT_TRUE(DEL_FILE(firm + "st_en.dbf"));
  table("st_en", s, {{"E1", "G", "", "", "W"}, {"E2", "G", "", "123", "S"}});
  ASSERT_EQ(failure(steps::I_25_01_004), "");
  EXPECT_EQ(structure("st_en").size(), 62u);
  EXPECT_EQ(column("st_en", "sn")[0].text(), "S");
  EXPECT_EQ(column("st_en", "sn")[1].text(), "F");
}

// Step 004 has already added NR_OT and leaves st_gn with six fields, far below the 58 of the next
// test. Step 005 therefore cannot go by the field count alone; it must notice the field itself, or
// NR_OT would be there twice.
TEST_F(AssetSteps, AcceptanceNumberIsAddedOnceInRunOrder) {
  assetTables();
  ASSERT_EQ(failure(steps::I_25_01_004), "");
  ASSERT_EQ(failure(steps::I_25_01_005), "");
  int n = 0;
  for (const auto& f : structure("st_gn")) n += f.name == "NR_OT";
  EXPECT_EQ(n, 1);
  EXPECT_EQ(tags("st_gn"), "lpp=lpp");
  EXPECT_EQ(stamp(), stampOf("005"));
}

TEST_F(AssetSteps, AcceptanceNumberIsAddedBelow58Fields) {
  // 57 fields is the widest table that still gets NR_OT, which makes it 58.
  table("st_gn", padded({{"LPP", 'C', 10, 0}}, 57), {{"G1"}});
  ASSERT_EQ(failure(steps::I_25_01_005), "");
  EXPECT_EQ(structure("st_gn").size(), 58u);
  EXPECT_EQ(structure("st_gn").back().name, "NR_OT");
  EXPECT_EQ(tags("st_gn"), "lpp=lpp");

  // At 58 fields another run must leave the whole dump as it was.
  const std::string at58 = dump();
  ASSERT_EQ(failure(steps::I_25_01_005), "");
  EXPECT_EQ(dump(), at58);
}

TEST_F(AssetSteps, AssetStepsRunTwiceAsOnce) {
  assetTables();
  disposals({{"A", day(2024, 5, 1), "sprzedaż"_852, "", ""}, {"B", rt::Value(rt::Date{}), "dar", "", ""}});
  expectSecondRunChangesNothing(steps::I_25_01_004);
  // This runs on the folder as step 004 left it, so NR_OT is there before the first of its two
  // runs.
  expectSecondRunChangesNothing(steps::I_25_01_005);
}

class PartnerSteps : public FirmTest {
 protected:
  // adres_nrd is the 15th field, as in QOR's layout.
  void partners(int flatWidth, const std::vector<rt::Array>& rows = {}) {
    // LPP_O is padded to 14 fields so that ADRES_NRD lands at index 14, the position the width
    // check below reads.
    db::Structure s{{"LPP_O", 'C', 10, 0}};
    s = padded(s, 14);
    s.push_back({"ADRES_NRD", 'C', flatWidth, 0});
    s.push_back({"NAZWA", 'C', 20, 0});
    std::vector<rt::Array> full;
    for (const auto& r : rows) {
      rt::Array v{r[0]};
      // Thirteen blanks fill fields 2 to 14, so a row's optional second value falls into
      // ADRES_NRD. Each row needs at least its LPP_O.
      for (int i = 2; i <= 14; ++i) v.push_back("");
      v.push_back(r.size() > 1 ? r[1] : rt::Value(""));
      full.push_back(v);
    }
    table("wspolnik", s, full);
  }
  // NR numbers the rows from 1 as they are written, so after a pack the surviving rows can still
  // be told apart, even with equal ids. The numbers in deleted count from 1 too.
  void contributions(const std::vector<std::string>& ids, const std::vector<int>& deleted = {}) {
    std::vector<rt::Array> rows;
    int n = 0;
    for (const auto& id : ids) rows.push_back({rt::Value(id), rt::Value(++n)});
    table("skl_52r", {{"LPP_O", 'C', 12, 0}, {"NR", 'N', 3, 0}}, rows, deleted);
  }
  // Gives each row as id/NR, with "*" in front of one that is marked deleted but still in the
  // file.
  std::vector<std::string> contributionRows() {
    std::vector<std::string> out;
    for (const Row& r : rows("skl_52r"))
      out.push_back((r.deleted ? "*" : "") + r.values[0].text() + "/" + rt::textForm(r.values[1]));
    return out;
  }
};

TEST_F(PartnerSteps, FlatNumberIsWidenedBelowNineAndIndexed) {
  partners(8, {{"P1", "12a"}});
  ASSERT_EQ(failure(steps::I_25_01_011), "");
  EXPECT_EQ(structure("wspolnik")[14].len, 10);
  EXPECT_EQ(column("wspolnik", "adres_nrd")[0].text(), "12a");
  EXPECT_EQ(tags("wspolnik"), "lpo=lpp_o");
  EXPECT_EQ(stamp(), stampOf("011"));
  expectSecondRunChangesNothing(steps::I_25_01_011);
}

TEST_F(PartnerSteps, FlatNumberOfNineIsLeftAlone) {
  partners(9, {{"P1", "12a"}});
  // Nine is the first width that is not widened, and then no index is built either; only the stamp
  // moves on.
  expectTablesUnchanged(steps::I_25_01_011);
  EXPECT_FALSE(exists("wspolnik.cdx"));
  EXPECT_EQ(stamp(), stampOf("011"));
}

TEST_F(PartnerSteps, RowsOfPartnersWhoAreGoneArePackedAway) {
  // One partner has a blank id on purpose: the contribution with a blank id must go all the same,
  // not count as matched by it. Rows 2 and 3 go, and 1, 4 and 5 keep their NR.
  partners(10, {{"P1"}, {""}, {"P3"}});
  // "P1" of a 12-wide field matches "P1" of a 10-wide one: trailing blanks do not count.
  contributions({"P1", "P2", "", "P3", "P1"});
  ASSERT_EQ(failure(steps::I_25_01_025), "");
  EXPECT_EQ(contributionRows(), (std::vector<std::string>{"P1/1", "P3/4", "P1/5"}));
  EXPECT_EQ(stamp(), stampOf("025"));
}

TEST_F(PartnerSteps, MatchedTableIsNeitherChangedNorPacked) {
  partners(10, {{"P1"}});
  // P9 has no partner, but its row is already deleted, so the step finds no live row to remove and
  // has no reason to pack.
  contributions({"P1", "P9", "P1"}, {2});  // an old deleted row stays in the file unless a pack runs
  ASSERT_EQ(failure(steps::I_25_01_025), "");
  EXPECT_EQ(contributionRows(), (std::vector<std::string>{"P1/1", "*P9/2", "P1/3"}));
}

TEST_F(PartnerSteps, RunTwiceInARowAsTheDriverDoes) {
  partners(10, {{"P1"}, {"P3"}});
  contributions({"P1", "P2", "", "P3"});
  expectSecondRunChangesNothing(steps::I_25_01_025);
  // Checked as well because a step that did nothing at all would also pass the comparison of two
  // runs.
  EXPECT_EQ(contributionRows(), (std::vector<std::string>{"P1/1", "P3/4"}));
}

TEST_F(PartnerSteps, WithoutContributionTableOnlyTheStampIsWritten) {
  partners(10, {{"P1"}});
  expectTablesUnchanged(steps::I_25_01_025);
  EXPECT_EQ(stamp(), stampOf("025"));
}

// The step must open the partner table before it marks rows: with no partners to compare, P1 and
// P2 would otherwise both look orphaned. The stamp stays at 000.
TEST_F(PartnerSteps, MissingPartnerTableFailsBeforeAnyRowIsMarked) {
  contributions({"P1", "P2"});
  const rt::ErrorPtr err = run(steps::I_25_01_025);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->filename.find("wspolnik.dbf"), std::string::npos) << err->filename;
  EXPECT_EQ(contributionRows(), (std::vector<std::string>{"P1/1", "P2/2"}));
  EXPECT_EQ(stamp(), stampOf("000"));
}

class TemplateSteps : public FirmTest {};

TEST_F(TemplateSteps, FuelPricesComeFromTheTemplateWithoutTheStaleIndex) {
  templ("cpn", {{"RMC", 'C', 6, 0}, {"CENA", 'N', 8, 2}, {"OPIS", 'M', 10, 0}},
                {{"202501", 6.1, "benzyna"}, {"202502", 6.2, ""}});
  // The firm's table has another row and no OPIS, so the checks below can pass only if the
  // template replaced it whole, memo text included.
  table("cpn", {{"RMC", 'C', 6, 0}, {"CENA", 'N', 8, 2}}, {{"202401", 5.9}});
  ASSERT_TRUE(rt::writeWholeFile(firm + "cpn.cdx", "stale"));
  ASSERT_EQ(failure(steps::I_25_01_019), "");
  EXPECT_EQ(column("cpn", "rmc"), (std::vector<rt::Value>{"202501", "202502"}));
  EXPECT_EQ(column("cpn", "opis")[0].text(), "benzyna");
  EXPECT_FALSE(exists("cpn.cdx"));
  EXPECT_EQ(stamp(), stampOf("019"));
  expectSecondRunChangesNothing(steps::I_25_01_019);
}

TEST_F(TemplateSteps, SmallBusinessTablesComeFromTheTemplatesWithTheirTags) {
  // The template rows stand in descending key order, so reading them by tag gives another order
  // than the file's and proves the index is used.
  templ("sme_ewi", {{"LPP", 'C', 10, 0}, {"DS", 'C', 8, 0}}, {{"T2", "20250101"}, {"T1", "20250201"}});
  templ("sme_cfg", {{"KOD", 'C', 4, 0}}, {{"CFG"}});
  templ("sme_zw", {{"RMC", 'C', 6, 0}}, {{"202502"}, {"202501"}});
  table("sme_ewi", {{"LPP", 'C', 10, 0}}, {{"OLD"}});
  table("sme_cfg", {{"KOD", 'C', 4, 0}}, {{"OLD"}});
  table("sme_zw", {{"RMC", 'C', 6, 0}}, {{"199901"}});
  ASSERT_TRUE(rt::writeWholeFile(firm + "sme_cfg.cdx", "stale"));
  ASSERT_EQ(failure(steps::I_25_01_027), "");
  EXPECT_EQ(column("sme_cfg", "kod"), (std::vector<rt::Value>{"CFG"}));
  // sme_cfg gets no tags of its own, so its old index must be gone, not rebuilt.
  EXPECT_FALSE(exists("sme_cfg.cdx"));
  EXPECT_EQ(tags("sme_ewi"), "lpp=lpp,ds=ds");
  EXPECT_EQ(inTagOrder("sme_ewi", "lpp", "lpp"), (std::vector<std::string>{"T1", "T2"}));
  EXPECT_EQ(tags("sme_zw"), "rmc=rmc");
  EXPECT_EQ(inTagOrder("sme_zw", "rmc", "rmc"), (std::vector<std::string>{"202501", "202502"}));
  EXPECT_EQ(stamp(), stampOf("027"));
  expectSecondRunChangesNothing(steps::I_25_01_027);
}

TEST_F(TemplateSteps, MissingTemplateFailsTheStep) {
  table("cpn", {{"RMC", 'C', 6, 0}}, {{"202401"}});
  ASSERT_NE(run(steps::I_25_01_019), nullptr);
  // The firm's own rows survive, so the step may not remove the old table before it has found the
  // template.
  EXPECT_EQ(column("cpn", "rmc"), (std::vector<rt::Value>{"202401"}));
  EXPECT_EQ(stamp(), stampOf("000"));
}

class FirmRecordSteps : public FirmTest {};

TEST_F(FirmRecordSteps, TaxMethodStartsAtZeroBelow146Fields) {
  table("firma", {{"NAZWA", 'C', 20, 0}}, {{"Firma A"}, {"Firma B"}});
  ASSERT_EQ(failure(steps::I_25_01_030), "");
  EXPECT_EQ(column("firma", "metoda_zd"), (std::vector<rt::Value>{0, 0}));
  EXPECT_EQ(stamp(), stampOf("030"));
  expectSecondRunChangesNothing(steps::I_25_01_030);
}

TEST_F(FirmRecordSteps, FirmRecordOf146FieldsIsLeftAlone) {
  // 146 fields is the first width the step leaves alone; the one-field table above is under it.
  table("firma", padded({{"NAZWA", 'C', 20, 0}}, 146), {{"Firma A"}});
  expectTablesUnchanged(steps::I_25_01_030);
}

TEST_F(FirmRecordSteps, OnlyTheStampForTheStepWithoutWork) {
  table("firma", {{"NAZWA", 'C', 20, 0}}, {{"Firma A"}});
  expectTablesUnchanged(steps::I_25_01_013);
  EXPECT_EQ(stamp(), stampOf("013"));
}

class VehicleSteps : public FirmTest {
 protected:
  db::Structure vehicles() {
    return {{"LPP", 'C', 10, 0}, {"RODZAJ", 'C', 1, 0}, {"CPN_T", 'N', 2, 0}, {"ROK_PROD", 'C', 4, 0}};
  }
};

TEST_F(VehicleSteps, EmissionByKindFuelAndYear) {
  struct Case {
    const char* kind;
    int fuel;
    const char* year;
    double co2;
  };
  // Kind E gives 0. Otherwise the value is 120.0, lowered to 93.6 (120.0 × 0.78) only when the
  // fuel is 6 and the year 2025 or later: 2024 stays at 120.0, and so do fuel 5 in 2031 and a
  // blank year.
  const Case cases[] = {{"E", 6, "2025", 0},    {"P", 6, "2024", 120.0}, {"P", 6, "2031", 93.6},
                        {"P", 6, "2025", 93.6}, {"P", 5, "2031", 120.0}, {"", 6, "", 120.0}};
  std::vector<rt::Array> rows;
  int n = 0;
  for (const Case& c : cases) rows.push_back({"S" + std::to_string(++n), c.kind, c.fuel, c.year});
  table("sam_rej", vehicles(), rows);
  ASSERT_EQ(failure(steps::I_25_01_042), "");
  const auto co2 = column("sam_rej", "co2");
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_DOUBLE_EQ(co2[i].num(), cases[i].co2) << cases[i].kind << cases[i].fuel << cases[i].year;
  EXPECT_EQ(tags("sam_rej"), "lpp=lpp");
  EXPECT_EQ(stamp(), stampOf("042"));
  expectSecondRunChangesNothing(steps::I_25_01_042);
}

TEST_F(VehicleSteps, EmissionsOfATableWithTheFieldAreKept) {
  db::Structure s = vehicles();
  s.push_back({"CO2", 'N', 10, 2});
  // Kind E would compute to 0, so 55.5 coming back shows that an existing CO2 is not recalculated.
  // The index is still built.
  table("sam_rej", padded(s, 80), {{"S1", "E", 6, "2025", 55.5}});
  ASSERT_EQ(failure(steps::I_25_01_042), "");
  EXPECT_DOUBLE_EQ(column("sam_rej", "co2")[0].num(), 55.5);
  EXPECT_EQ(tags("sam_rej"), "lpp=lpp");
}

}  // namespace
}  // namespace steps_testing::payroll
