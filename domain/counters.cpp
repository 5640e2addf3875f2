// The identifier counters kept in QOR's tables klic and plic: read the last
// identifier handed out, step it, store and commit it, return it.
#include <string>

#include "domain/domain.h"
#include "domain/internal.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"

using namespace rt::literals;

namespace {

db::WorkArea* counterTable(std::string_view alias, std::string_view operation) {
  return domain_internal::openTable(alias, operation, "Tabela licznika nie jest otwarta: "_852);
}

// Steps the counter on the current record of a. A used-up counter keeps its
// value, so no two records can ever receive the same identifier.
std::string advance(db::WorkArea& a, std::optional<int> nJump, std::string_view operation) {
  const std::string last = a.get(std::string_view("lpp")).text();
  const std::string next = nJump ? SKOK_LPP(last, *nJump) : NEXT_LPP(last);
  if (next.empty()) {
    rt::raiseError(rt::kErrLimit, std::string("Licznik identyfikatorów wyczerpany w tabeli "_852) + a.alias(),
                   std::string(operation));
    return {};
  }
  a.put(std::string_view("lpp"), rt::Value(next));
  a.commit();
  return next;
}

std::string firstRecordCounter(std::string_view alias, std::optional<int> nJump, std::string_view operation) {
  db::WorkArea* a = counterTable(alias, operation);
  if (!a) return {};
  a->go(1);
  return advance(*a, nJump, operation);
}

}  // namespace

std::string QOR_LPP(std::optional<int> nJump) { return firstRecordCounter("klic", nJump, "QOR_LPP"); }

std::string PLC_LPP(std::optional<int> nJump) { return firstRecordCounter("plic", nJump, "PLC_LPP"); }

std::string PUB_LPP(std::optional<int> nJump) {
  db::WorkArea* a = counterTable("plic", "PUB_LPP");
  if (!a) return {};
  return advance(*a, nJump, "PUB_LPP");
}
