// The ledger, VAT and currency steps on small firm folders: what each
// changes, what its structure tests leave alone, the tags it leaves, and that
// a second run changes nothing further.
#include <gtest/gtest.h>

#include "platform/rt/error.h"
#include "steps/step_testing.h"
#include "steps/steps.h"

using namespace steps_testing;
using namespace rt::literals;

namespace {

const char* const kLedgerTags[] = {"LPP=lpp", "DAT=tm+dtos(datak)"};

// ks_dok's fields that the steps read, then fillers up to total.
Fields ksDok(int total) {
  // Test rows are given by position, so this order is part of the tests: a row {"0000000001", "Z",
  // "B"} sets LPP, TK and TM. Thirteen fields are named, so ksDok(80) has 67 fillers; changing the
  // list shifts the rows but not the total.
  return padded({{"LPP", 'C', 10, 0},
                 {"TK", 'C', 1, 0},
                 {"TM", 'C', 1, 0},
                 {"DATAK", 'D', 8, 0},
                 {"KWOTA1", 'N', 12, 2},
                 {"KWOTA2", 'N', 12, 2},
                 {"NR_KSEF", 'C', 36, 0},
                 {"KSEF_SERW", 'C', 1, 0},
                 {"FIRMA", 'C', 80, 0},
                 {"ADRES", 'C', 80, 0},
                 {"NIP", 'C', 20, 0},
                 {"UE", 'C', 2, 0},
                 {"KLI", 'C', 2, 0}},
                total);
}

// Places in layout count from 1. The 31 fields are the starting count from which the first step's
// three additions reach 34, and field 30 is the one whose width the later step tests.
Fields ksKor(int field30Len) {
  return layout(31, {{1, {"LPP", 'C', 10, 0}}, {2, {"KAS", 'C', 3, 0}}, {30, {"OPIS", 'C', field30Len, 0}}});
}

// Gives the same type as tagsOf, so that EXPECT_EQ compares two whole lists, order included, and
// prints both when they differ.
std::vector<std::string> expected(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// --- the start of the series: templates, ledger fields, tags --------------------------

struct FlatRateCase {
  const char* ryczalt;
  const char* infFir;  // which template the firm's inf_fir must hold
};

// Builds a firm in which each table differs visibly from what the step should leave: other field
// counts, rows of its own and indexes with outdated tags. The parameter reaches the step through
// the ryczalt field of firma, which decides between the two templates.
class FirstLedgerStep : public FirmTest, public ::testing::WithParamInterface<FlatRateCase> {
 protected:
  void SetUp() override {
    // An overriding SetUp replaces the base's, so the base's is called by hand, before the helpers
    // that write into the folders.
    FirmTest::SetUp();
    templ("ks_dok", ksDok(88));
    // Both templates have the same structure; the single row with INF or RNF is what tells
    // afterwards which of them was taken.
    templ("inf_fir", {{"RODZAJ", 'C', 10, 0}}, {{"INF"}});
    templ("rnf_fir", {{"RODZAJ", 'C', 10, 0}}, {{"RNF"}});
    table("firma", {{"NAZWA", 'C', 20, 0}, {"RYCZALT", 'C', 1, 0}}, {{"Firma", GetParam().ryczalt}});
    table("ks_dok", ksDok(80), {{"0000000001", "Z"}, {"0000000002", "S"}});
    oldIndex("ks_dok", "tk");
    // The extra field and the row "own" are marks of the old table: either of them found after the
    // step would mean that the file was not replaced.
    table("inf_fir", {{"RODZAJ", 'C', 10, 0}, {"STARY", 'C', 5, 0}}, {{"own", "x"}});
    oldIndex("inf_fir", "stary");
    // The list {2} marks the second row deleted, which makes a structure rebuild visible as a drop
    // from three rows to two.
    table("ks_kor", ksKor(20), {{"0000000001", "K01"}, {"0000000002", "K02"}, {"0000000003", "K03"}}, {2});
    table("ks_kora", {{"LPP", 'C', 10, 0}, {"KAS", 'C', 3, 0}, {"LPP_SK", 'C', 10, 0}}, {{"0000000001", "K01", "S"}});
  }
  void run() { steps::I_25_01_001(firm, "", baza, "024.01.090"); }
};

TEST_P(FirstLedgerStep, ReplacesTheTemplatesAddsTheLedgerFieldsAndRebuildsThreeIndexes) {
  expectSameAfterSecondRun([&] { run(); });

  // The firm's 80 fields and two rows give way to the template's 88 fields and no rows: ks_dok is
  // replaced here, not extended.
  EXPECT_EQ(structureText(ksDok(88)), structureText(structure("ks_dok")));
  EXPECT_TRUE(rows("ks_dok").empty());
  EXPECT_EQ(expected({"LPP=lpp", "DAT=tm+dtos(datak)"}), tagsOf("ks_dok"));

  // ASSERT stops the test here if the table is empty, since the next check reads record 1.
  ASSERT_EQ(1u, rows("inf_fir").size());
  EXPECT_EQ(rt::Value(GetParam().infFir), value("inf_fir", 1, "rodzaj"));
  EXPECT_EQ(1u, structure("inf_fir").size());
  // The old index described the firm's own rows, which are gone.
  EXPECT_EQ(expected({"no index"}), tagsOf("inf_fir"));

  const Fields kor = structure("ks_kor");
  // 31 fields and three new ones make 34. The count must hold before kor[31] to kor[33] are read,
  // or the indexing would run past the end.
  ASSERT_EQ(34u, kor.size());
  EXPECT_EQ("MAJATEK C1, TYP_P C1, LP N10, ", structureText({kor[31], kor[32], kor[33]}));
  // A structure rebuild carries the rows the run shows: the one marked deleted is not among them.
  ASSERT_EQ(2u, rows("ks_kor").size());
  // K03 was record 3 and becomes record 2, because the deleted K02 between them is not carried
  // over.
  EXPECT_EQ(rt::Value("K03"), value("ks_kor", 2, "kas"));
  EXPECT_EQ(expected({"LPP=lpp", "KAS=kas"}), tagsOf("ks_kor"));

  EXPECT_EQ("LPP C10, KAS C3, LPP_SK C10, LP N10, ", structureText(structure("ks_kora")));
  EXPECT_EQ(expected({"LPP=lpp", "KAS=kas", "KSO=lpp_sk"}), tagsOf("ks_kora"));
  // The test runs once for each of the four parameters; the condition keeps a single copy of the
  // table for the outside reader.
  if (std::string(GetParam().ryczalt) == "R") keepForPythonDbf(path("ks_kora"), "ledger_ks_kora");

  EXPECT_EQ("025.01.001|25.01|001", stamp());
}

// The lower-case r must count like R, while a blank field and another letter both lead to the
// ordinary template.
INSTANTIATE_TEST_SUITE_P(Ryczalt, FirstLedgerStep,
                         ::testing::Values(FlatRateCase{"R", "RNF"}, FlatRateCase{"r", "RNF"},
                                           FlatRateCase{"", "INF"}, FlatRateCase{"N", "INF"}));

// --- ks_kor's field 30 ---------------------------------------------------------------

TEST_F(FirmTest, KsKorField30BecomesFortyLongOnceAndItsIndexIsRebuilt) {
  struct Case {
    int before;
    std::size_t rowsAfter;  // a rewrite drops the row marked deleted
  };
  // At 20 the field is widened by a rewrite, which leaves two of the three rows. At 40 it is wide
  // enough, the table is not rewritten and the deleted row is still there, so three remain. The
  // tags are expected in both cases.
  for (const Case c : {Case{20, 2}, Case{40, 3}}) {
    SCOPED_TRACE(c.before);
    table("ks_kor", ksKor(c.before), {{"0000000001", "K01"}, {"0000000002", "K02"}, {"0000000003", "K03"}}, {2});
    expectSameAfterSecondRun([&] { steps::I_25_01_023(firm, "", baza, "025.01.021"); });
    EXPECT_EQ(40, fieldLen("ks_kor", "opis"));
    EXPECT_EQ(31u, structure("ks_kor").size());
    EXPECT_EQ(c.rowsAfter, rows("ks_kor").size());
    EXPECT_EQ(expected({"LPP=lpp", "KAS=kas"}), tagsOf("ks_kor"));
    EXPECT_EQ("025.01.023|25.01|023", stamp());
    if (c.before == 20) keepForPythonDbf(path("ks_kor"), "ledger_ks_kor");
  }
}

// --- the currency fields of ks_dok ------------------------------------------------------

TEST_F(FirmTest, CurrencyFieldsAreAddedBelowNinetyTwoFieldsAndTheIndexIsRebuiltEither) {
  struct Case {
    int before;
    int after;
  };
  // The test is on the number of fields, not on their names: 88 and 91 are below 92 and grow by
  // four, to 92 and 95, while 92 is left as it is. The pair 91 and 92 holds the boundary.
  for (const Case c : {Case{88, 92}, Case{91, 95}, Case{92, 92}}) {
    SCOPED_TRACE(c.before);
    table("ks_dok", ksDok(c.before), {{"0000000002", "Z", "B"}, {"0000000001", "S", "A"}});
    // An index with a tag the ledger no longer has.
    ASSERT_EQ(kIndexDone, INDEXON(firm + "ks_dok", {{"lpp", "lpp"}, {"old", "tk"}, {"dat", "tm+dtos(datak)"}}));
    expectSameAfterSecondRun([&] { steps::I_25_01_032(firm, "", baza, "025.01.031"); });
    const Fields s = structure("ks_dok");
    // The size is asserted first because the next check steps back four fields from the end.
    ASSERT_EQ(static_cast<std::size_t>(c.after), s.size());
    if (c.after > c.before) {
      EXPECT_EQ("WAL C3, DWAL D8, KWAL N12.2, KURS N12.8, ", structureText(Fields(s.end() - 4, s.end())));
    }
    // Neither row is marked deleted, so two must remain whether the table was rewritten or not.
    EXPECT_EQ(2u, rows("ks_dok").size());
    EXPECT_EQ(expected({"LPP=lpp", "DAT=tm+dtos(datak)"}), tagsOf("ks_dok"));
    EXPECT_EQ("025.01.032|25.01|032", stamp());
  }
}

// --- ks_fw, ks_auto, sam_dok, sam_rej, p_uz and ks_dok together ---------------------------

Fields samDok(int firmaLen) {
  // The widened places are 26 and 29, counted from 1; the checks below read them as [25] and [28].
  // Moving a field here means changing those indexes too.
  return layout(30, {{1, {"LPP", 'C', 10, 0}},
                     {2, {"LPP_KSS", 'C', 10, 0}},
                     {3, {"DATA", 'D', 8, 0}},
                     {26, {"FIRMA", 'C', firmaLen, 0}},
                     {29, {"ADRES", 'C', 50, 0}}});
}
Fields samRej(int firmaLen) {
  // The same idea as samDok, but the two places are neighbours, 27 and 28, read below as [26] and
  // [27].
  return layout(29, {{1, {"LPP", 'C', 10, 0}}, {27, {"FIRMA", 'C', firmaLen, 0}}, {28, {"ADRES", 'C', 50, 0}}});
}
Fields ksAuto(int total) {
  // LPP_KSZ links to the buyer's document and LPP_QOR to the seller's. With 21 fields the table is
  // in its old state; a larger total adds fillers, which raises the count without supplying any of
  // the fields the step looks for.
  Fields s = layout(21, {{1, {"LPP", 'C', 10, 0}},
                         {2, {"LPP_KSZ", 'C', 10, 0}},
                         {3, {"LPP_QOR", 'C', 10, 0}},
                         {4, {"NR_KSEF", 'C', 36, 0}},
                         {5, {"KSEF_SERW", 'C', 1, 0}},
                         {6, {"DATA_Z", 'D', 8, 0}},
                         {7, {"OPIS1", 'C', 20, 0}},
                         {8, {"OPIS2", 'C', 20, 0}}});
  return padded(s, total);
}
// Holds what the variants of ks_fw have in common. NAZWA_KLI is left out so that each builder can
// place it with its own width, and so that one failure case can build the table without it.
const std::vector<std::pair<int, db::FieldDef>> kFwFields = {
    {1, {"D_QOR", 'D', 8, 0}},    {2, {"TERMIN", 'D', 8, 0}},     {3, {"D_VAT", 'D', 8, 0}},
    {4, {"D_SPR", 'D', 8, 0}},    {5, {"KURS_QOR", 'N', 10, 4}},  {6, {"D_KURS", 'D', 8, 0}},
    {34, {"UWAGI", 'C', 20, 0}}};
Fields ksFw(int nazwaLen) {
  // Works on a copy; adding to the shared list would put the field into later tables as well.
  auto placed = kFwFields;
  placed.push_back({14, {"NAZWA_KLI", 'C', nazwaLen, 0}});
  return layout(36, placed);
}
// ks_fw that already has the five fields (spelt as QOR reports them).
Fields ksFwWithNewFields(int nazwaLen) {
  // The five fields take places 20 to 24 instead of fillers, so the table still has 36 fields and
  // a row can be addressed by fixed positions.
  auto placed = kFwFields;
  placed.push_back({14, {"NAZWA_KLI", 'C', nazwaLen, 0}});
  placed.push_back({20, {"IL_TER", 'N', 5, 0}});
  placed.push_back({21, {"DATA_VAT", 'D', 8, 0}});
  placed.push_back({22, {"D_KURS_QOR", 'D', 8, 0}});
  placed.push_back({23, {"D_KURS_VAT", 'D', 8, 0}});
  placed.push_back({24, {"F_KURS", 'N', 10, 4}});
  return layout(36, placed);
}
Fields pUz(int total) {
  return padded({{"LPP", 'C', 10, 0}, {"LPP_UP", 'C', 10, 0}, {"LPP_UM", 'C', 10, 0}}, total);
}

// The step under test changes six tables in one run, and ks_auto is filled from ks_dok. The tests
// therefore start from one consistent firm and replace single tables where they need another
// state.
class LedgerSideTables : public FirmTest {
 protected:
  // The firm as the step finds it below its version.
  void firmBelowTheStep() {
    table("sam_dok", samDok(60), {{"S1", "K1"}});
    table("sam_rej", samRej(60), {{"R1"}});
    // In ks_auto the values OLD and N sit in nr_ksef and ksef_serw, so a link that finds nothing
    // can be seen to leave them alone. A1 leaves both unset and shows the plain fill.
    table("ks_auto", ksAuto(21),
          {{"A1", "0000000001", "0000000002"},
           {"A2", "0000000099", "0000000098", "OLD", "N"},
           {"A3", "0000000001", "0000000098", "OLD3", "N"},    // only the buyer's link finds a document
           {"A4", "0000000099", "0000000002", "OLD4", "N"}});  // only the seller's
    table("ks_fw", ksFw(60),
          {// due date before the VAT date
           {day(2025, 1, 10), day(2025, 3, 1), day(2025, 3, 5), day(2025, 3, 6), 4.1234, day(2025, 3, 4)},
           // ten days after it
           {day(2025, 1, 11), day(2025, 3, 15), day(2025, 3, 5), day(2025, 3, 7), 4.5, day(2025, 3, 2)},
           // no VAT date
           {day(2025, 1, 12), day(2025, 3, 15), rt::Value(rt::Date{}), day(2025, 3, 8), 1.0, rt::Value(rt::Date{})}});
    table("p_uz", pUz(24), {{"U1", "P1", "M1"}});
    // The first row has tk U with kwota2 at zero, the second is already Z with a kwota2 of its own
    // and the third is S. Only the first is to be converted.
    table("ks_dok", ksDok(92),
          {{"0000000001", "U", "Z", day(2025, 2, 1), 100.0, 0.0, "KSEF-1", "N", "Firma A", "Adres A", "111", "PL", "K1"},
           {"0000000002", "Z", "Z", day(2025, 2, 2), 50.0, 5.0, "KSEF-2", "T", "Firma B", "Adres B", "222", "DE", "K2"},
           {"0000000003", "S", "S", day(2025, 2, 3), 10.0, 0.0}});
  }
  void run() { steps::I_25_01_045(firm, "", baza, "025.01.044"); }
};

TEST_F(LedgerSideTables, WidensAddsConvertsAndFillsFromTheLinkedDocuments) {
  firmBelowTheStep();
  expectSameAfterSecondRun([&] { run(); });

  EXPECT_EQ(80, structure("sam_dok")[25].len);
  EXPECT_EQ(80, structure("sam_dok")[28].len);
  EXPECT_EQ(80, structure("sam_rej")[26].len);
  EXPECT_EQ(80, structure("sam_rej")[27].len);

  const Fields fw = structure("ks_fw");
  // 36 fields and five new ones make 41. The new fields stand at the end, so the places of the old
  // ones, and the indexes used here, stay valid.
  ASSERT_EQ(41u, fw.size());
  EXPECT_EQ(80, fw[13].len);
  EXPECT_EQ(40, fw[33].len);
  EXPECT_EQ("IL_TER N5, DATA_VAT D8, D_KURS_QOR D8, D_KURS_VAT D8, F_KURS N10.4, ",
            structureText(Fields(fw.end() - 5, fw.end())));
  struct FwRow {
    double ilTer;
    rt::Value dataVat, fKurs, dKurs;
  };
  // il_ter is the number of days from d_vat to termin, not below zero: 15 March less 5 March gives
  // 10, 1 March less 5 March would give -4 and becomes 0, and a blank d_vat also gives 0. data_vat
  // takes d_spr, f_kurs takes kurs_qor, and d_kurs goes into both new date fields.
  const FwRow fwRows[] = {{0, day(2025, 3, 6), 4.1234, day(2025, 3, 4)},
                          {10, day(2025, 3, 7), 4.5, day(2025, 3, 2)},
                          {0, day(2025, 3, 8), 1.0, rt::Value(rt::Date{})}};
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    // Records count from 1 and the array from 0.
    const FwRow& want = fwRows[r - 1];
    EXPECT_EQ(rt::Value(want.ilTer), value("ks_fw", r, "il_ter"));
    EXPECT_EQ(want.dataVat, value("ks_fw", r, "data_vat"));
    EXPECT_EQ(want.fKurs, value("ks_fw", r, "f_kurs"));
    EXPECT_EQ(want.dKurs, value("ks_fw", r, "d_kurs_qor"));
    EXPECT_EQ(want.dKurs, value("ks_fw", r, "d_kurs_vat"));
  }

  EXPECT_EQ("KOMORNIK N10.2, ", structureText({structure("p_uz").back()}));

  // U becomes Z and kwota2 takes the 100.0 of kwota1. Record 2 keeps its 5.0, and record 3 keeps
  // 0.0 although its kwota1 is 10.0, so an empty kwota2 alone is no reason to fill it.
  EXPECT_EQ(rt::Value("Z"), value("ks_dok", 1, "tk"));
  EXPECT_EQ(rt::Value(100.0), value("ks_dok", 1, "kwota2"));
  EXPECT_EQ(rt::Value(5.0), value("ks_dok", 2, "kwota2"));
  EXPECT_EQ(rt::Value("S"), value("ks_dok", 3, "tk"));
  EXPECT_EQ(rt::Value(0.0), value("ks_dok", 3, "kwota2"));

  const Fields au = structure("ks_auto");
  // 21 fields and the eleven new ones make 32; both description fields grow from 20 to 40 in the
  // same rebuild.
  ASSERT_EQ(32u, au.size());
  EXPECT_EQ(40, au[6].len);
  EXPECT_EQ(40, au[7].len);
  struct Expect {
    const char* field;
    const char* a1;  // the row whose links both find a document
    const char* a2;  // the row whose links find nothing
    const char* a3;  // the row whose buyer's link alone finds one
    const char* a4;  // the row whose seller's link alone finds one
  };
  // The two links work independently: fields ending in z come from the buyer's document, while
  // nr_ksef, ksef_serw and those ending in s come from the seller's. Without a document the new
  // fields stay blank and the two old ones keep what they had.
  for (const Expect& e : {Expect{"nr_ksefz", "KSEF-1", "", "KSEF-1", ""}, Expect{"fir_z", "Firma A", "", "Firma A", ""},
                          Expect{"adr_z", "Adres A", "", "Adres A", ""}, Expect{"nip_z", "111", "", "111", ""},
                          Expect{"ue_z", "PL", "", "PL", ""}, Expect{"lpp_kliz", "K1", "", "K1", ""},
                          Expect{"nr_ksef", "KSEF-2", "OLD", "OLD3", "KSEF-2"},
                          Expect{"ksef_serw", "T", "N", "N", "T"}, Expect{"fir_s", "Firma B", "", "", "Firma B"},
                          Expect{"adr_s", "Adres B", "", "", "Adres B"}, Expect{"nip_s", "222", "", "", "222"},
                          Expect{"ue_s", "DE", "", "", "DE"}, Expect{"lpp_klis", "K2", "", "", "K2"}}) {
    SCOPED_TRACE(e.field);
    EXPECT_EQ(rt::Value(e.a1), value("ks_auto", 1, e.field));
    EXPECT_EQ(rt::Value(e.a2), value("ks_auto", 2, e.field));
    EXPECT_EQ(rt::Value(e.a3), value("ks_auto", 3, e.field));
    EXPECT_EQ(rt::Value(e.a4), value("ks_auto", 4, e.field));
  }

  EXPECT_EQ(expected({"LPP=lpp", "KSS=lpp_kss+dtos(data)"}), tagsOf("sam_dok"));
  EXPECT_EQ(expected({"LPP=lpp"}), tagsOf("sam_rej"));
  EXPECT_EQ(expected({"LPP=lpp", "DAT=tm+dtos(datak)"}), tagsOf("ks_dok"));
  EXPECT_EQ(expected({"LPP=lpp", "LPZ=lpp_ksz", "LPS=lpp_qor"}), tagsOf("ks_auto"));
  EXPECT_EQ(expected({"DAT=dtos(d_qor)"}), tagsOf("ks_fw"));
  EXPECT_EQ(expected({"LPP=lpp", "PRC=lpp_up+lpp_um"}), tagsOf("p_uz"));
  EXPECT_EQ("025.01.045|25.01|045", stamp());

  keepForPythonDbf(path("ks_fw"), "ledger_ks_fw");
  keepForPythonDbf(path("ks_auto"), "ledger_ks_auto");
  keepForPythonDbf(path("ks_dok"), "ledger_ks_dok");
}

TEST_F(LedgerSideTables, TablesThatPassTheirStructureTestsAreNotRebuilt) {
  // Each table holds a row marked deleted: a rebuild would drop it.
  table("sam_dok", samDok(80), {{"S1"}, {"S2"}}, {2});
  table("sam_rej", samRej(80), {{"R1"}, {"R2"}}, {2});
  Fields autoComplete = ksAuto(21), uzComplete = pUz(24);
  // These eleven names bring the table to 32 fields. Their width of 20 differs from nothing the
  // step would test here, but it enters the structure text, so a rebuild with other lengths would
  // show.
  for (const char* f : {"NR_KSEFZ", "FIR_S", "ADR_S", "NIP_S", "UE_S", "FIR_Z", "ADR_Z", "NIP_Z", "UE_Z", "LPP_KLIS",
                        "LPP_KLIZ"})
    autoComplete.push_back({f, 'C', 20, 0});
  // KOMORNIK is the 25th field, so neither the count nor the name gives the step a reason to add
  // it.
  uzComplete.push_back({"KOMORNIK", 'N', 10, 2});
  table("ks_auto", autoComplete, {{"A1"}, {"A2"}}, {2});
  table("p_uz", uzComplete, {{"U1"}, {"U2"}}, {2});
  table("ks_dok", ksDok(92), {{"0000000001", "Z", "Z", day(2025, 2, 1), 10.0, 2.0}});
  // All five fields while nazwa_kli is still short: nothing to add, so no new lengths.
  rt::Array filled(36), open(36), gone(36);
  // Written as field number minus one, since the array counts from 0. The dates would give il_ter
  // 10 and data_vat 7 March; the row instead holds 3 and 1 January, so an overwrite could not pass
  // unseen.
  filled[2 - 1] = day(2025, 3, 15), filled[3 - 1] = day(2025, 3, 5), filled[4 - 1] = day(2025, 3, 7);
  filled[20 - 1] = 3.0, filled[21 - 1] = day(2025, 1, 1), filled[24 - 1] = 2.0;
  open[2 - 1] = day(2025, 3, 15), open[3 - 1] = day(2025, 3, 5), open[4 - 1] = day(2025, 3, 7);
  open[5 - 1] = 4.25;
  // The row marked deleted stands last, as in the other tables, because the check below looks at
  // the last row of each.
  table("ks_fw", ksFwWithNewFields(60), {filled, open, gone}, {3});

  expectSameAfterSecondRun([&] { run(); });

  EXPECT_EQ(structureText(samDok(80)), structureText(structure("sam_dok")));
  EXPECT_EQ(structureText(samRej(80)), structureText(structure("sam_rej")));
  EXPECT_EQ(structureText(autoComplete), structureText(structure("ks_auto")));
  EXPECT_EQ(structureText(uzComplete), structureText(structure("p_uz")));
  EXPECT_EQ(structureText(ksFwWithNewFields(60)), structureText(structure("ks_fw")));
  for (const char* t : {"sam_dok", "sam_rej", "ks_auto", "p_uz", "ks_fw"}) {
    SCOPED_TRACE(t);
    // back() on an empty list is undefined, so the list is tested first.
    ASSERT_FALSE(rows(t).empty());
    EXPECT_TRUE(rows(t).back().deleted);
  }
  // A row filled before keeps what it has; the other is filled.
  EXPECT_EQ(rt::Value(3.0), value("ks_fw", 1, "il_ter"));
  EXPECT_EQ(day(2025, 1, 1), value("ks_fw", 1, "data_vat"));
  EXPECT_EQ(rt::Value(2.0), value("ks_fw", 1, "f_kurs"));
  EXPECT_EQ(rt::Value(10.0), value("ks_fw", 2, "il_ter"));
  EXPECT_EQ(day(2025, 3, 7), value("ks_fw", 2, "data_vat"));
  EXPECT_EQ(rt::Value(4.25), value("ks_fw", 2, "f_kurs"));
  EXPECT_EQ("025.01.045|25.01|045", stamp());
}

// A table whose guard says its widening came already, but which lacks the
// new fields, gets the fields (without the widening) and their fill.
TEST_F(LedgerSideTables, TablesPastTheirGuardsStillGetTheFieldsTheyLackAndTheFill) {
  // Lays down the whole firm first; the three calls after it overwrite ks_fw, ks_auto and p_uz,
  // while the linked documents stay.
  firmBelowTheStep();
  table("ks_fw", ksFw(80),
        {{day(2025, 1, 11), day(2025, 3, 15), day(2025, 3, 5), day(2025, 3, 7), 4.5, day(2025, 3, 2)}});
  // 32 fields pass the guard by number, yet all the additional ones are fillers. The eleven fields
  // are therefore added by name and the table ends with 43.
  table("ks_auto", ksAuto(32), {{"A1", "0000000001", "0000000002"}});
  table("p_uz", pUz(25), {{"U1", "P1", "M1"}});
  expectSameAfterSecondRun([&] { run(); });

  const Fields fw = structure("ks_fw");
  ASSERT_EQ(41u, fw.size());
  EXPECT_EQ(80, fw[13].len);
  EXPECT_EQ(20, fw[33].len);  // no widening: nazwa_kli was 80 already
  EXPECT_EQ(rt::Value(10.0), value("ks_fw", 1, "il_ter"));
  EXPECT_EQ(day(2025, 3, 7), value("ks_fw", 1, "data_vat"));
  EXPECT_EQ(rt::Value(4.5), value("ks_fw", 1, "f_kurs"));
  EXPECT_EQ(expected({"DAT=dtos(d_qor)"}), tagsOf("ks_fw"));

  const Fields au = structure("ks_auto");
  ASSERT_EQ(43u, au.size());
  // Both descriptions keep 20: the widening belongs to the branch for tables below the guard.
  EXPECT_EQ(20, au[6].len);
  EXPECT_EQ(20, au[7].len);
  EXPECT_EQ(rt::Value("Firma A"), value("ks_auto", 1, "fir_z"));
  EXPECT_EQ(rt::Value("Firma B"), value("ks_auto", 1, "fir_s"));

  EXPECT_EQ("KOMORNIK N10.2, ", structureText({structure("p_uz").back()}));
  // The 25 fields had no KOMORNIK among them, so one more is added, making 26.
  EXPECT_EQ(26u, structure("p_uz").size());
  EXPECT_EQ("025.01.045|25.01|045", stamp());
}

// A number where QOR's layout has sam_dok's second name field: firma grows,
// the number stays a number with its value, and the firm's report says so.
TEST_F(LedgerSideTables, AFieldOfAnotherTypeAtAWidenedPlaceStaysAndIsReported) {
  firmBelowTheStep();
  // Gives a full row of 30 values, so that the number at place 29 can be followed through the
  // rebuild together with the texts at 26 and 28.
  const auto samDokRow = [] {
    rt::Array row(30);
    row[0] = "S1", row[1] = "K1", row[2] = day(2025, 1, 1);
    row[26 - 1] = "Firma S", row[28 - 1] = "Adres S", row[29 - 1] = 123.45;
    return row;
  };
  table("sam_dok",
        layout(30, {{1, {"LPP", 'C', 10, 0}},
                    {2, {"LPP_KSS", 'C', 10, 0}},
                    {3, {"DATA", 'D', 8, 0}},
                    {26, {"FIRMA", 'C', 60, 0}},
                    {28, {"ADRES", 'C', 50, 0}},
                    {29, {"KWOTA", 'N', 12, 2}}}),
        {samDokRow()});
  // The report is shared by the whole process. It is emptied first because the check below
  // compares it as a whole, not just for containing the line.
  steps::context().terr.clear();
  run();
  const Fields s = structure("sam_dok");
  EXPECT_EQ(80, s[25].len);
  // ADRES stands at place 28 here and keeps its 50 characters: the step widens by place, 26 and
  // 29, and not by name.
  EXPECT_EQ(50, s[27].len);
  EXPECT_EQ('N', s[28].type);
  EXPECT_EQ(12, s[28].len);
  EXPECT_EQ(rt::Value(123.45), value("sam_dok", 1, "kwota"));
  EXPECT_EQ(rt::Value("Firma S"), rt::Value(rt::trimRight(value("sam_dok", 1, "firma").text())));
  EXPECT_EQ(std::vector<std::string>{std::string("Tabela sam_dok.dbf, pole 29 (KWOTA, typ N): pole nie jest "
                                                 "tekstowe, nie zostało poszerzone do 80 znaków."_852)},
            steps::context().terr);
  // Leaves no message behind for the tests that run after this one.
  steps::context().terr.clear();
  EXPECT_EQ("025.01.045|25.01|045", stamp());
}

// Every measure is taken before anything changes: a table that cannot be
// measured fails the step with the firm as it was.
TEST_F(LedgerSideTables, ATableThatCannotBeMeasuredFailsBeforeAnyChange) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"no sam_dok", [this] { rt::fileErase(path("sam_dok")); }},
      {"no sam_rej", [this] { rt::fileErase(path("sam_rej")); }},
      {"no ks_auto", [this] { rt::fileErase(path("ks_auto")); }},
      {"ks_fw without nazwa_kli", [this] { table("ks_fw", layout(36, kFwFields)); }},
      {"no p_uz", [this] { rt::fileErase(path("p_uz")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilds the six tables in each round, so the damage of the previous case is gone before the
    // next is done.
    firmBelowTheStep();
    c.spoil();
    // Taken after the damage, so the comparison covers what the step did and not what the test
    // did.
    const std::string before = folderText(firm);
    const rt::ErrorPtr err = rt::trapped([&] { run(); });
    // Without an error the step would have finished, and the comparison below would fail for
    // another reason than the one tested.
    ASSERT_TRUE(err);
    EXPECT_EQ(before, folderText(firm));
    EXPECT_TRUE(db::aliases().empty());
  }
}

}  // namespace
