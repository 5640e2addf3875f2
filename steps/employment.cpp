// The years in which an employee was employed, from the employment periods.
#include <algorithm>
#include <cstdlib>

#include "platform/rt/error.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "steps/computations.h"
#include "steps/frame.h"

namespace steps {

namespace {

struct Period {
  rt::Date start, end;
  bool operator==(const Period&) const = default;
};

// The employee's periods with a start date, in the order of pa's tag ppp.
// pa and the selected work area are given back as they were on every exit.
std::vector<Period> periodsOf(const std::string& cLpp) {
  db::WorkArea* selected = db::current();
  const std::uint32_t selectedRec = selected ? selected->recNo() : 0;
  db::WorkArea* found = db::find("pa");
  if (!found) frame::fail(rt::kErrNoAlias, "Alias PA is not in use");
  db::WorkArea& pa = *found;
  db::select("pa");
  const std::uint32_t paRec = pa.recNo();
  const std::string paOrder = pa.order();

  std::vector<Period> periods;
  const auto restore = [&] {
    pa.setOrder(paOrder);
    pa.go(paRec);
    if (selected) {
      db::select(selected->alias());
      selected->go(selectedRec);
    }
  };
  try {
    pa.setOrder("ppp");
    if (pa.seek(rt::Value(cLpp))) {
      for (; !pa.eof() && rt::textSame(pa.get("lpp_p").text(), cLpp); pa.skip()) {
        const rt::Date start = pa.get("p5").date();
        if (!start.empty()) periods.push_back({start, pa.get("p6").date()});
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return periods;
}

void sortPeriods(std::vector<Period>& p, bool byEndToo) {
  std::stable_sort(p.begin(), p.end(), [&](const Period& a, const Period& b) {
    if (a.start != b.start) return a.start < b.start;
    return byEndToo && a.end < b.end;
  });
}

// From the last down to the second: a period equal to the one before it goes.
void dropDuplicates(std::vector<Period>& p) {
  for (std::size_t i = p.size(); i-- > 1;)
    if (p[i] == p[i - 1]) p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
}

// A later start inside the period before ends that period the day before: the
// later period takes over, as for a period that was never closed.
void cutOverlaps(std::vector<Period>& p) {
  for (std::size_t i = 1; i < p.size(); ++i)
    if (p[i].start < p[i - 1].end) p[i - 1].end = p[i].start - 1;
}

// Periods whose start and the end before lie at most a day apart become one.
void joinAdjoining(std::vector<Period>& p) {
  for (std::size_t i = p.size(); i-- > 1;) {
    if (std::abs(p[i].start - p[i - 1].end) > 1) continue;
    p[i - 1].end = p[i].end;
    p[i].start = p[i - 1].start;
  }
}

}  // namespace

std::vector<int> USTAL_ZATRUDNIENIE(const std::string& cLpp, const std::string& cRok) {
  std::vector<Period> periods = periodsOf(cLpp);
  const rt::Date noEnd = rt::stod("21001231");
  for (Period& p : periods)
    if (p.end.empty()) p.end = noEnd;

  sortPeriods(periods, true);
  dropDuplicates(periods);
  cutOverlaps(periods);
  dropDuplicates(periods);
  joinAdjoining(periods);
  sortPeriods(periods, false);
  dropDuplicates(periods);

  std::vector<int> years;
  const double cap = rt::val(cRok);
  for (const Period& p : periods)
    for (int y = p.start.year(); y <= std::min<double>(p.end.year(), cap); ++y)
      if (std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
  return years;
}

}  // namespace steps
