// The expression evaluator: values of the operators and functions keys use,
// every key expression of the index catalogues, and bad expressions as
// runtime errors.
#include <gtest/gtest.h>

#include <map>

#include "platform/rt/error.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/expr.h"

using namespace db;
using rt::Value;

namespace {

// Fields of two areas: the own one (alias empty) and "TEST".
class FakeScope : public ExprScope {
 public:
  std::map<std::string, Value> fields;  // "ALIAS->NAME" or "NAME", upper case
  bool anyName = false;                 // every name is a text field

  // Looks the name up under the key form used in fields. With anyName set, an unknown name is
  // added as a text of ten x instead of giving -1, so any field name compiles.
  int resolve(std::string_view alias, std::string_view field) override {
    std::string k = rt::upper(alias.empty() ? std::string(field) : std::string(alias) + "->" + std::string(field));
    auto it = fields.find(k);
    if (it == fields.end()) {
      if (!anyName) return -1;
      it = fields.emplace(k, Value(std::string(10, 'x'))).first;
    }
    names.push_back(k);
    // The handle is the index of the name just added, so the first is 0 and none is negative.
    // Resolving a field twice gives two handles for the same key.
    return static_cast<int>(names.size()) - 1;
  }
  // Goes through the name to the map on each call, so a field changed after compiling shows its
  // new value at the next evaluation.
  Value value(int handle) override { return fields.at(names[static_cast<std::size_t>(handle)]); }

 private:
  std::vector<std::string> names;
};

// NAME is padded to ten characters, and several cases rest on that: len(name) is 10, and name-'X'
// moves the five trailing spaces behind the X, giving eleven characters.
FakeScope sampleScope() {
  FakeScope s;
  s.fields["NAME"] = Value(std::string("KOWAL     "));
  s.fields["DATA"] = Value(rt::Date::fromYmd(2025, 2, 7));
  s.fields["KWOTA"] = Value(-6172.8);
  s.fields["MC"] = Value(3.0);
  s.fields["OK"] = Value(true);
  s.fields["RMC"] = Value(std::string("202501"));
  s.fields["TEST->A"] = Value(std::string("0000000001"));
  s.fields["EMPTYD"] = Value(rt::Date{});
  return s;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A null expression
// is reported and gives an empty Value, so the remaining cases still run.
Value evalText(const char* text, FakeScope& s) {
  auto e = Expr::compile(text, s);
  EXPECT_TRUE(e) << text;
  return e ? e->eval() : Value{};
}

}  // namespace

TEST(Expr, ValuesOfOperatorsAndFunctions) {
  // Settings are shared by all tests in the process, and name = 'KOW' gives true only while exact
  // is off.
  rt::resetSettings();
  FakeScope s = sampleScope();
  // Some results worked out: 2+3*4-(1+1) is 14-2 = 12, and -mc+10/4 is -3+2.5 = -0.5.
  // str(kwota,12,2) puts four spaces before the eight characters of -6172.80, and str(kwota)
  // rounds to -6173 in a width of ten. substr(rmc,-2,1) counts from the end of 202501 and finds
  // the 0.
  struct Case {
    const char* expr;
    Value want;
  } cases[] = {
      {"name", Value("KOWAL     ")},
      {"NAME+dtos(data)", Value("KOWAL     20250207")},
      {"name+dtos(data)+str(kwota,12,2)", Value("KOWAL     20250207    -6172.80")},
      {"str(kwota)", Value("     -6173")},
      {"str(kwota,8)", Value("   -6173")},
      {"strzero(mc,2,0)", Value("03")},
      {"strzero(mc,4)", Value("0003")},
      {"left(name,3)", Value("KOW")},
      {"right(rmc,2)", Value("01")},
      {"substr(rmc,5)", Value("01")},
      {"substr(rmc,1,4)", Value("2025")},
      {"substr(rmc,-2,1)", Value("0")},
      {"upper('abc')+lower('DEF')", Value("ABCdef")},
      {"trim(name)+'|'", Value("KOWAL|")},
      {"rtrim(name)", Value("KOWAL")},
      {"alltrim('  a  ')", Value("a")},
      {"ltrim('  a ')", Value("a ")},
      {"name-'X'", Value("KOWALX     ")},
      {"val('12.5')+1", Value(13.5)},
      {"2+3*4-(1+1)", Value(12.0)},
      {"-mc+10/4", Value(-0.5)},
      {"2**3", Value(8.0)},
      {"data+1", Value(rt::Date::fromYmd(2025, 2, 8))},
      {"data-ctod('')", Value(static_cast<double>(rt::Date::fromYmd(2025, 2, 7).dayNumber()))},
      {"dtos(data-7)", Value("20250131")},
      {"dtos(emptyd)", Value("        ")},
      {"dtos(stod('20240229'))", Value("20240229")},
      {"iif(ok,'T','N')", Value("T")},
      {"iif(.not. ok,1,2)", Value(2.0)},
      {"kwota < 0 .and. mc = 3", Value(true)},
      {"kwota > 0 .or. !ok", Value(false)},
      {"name = 'KOW'", Value(true)},
      {"name == 'KOW'", Value(false)},
      {"rmc <> '202502'", Value(true)},
      {"rmc # '202501'", Value(false)},
      {"rmc >= '2025'", Value(true)},
      {"'25' $ rmc", Value(true)},
      {"test->a", Value("0000000001")},
      {"TEST->A+field->rmc", Value("0000000001202501")},
      {"descend(mc)", Value(-3.0)},
      {"descend(ok)", Value(false)},
      {"descend(data)", Value(5231808.0 - rt::Date::fromYmd(2025, 2, 7).dayNumber())},
      {"len(name)", Value(10.0)},
      {"empty(emptyd) .and. !empty(name)", Value(true)},
      {"subs(rmc,1,2)", Value("20")},  // four-letter abbreviation
      {".T. = .t.", Value(true)},
      {"[a]+\"b\"", Value("ab")},
      {"padl('7',3,'0')", Value("007")},
  };
  for (auto& c : cases) {
    Value got = evalText(c.expr, s);
    // The type is checked apart from the value, so a result of the wrong kind is reported as such.
    EXPECT_EQ(got.type(), c.want.type()) << c.expr;
    EXPECT_TRUE(got == c.want) << c.expr << " gave " << rt::textForm(got);
  }
  // descend() of a text complements every byte, so the order turns round.
  auto d = Expr::compile("descend(rmc)", s);
  std::string a = d->eval().text();
  // d is not compiled again: the second evaluation has to read the new field value through the old
  // handle.
  s.fields["RMC"] = Value(std::string("202502"));
  std::string b = d->eval().text();
  // '2' is 50, so the complemented byte is 256-50 = 206. Where char is signed, a[0] would be
  // negative without the cast.
  EXPECT_EQ(static_cast<unsigned char>(a[0]), 256 - '2');
  // The two results first differ in the last byte: '1' gives 256-49 = 207 and '2' gives 206. The
  // smaller month therefore has the greater key; std::string compares its bytes as unsigned.
  EXPECT_GT(a, b);
  EXPECT_EQ(d->text(), "descend(rmc)");
}

// One compiled expression is evaluated under both settings, which shows that exact is read at each
// evaluation and not fixed by compile. With exact off, the ten characters of NAME need only begin
// with KOW.
TEST(Expr, TextEqualityFollowsTheExactSetting) {
  FakeScope s = sampleScope();
  auto e = Expr::compile("name = 'KOW'", s);
  rt::settings().exact = true;
  EXPECT_FALSE(e->eval().logical());
  // Also leaves the shared setting off for the tests that run after this one.
  rt::settings().exact = false;
  EXPECT_TRUE(e->eval().logical());
}

// The key expressions the index catalogues build, as they are written there.
TEST(Expr, EveryCatalogueKeyExpressionCompiles) {
  // Mixed case such as Tkli or L_stan is part of the check, as names are upper-cased by the lexer.
  // Calls such as strzero(mc,2,0) also have their number of arguments checked.
  const char* keys[] = {
      "lpp+data", "typ_id+lpp_id+typ_wydr", "lpp_dok", "lpp_o", "lpp_o+mc", "lpp_o+rok", "lpp",
      "lpp_o+lpp+mc", "nrinw+lpp_g+rmc_ot", "lpp_g", "lpp_g+rmc", "rmc+lpp_g", "g+kst", "lpp_g+rmc+tip",
      "tip+lpp_g+rmc", "rmc", "data", "data_zak", "nazwa_sk", "miasto", "symbol", "kas", "lpp_sk",
      "lpp_sk+dtos(termin)", "data_o", "plik+lpp_g", "lpp_r+poz", "rkli+lpp_kli", "Tkli+lpp_kli+dtos(data_ter)",
      "Troz+dtos(data_ter)", "lpp_b+lpp", "mc+dtos(data)+lpp", "lpp_ks", "lpp+kor_fisk", "lpp_vp",
      "rmc+dtos(data)+lpp", "lpp_f+rmc", "tm+dtos(datak)", "lpp_kss+dtos(data)", "lpp_alien", "lpp_ksz",
      "lpp_qor", "d_dok", "lpp_mg+dtos(d_dok)", "sort", "lpp_mtu+sort", "dtos(p22)", "nr_zam+dtos(data)",
      "pz+rmc", "pz+dtos(data)", "rmc+nrks", "lpp_ue+wdt+wtt+ue+nip", "dtos(data_dok)", "lpp_vo+nip",
      "rok+mc", "ind", "lpp_cz+dtos(data)", "kas+rmc+typ", "rmc+nrks+rodz", "rmc+typ",
      "typ+rmc+dtos(data_dok)", "d_dost", "pczk_kod+rmc", "kraj", "rmc+nrk", "grupa+rmc+nrk+dtos(data_dok)",
      "dek+rmc+kor", "rmc0", "dtos(data)", "rok1+rok0", "rok0+rok1", "lpp_rkl+dtos(b_data)+lpp",
      "lpp_rkl+strona+L_stan+dtos(b_data)+lpp", "lpp_kli", "lpp_wn", "lpp_ma", "strona+dtos(data_d)",
      "lpp_rkl+nr_rap", "dtos(d_qor)", "lpp_fw", "lpp_fwa", "lpp_tow", "skrot", "lpp_spis", "lpp_poz",
      "lpp_dw", "lpp_ref", "lpp_rem+lpp_sk", "plik+lpp_g+kor", "snazw+lpp_p+lpp_alu+skwoty", "upper(skrot)",
      "lpp_p+typ", "lpp_p+lpp_alu+rmc", "lpp_p+dtos(data)", "lpp_k+strzero(mc,2,0)", "upper(p7)",
      "lpp_p+sort", "lpp_p+wmc", "lpp_p+zmc", "lpp_p+rok", "lpp_p", "mc+lpp_p", "dpm+mc+lpp_p",
      "lpp_p+z_rmc+nr_w", "lpp_d", "lpp_p+lpp_d", "z_rmc+dtos(data_w)", "typ+lpp_p+dtos(data)", "rmc_z",
      "rmc_d", "lpp_b+lpp_p+typ+rmc", "lpp_p+typ+rmc", "lpp_z+zmc", "mc+rodz+lpp_p", "lpp_p+rodz+mc",
      "lpp_p+dtos(od)", "upper(p13)", "lpp_up", "lpp_up+lpp_um", "im", "lpp_p+dtos(okres_od)",
      "snazw+lpp_up+lpp_um+sdata", "rmc+lpp_p", "rmc+lpp_p+kraj_kod", "lpp_p+rmc+kraj_kod", "lpp_p+rmc",
      "lpp_up+lpp_wyp+dtos(data)", "lpp_p+dtos(od_daty)", "lpp_p+descend(rmc)", "lpp_p+rmc+dzien",
      "lpp_p+dtos(data_od)", "lpp_p+zmc+lpp_kr", "lpp_p+wmc+lpp_kr", "zmc+lpp_kr", "Kraj", "rok+up+lpp_p",
      "up+lpp_p+rok", "up+lpp_p", "dtos(dataod)",
      // the shared tables' catalogue
      "rok+mc", "krs", "left(miasto,15)", "nazwa", "nr_w", "nr_p", "nr_g", "nr_d", "kod", "od_daty", "us_m",
      "nazwa+plik", "pit+nrfir+rmc", "pit+rmc+nrfir", "kp+nip+rmc", "nip", "lpp_f+dtos(data_z)",
      "lpp_w+dtos(data_z)", "dtos(data_z)", "pit+lpp_o+rmc", "pit+rmc+lpp_o", "lpp_o+nrfir", "nrfir+lpp_o",
      "nr+data", "rmc+nrfir", "ue+nip", "nrfir", "rmc+nrfir+lpp_o", "rmc+nrfir+id_qor", "modul+komp",
      "nrfir+lpp_p", "lpp_upc", "lpp_g+lpp_l+lpp_p", "k", "id_o+ndata", "str(nrfir0,4,0)+rf+nrdok", "lppf",
      "usu", "u_lpp", "lpp_u", "nr", "nip+nrfir",
      // the folder check's scratch tables: a key on a related area and a relation's key text
      "b", "test->a", "test0->b",
  };
  FakeScope s;
  s.anyName = true;
  // The keys are compiled but not evaluated: the scope makes every field a text, and dtos of a
  // text is an argument error. EXPECT lets one run report all failing keys.
  for (const char* k : keys) EXPECT_TRUE(Expr::compile(k, s)) << k;
}

TEST(Expr, BadExpressionsAreRuntimeErrors) {
  FakeScope s = sampleScope();
  // The cases fail at different stages: 'open and @ in the lexer, name+ and the empty text where a
  // value is expected, name) and 1 2 at the check for leftover text, x->name in resolve, nosuch in
  // the function table, and str() at the argument count.
  const char* bad[] = {"name+",      "left(name",    "nosuch(name)", "unknownfield", "x->name",
                       "name)",      "'open",        "str()",        "left(name,1,2,3)", "1 2",
                       "iif(ok,1)",  "name @ rmc",   "",             "dtos(",          "str(1,2,3,4,5)"};
  for (const char* b : bad) {
    auto err = rt::trapped([&] { Expr::compile(b, s); });
    // ASSERT stops here because the next line reads err, which is null when nothing was raised.
    ASSERT_TRUE(err) << b;
    EXPECT_FALSE(err->description.empty());
  }
  // The default asked by the handler gives no expression instead of an error.
  {
    // The handler is in force only inside this block, so the evaluations below raise their errors
    // as usual.
    rt::ErrorHandlerScope scope([](const rt::ErrorPtr&) { return rt::Recovery::Default; });
    EXPECT_EQ(Expr::compile("name+", s), nullptr);
  }
  // Wrong types show at evaluation time, as an argument error.
  const char* wrongType[] = {"name+1", "dtos(name)", "str(name)", "left(mc,1)", "ok .and. 1", "-name",
                             "data < 1", "upper(mc)", "mc/0"};
  // Each text must compile first, since the parser does not look at types; mc/0 likewise fails
  // only when it is worked out. The 1 in ok .and. 1 is reached because OK is true in the sample; a
  // false left side would end the evaluation before it.
  for (const char* w : wrongType) {
    auto e = Expr::compile(w, s);
    ASSERT_TRUE(e) << w;
    auto err = rt::trapped([&] { e->eval(); });
    ASSERT_TRUE(err) << w;
  }
}
