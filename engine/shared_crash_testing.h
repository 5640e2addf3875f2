// What the crash tests of a database upgrade's work after the firm loop share
// (qorsetup's driver and velmarch's): a database on which every public step
// and the repair of the shared tax tables have rows to change, and the
// changes of that work to crash at, found in the uninterrupted run's list of
// changes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/crash_testing.h"
#include "platform/rt/text.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

namespace engine_testing {

// Below the first public step: all three run, and the full index rebuild
// with the repair passes; the firm is at the newest version already, so the
// firm loop changes nothing and the runs stay short.
inline constexpr const char* kBelowThePublicSteps = "025.01.001";

inline sample::Row taxRow(std::vector<std::pair<std::string, rt::Value>> values, bool deleted = false) {
  return sample::Row{std::move(values), deleted};
}

// The generated database with rows the repair passes change (duplicates of
// fpit.dbf and wpit.dbf, payments of both with links to fill in) and a
// deleted row of puter.dbf that its rebuild carries with its mark.
inline void writeSharedTablesDatabase(const std::string& cBaza) {
  using namespace rt::literals;
  sample::DatabaseSpec recipe;
  recipe.version = kBelowThePublicSteps;
  recipe.fillerRows = 2;
  sample::writeDatabase(cBaza, recipe);
  const std::string pub = cBaza + "public\\";
  auto rewrite = [&](const std::string& table, const std::vector<sample::Row>& rows) {
    sample::writeTable(pub + table, storage_testing::structureOf(pub + table), rows);
  };
  auto f = [](const char* lpp, const char* rmc) {
    return taxRow({{"lpp", rt::Value(lpp)}, {"pit", rt::Value("PIT4")}, {"nrfir", rt::Value("   1")},
                   {"rmc", rt::Value(rmc)}, {"kw_zap", rt::Value(1.0)}});
  };
  rewrite("fpit.dbf", {f("F000000001", "202501"), f("F000000002", "202501"), f("F000000003", "202501"),
                       f("F000000004", "202502")});
  auto w = [](const char* lpp, const char* rmc) {
    return taxRow({{"lpp", rt::Value(lpp)}, {"pit", rt::Value("PIT4")}, {"lpp_o", rt::Value("O000000001")},
                   {"rmc", rt::Value(rmc)}});
  };
  rewrite("wpit.dbf", {w("W000000001", "202501"), w("W000000002", "202501"), w("W000000003", "202502")});
  auto z = [](const char* lpp, const char* toF, const char* toW, double amount, double interest) {
    return taxRow({{"lpp", rt::Value(lpp)}, {"lpp_f", rt::Value(toF)}, {"lpp_w", rt::Value(toW)},
                   {"kwota_gl", rt::Value(amount)}, {"odsetki", rt::Value(interest)}, {"nrfir", rt::Value("   9")}});
  };
  rewrite("pit_zap.dbf", {z("Z000000001", "", "W000000001", 100, 10), z("Z000000002", "", "W000000001", 50, 0),
                          z("Z000000003", "F000000001", "", 70, 5), z("Z000000004", "", "W000000003", 20, 0)});
  rewrite("wf.dbf", {taxRow({{"lpp", rt::Value("L000000001")}, {"lpp_o", rt::Value("O000000001")},
                             {"nrfir", rt::Value("   1")}})});
  rewrite("puter.dbf", {taxRow({{"lpp", rt::Value("P000000001")}, {"opis", rt::Value("pierwszy opis")}}),
                        taxRow({{"lpp", rt::Value("P000000002")}, {"opis", rt::Value(std::string("usunięty"_852))}}, true),
                        taxRow({{"lpp", rt::Value("P000000003")}, {"opis", rt::Value(std::string(700, 'x'))}})});
}

// The work after the firm loop as spans of the uninterrupted run's changes:
// the public steps (with what comes before the shared indexes), the index
// builds of the catalogue, the repair passes after its last table (limity),
// and the stamp.
struct AfterTheFirms {
  Span steps, indexes, repairs, stamp;

  // Every change of the public steps and the stamp; of the index builds,
  // which repeat one pattern per table, and of the repair passes, which
  // repeat one per row, the first and last and points spread between them.
  std::vector<int> points(int indexPoints, int repairPoints) const {
    std::set<int> all;
    for (const Span& s : {steps, stamp})
      for (int k = s.first; k <= s.last; ++k) all.insert(k);
    for (int k : pointsOver({indexes}, indexPoints)) all.insert(k);
    for (int k : pointsOver({repairs}, repairPoints)) all.insert(k);
    return {all.begin(), all.end()};
  }
};

// The last change (1-based) whose line in the list of changes names piece
// (lower case), 0 when none does.
inline int lastChangeTo(const std::vector<std::string>& changes, const std::string& piece) {
  for (int k = static_cast<int>(changes.size()); k >= 1; --k)
    if (rt::lower(changes[static_cast<std::size_t>(k - 1)]).find(piece) != std::string::npos) return k;
  return 0;
}

// Finds the spans in the list of changes (FaultyFiles::journal), from the
// first change after `firmsEnd`: the shared indexes begin with the removal
// of pit\pit.cdx, the stamp with the copy of the kit's wb.dbf.
inline AfterTheFirms afterTheFirms(const std::vector<std::string>& changes, int firmsEnd) {
  auto has = [&](int k, const std::string& piece) {
    return rt::lower(changes[static_cast<std::size_t>(k - 1)]).find(piece) != std::string::npos;
  };
  const int n = static_cast<int>(changes.size());
  int indexes = 0, stamp = 0, lastLimity = 0;
  for (int k = firmsEnd + 1; k <= n; ++k) {
    if (!indexes && has(k, "erase ") && has(k, "\\pit\\pit.cdx")) indexes = k;
    if (!stamp && has(k, "copy .\\wb.dbf")) stamp = k;
    if (indexes && !stamp && has(k, "\\limity.")) lastLimity = k;
  }
  if (!indexes || !stamp || !lastLimity) return {};
  return {{firmsEnd + 1, indexes - 1, "public steps"},
          {indexes, lastLimity, "shared indexes"},
          {lastLimity + 1, stamp - 1, "repair passes"},
          {stamp, n, "stamp"}};
}

}  // namespace engine_testing
