// QOR's table layouts as the generator writes them, before any step of the
// 25.01 series. Beyond the fields the steps and indexes name, the layouts are
// ours: filler fields bring each table to the field count from which the
// steps' guards work out as in a real upgrade (docs/sample.md).
#include <map>
#include <set>

#include "platform/rt/text.h"
#include "sample/schema.h"
#include "steps/steps.h"

namespace sample::schema {

namespace {

// One table written as text, so that a layout change is an edit to one row of the arrays below.
// Nothing checks a row when it is compiled: the string is only taken apart when layoutOf runs, on
// the first call of firmLayouts or databaseLayouts.
struct Def {
  // The table's path without extension, with its folder where it has one, as in klient\klient. The
  // same spelling has to be used in the catalogue and in lookups, since names are compared
  // exactly.
  const char* name;
  // The number of fields the finished table has, not the number named in the string. ks_kor names
  // three fields and has a count of 30, so the rest is left to filler; ntx names two and has a
  // count of 2, so it needs none. No position in the string may lie above it.
  int count;
  // Entries split by semicolons: an optional @position counted from 1, the name, then the type
  // letter with width and decimals. In nazwy eight entries carry no position and v1 to v5 are
  // pinned at 11 to 15; with a count of 15 that leaves two places, 9 and 10, between s5 and v1.
  const char* fields;
};

// Tables of the firm folder with a layout of their own. The measured fields
// stand where their steps widen them: ks_fw nazwa_kli at 14, sam_dok firma at
// 26, sam_rej firma at 27, st_fn firma at 12, p_skld r1 at 16, p_fcfg pimp at 5,
// wspolnik adres_nrd at 15.
const Def kFirmDefs[] = {
    {"wersja", 6, "rok C4; qor C9; baza C10; ok C1; nr N5.2; wariant C3"},
    {"firma", 145, "ident C30; nazwa C80; ryczalt C1; nip C20; miasto C30; ulica C40"},
    {"ks_dok", 88,
     "lpp C10; tm C1; tk C1; datak D; typr C1; p35 C1; kwota1 N12.2; kwota2 N12.2; nr_ksef C36; ksef_serw C1; "
     "firma C80; adres C80; nip C20; ue C2; kli C2"},
    {"ntx", 2, "plik C12; ok L"},
    {"klient\\klient", 8, "nazwa_sk C40; nazwa_pl C120; miasto C30; symbol C10; nip C20"},
    {"ks_kor", 30, "lpp C10; kas C10; @30 tresc C30"},
    {"ks_kora", 8, "lpp C10; kas C10; lpp_sk C10"},
    {"ks_fw", 34,
     "termin D; d_vat D; d_spr D; kurs_qor N10.4; d_kurs D; d_qor D; @14 nazwa_kli C60; @34 nazwa_ban C30"},
    {"sam_dok", 30, "lpp C10; lpp_kss C10; data D; @26 firma C60; @29 adres C60"},
    {"sam_rej", 79, "lpp C10; rodzaj C1; cpn_t N2; rok_prod C4; @27 firma C60; @28 adres C60"},
    {"ks_auto", 21,
     "lpp C10; lpp_ksz C10; lpp_qor C10; nr_ksef C36; ksef_serw C1; data_z D; @7 nazwa_odb C30; "
     "@8 adres_odb C30"},
    {"p_uz", 24, "lpp C10; lpp_up C10; lpp_um C10"},
    {"v_oss", 47, "lpp C10; d_dost D; pczk_kod C2; rmc C6"},
    {"rk_dok", 24, "lpp C10; lpp_rkl C10; b_data D; strona C1; L_stan C1"},
    {"st_en", 61, "lpp C10; lpp_g C10; lpp_i C10; nip C20; data_zak D"},
    {"st_gn", 54, "lpp C10; data_l D; powody_l C60"},
    {"st_dok", 19, "lpp C10; lpp_g C10; rmc C6; tip C1"},
    {"st_fn", 14, "lpp C10; data D; nip C20; @12 firma C60; @13 adres C60"},
    {"wspolnik", 16, "lpp_o C10; nazwisko C40; @15 adres_nrd C8"},
    {"ks_mag", 8, "lpp C10; d_dok D; data D; nip C20; rodzaj C1"},
    {"mtua", 8, "lpp C10; lpp_mtu C10; sort C10; nip C20; typ C1"},
    {"p_us", 14, "lpp C10; im C20; lpp_up C10; kwota N12.2; ror N12.2; gotowka N12.2; fp N12.2"},
    {"p_pa", 65, "lpp C10; lpp_p C10; sort C4; p5 D; p6 D"},
    {"p_f", 232, "lpp C10; lpp_p C10; mc C2"},
    {"p_alu", 10, "lpp C10; lpp_p C10; typ C2; kwota N12.2"},
    {"p_n", 12, "lpp C10; lpp_p C10; od D; rmc C6; tzus C5; dr N3; dk N3; godz N6.2; kwota N12.2"},
    {"p_p", 8, "lpp C10; p7 C40"},
    {"p_um", 6, "lpp C10; lpp_up C10; ift C2; ift2 C2"},
    {"p_cals", 6, "lpp_k C10; mc N2; dr N2; dw C40"},
    {"p_up", 6, "lpp C10; lpp_p C10; p13 C40"},
    // Tables the steps touch outside the catalogue.
    {"inf_fir", 6, "lpp C10; nazwa C40; wartosc C60"},
    {"cpn", 5, "lpp C10; nazwa C40; stawka N10.2"},
    {"sme_ewi", 5, "lpp C10; ds C10; kwota N12.2"},
    {"sme_cfg", 4, "nazwa C40; wartosc C40"},
    {"sme_zw", 4, "rmc C6; kwota N12.2"},
    {"skl_52r", 4, "lpp C10; lpp_o C10; kwota N12.2"},
    {"p_ift", 6, "typ1 C2; t1 C2; typ2 C2; t2 C2; typ3 C2; t3 C2"},
    {"p_skld", 24,
     "lpp C10; @16 r1 C120; @17 r2 C120; @18 r3 C120; @19 r4 C120; @20 rs1 C120; @21 rs2 C120; @22 rs3 C120; "
     "@23 rs4 C120"},
    {"p_sklm", 15,
     "lpp C10; @7 fm1 C120; @8 fm2 C120; @9 fm3 C120; @10 fm4 C120; @11 fs1 C120; @12 fs2 C120; @13 fs3 C120; "
     "@14 fs4 C120"},
    {"p_fcfg", 6, "lpp C10; @5 pimp C120"},
    {"p_dat", 50, ""},
    {"uwagi", 3, "modul C10; lpp C20; tresc M"},
    {"v_data", 79, ""},
    {"ksef_p", 6, "lpp C10; nazwa C40"},
    {"ksef_bz", 8, "data_p1 D; lpp C10; is_k C1; nr_ksef C36; xml M"},
    {"ksef_bza", 6, "lppf C10; lp N4; lpp C10"},
    {"ksef_bzb", 6, "lppf C10; dekret C10; kas C10"},
    {"ksef_dat", 4, "data D; nr C10"},
    {"ksef_bs", 8, "data_p1 D; lpp C10; is_k C1; nr_ksef C36; xml M"},
    {"ksef_bsa", 6, "lppf C10; lp N4; lpp C10"},
    {"ksef_nip", 15,
     "@1 nip C10; mrl N10; tow N10; ubo N10; pal N10; lea N10; pzu N10; inn N10; mtp N10; mru N10; mtz N10; "
     "mag N10; sti N10; sts N10; oth N10"},
};

// Templates, reference tables and public tables of the database folder.
const Def kDatabaseDefs[] = {
    {"rnf_fir", 6, "lpp C10; nazwa C40; wartosc C60"},
    {"br_cfg", 4, "nazwa C40; wartosc C40"},
    {"data", 3, "data D; opis C40"},
    {"lic_ods", 4, "rok C4; stopa N6.2"},
    {"p_fmc", 4, "mc C2; opis C40"},
    {"p_kals", 5, "rok C4; mc N2; dr N2; dw C40"},
    {"p_kalw", 5, "rok C4; mc N2; dr N2; dw C40"},
    {"st_data", 3, "data D; opis C40"},
    {"st_limit", 3, "rok C4; kwota N12.2"},
    {"v_rok", 3, "rok C4; opis C40"},
    {"v_wystaw", 4, "lpp C10; nazwa C40"},
    {"wersje", 3, "wersja C10; opis C60"},
    {"p_fron_p", 4, "lpp C10; nazwa C40"},
    {"sme_lim", 3, "rok C4; kwota N12.2"},
    {"ue", 2, "kod C2; nazwa C40"},
    {"ods_tab", 3, "data D; stopa N6.2"},
    {"uopcje", 3, "nazwa C40; wartosc C40"},
    {"pt", 5, "lpp C10; nazwa C40; opis M; kat C10; data D"},
    {"wpit", 17, "lpp C10; pit C4; lpp_o C10; rmc C6; kw_zap N12.2; kw_ods N12.2"},
    // The station table: name, then durations by position (3 + k, 10 + k).
    {"nazwy", 15,
     "nazwa C20; opis C20; data D; s1 N10.2; s2 N10.2; s3 N10.2; s4 N10.2; s5 N10.2; @11 v1 N10.2; @12 v2 N10.2; "
     "@13 v3 N10.2; @14 v4 N10.2; @15 v5 N10.2"},
    // Reference tables the upgrade refreshes.
    {"wersja", 4, "rok C4; qor C9; baza C10; ok C1"},
    {"euro", 3, "data D; kurs N10.4"},
    {"ebc_euro", 3, "data D; kurs N10.4"},
    {"pity", 4, "rok C4; prog N12.2; stawka N6.2"},
    {"pl_min", 3, "rok C4; mc C2; kwota N12.2"},
    {"min_zus", 3, "rok C4; mc C2; kwota N12.2"},
    {"pl_ulga", 3, "rok C4; kwota N12.2"},
    {"st_ref", 3, "rok C4; stopa N6.2"},
    {"p_wolne", 2, "od_daty D; opis C40"},
    // The public index catalogue's tables of str\ and public\.
    {"pit_opp", 3, "krs C10; miasto C30; nazwa C60"},
    {"gus_m", 2, "nazwa C40; kod C7"},
    {"gus_w", 2, "nr_w C2; nazwa C40"},
    {"gus_p", 2, "nr_p C4; nazwa C40"},
    {"gus_g", 2, "nr_g C7; nazwa C40"},
    {"gus_d", 2, "nr_d C10; nazwa C40"},
    {"zawody", 2, "kod C6; nazwa C60"},
    {"zus_o", 2, "lpp C10; nazwa C40"},
    {"zus_m", 2, "lpp C10; nazwa C40"},
    {"us", 3, "lpp C10; us_m C40; kod C4"},
    {"wzorce", 3, "nazwa C40; plik C40; opis C40"},
    {"fpit", 8, "lpp C10; pit C4; nrfir C4; rmc C6; kw_zap N12.2; kw_odsetek N12.2"},
    {"qor_lpc", 4, "kp C2; nip C20; rmc C6"},
    {"z52_rok", 3, "nip C20; kwota N12.2"},
    {"pit_zap", 9, "lpp C10; lpp_f C10; lpp_w C10; data_z D; kwota_gl N12.2; odsetki N12.2; nrfir C4; lpp_o C10"},
    {"wf", 3, "lpp C10; lpp_o C10; nrfir C4"},
    {"own", 2, "lpp C10; nazwa C40"},
    {"fir_dok", 3, "nr C4; data C8; opis C40"},
    {"crm_vat", 4, "lpp C10; rmc C6; nrfir C4"},
    {"crm_jpk", 5, "lpp C10; rmc C6; nrfir C4; kas C10"},
    {"nip_list", 3, "ue C2; nip C20"},
    {"crm_vue", 4, "lpp C10; rmc C6; nrfir C4"},
    {"crm_p4r", 3, "lpp C10; nrfir C4"},
    {"crm_pit", 5, "lpp C10; rmc C6; nrfir C4; lpp_o C10"},
    {"crm_zua", 5, "lpp C10; rmc C6; nrfir C4; id_qor C10"},
    {"crm_rmc", 3, "modul C10; komp C20"},
    {"crm_p11", 5, "lpp C10; nrfir C4; lpp_p C10; lpp_upc C10"},
    {"crm_upc", 6, "lpp C10; lpp_g C10; lpp_l C10; lpp_p C10; k C1"},
    {"crm_12", 4, "lpp C10; nrfir C4; lpp_o C10"},
    {"crm_msg", 4, "lpp C10; id_o C10; ndata C14"},
    {"fak", 5, "lpp C10; nrfir0 N4; rf C2; nrdok C20"},
    {"faka", 3, "lpp C10; lppf C10"},
    {"workus", 3, "lpp C10; data C8"},
    {"reminder", 4, "lpp C10; usu C1; u_lpp C10"},
    {"mail_log", 3, "lpp C10; lpp_u C10"},
    {"e_lista", 3, "lpp C10; nr C10"},
    {"limity", 3, "nip C20; nrfir C4"},
    {"firmy", 3, "nr N4; vnr C10; nazwa C40"},
    {"puter", 3, "lpp C10; nazwa C40; opis M"},
    {"pit", 2, "lpp C10; kwota N12.2"},
};

// Parses the string anew on each call, which is why both lists below are built once and kept.
Layout layoutOf(const Def& d) { return Layout{d.name, d.count, parseFields(d.fields)}; }

// The key fields of the table's catalogue tags that the layout lacks, added loose.
void addKeyFields(Layout& layout, const std::vector<TagDef>& tags) {
  // Names already in the layout go in first, so a key field the Def declares keeps its own type,
  // width and position, whatever the tag's key would give it. The set then also stops a field that
  // several tags share from being added twice.
  std::set<std::string> have;
  for (const Placed& p : layout.fields) have.insert(p.def.name);
  for (const TagDef& t : tags) {
    // A key without a plus sign is a single term, and keyFields is told so. A key such as nip+rmc
    // is a joined one and passes false.
    const bool lone = t.key.find('+') == std::string::npos;
    // insert reports through second whether the name was new, so the test and the record of it are
    // one step. Position 0 marks a field as loose, with no fixed place in the table.
    for (const db::FieldDef& f : keyFields(t.key, lone))
      if (have.insert(f.name).second) layout.fields.push_back(Placed{0, f});
  }
}

}  // namespace

// Joins two sources: the Defs above and the index catalogue of the firm folder, so that each table
// of the catalogue has a layout and its key fields are present. The list is built on the first
// call and lives until the program ends, so references and pointers into it stay valid.
const std::vector<Layout>& firmLayouts() {
  static const std::vector<Layout> layouts = [] {
    // Keyed by table name for the merge only. The map sorts by name, which is not the order the
    // tables are wanted in, so the result is laid out separately afterwards.
    std::map<std::string, Layout, std::less<>> own;
    for (const Def& d : kFirmDefs) own.emplace(d.name, layoutOf(d));
    // Has to finish before the ordering below, because take copies the layouts: key fields added
    // later would not reach the copy.
    for (const steps::CatalogueEntry& e : steps::firmCatalogue()) {
      auto it = own.find(e.table);
      // A catalogue table without a Def gets a layout made of its key fields alone. Once stored it
      // is found like the others, so a second catalogue entry for the same table would take the
      // other branch and only add what is still lacking.
      if (it == own.end()) {
        Layout l{e.table, 0, {}};
        addKeyFields(l, e.tags);
        // Three fields more than the keys need: a table whose tags use two fields gets a count of
        // 5. The count must be taken after addKeyFields, as the list is empty before it.
        l.count = static_cast<int>(l.fields.size()) + 3;
        it = own.emplace(e.table, l).first;
      } else {
        // The count stays as the Def gives it, so added key fields use up places that filler would
        // have had. When a tag gains a field, check that the Def's count still has room for it.
        addKeyFields(it->second, e.tags);
      }
    }
    // The order of the result is settled by the three passes below: five fixed tables, then the
    // catalogue's order, then the Defs not yet taken, in array order.
    std::vector<Layout> out;
    std::set<std::string, std::less<>> done;
    auto take = [&](const std::string& name) {
      // A table named by more than one pass stays at its first place. at would throw on an unknown
      // name, but the catalogue's tables and the Defs were all put into own above.
      if (done.insert(name).second) out.push_back(own.at(name));
    };
    // These five have to keep their rows in kFirmDefs: without one, and without a catalogue entry,
    // at throws and the list cannot be built.
    for (const char* first : {"wersja", "firma", "ks_dok", "ntx", "klient\\klient"}) take(first);
    for (const steps::CatalogueEntry& e : steps::firmCatalogue()) take(e.table);
    // Picks up the tables that have a Def but no catalogue entry; without this pass they would be
    // missing from the list.
    for (const Def& d : kFirmDefs) take(d.name);
    return out;
  }();
  return layouts;
}

// Unlike firmLayouts this takes the Defs as they are, in array order, with no catalogue merged in.
// A field that an index of these tables needs must therefore be written in the Def itself.
const std::vector<Layout>& databaseLayouts() {
  static const std::vector<Layout> layouts = [] {
    std::vector<Layout> out;
    for (const Def& d : kDatabaseDefs) out.push_back(layoutOf(d));
    return out;
  }();
  return layouts;
}

// Matches the exact name, case and folder included, and gives null when there is none, so callers
// must test the result. The list matters: wersja is in both, with 6 fields for the firm and 4 for
// the database folder. The pointer leads into the vector passed in and is good only as long as
// that vector lives unchanged.
const Layout* findLayout(const std::vector<Layout>& layouts, std::string_view name) {
  for (const Layout& l : layouts)
    if (l.name == name) return &l;
  return nullptr;
}

}  // namespace sample::schema
