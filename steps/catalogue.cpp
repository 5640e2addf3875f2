// The context the steps share with the drivers, and the firm index catalogue.
#include <map>
#include <stdexcept>

#include "steps/steps.h"

namespace steps {

// Holds the one context object that steps and drivers share, and the lists that say which index
// tags belong to which data table. context() hands out a single object by reference, and the scope
// classes empty parts of it when they are created and again when they end, so one run's entries do
// not reach the next. firmCatalogue() and stepIndexes() each build a constant list on their first
// call. firmTags() joins both into one lookup by table name that keeps pointers into those lists,
// so they must stay unchanged while the program runs.
UpgradeContext& context() {
  // Built on the first call and kept until the program ends. C++ guards this construction against
  // concurrent first calls, but not later reads and writes of the members, which all callers
  // share.
  static UpgradeContext c;
  return c;
}

// Clears on entry too, so a driver starts with empty lists even when code outside such a scope
// left something in them. Nothing is saved: a second DriverScope opened inside this one would
// empty the lists the outer one is still using.
DriverScope::DriverScope() {
  context().tlist.clear();
  context().kraje_ue.clear();
}
// Also runs when an exception unwinds the scope, so a driver that stops halfway leaves no entries
// behind for the next one.
DriverScope::~DriverScope() {
  context().tlist.clear();
  context().kraje_ue.clear();
}

// Touches terr alone, so it can be opened inside a DriverScope without losing tlist or kraje_ue,
// and a DriverScope leaves terr as it is in turn. Earlier content of terr is dropped, not restored
// at the end.
FirmReportScope::FirmReportScope() { context().terr.clear(); }
FirmReportScope::~FirmReportScope() { context().terr.clear(); }

// An entry holds a table name, its tags as pairs of tag name and key expression, and a flag that
// is true for sld_buff and p_ald only. A key joined with + sorts by its first part and then by the
// next, so lpp_p+dtos(data) groups rows by lpp_p and orders each group by date, because dtos
// writes year, month and day as digits. Likewise strzero(mc,2,0) writes month 3 as 03, which keeps
// it before 10.
const std::vector<CatalogueEntry>& firmCatalogue() {
  // The vector is const and static, so its elements never move; firmTags() depends on this because
  // it keeps the addresses of their tags members. The name klient\\klient contains a single
  // backslash once compiled and has to be looked up in that full form, as klient alone is not a
  // key.
  static const std::vector<CatalogueEntry> catalogue{
    {"workus", {{"lpp", "lpp+data"}}, false},
    {"wydruki", {{"lpp", "typ_id+lpp_id+typ_wydr"}}, false},
    {"ks_wsp", {{"lpp", "lpp_dok"}, {"lpo", "lpp_o"}}, false},
    {"wsp_roz", {{"lpr", "lpp_o+mc"}}, false},
    {"wsp_ins", {{"lpo", "lpp_o"}}, false},
    {"wsp_str", {{"lpo", "lpp_o+rok"}}, false},
    {"deposit", {{"lpo", "lpp_o"}, {"lpp", "lpp"}}, false},
    {"rdeposit", {{"lpo", "lpp_o"}, {"lpp", "lpp"}}, false},
    {"rif_mc", {{"lpp", "lpp_o+lpp+mc"}}, false},
    {"st_d", {{"lpp", "nrinw+lpp_g+rmc_ot"}}, false},
    {"st_gn", {{"lpp", "lpp"}}, false},
    {"st_en", {{"lpp", "lpp"}, {"lpg", "lpp_g"}}, false},
    {"st_on", {{"lpp", "lpp"}, {"grm", "lpp_g+rmc"}, {"rmg", "rmc+lpp_g"}}, false},
    {"st_kst", {{"lpp", "lpp"}, {"kst", "g+kst"}}, false},
    {"st_dok", {{"lpg", "lpp_g+rmc+tip"}, {"lpp", "lpp"}, {"tip", "tip+lpp_g+rmc"}}, false},
    {"st_mc", {{"rmc", "rmc"}}, false},
    {"st_in", {{"lpp", "lpp"}}, false},
    {"st_fn", {{"lpp", "lpp"}, {"dat", "data"}}, false},
    {"st_wn", {{"lpp", "lpp"}, {"dat", "data_zak"}}, false},
    {"klient\\klient", {{"naz", "nazwa_sk"}, {"msc", "miasto"}, {"lpp", "symbol"}}, false},
    {"ks_kor", {{"lpp", "lpp"}, {"kas", "kas"}}, false},
    {"ks_kora", {{"lpp", "lpp"}, {"kas", "kas"}, {"kso", "lpp_sk"}}, false},
    {"ks_raty", {{"lpp", "lpp"}, {"kas", "kas"}, {"kso", "lpp_sk+dtos(termin)"}}, false},
    {"cov_pom", {{"dat", "data_o"}}, false},
    {"kso_ptu", {{"lpg", "plik+lpp_g"}, {"kas", "kas"}}, false},
    {"ksa_bnk", {{"lpp", "lpp"}}, false},
    {"ksa_dok", {{"lpp", "lpp"}, {"lpr", "lpp_r+poz"}, {"kli", "rkli+lpp_kli"}, {"dok", "lpp_dok"}}, false},
    {"ksa_roz", {{"lpp", "lpp"}, {"lpk", "Tkli+lpp_kli+dtos(data_ter)"}, {"Troz", "Troz+dtos(data_ter)"}}, false},
    {"ksa_rap", {{"lpp", "lpp_b+lpp"}}, false},
    {"v_p", {{"lpp", "lpp"}, {"dat", "mc+dtos(data)+lpp"}, {"lpk", "lpp_ks"}, {"fis", "lpp+kor_fisk"}}, false},
    {"v_zwrot", {{"lpp", "lpp_vp"}}, false},
    {"v_z", {{"lpp", "lpp"}, {"dat", "rmc+dtos(data)+lpp"}, {"lpk", "lpp_ks"}}, false},
    {"v_f", {{"rmc", "rmc"}}, false},
    {"v_fa", {{"lpp", "lpp_f+rmc"}}, false},
    {"ks_dok", {{"lpp", "lpp"}, {"dat", "tm+dtos(datak)"}}, false},
    {"sam_rej", {{"lpp", "lpp"}}, false},
    {"sam_dok", {{"lpp", "lpp"}, {"kss", "lpp_kss+dtos(data)"}}, false},
    {"sld_buff", {{"lpp", "lpp_dok"}, {"lps", "lpp_alien"}, {"kas", "kas"}}, true},
    {"ks_auto", {{"lpp", "lpp"}, {"lpz", "lpp_ksz"}, {"lps", "lpp_qor"}}, false},
    {"ks_mag", {{"lpp", "lpp"}, {"dat", "d_dok"}}, false},
    {"ks_maga", {{"lpp", "lpp"}, {"lpm", "lpp_mg+dtos(d_dok)"}}, false},
    {"mtu", {{"lpp", "lpp"}, {"sort", "sort"}, {"rmc", "rmc"}}, false},
    {"mtua", {{"lpp", "lpp"}, {"sort", "lpp_mtu+sort"}}, false},
    {"v_m", {{"lpp", "lpp"}, {"dat", "dtos(p22)"}}, false},
    {"ks_zl", {{"lpp", "lpp"}, {"lpv", "nr_zam+dtos(data)"}}, false},
    {"ks_zlz", {{"lpp", "lpp"}, {"lpv", "nr_zam+dtos(data)"}}, false},
    {"vd", {{"lpp", "lpp"}, {"rmc", "pz+rmc"}, {"lpv", "pz+dtos(data)"}}, false},
    {"v_ue", {{"rmc", "rmc+nrks"}}, false},
    {"v_uea", {{"rmc", "lpp_ue+wdt+wtt+ue+nip"}}, false},
    {"v_mag", {{"lpp", "lpp"}, {"rmc", "dtos(data_dok)"}}, false},
    {"v_o", {{"rmc", "rmc+nrks"}}, false},
    {"v_oa", {{"lpp", "lpp_vo+nip"}}, false},
    {"pr_mc", {{"rmc", "rok+mc"}}, false},
    {"pr_cz", {{"lpp", "lpp"}, {"naz", "ind"}}, false},
    {"pr", {{"lpp", "lpp"}, {"lpc", "lpp_cz+dtos(data)"}}, false},
    {"v_rws", {{"rmc", "kas+rmc+typ"}}, false},
    {"v_7n", {{"rmc", "rmc+nrks"}}, false},
    {"v_7na", {{"lpp", "rmc+nrks+rodz"}}, false},
    {"v_inne", {{"rmc", "rmc+typ"}}, false},
    {"v_uni", {{"lpp", "lpp"}, {"typ", "typ+rmc+dtos(data_dok)"}, {"kas", "kas"}}, false},
    {"v_oss", {{"lpp", "lpp"}, {"dat", "d_dost"}, {"rmc", "pczk_kod+rmc"}}, false},
    {"v_ossn", {{"nue", "kraj"}}, false},
    {"v_jpkd", {{"rmc", "rmc+nrk"}}, false},
    {"v_jpke", {{"rmc", "grupa+rmc+nrk+dtos(data_dok)"}, {"kas", "kas"}}, false},
    {"v7_jpk", {{"rmc", "rmc+nrk"}}, false},
    {"v_edek", {{"lpp", "dek+rmc+kor"}}, false},
    {"v_st", {{"lpp", "lpp"}, {"rc0", "rmc0"}, {"rc1", "dtos(data)"}}, false},
    {"v_kor", {{"r10", "rok1+rok0"}, {"r01", "rok0+rok1"}}, false},
    {"rk_dok", {{"lpp", "lpp"}, {"lpd", "lpp_rkl+dtos(b_data)+lpp"}, {"wnd", "lpp_rkl+strona+L_stan+dtos(b_data)+lpp"}}, false},
    {"rk_zal", {{"lpp", "lpp"}, {"dok", "lpp_dok"}, {"kli", "lpp_kli"}}, false},
    {"rk_roz", {{"lpp", "lpp"}, {"lpw", "lpp_wn"}, {"lpa", "lpp_ma"}}, false},
    {"rk_redyt", {{"lpp", "lpp"}, {"lpw", "lpp_wn"}, {"lpa", "lpp_ma"}}, false},
    {"rk_200", {{"lpk", "lpp_ks"}, {"lsd", "strona+dtos(data_d)"}}, false},
    {"rk_rap", {{"rkl", "lpp_rkl+nr_rap"}}, false},
    {"de_mini", {{"dat", "data"}}, false},
    {"ks_fw", {{"dat", "dtos(d_qor)"}}, false},
    {"ks_fwa", {{"lpf", "lpp_fw"}, {"lpa", "lpp_fwa"}}, false},
    {"ks_tow", {{"lpp", "lpp_tow"}, {"ppp", "skrot"}}, false},
    {"ks_spisa", {{"lpp", "lpp_spis"}, {"poz", "lpp_poz"}}, false},
    {"ks_dw", {{"lpp", "lpp_dw"}}, false},
    {"ks_refa", {{"lpp", "lpp"}, {"lpr", "lpp_ref"}}, false},
    {"rem_kor", {{"lpp", "lpp"}, {"kso", "lpp_rem+lpp_sk"}}, false},
    {"vat_ptu", {{"lpg", "plik+lpp_g+kor"}, {"kas", "kas"}}, false},
    {"p_ald", {{"lpp", "snazw+lpp_p+lpp_alu+skwoty"}}, true},
    {"p_alk", {{"lpp", "lpp"}, {"naz", "upper(skrot)"}}, false},
    {"p_alu", {{"lpp", "lpp"}, {"ppp", "lpp_p+typ"}}, false},
    {"p_alp", {{"lpp", "lpp"}, {"rmc", "lpp_p+lpp_alu+rmc"}}, false},
    {"p_alc", {{"sort", "sort"}}, false},
    {"p_alca", {{"lpp", "lpp"}, {"rmc", "lpp_p+dtos(data)"}}, false},
    {"p_cals", {{"lpp", "lpp_k+strzero(mc,2,0)"}}, false},
    {"p_p", {{"lpp", "lpp"}, {"naz", "upper(p7)"}}, false},
    {"p_pa", {{"lpp", "lpp"}, {"ppp", "lpp_p+sort"}}, false},
    {"p_h", {{"lpp", "lpp"}, {"ppw", "lpp_p+wmc"}, {"ppz", "lpp_p+zmc"}}, false},
    {"p_habs", {{"lpp_p", "lpp_p+rok"}}, false},
    {"p_ukalk", {{"lpp_p", "lpp_p"}}, false},
    {"p_f", {{"lpp", "lpp"}, {"lmc", "mc+lpp_p"}}, false},
    {"p_fs", {{"lpp", "lpp"}, {"lmc", "dpm+mc+lpp_p"}}, false},
    {"p_fs1", {{"lmc", "mc+lpp_p"}}, false},
    {"p_f8", {{"lpp_p", "lpp_p+z_rmc+nr_w"}, {"kas", "kas"}, {"lpp", "lpp"}}, false},
    {"p_doda", {{"lpp_d", "lpp_d"}, {"lpp_p", "lpp_p+lpp_d"}}, false},
    {"p_dod", {{"lpp", "lpp"}, {"zrmc", "z_rmc+dtos(data_w)"}}, false},
    {"ppk_dok", {{"lpp", "lpp"}, {"lpp_p", "lpp_p+dtos(data)"}, {"typ", "typ+lpp_p+dtos(data)"}}, false},
    {"ppk_buf", {{"lpp", "lpp"}, {"rmc", "rmc"}}, false},
    {"ppk_bufa", {{"lpp", "lpp"}, {"lpp_p", "lpp_p+typ+rmc"}, {"lpp_b", "lpp_b+lpp_p+typ+rmc"}}, false},
    {"ppk_zap", {{"lpp", "lpp"}, {"rmc_z", "rmc_z"}, {"rmc_d", "rmc_d"}}, false},
    {"p_poz", {{"lpp", "lpp"}, {"ppp", "lpp_p"}}, false},
    {"p_poza", {{"lpp", "lpp_z+zmc"}}, false},
    {"p_c", {{"lpp", "lpp"}, {"lmc", "mc+rodz+lpp_p"}, {"mcl", "lpp_p+rodz+mc"}}, false},
    {"p_n", {{"lpp", "lpp"}, {"lmc", "lpp_p+dtos(od)"}}, false},
    {"p_up", {{"lpp", "lpp"}, {"prc", "lpp_p"}, {"naz", "upper(p13)"}}, false},
    {"p_um", {{"lpp", "lpp"}, {"prc", "lpp_up"}}, false},
    {"p_uw", {{"lpp", "lpp"}, {"prc", "lpp_up+lpp_um"}}, false},
    {"p_ug", {{"lpp", "lpp"}, {"prc", "lpp_up+lpp_um"}}, false},
    {"p_uz", {{"lpp", "lpp"}, {"prc", "lpp_up+lpp_um"}}, false},
    {"p_us", {{"lpp", "lpp"}, {"pim", "im"}, {"lpp_up", "lpp_up"}}, false},
    {"p_work", {{"lpp", "lpp"}, {"prc", "lpp_p+dtos(okres_od)"}}, false},
    {"p_ud", {{"prc", "snazw+lpp_up+lpp_um+sdata"}}, false},
    {"p_udz", {{"prc", "snazw+lpp_up+lpp_um+sdata"}}, false},
    {"p_zlec", {{"lpp", "lpp"}, {"rmc", "rmc+lpp_p"}}, false},
    {"p_de_wyn", {{"lpp", "lpp"}, {"rmc", "rmc+lpp_p+kraj_kod"}, {"lpp_p", "lpp_p+rmc+kraj_kod"}}, false},
    {"p_fro", {{"lpp", "lpp"}, {"ppp", "rmc+lpp_p"}, {"prc", "lpp_p+rmc"}}, false},
    {"p_8c", {{"lpw", "lpp_up+lpp_wyp+dtos(data)"}}, false},
    {"p_8cw", {{"lpp", "lpp"}}, false},
    {"p_fpar", {{"rmc", "rmc"}}, false},
    {"p_snp", {{"rmc", "lpp_p+dtos(od_daty)"}}, false},
    {"p_emeryt", {{"rmc", "lpp_p+dtos(od_daty)"}}, false},
    {"p_hour", {{"rmc", "lpp_p+descend(rmc)"}}, false},
    {"p_lo", {{"lpp_p", "lpp_p+rmc+dzien"}}, false},
    {"p_hard", {{"lpp", "lpp"}}, false},
    {"p_hwyk", {{"lpp", "lpp"}, {"prc", "lpp_p+dtos(data_od)"}}, false},
    {"p_kald", {{"lpp", "lpp_p"}}, false},
    {"pl_kraj", {{"lpp", "lpp"}}, false},
    {"pl_eur", {{"lpp", "lpp"}, {"zmc", "lpp_p+zmc+lpp_kr"}, {"wmc", "lpp_p+wmc+lpp_kr"}, {"rmc", "zmc+lpp_kr"}}, false},
    {"pl_183", {{"lpp", "lpp"}, {"prmc", "lpp_p+rmc+kraj_kod"}, {"rmcp", "rmc+lpp_p+kraj_kod"}}, false},
    {"pl_bud", {{"lpp", "lpp"}, {"Kraj", "Kraj"}}, false},
    {"p_11dod", {{"lpp", "lpp"}, {"rok", "rok+up+lpp_p"}, {"prc", "up+lpp_p+rok"}}, false},
    {"p_11ins", {{"lpp", "lpp"}, {"prc", "up+lpp_p"}}, false},
    {"tabele", {{"dat", "dtos(dataod)"}}, false},
    {"wspolnik", {{"lpo", "lpp_o"}}, false},
  };
  return catalogue;
}

const std::vector<CatalogueEntry>& stepIndexes() {
  // Shared by ksef_bz and ksef_bs, each of which gets its own copy, so a tag added here reaches
  // both tables.
  static const std::vector<TagDef> invoices{{"dat", "data_p1"}, {"lpp", "lpp"}, {"kkk", "is_k"}, {"ksef", "nr_ksef"}};
  static const std::vector<TagDef> invoiceLines{{"lpf", "lppf+str(lp,4,0)"}, {"lpp", "lpp"}};
  // These entries leave out the flag that the firm catalogue spells out, so it takes its default.
  static const std::vector<CatalogueEntry> tables{
      {"sme_ewi", {{"lpp", "lpp"}, {"ds", "ds"}}},
      {"sme_zw", {{"rmc", "rmc"}}},
      {"uwagi", {{"lpp", "modul+lpp"}}},
      {"ksef_bz", invoices},
      {"ksef_bza", invoiceLines},
      {"ksef_bzb", {{"lpf", "lppf+dekret+kas"}, {"kas", "kas"}}},
      {"ksef_nip", {{"nip", "nip"}}},
      {"ksef_bs", invoices},
      {"ksef_bsa", invoiceLines},
  };
  return tables;
}

// Looks the name up exactly as the lists spell it: case counts, and an added file extension would
// not match. The reference points into static data, so a caller may keep it for as long as the
// program runs.
const std::vector<TagDef>& firmTags(std::string_view table) {
  // The lambda runs on the first call only. Both lists are complete before this map is, so at
  // program end the map is destroyed before the entries it points to.
  static const auto byTable = [] {
    // std::less<> lets find() compare a string_view with the stored names directly, with no
    // temporary string for each lookup. The values are pointers, so the tag lists are not copied.
    std::map<std::string, const std::vector<TagDef>*, std::less<>> m;
    // The loop variable has to be a reference: with a copy, the stored address would point to an
    // entry that is gone after the iteration.
    for (const auto& e : firmCatalogue()) m[e.table] = &e.tags;
    // Runs second, so a table named in both lists would silently take its tags from here. At
    // present the two lists have no name in common.
    for (const auto& e : stepIndexes()) m[e.table] = &e.tags;
    return m;
  }();
  auto it = byTable.find(table);
  // An unknown name is an exception, not an empty list, so a misspelt table cannot pass for one
  // without indexes.
  if (it == byTable.end()) throw std::out_of_range("no index tags for " + std::string(table));
  return *it->second;
}

}  // namespace steps
