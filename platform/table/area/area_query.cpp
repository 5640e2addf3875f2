// Filters, relations to child areas, and the record loops locate and evalAll.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

// --- filters and relations --------------------------------------------------------------------------

void Area::setFilter(std::string_view expr) {
  guarded([&] {
    auto e = Expr::compile(expr, scope_);
    // An expression that does not compile leaves the previous filter in force.
    if (!e) return;
    filterExpr_ = std::move(e);
    filter_ = [this] { return filterExpr_->eval().logical(); };
  });
}

void Area::setFilter(std::function<bool()> cond) {
  // The old condition may read filterExpr_, so the two are replaced together.
  filterExpr_.reset();
  filter_ = std::move(cond);
}

void Area::clearFilter() {
  filterExpr_.reset();
  filter_ = nullptr;
}

void Area::setRelation(WorkArea& child, std::string_view keyExpr) {
  auto e = Expr::compile(keyExpr, scope_);
  if (!e) return;
  // The relation takes ownership of the expression, while the key function keeps this plain
  // pointer. Moving the owner does not move the expression, so the pointer holds as long as the
  // relation does.
  Expr* raw = e.get();
  relations_.push_back(Relation{static_cast<Area*>(&child), std::move(e), [raw] { return raw->eval(); },
                                std::string(keyExpr)});
  moved();
}

void Area::setRelation(WorkArea& child, std::function<rt::Value()> key, std::string_view keyText) {
  relations_.push_back(Relation{static_cast<Area*>(&child), nullptr, std::move(key), std::string(keyText)});
  moved();
}

std::string Area::relationText(int n) const {
  if (n < 1 || n > static_cast<int>(relations_.size())) return {};
  return relations_[static_cast<std::size_t>(n - 1)].text;
}

void Area::clearRelations() { relations_.clear(); }

// Without fromTop the current record is tested first, so a caller looking for the next match must
// skip past the last one. A failed search ends past the last record.
bool Area::locate(const std::function<bool()>& cond, bool fromTop) {
  if (fromTop) goTop();
  while (!eof_) {
    if (cond()) {
      // Set only after the test succeeds, because each goTop and skip clears it.
      found_ = true;
      return true;
    }
    skip(1);
  }
  found_ = false;
  return false;
}

// The loop leaves the area past the last record and does not return to where it stood. An fn that
// moves this area changes where the next skip starts from.
void Area::evalAll(const std::function<void()>& fn, const std::function<bool()>& cond) {
  goTop();
  while (!eof_) {
    if (!cond || cond()) fn();
    skip(1);
  }
}


}  // namespace db
