// The widening steps on firms whose layout differs from QOR's: a field a step
// names is widened wherever it stands, and no widening makes a field shorter
// or changes its type; such a field stays with its values, and the firm's
// report names it.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rt/text.h"
#include "steps/step_testing.h"
#include "steps/steps.h"

using namespace steps_testing;
using namespace rt::literals;

namespace {

// Exactly as long as the 60 wide text fields it is stored in, so a cut to 10 or 40 characters
// would show when the values are compared.
const std::string k60(60, 'x');

// One firm layout put through one step. The expectations cover the whole table, so a step that
// touches a neighbouring field fails as clearly as one that misses its own.
struct Case {
  const char* what;
  steps::FirmStep step;
  const char* before;  // the firm's version
  const char* number;  // the step's
  const char* table;
  Fields layout;
  // May be shorter than the layout. For a field past its end the loop compares against an empty
  // value, so that field is checked for type and length only.
  rt::Array row;                      // the one row the table holds
  // Counted in the layout's order. Fields the layout call does not list are expected to stay 4
  // long.
  std::vector<int> lengths;           // every field's length afterwards
  std::vector<std::string_view> report;  // the lines the firm's report gets
  std::vector<std::string> tags;      // {"no index"} when none is built
};

class Widening : public FirmTest {};

TEST_F(Widening, ANamedFieldGrowsWhereverItStandsAndNoFieldShrinksOrChangesType) {
  // Some cases find the field by name, others by position counted from 1. In the first 011 case
  // ADRES_NRD stands third and grows from 8 to 10, while the 60 wide text in place 15 is left
  // alone without a report line. In the 031 case places 16 to 19 are meant for 165: places 17 and
  // 18 grow from 120, place 16 is already 200, place 19 is a date, and place 20 keeps its 120.
  const std::vector<Case> cases = {
      {"011: adres_nrd third, a longer text 15th",
       steps::I_25_01_011, "025.01.010", "011", "wspolnik",
       layout(16, {{1, {"LPP_O", 'C', 10, 0}}, {3, {"ADRES_NRD", 'C', 8, 0}}, {15, {"UWAGI", 'C', 60, 0}}}),
       {"P1", "", "12a/3", "", "", "", "", "", "", "", "", "", "", "", k60},
       {10, 4, 10, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 60, 4},
       {},
       {"LPO=lpp_o"}},
      {"011: adres_nrd a number",
       steps::I_25_01_011, "025.01.010", "011", "wspolnik",
       layout(16, {{1, {"LPP_O", 'C', 10, 0}}, {15, {"ADRES_NRD", 'N', 8, 0}}}),
       {"P1", "", "", "", "", "", "", "", "", "", "", "", "", "", 12.0},
       {10, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8, 4},
       {"Tabela wspolnik.dbf, pole 15 (ADRES_NRD, typ N): pole nie jest tekstowe, nie zostało poszerzone do 10 "
        "znaków."_852},
       {"no index"}},
      {"023: a number 30th",
       steps::I_25_01_023, "025.01.021", "023", "ks_kor",
       layout(31, {{1, {"LPP", 'C', 10, 0}}, {2, {"KAS", 'C', 3, 0}}, {30, {"KWOTA", 'N', 12, 2}}}),
       {"K1", "K01", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "", "", "", 1234.56},
       {10, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 12, 4},
       {"Tabela ks_kor.dbf, pole 30 (KWOTA, typ N): pole nie jest tekstowe, nie zostało poszerzone do 40 znaków."_852},
       {"LPP=lpp", "KAS=kas"}},
      {"023: a longer text 30th",
       steps::I_25_01_023, "025.01.021", "023", "ks_kor",
       layout(31, {{1, {"LPP", 'C', 10, 0}}, {2, {"KAS", 'C', 3, 0}}, {30, {"OPIS", 'C', 60, 0}}}),
       {"K1", "K01", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "", "", "", k60},
       {10, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 60, 4},
       {"Tabela ks_kor.dbf, pole 30 (OPIS): pole ma 60 znaków, nie zostało skrócone do 40."_852},
       {"LPP=lpp", "KAS=kas"}},
      {"023: no field 30",
       steps::I_25_01_023, "025.01.021", "023", "ks_kor",
       layout(3, {{1, {"LPP", 'C', 10, 0}}, {2, {"KAS", 'C', 3, 0}}}),
       {"K1", "K01", "abcd"},
       {10, 3, 4},
       {"Tabela ks_kor.dbf nie ma pola 30, które miało zostać poszerzone do 40 znaków."_852},
       {"LPP=lpp", "KAS=kas"}},
      {"031: a longer text 16th, a date 19th",
       steps::I_25_01_031, "025.01.030", "031", "p_skld",
       layout(24, {{1, {"LPP", 'C', 10, 0}}, {16, {"INNE", 'C', 200, 0}}, {17, {"R2", 'C', 120, 0}},
                   {18, {"R3", 'C', 120, 0}}, {19, {"R4", 'D', 8, 0}}, {20, {"R1", 'C', 120, 0}}}),
       {"S1", "", "", "", "", "", "", "", "", "", "", "", "", "", "", std::string(200, 'i'), "r2", "r3",
        rt::Value(rt::Date::fromYmd(2025, 1, 2)), "r1"},
       {10, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 200, 165, 165, 8, 120, 4, 4, 4, 4},
       {"Tabela p_skld.dbf, pole 16 (INNE): pole ma 200 znaków, nie zostało skrócone do 165."_852,
        "Tabela p_skld.dbf, pole 19 (R4, typ D): pole nie jest tekstowe, nie zostało poszerzone do 165 znaków."_852},
       {"no index"}},
      {"036: a longer text fifth",
       steps::I_25_01_036, "025.01.032", "036", "p_fcfg",
       layout(6, {{1, {"LPP", 'C', 10, 0}}, {2, {"PIMP", 'C', 120, 0}}, {5, {"INNE", 'C', 250, 0}}}),
       {"F1", "pimp", "", "", std::string(250, 'i')},
       {10, 120, 4, 4, 250, 4},
       {"Tabela p_fcfg.dbf, pole 5 (INNE): pole ma 250 znaków, nie zostało skrócone do 200."_852},
       {"no index"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases use the same table name. An index left by the previous case could pass for one
    // this step built, or spoil a case that expects none.
    rt::fileErase(firm + c.table + ".cdx");
    table(c.table, c.layout, {c.row});
    // The report list outlives a case, so lines from the previous one would otherwise be counted
    // here.
    steps::context().terr.clear();
    // The version passed lies below the step's own, which lets the gate through. A field that
    // cannot be widened must not raise an error either; it only earns a report line.
    ASSERT_EQ(nullptr, rt::trapped([&] { c.step(firm, "", baza, c.before); }));

    std::vector<int> lengths;
    for (const auto& f : structure(c.table)) lengths.push_back(f.len);
    EXPECT_EQ(c.lengths, lengths);
    // Types and values as they were: nothing cut, nothing converted.
    const Fields after = structure(c.table);
    // Layout and structure are compared place by place, which also requires the step to keep the
    // order of the fields.
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(c.layout[i].type, after[i].type) << after[i].name;
      const rt::Value& was = i < c.row.size() ? c.row[i] : rt::Value();
      const rt::Value now = rows(c.table).at(0).values.at(i);
      if (was.isText()) {
        // A text field is padded with blanks to its width, so "P1" in a field of 10 has to be
        // trimmed before it equals the original.
        EXPECT_EQ(was.text(), rt::trimRight(now.text())) << after[i].name;
      }
      if (was.isNumber() || was.isDate()) {
        EXPECT_EQ(was, now) << after[i].name;
      }
    }
    // Compared whole and in order: for 031 the line on place 16 comes before the one on place 19,
    // and a case with an empty list allows no line.
    EXPECT_EQ(std::vector<std::string>(c.report.begin(), c.report.end()), steps::context().terr);
    // An index does not depend on a widening alone: the 023 cases expect both tags although place
    // 30 is left as it was, and the 031 case expects none although two fields grew.
    EXPECT_EQ(c.tags, tagsOf(c.table));
    // The stamp is due even when a field was refused, for example "025.01.011|25.01|011"; a report
    // line does not hold the firm back.
    EXPECT_EQ(std::string("025.01.") + c.number + "|25.01|" + c.number, stamp());
  }
  // Leaves no report lines in the shared context for tests that run later in the same process.
  steps::context().terr.clear();
}

}  // namespace
