// The shared index catalogue: every index file built anew, a failed build
// that leaves no shared index behind, and the repair of the shared tax tables.
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/ntx_pub_testing.h"

using engine_testing::rowsOf;

namespace {

using NtxPub = engine_testing::NtxPubTest;

}  // namespace

TEST_F(NtxPub, BuildsEveryIndexAndRepairsTheTaxTables) {
  DEL_FILE(base + "str\\wzorce.dbf");  // the two optional tables may be missing
  DEL_FILE(pub("z52_rok"));
  append(pub("fpit"), {{{"LPP", "F1"}, {"PIT", "36"}, {"RMC", "202501"}, {"NRFIR", "0001"}, {"KW_ZAP", 9.0}},
                       {{"LPP", "F2"}, {"PIT", "36"}, {"RMC", "202502"}, {"NRFIR", "0001"}},
                       {{"LPP", "F3"}, {"PIT", "36"}, {"RMC", "202501"}, {"NRFIR", "0001"}},
                       {{"LPP", "F4"}, {"PIT", "37"}, {"RMC", "202501"}, {"NRFIR", "0001"}},
                       {{"LPP", "F5"}, {"PIT", "36"}, {"RMC", "202501"}, {"NRFIR", "0001"}}});
  append(pub("wpit"), {{{"LPP", "W1"}, {"PIT", "4"}, {"LPP_O", "OS1"}, {"RMC", "202501"}},
                       {{"LPP", "W2"}, {"PIT", "4"}, {"LPP_O", "OS2"}, {"RMC", "202501"}, {"KW_ZAP", 5.0}, {"KW_ODS", 1.0}},
                       {{"LPP", "W3"}, {"PIT", "4"}, {"LPP_O", "OS1"}, {"RMC", "202501"}},
                       {{"LPP", "W4"}, {"PIT", "4"}, {"LPP_O", "NIEZNANY"}, {"RMC", "202502"}}});
  append(pub("wf"), {{{"LPP", "L1"}, {"LPP_O", "OS1"}, {"NRFIR", "0007"}}});
  append(pub("pit_zap"),
         {{{"LPP", "Z1"}, {"LPP_W", "W1"}, {"KWOTA_GL", 100.0}, {"ODSETKI", 10.0}},
          {{"LPP", "Z2"}, {"LPP_W", "W1"}, {"KWOTA_GL", 50.0}, {"ODSETKI", 0.0}},
          {{"LPP", "Z3"}, {"LPP_F", "F4"}, {"KWOTA_GL", 30.0}, {"ODSETKI", 3.0}, {"NRFIR", "0009"}},
          {{"LPP", "Z4"}, {"LPP_W", "W1"}, {"LPP_F", "F4"}, {"KWOTA_GL", 0.0}, {"ODSETKI", 0.0}},
          {{"LPP", "Z5"}, {"LPP_W", "W4"}, {"LPP_O", "STARY"}, {"NRFIR", "0005"}, {"KWOTA_GL", 2.0}}});

  EXPECT_TRUE(engine::NTX_PUB(base).empty());

  EXPECT_EQ(0u, indexFiles("pit\\"));
  for (const engine::PublicIndex& e : engine::publicCatalogue()) {
    if (e.onlyWhenPresent) continue;
    std::vector<std::string> want;
    for (const TagDef& t : e.tags) want.push_back(rt::upper(t.name));
    EXPECT_EQ(want, tagsOf(base + std::string(e.folder), std::string(e.table))) << e.table;
  }
  // Of the three F1/F3/F5 rows (36, 202501, 0001) the lowest record stays.
  const auto fpit = rowsOf(pub("fpit"));
  EXPECT_EQ((std::vector<bool>{false, false, true, false, true}),
            (std::vector<bool>{fpit[0].deleted, fpit[1].deleted, fpit[2].deleted, fpit[3].deleted, fpit[4].deleted}));
  EXPECT_TRUE(rowsOf(pub("wpit"))[2].deleted);  // W3 repeats W1's pit, lpp_o and rmc
  // Totals: paid is the amount less its interest.
  EXPECT_EQ(140.0, valueAt(pub("wpit"), 1, "KW_ZAP").num());  // 100/10 and 50/0
  EXPECT_EQ(10.0, valueAt(pub("wpit"), 1, "KW_ODS").num());
  EXPECT_EQ(0.0, valueAt(pub("wpit"), 2, "KW_ZAP").num());
  EXPECT_EQ(0.0, valueAt(pub("wpit"), 2, "KW_ODS").num());
  EXPECT_EQ(0.0, valueAt(pub("fpit"), 1, "KW_ZAP").num());
  EXPECT_EQ(27.0, valueAt(pub("fpit"), 4, "KW_ZAP").num());
  EXPECT_EQ(3.0, valueAt(pub("fpit"), 4, "KW_ODSETEK").num());
  // Links: through the fpit row, then through wpit and wf for a payment of a wpit row.
  EXPECT_EQ("0001", valueAt(pub("pit_zap"), 3, "NRFIR").text());
  EXPECT_EQ("0007", valueAt(pub("pit_zap"), 4, "NRFIR").text());  // both links: lpp_w wins
  EXPECT_EQ("OS1", valueAt(pub("pit_zap"), 4, "LPP_O").text());
  EXPECT_EQ("STARY", valueAt(pub("pit_zap"), 5, "LPP_O").text());  // its lpp_o is unknown to wf
  EXPECT_EQ("0005", valueAt(pub("pit_zap"), 5, "NRFIR").text());
  EXPECT_TRUE(db::aliases().empty());
}

TEST_F(NtxPub, IndexesOnlyChangesNoRow) {
  append(pub("fpit"), {{{"LPP", "F1"}, {"PIT", "36"}}, {{"LPP", "F2"}, {"PIT", "36"}}});
  append(pub("pit_zap"), {{{"LPP", "Z1"}, {"LPP_F", "F1"}, {"KWOTA_GL", 5.0}}});
  const auto fpit = content(pub("fpit")), zap = content(pub("pit_zap"));
  for (bool velmarch : {false, true}) {
    if (velmarch) asVelmarch();
    LICZNIK_RESTART(15, "");
    EXPECT_TRUE(engine::NTX_PUB(base, true).empty());
    EXPECT_EQ(velmarch ? 19 : 18, LICZNIK_STATE().done);
    EXPECT_EQ(fpit, content(pub("fpit")));
    EXPECT_EQ(zap, content(pub("pit_zap")));
    EXPECT_EQ((std::vector<std::string>{"LPP", "NRF", "RMC"}), tagsOf(base + "public\\", "fpit"));
    EXPECT_EQ((std::vector<std::string>{"KRS", "NAZ"}), tagsOf(base + "str\\", "pit_opp"));
  }
}

TEST_F(NtxPub, AFailedBuildLeavesNoSharedIndexAndNoRepair) {
  append(pub("fpit"), {{{"LPP", "F1"}, {"PIT", "36"}}, {{"LPP", "F2"}, {"PIT", "36"}}});
  DEL_FILE(pub("crm_msg"));
  EXPECT_EQ((std::vector<std::string>{"public\\crm_msg"}), engine::NTX_PUB(base));
  EXPECT_EQ(0u, indexFiles("public\\"));
  EXPECT_EQ(0u, indexFiles("str\\"));
  EXPECT_EQ(0u, indexFiles("pit\\"));
  EXPECT_FALSE(rowsOf(pub("fpit"))[1].deleted);
}

// The builds' order shows in the order of the failures.
TEST_F(NtxPub, EachProgramBuildsInItsOwnOrder) {
  for (const char* t : {"str\\p_wolne", "str\\us", "public\\qor_lpc", "public\\pit_zap", "public\\fir_dok",
                        "public\\crm_vue", "public\\crm_p4r"})
    DEL_FILE(base + t + ".dbf");
  engine_testing::makeTable(pub("z52_rok"), {{"INNE", 'C', 3, 0}}, {});  // present, but lacks its key's field
  const std::vector<std::string> qorsetup{"str\\p_wolne",     "str\\us",          "public\\qor_lpc", "public\\z52_rok",
                                          "public\\pit_zap",  "public\\fir_dok",  "public\\crm_vue", "public\\crm_p4r"};
  const std::vector<std::string> velmarch{"str\\us",          "str\\p_wolne",     "public\\z52_rok", "public\\qor_lpc",
                                          "public\\fir_dok",  "public\\pit_zap",  "public\\crm_p4r", "public\\crm_vue"};
  EXPECT_EQ(qorsetup, engine::NTX_PUB(base, true));
  asVelmarch();
  EXPECT_EQ(velmarch, engine::NTX_PUB(base, true));
}

// velmarch indexes pit_opp only when the table is there: a database without
// it keeps every other shared index and gets its repair; qorsetup's catalogue
// names it always, and its missing table is a failed build there.
TEST_F(NtxPub, VelmarchPassesOverAMissingPitOpp) {
  append(pub("fpit"), {{{"LPP", "F1"}, {"PIT", "36"}}, {{"LPP", "F2"}, {"PIT", "36"}}});
  DEL_FILE(base + "str\\pit_opp.dbf");
  EXPECT_EQ((std::vector<std::string>{"str\\pit_opp"}), engine::NTX_PUB(base, true));
  EXPECT_EQ(0u, indexFiles("str\\"));
  asVelmarch();
  EXPECT_TRUE(engine::NTX_PUB(base).empty());
  EXPECT_EQ((std::vector<std::string>{"RMC"}), tagsOf(base + "str\\", "min_zus"));
  EXPECT_EQ((std::vector<std::string>{"LPP", "NRF", "RMC"}), tagsOf(base + "public\\", "fpit"));
  EXPECT_FALSE(rt::fileExists(base + "str\\pit_opp.cdx"));
  EXPECT_TRUE(rowsOf(pub("fpit"))[1].deleted);  // the repair ran
}
