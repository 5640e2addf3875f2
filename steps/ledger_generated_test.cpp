// The ledger, VAT and KSeF steps on generated firm folders: each step on a
// firm just below its version, with rows in every table and the kit's
// templates, leaves the structure its version has, the tags its rebuilds
// name, and the same folder when it runs again.
#include <gtest/gtest.h>

#include "sample/sample.h"
#include "steps/step_testing.h"
#include "steps/steps.h"

using namespace steps_testing;

namespace {

// Pins the number of fields a table has after the step, not their names or widths. fields is a
// plain int, so the test casts it before comparing it with the size of the structure.
struct Shape {
  const char* table;
  int fields;
};

// One version drives the whole case: the firm's starting version, the expected stamp, the test's
// name and the exported file's name all come from it, so it must be the version that step itself
// writes.
struct GeneratedCase {
  const char* version;
  steps::FirmStep step;
  // Tags are compared as whole lists, so their order counts. The entry "no index" is what tagsOf
  // must give for a table that ends without one.
  std::vector<std::pair<const char*, std::vector<std::string>>> tags;  // every CDX the step rebuilds
  std::vector<Shape> shapes;  // field counts the step's version gives
  const char* readBack;       // a table the Linux reader checks
};

// These lists stay above kCases, which copies them: globals of one file are initialised from top
// to bottom, so a list defined below it would be copied before it is built.
const std::vector<std::string> kInvoiceTags = {"DAT=data_p1", "LPP=lpp", "KKK=is_k", "KSEF=nr_ksef"};
const std::vector<std::string> kLineTags = {"LPF=lppf+str(lp,4,0)", "LPP=lpp"};
const std::vector<std::string> kLedgerTags = {"LPP=lpp", "DAT=tm+dtos(datak)"};
const std::vector<std::string> kCorrectionTags = {"LPP=lpp", "KAS=kas"};

const GeneratedCase kCases[] = {
    {"025.01.001", &steps::I_25_01_001,
     {{"ks_kor", kCorrectionTags}, {"ks_kora", {"LPP=lpp", "KAS=kas", "KSO=lpp_sk"}}, {"ks_dok", kLedgerTags}},
     {{"ks_kor", 33}, {"ks_kora", 9}},
     "ks_kor"},
    {"025.01.023", &steps::I_25_01_023, {{"ks_kor", kCorrectionTags}}, {{"ks_kor", 33}}, "ks_kor"},
    {"025.01.032", &steps::I_25_01_032, {{"ks_dok", kLedgerTags}}, {{"ks_dok", 92}}, "ks_dok"},
    {"025.01.043", &steps::I_25_01_043, {{"v_oss", {"LPP=lpp", "DAT=d_dost", "RMC=pczk_kod+rmc"}}, {"ksef_p", {"no index"}}},
     {{"v_oss", 49}},
     "v_oss"},
    {"025.01.044", &steps::I_25_01_044,
     {{"rk_dok", {"LPP=lpp", "LPD=lpp_rkl+dtos(b_data)+lpp", "WND=lpp_rkl+strona+L_stan+dtos(b_data)+lpp"}},
      {"uwagi", {"LPP=modul+lpp"}}},
     {{"v_data", 82}, {"rk_dok", 27}},
     "rk_dok"},
    {"025.01.045", &steps::I_25_01_045,
     {{"sam_dok", {"LPP=lpp", "KSS=lpp_kss+dtos(data)"}},
      {"sam_rej", {"LPP=lpp"}},
      {"ks_dok", kLedgerTags},
      {"ks_auto", {"LPP=lpp", "LPZ=lpp_ksz", "LPS=lpp_qor"}},
      {"ks_fw", {"DAT=dtos(d_qor)"}},
      {"p_uz", {"LPP=lpp", "PRC=lpp_up+lpp_um"}}},
     {{"ks_fw", 39}, {"p_uz", 25}, {"ks_auto", 32}},
     "ks_fw"},
    {"025.01.048", &steps::I_25_01_048,
     {{"ksef_bz", kInvoiceTags},
      {"ksef_bza", kLineTags},
      {"ksef_bzb", {"LPF=lppf+dekret+kas", "KAS=kas"}},
      {"ksef_nip", {"NIP=nip"}},
      {"ksef_bs", kInvoiceTags},
      {"ksef_bsa", kLineTags},
      {"st_fn", {"LPP=lpp", "DAT=data"}},
      {"ksef_p", {"no index"}},
      {"ksef_dat", {"no index"}}},
     {{"ksef_nip", 15}},
     "ksef_nip"},
};

class GeneratedFirm : public FirmTest, public ::testing::WithParamInterface<GeneratedCase> {};

TEST_P(GeneratedFirm, StepBringsTheFirmToItsVersionOnceAndForAll) {
  const GeneratedCase& c = GetParam();
  sample::writeKitDatabaseSide(baza);
  sample::FirmSpec recipe;
  recipe.version = sample::versionBefore(c.version);
  recipe.fillerRows = 5;
  recipe.pSwpRtf = "firm's own template";
  sample::writeFirm(firm, recipe);

  // The step is told the version the firm was generated with, not its own.
  expectSameAfterSecondRun([&] { c.step(firm, "", baza, recipe.version); });

  // substr(7) drops the seven characters "025.01.", so for 025.01.045 the expected stamp is
  // 025.01.045|25.01|045.
  EXPECT_EQ(std::string(c.version) + "|25.01|" + std::string(c.version).substr(7), stamp());
  for (const auto& [table, want] : c.tags) {
    SCOPED_TRACE(table);
    EXPECT_EQ(want, tagsOf(table));
  }
  for (const Shape& s : c.shapes) {
    SCOPED_TRACE(s.table);
    EXPECT_EQ(static_cast<std::size_t>(s.fields), structure(s.table).size());
  }
  // An alias still listed here would mean a table left open after the step.
  EXPECT_TRUE(db::aliases().empty());
  keepForPythonDbf(path(c.readBack), std::string("ledger_generated_") + std::string(c.version).substr(7));
}

INSTANTIATE_TEST_SUITE_P(Steps, GeneratedFirm, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GeneratedCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter's
                           // name, so the dots of the version must go: 025.01.045 gives
                           // I_25_01_045.
                           return "I_25_01_" + std::string(info.param.version).substr(7);
                         });

}  // namespace
