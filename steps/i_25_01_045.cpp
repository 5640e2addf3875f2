// KSeF and currency data of the ledger's side tables: wider names in sam_dok
// and sam_rej, new fields of ks_fw, p_uz and ks_auto, "U" documents of ks_dok
// turned into "Z", ks_fw's new fields filled from its own rows and ks_auto's
// from the documents it links. Every measure is taken before any change. A
// guard tells whether its table's widening is still to come; the new fields
// go into any table that lacks one of them, whatever its guard says, since
// the fills below write into them.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "platform/rt/date.h"
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

struct Measures {
  int samDokFirma;
  int samRejFirma;
  int autoFields;
  int fwNazwaKli;
};

Measures measure(const std::string& cFirm) {
  Measures m{};
  m.samDokFirma = frame::fieldLength(cFirm, "sam_dok.dbf", "ksd", "firma");
  m.samRejFirma = frame::fieldLength(cFirm, "sam_rej.dbf", "kss", "firma");
  m.autoFields = frame::fieldCount(cFirm, "ks_auto.dbf", "mag");
  m.fwNazwaKli = frame::fieldLength(cFirm, "ks_fw.dbf", "fw", "nazwa_kli");
  frame::fieldCount(cFirm, "p_uz.dbf", "uz");  // only that it opens
  return m;
}

const db::Structure kFwFields{{"IL_TER", 'N', 5, 0},
                              {"DATA_VAT", 'D', 8, 0},
                              {"D_KURS_QOR", 'D', 8, 0},
                              {"D_KURS_VAT", 'D', 8, 0},
                              {"F_kURS", 'N', 10, 4}};
const db::Structure kAutoFields{{"NR_KSEFZ", 'C', 36, 0}, {"FIR_S", 'C', 80, 0}, {"ADR_S", 'C', 80, 0},
                                {"NIP_S", 'C', 20, 0},    {"UE_S", 'C', 2, 0},   {"FIR_Z", 'C', 80, 0},
                                {"ADR_Z", 'C', 80, 0},    {"NIP_Z", 'C', 20, 0}, {"UE_Z", 'C', 2, 0},
                                {"LPP_KLIS", 'C', 2, 0},  {"LPP_KLIZ", 'C', 2, 0}};

// Whether dir + file lacks one of fields (names compared without regard to case).
bool lacksAny(const std::string& cFirm, std::string_view file, std::string_view alias, const db::Structure& fields) {
  db::WorkArea& a = frame::open(cFirm, file, alias);
  const bool lacks =
      std::any_of(fields.begin(), fields.end(), [&](const db::FieldDef& f) { return !a.fieldPos(f.name); });
  ZAMKNIJ(std::string(alias));
  return lacks;
}

// The new fields of a table that lacks one of them; the widening planned
// only while its guard says it is still to come, and applied in the same
// rebuild (a table that has every field is not rebuilt for it).
void addWithWidening(const std::string& cFirm, std::string_view file, std::string_view alias,
                     const db::Structure& fields, bool widen, const std::vector<frame::Widening>& widening) {
  if (!lacksAny(cFirm, file, alias, fields)) return;
  const LengthChanges lengths = widen ? frame::widenings(cFirm, file, alias, widening) : LengthChanges{};
  frame::addFields(cFirm, file, fields, std::nullopt, lengths);
}

// A "U" document becomes a "Z" one whose second amount is its first.
void convertUDocuments(const std::string& cFirm) {
  db::WorkArea& dok = frame::open(cFirm, "ks_dok.dbf", "dok");
  for (dok.goTop(); !dok.eof(); dok.skip()) {
    if (!rt::textEquals(dok.get("tk").text(), "U")) continue;
    dok.put("tk", rt::Value("Z"));
    dok.put("kwota2", dok.get("kwota1"));
  }
  ZAMKNIJ("dok");
}

// Days from the VAT date to the due date, never below 0. A row without one of
// the two dates has no such span: 0, where the plain difference would count
// from the start of the calendar and fit no field.
int daysToPay(rt::Date termin, rt::Date dVat) {
  if (termin.empty() || dVat.empty()) return 0;
  return std::max(termin - dVat, 0);
}

// Rows that have a data_vat were filled before and stay as they are.
void fillForeignCurrencyRows(const std::string& cFirm) {
  db::WorkArea& fw = frame::open(cFirm, "ks_fw.dbf", "fw");
  for (fw.goTop(); !fw.eof(); fw.skip()) {
    if (!fw.get("data_vat").date().empty()) continue;
    fw.put("il_ter", rt::Value(daysToPay(fw.get("termin").date(), fw.get("d_vat").date())));
    fw.put("data_vat", fw.get("d_spr"));
    fw.put("f_kurs", fw.get("kurs_qor"));
    fw.put("d_kurs_qor", fw.get("d_kurs"));
    fw.put("d_kurs_vat", fw.get("d_kurs"));
  }
  ZAMKNIJ("fw");
}

void copyFields(db::WorkArea& from, db::WorkArea& to,
                std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  for (const auto& [source, target] : fields) to.put(target, from.get(source));
}

// Each ks_auto row takes the buyer's side from the document its lpp_ksz names
// and the seller's side from the one its lpp_qor names; a link that finds no
// document leaves that side as it was.
void fillAutoFromDocuments(const std::string& cFirm) {
  db::WorkArea& dok = frame::open(cFirm, "ks_dok.dbf", "dok", "lpp");
  db::WorkArea& mag = frame::open(cFirm, "ks_auto.dbf", "mag", "lpp");
  for (mag.goTop(); !mag.eof(); mag.skip()) {
    if (dok.seek(mag.get("lpp_ksz"), false))
      copyFields(dok, mag, {{"nr_ksef", "nr_ksefz"}, {"firma", "fir_z"}, {"adres", "adr_z"}, {"nip", "nip_z"},
                            {"ue", "ue_z"}, {"kli", "lpp_kliz"}});
    if (dok.seek(mag.get("lpp_qor"), false))
      copyFields(dok, mag, {{"nr_ksef", "nr_ksef"}, {"ksef_serw", "ksef_serw"}, {"firma", "fir_s"}, {"adres", "adr_s"},
                            {"nip", "nip_s"}, {"ue", "ue_s"}, {"kli", "lpp_klis"}});
  }
  ZAMKNIJ("dok");
  ZAMKNIJ("mag");
}

}  // namespace

bool I_25_01_045(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("045", cFirm, cVersion, [&] {
    const Measures m = measure(cFirm);
    // The widened fields are known by their place in QOR's layout: a widening
    // never shortens one nor changes its type.
    if (m.samDokFirma < 80)
      frame::widenFields(cFirm, "sam_dok.dbf",
                         frame::widenings(cFirm, "sam_dok.dbf", "ksd", {{{}, 26, 80}, {{}, 29, 80}}));
    if (m.samRejFirma < 80)
      frame::widenFields(cFirm, "sam_rej.dbf",
                         frame::widenings(cFirm, "sam_rej.dbf", "kss", {{{}, 27, 80}, {{}, 28, 80}}));
    addWithWidening(cFirm, "ks_fw.dbf", "fw", kFwFields, m.fwNazwaKli < 80, {{{}, 14, 80}, {{}, 34, 40}});
    frame::addFields(cFirm, "p_uz.dbf", {{"komornik", 'N', 10, 2}});
    convertUDocuments(cFirm);
    addWithWidening(cFirm, "ks_auto.dbf", "mag", kAutoFields, m.autoFields < 32, {{{}, 7, 40}, {{}, 8, 40}});
    fillForeignCurrencyRows(cFirm);
    for (const char* table : {"sam_dok", "sam_rej", "ks_dok", "ks_auto", "ks_fw", "p_uz"})
      frame::rebuildTags(cFirm, table);
    fillAutoFromDocuments(cFirm);
  });
}

}  // namespace steps
