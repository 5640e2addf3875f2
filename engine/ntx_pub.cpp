// The shared index catalogue: every index file of the tables all firms share,
// built anew from a fixed list, and the one-time repair of the shared tax
// tables (duplicate rows, payment totals, payment links).
#include <cmath>

#include "dialogs/dialogs.h"
#include "engine/database.h"
#include "engine/detail.h"
#include "engine/settings.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"

using namespace rt::literals;
using engine_detail::openTable;
using engine_detail::textOf;

namespace engine {

namespace {

constexpr std::string_view kStr = "str\\";
constexpr std::string_view kPublic = "public\\";

}  // namespace

// The catalogue's order; a bar of 15 moved 18 times.
const std::vector<SharedIndexBuild>& sharedIndexesInCatalogueOrder() {
  static const std::vector<SharedIndexBuild> order = [] {
    std::vector<SharedIndexBuild> o;
    for (int e = 1; e <= 43; ++e) {
      int n = 0;
      if (e == 16 || e == 19 || e == 20 || e == 21 || e == 22 || e == 24 || (e >= 28 && e <= 37)) n = 1;
      if (e == 27) n = 2;
      o.push_back({e, n});
    }
    return o;
  }();
  return order;
}

// velmarch's own order, moved 19 times. pit_opp (entry 2) keeps its place
// after min_zus: velmarch deletes str\*.cdx like qorsetup, and leaving that
// table without its index would hand QOR a table it cannot search. A
// database without the table has nothing to index there, and its missing
// table must not cost every other shared index.
const std::vector<SharedIndexBuild>& sharedIndexesInVelmarchOrder() {
  static const std::vector<SharedIndexBuild> order{
      {1, 0},  {2, 0, true},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},  {8, 0},  {9, 0},  {10, 0}, {11, 0},
      {12, 0}, {14, 0}, {15, 0}, {13, 0}, {16, 1}, {17, 0}, {19, 0}, {18, 1}, {24, 1}, {20, 1}, {21, 1},
      {22, 1}, {23, 1}, {25, 0}, {26, 0}, {27, 2}, {29, 1}, {28, 1}, {30, 1}, {31, 1}, {32, 1}, {33, 1},
      {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 0}, {39, 0}, {40, 0}, {41, 0}, {42, 0}, {43, 0},
  };
  return order;
}

namespace {

void deleteSharedIndexes(const std::string& cBaza) {
  DEL_KAT(cBaza + "public\\", "*.cdx");
  DEL_KAT(cBaza + "str\\", "*.cdx");
  DEL_KAT(cBaza + "pit\\", "*.cdx");
}

// Counts the rows a payment pass visits and moves the progress window once
// per 100: qorsetup before rows 1, 101, ..., velmarch after rows 100, 200, ...
class RowProgress {
 public:
  RowProgress(double rows, std::string_view caption) { LICZNIK_RESTART(rows / 100, caption); }
  void before() {
    if (!settings().paymentProgressAfterRow && count_ % 100 == 0) LICZNIK_STEP();
  }
  void after() {
    ++count_;
    if (settings().paymentProgressAfterRow && count_ % 100 == 0) LICZNIK_STEP();
  }

 private:
  long count_ = 0;
};

std::string keyOf(db::WorkArea& a, std::initializer_list<std::string_view> fields) {
  std::string key;
  for (std::string_view f : fields) key += a.get(f).text();
  return key;
}

// Of each run of rows with the same key in the tag's order, the first stays
// and the others are marked deleted.
void markDuplicates(const std::string& pub, std::string_view table, std::string_view alias, const std::string& tag,
                    std::initializer_list<std::string_view> fields) {
  db::WorkArea& a = openTable(pub, table, alias, tag);
  std::string kept;
  bool first = true;
  for (a.goTop(); !a.eof(); a.skip()) {
    const std::string key = keyOf(a, fields);
    if (!first && key == kept) {
      a.deleteRecord();
    } else {
      kept = key;
      first = false;
    }
  }
  ZAMKNIJ(std::string(alias));
}

// The totals of each row of the table from the payments linked to it.
// linkToFirm: the payments also take the row's firm number.
void sumPayments(const std::string& pub, std::string_view table, std::string_view alias, const std::string& tag,
                 std::string_view link, std::string_view paidField, std::string_view interestField,
                 std::string_view caption, bool linkToFirm) {
  db::WorkArea& rows = openTable(pub, table, alias);
  db::WorkArea& pz = openTable(pub, "pit_zap.dbf", "pz", tag);
  RowProgress progress(rows.recCount(), caption);
  for (rows.goTop(); !rows.eof(); rows.skip()) {
    progress.before();
    const rt::Value lpp = rows.get("lpp");
    double paid = 0, interest = 0;
    pz.seek(lpp);
    for (; !pz.eof() && pz.get(link).text() == lpp.text(); pz.skip()) {
      const double amount = pz.get("kwota_gl").num(), part = pz.get("odsetki").num();
      paid += amount - part;
      interest += part;
      if (linkToFirm && !(pz.get("nrfir") == rows.get("nrfir"))) pz.put("nrfir", rows.get("nrfir"));
    }
    rows.put(paidField, paid);
    rows.put(interestField, interest);
    progress.after();
  }
  ZAMKNIJ(std::string(alias));
  ZAMKNIJ("pz");
}

// Each payment's firm number (and, through wpit.dbf, its lpp_o) from the row it pays.
void linkPayments(const std::string& pub) {
  db::WorkArea& wf = openTable(pub, "wf.dbf", "wf", "wf");
  db::WorkArea& pf = openTable(pub, "fpit.dbf", "pf", "lpp");
  db::WorkArea& pw = openTable(pub, "wpit.dbf", "pw", "lpp");
  db::WorkArea& pz = openTable(pub, "pit_zap.dbf", "pz");
  RowProgress progress(pz.recCount(), " Sumowanie zapłat (3)..."_852);
  for (pz.goTop(); !pz.eof(); pz.skip()) {
    progress.before();
    const rt::Value toW = pz.get("lpp_w"), toF = pz.get("lpp_f");
    if (!rt::isEmpty(toW)) {
      if (pw.seek(toW) && wf.seek(pw.get("lpp_o"))) {
        pz.put("lpp_o", pw.get("lpp_o"));
        pz.put("nrfir", wf.get("nrfir"));
      }
    } else if (!rt::isEmpty(toF) && pf.seek(toF)) {
      pz.put("nrfir", pf.get("nrfir"));
    }
    progress.after();
  }
  for (const char* alias : {"wf", "pf", "pw", "pz"}) ZAMKNIJ(alias);
}

void repairTaxTables(const std::string& cBaza) {
  const std::string pub = cBaza + "public\\";
  engine_detail::DeletedRows hidden(true);
  markDuplicates(pub, "fpit.dbf", "pf", "rmc", {"pit", "rmc", "nrfir"});
  markDuplicates(pub, "wpit.dbf", "pw", "nrw", {"pit", "lpp_o", "rmc"});
  sumPayments(pub, "wpit.dbf", "pw", "lpw", "lpp_w", "kw_zap", "kw_ods", "Sumowanie zapłat (1)..."_852, false);
  sumPayments(pub, "fpit.dbf", "pf", "lpf", "lpp_f", "kw_zap", "kw_odsetek", " Sumowanie zapłat (2)..."_852, true);
  linkPayments(pub);
}

}  // namespace

const std::vector<PublicIndex>& publicCatalogue() {
  static const std::vector<PublicIndex> catalogue{
      {kStr, "min_zus", {{"rmc", "rok+mc"}}},
      {kStr, "pit_opp", {{"krs", "krs"}, {"naz", "left(miasto,15)"}}},
      {kStr, "euro", {{"dat", "dtos(data)"}}},
      {kStr, "ebc_euro", {{"dat", "data"}}},
      {kStr, "gus_m", {{"ntx", "nazwa"}}},
      {kStr, "gus_w", {{"ntx", "nr_w"}}},
      {kStr, "gus_p", {{"ntx", "nr_p"}}},
      {kStr, "gus_g", {{"ntx", "nr_g"}}},
      {kStr, "gus_d", {{"ntx", "nr_d"}}},
      {kStr, "zawody", {{"kod", "kod"}}},
      {kStr, "zus_o", {{"lpp", "lpp"}}},
      {kStr, "zus_m", {{"lpp", "lpp"}}},
      {kStr, "p_wolne", {{"dat", "od_daty"}}},
      {kStr, "us", {{"lpp", "lpp"}, {"naz", "us_m"}}},
      {kStr, "ods_tab", {{"dat", "data"}}},
      {kStr, "wzorce", {{"lpp", "nazwa+plik"}}, true},
      {kPublic, "fpit", {{"lpp", "lpp"}, {"nrf", "pit+nrfir+rmc"}, {"rmc", "pit+rmc+nrfir"}}},
      {kPublic, "qor_lpc", {{"nip", "kp+nip+rmc"}}},
      {kPublic, "z52_rok", {{"nip", "nip"}}, true},
      {kPublic,
       "pit_zap",
       {{"lpp", "lpp"}, {"lpf", "lpp_f+dtos(data_z)"}, {"lpw", "lpp_w+dtos(data_z)"}, {"dat", "dtos(data_z)"}}},
      {kPublic, "wpit", {{"lpp", "lpp"}, {"nrw", "pit+lpp_o+rmc"}, {"rmc", "pit+rmc+lpp_o"}}},
      {kPublic, "wf", {{"lpp", "lpp"}, {"wf", "lpp_o+nrfir"}, {"fw", "nrfir+lpp_o"}}},
      {kPublic, "own", {{"lpp", "lpp"}}},
      {kPublic, "fir_dok", {{"lpp", "nr+data"}}},
      {kPublic, "crm_vat", {{"lpp", "lpp"}, {"nrf", "rmc+nrfir"}}},
      {kPublic, "crm_jpk", {{"lpp", "lpp"}, {"nrf", "rmc+nrfir"}, {"kas", "kas"}}},
      {kPublic, "nip_list", {{"nip", "ue+nip"}}},
      {kPublic, "crm_vue", {{"lpp", "lpp"}, {"nrf", "rmc+nrfir"}}},
      {kPublic, "crm_p4r", {{"lpp", "lpp"}, {"nrf", "nrfir"}}},
      {kPublic, "crm_pit", {{"lpp", "lpp"}, {"nrf", "rmc+nrfir+lpp_o"}}},
      {kPublic, "crm_zua", {{"lpp", "lpp"}, {"nrf", "rmc+nrfir+id_qor"}}},
      {kPublic, "crm_rmc", {{"rmc", "modul+komp"}}},
      {kPublic, "crm_p11", {{"lpp", "lpp"}, {"nrf", "nrfir+lpp_p"}, {"upc", "lpp_upc"}}},
      {kPublic, "crm_upc", {{"lpp", "lpp"}, {"glp", "lpp_g+lpp_l+lpp_p"}, {"k", "k"}}},
      {kPublic, "crm_12", {{"lpp", "lpp"}, {"nrf", "nrfir+lpp_o"}}},
      {kPublic, "crm_msg", {{"lpp", "lpp"}, {"odb", "id_o+ndata"}}},
      {kPublic, "fak", {{"lpp", "lpp"}, {"fdk", "str(nrfir0,4,0)+rf+nrdok"}}},
      {kPublic, "faka", {{"lpp", "lpp"}, {"lpf", "lppf"}}},
      {kPublic, "workus", {{"lpp", "lpp+data"}}},
      {kPublic, "reminder", {{"lpp", "lpp"}, {"usu", "usu"}, {"ulpp", "u_lpp"}}},
      {kPublic, "mail_log", {{"lpp", "lpp"}, {"lpu", "lpp_u"}}},
      {kPublic, "e_lista", {{"lpp", "lpp"}, {"nr", "nr"}}},
      {kPublic, "limity", {{"nip", "nip+nrfir"}}},
  };
  return catalogue;
}

std::vector<std::string> NTX_PUB(const std::string& cBaza, bool indexesOnly) {
  deleteSharedIndexes(cBaza);
  LICZNIK_RESTART(15, "Tworzenie indeksów..."_852);
  std::vector<std::string> failed;
  const auto& catalogue = publicCatalogue();
  for (const SharedIndexBuild& s : settings().sharedIndexOrder()) {
    const PublicIndex& e = catalogue[static_cast<std::size_t>(s.entry - 1)];
    const std::string path = cBaza + std::string(e.folder) + std::string(e.table);
    if (!(e.onlyWhenPresent || s.onlyWhenPresent) || TABLE_EXISTS(path + ".dbf")) {
      if (INDEXON(path, e.tags) != kIndexDone) failed.push_back(std::string(e.folder) + std::string(e.table));
    }
    for (int n = 0; n < s.advances; ++n) LICZNIK_STEP();
  }
  // One shared table without its index would be searched wrongly by QOR: none keeps one.
  if (!failed.empty()) {
    deleteSharedIndexes(cBaza);
    return failed;
  }
  if (!indexesOnly) repairTaxTables(cBaza);
  return failed;
}

}  // namespace engine
