// INDEKSUJ: the catalogue's entries and the obsolete files in one plan per
// order, run by one loop; ntx.dbf marked at the end.
#include "engine/indeksuj.h"

#include "engine/settings.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/table/table.h"
#include "steps/frame.h"
#include "steps/steps.h"
#include "storage/storage.h"

namespace engine {

namespace {

using A = ReindexAction;

void entries(std::vector<A>& plan, int from, int to) {
  for (int i = from; i <= to; ++i) plan.push_back({A::Entry, i, {}});
}
void deletions(std::vector<A>& plan, std::initializer_list<std::string_view> files) {
  for (std::string_view f : files) plan.push_back({A::Delete, 0, f});
}

// From entry 106 on both programs run the same.
void lastPart(std::vector<A>& p) {
  entries(p, 106, 120);
  deletions(p, {"p_wyp1.dbf", "wpu.dbf", "wp.dbf", "wh.dbf", "whw.dbf"});
  entries(p, 121, 139);
}

std::vector<A> catalogueOrder() {
  std::vector<A> p;
  entries(p, 1, 19);
  deletions(p, {"dsto.dbf", "dsto.lpp", "st_dd.dbf"});
  entries(p, 20, 105);
  deletions(p, {"ppk_tree.dbf"});
  lastPart(p);
  return p;
}

// velmarch's copy: cov_pom (24) after st_wn (19), sld_buff (38) after ks_dok
// (35), ppk_tree.dbf deleted after ppk_bufa (104).
std::vector<A> velmarchOrder() {
  std::vector<A> p;
  entries(p, 1, 19);
  entries(p, 24, 24);
  deletions(p, {"dsto.dbf", "dsto.lpp", "st_dd.dbf"});
  entries(p, 20, 23);
  entries(p, 25, 35);
  entries(p, 38, 38);
  entries(p, 36, 37);
  entries(p, 39, 104);
  deletions(p, {"ppk_tree.dbf"});
  entries(p, 105, 105);
  lastPart(p);
  return p;
}

// Results are not looked at: a table that cannot be indexed keeps what
// INDEXON leaves, and the next action follows.
void rebuild(const std::string& cDir, const steps::CatalogueEntry& e) {
  const std::string path = cDir + e.table;
  if (e.onlyWhenPresent && !rt::fileExists(path + ".dbf")) return;
  INDEXON(path, e.tags);
}

void markIndexed(const std::string& cDir) {
  const std::string ntx = cDir + "ntx.dbf";
  // Even under a handler that lets the open give up quietly, an unmarked
  // rebuild is the caller's runtime error.
  if (!db::use(ntx, "entex", std::nullopt, false)) steps::frame::fail(rt::kErrOpen, "Cannot open ntx.dbf", ntx);
  db::WorkArea& entex = db::area();
  entex.evalAll([&] { entex.put("ok", rt::Value(true)); });
  entex.close();
}

}  // namespace

const std::vector<ReindexAction>& reindexInCatalogueOrder() {
  static const std::vector<A> plan = catalogueOrder();
  return plan;
}

const std::vector<ReindexAction>& reindexInVelmarchOrder() {
  static const std::vector<A> plan = velmarchOrder();
  return plan;
}

void INDEKSUJ(const std::string& cDir) {
  DEL_KAT(cDir, "*.cdx");
  const auto& catalogue = steps::firmCatalogue();
  for (const A& a : settings().reindexPlan()) {
    if (a.kind == A::Entry)
      rebuild(cDir, catalogue.at(static_cast<std::size_t>(a.entry - 1)));
    else
      DEL_FILE(cDir + std::string(a.file));
  }
  markIndexed(cDir);
}

}  // namespace engine
