// The VAT-rate rows that QOR keeps per document in table ptu (tag "lpg" over
// plik + lpp_g + kor): reading them, and cancelling them with a document of vz.
#include <string>

#include "domain/domain.h"
#include "domain/internal.h"
#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"

using namespace rt::literals;

namespace {

// The open table under alias; a runtime error and null when it is not open.
db::WorkArea* tableOf(std::string_view alias, std::string_view operation) {
  return domain_internal::openTable(alias, operation, "Tabela nie jest otwarta: "_852);
}

// Joins the fields in the order of the "lpg" tag, so the result can be compared with the key that
// was sought.
std::string rowKey(db::WorkArea& ptu) {
  return ptu.get(std::string_view("plik")).text() + ptu.get(std::string_view("lpp_g")).text() +
         ptu.get(std::string_view("kor")).text();
}

// Puts the caller's selected area and the controlling tag of ptu back on every exit.
class SelectionGuard {
 public:
  // The caller's area is remembered by alias; if none is selected the alias stays empty and the
  // destructor selects nothing.
  explicit SelectionGuard(db::WorkArea& ptu) : ptu_(ptu), tag_(ptu.order()) {
    if (db::WorkArea* c = db::current()) alias_ = c->alias();
  }
  ~SelectionGuard() {
    ptu_.setOrder(tag_);
    if (!alias_.empty()) db::select(alias_);
  }
  // A copy would restore the tag and the area a second time, at a moment of its own.
  SelectionGuard(const SelectionGuard&) = delete;
  SelectionGuard& operator=(const SelectionGuard&) = delete;

 private:
  db::WorkArea& ptu_;
  std::string tag_;
  std::string alias_;
};

}  // namespace

// Returns the live rows of one document: kind, number and flag must match, kas must not be "T",
// and at least one of p1 and p2 must be filled. An empty list also follows a wrong identifier type
// or an unopened table, after the error has been raised.
std::vector<VatRow> WEZ_STAWKI(const rt::Value& document, std::string_view kind, std::optional<std::string> flag) {
  std::vector<VatRow> rows;
  if (!document.isNumber() && !document.isText()) {
    rt::raiseError(rt::kErrDataType, std::string("Identyfikator dokumentu nie jest tekstem ani liczbą"_852),
                   "WEZ_STAWKI", {}, 0, false, true, rt::Array{document});
    return rows;
  }
  // A number is padded to ten digits, 15 becoming "0000000015"; a text is used as it stands.
  const std::string doc = document.isNumber() ? rt::strZero(document.num(), 10) : document.text();
  const std::string key = std::string(kind) + doc + flag.value_or("N");
  db::WorkArea* table = tableOf("ptu", "WEZ_STAWKI");
  if (!table) return rows;
  db::WorkArea& ptu = *table;
  // Must come before the two lines below, since it records the area and tag they change.
  SelectionGuard guard(ptu);
  db::select("ptu");
  ptu.setOrder("lpg");

  if (!NRV_SIK(rt::Value(key))) return rows;
  // Rows with the same key lie next to each other under the tag, so the first different key ends
  // the document.
  for (; !ptu.eof() && rt::textEquals(rowKey(ptu), key); ptu.skip()) {
    if (ptu.get(std::string_view("kas")).text() == "T") continue;
    VatRow r;
    r.p1 = ptu.get(std::string_view("p1")).text();
    r.p2 = ptu.get(std::string_view("p2")).text();
    if (rt::isBlank(r.p1) && rt::isBlank(r.p2)) continue;
    r.document = doc;
    r.lpp = ptu.get(std::string_view("lpp")).text();
    r.kn = ptu.get(std::string_view("Kn")).num();
    r.kb = ptu.get(std::string_view("Kb")).num();
    r.kv = ptu.get(std::string_view("Kv")).num();
    rows.push_back(std::move(r));
  }
  return rows;
}

// Works on the current record of vz and expects "lpg" to be the tag in force on ptu, as it does
// not select one. It leaves vz selected instead of restoring the caller's area.
void USUN_VZ() {
  db::WorkArea* vzTable = tableOf("vz", "USUN_VZ");
  // ptu is looked up only once vz is found, so one call reports at most one unopened table.
  // Nothing is changed unless both are open.
  db::WorkArea* ptuTable = vzTable ? tableOf("ptu", "USUN_VZ") : nullptr;
  if (!ptuTable) return;
  db::WorkArea& vz = *vzTable;
  db::WorkArea& ptu = *ptuTable;
  // The fixed "N" confines the cancelling to rows with that flag; rows flagged otherwise are left
  // alone.
  const std::string key = "VZ" + vz.get(std::string_view("lpp")).text() + "N";
  db::select("ptu");
  if (ptu.seek(rt::Value(key))) {
    // Writing kas during the walk does not disturb it, because kas is not part of the tag and the
    // row keeps its place in the order.
    for (; !ptu.eof() && rt::textEquals(rowKey(ptu), key); ptu.skip())
      ptu.put(std::string_view("kas"), rt::Value("T"));
  }
  db::select("vz");
  vz.deleteRecord();
}

// Searches the current area by its controlling order, so callers select both beforehand. A nil key
// returns false without moving the record.
bool NRV_SIK(const rt::Value& key, std::optional<bool> soft, bool last) {
  if (key.isNil()) return false;
  // An empty text is sought as one blank, which finds a row whose key starts with a blank.
  const rt::Value k = key.isText() && key.text().empty() ? rt::Value(" ") : key;
  return db::area().seek(k, soft, last);
}
