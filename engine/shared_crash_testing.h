// What the crash tests of a database upgrade's work after the firm loop share
// (qorsetup's driver and velmarch's): a database on which every public step
// and the repair of the shared tax tables have rows to change, and the
// changes of that work to crash at, found in the uninterrupted run's list of
// changes.
#pragma once

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crash_testing.h"
#include "engine/database.h"
#include "engine/testing.h"
#include "platform/rt/osfile.h"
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
// fpit.dbf and wpit.dbf, payments of both with links to fill in), a deleted
// row of puter.dbf that its rebuild carries with its mark, and the shared
// tables' index files, as a database in use has them.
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
  for (const engine::PublicIndex& e : engine::publicCatalogue()) {
    const std::string table = cBaza + std::string(e.folder) + std::string(e.table);
    if (rt::fileExists(table + ".dbf")) {
      ASSERT_EQ(kIndexDone, INDEXON(table, e.tags)) << table;
    }
  }
}

// The work after the firm loop as spans of the uninterrupted run's changes:
// the removal of the shared index files before the public steps (velmarch's),
// the public steps, the index rebuild (its own removals, then the builds of
// the catalogue up to its last table, limity), the repair passes, the stamp.
struct AfterTheFirms {
  Span removals, steps, indexes, repairs, stamp;

  // Every change of the public steps and the stamp; of the parts that repeat
  // one pattern (a file removed, a table indexed, a row repaired) the first
  // and last and points spread between them.
  std::vector<int> points(int indexPoints, int repairPoints) const {
    std::set<int> all;
    for (const Span& s : {steps, stamp})
      for (int k = s.first; k <= s.last; ++k) all.insert(k);
    for (int k : pointsOver({removals, indexes}, indexPoints)) all.insert(k);
    for (int k : pointsOver({repairs}, repairPoints)) all.insert(k);
    return {all.begin(), all.end()};
  }
};

// Finds the spans in the list of changes (FaultyFiles::journal), from the
// first change after `firmsEnd`: removals are runs of index files erased;
// the index rebuild begins with the run before its first new index file,
// the stamp with the copy of the kit's wb.dbf.
inline AfterTheFirms afterTheFirms(const std::vector<std::string>& changes, int firmsEnd) {
  auto line = [&](int k) { return rt::lower(changes[static_cast<std::size_t>(k - 1)]); };
  // A change of that call ("erase", "create") to an index file.
  auto indexFile = [&](int k, const std::string& call) {
    const std::string l = line(k);
    return l.rfind(call + " ", 0) == 0 && rt::right(l, 4) == ".cdx";
  };
  const int n = static_cast<int>(changes.size());
  int steps = firmsEnd + 1;
  while (steps <= n && indexFile(steps, "erase")) ++steps;
  int built = 0, stamp = 0, lastLimity = 0;
  for (int k = steps; k <= n; ++k) {
    if (!built && indexFile(k, "create")) built = k;
    if (!stamp && line(k).rfind("copy .\\wb.dbf", 0) == 0) stamp = k;
    if (built && !stamp && line(k).find("\\limity.") != std::string::npos) lastLimity = k;
  }
  if (!built || !stamp || !lastLimity) return {};
  int indexes = built;
  while (indexes - 1 >= steps && indexFile(indexes - 1, "erase")) --indexes;
  return {{firmsEnd + 1, steps - 1, "removals"},
          {steps, indexes - 1, "public steps"},
          {indexes, lastLimity, "shared indexes"},
          {lastLimity + 1, stamp - 1, "repair passes"},
          {stamp, n, "stamp"}};
}

// Either program's kill after the firm loop on writeSharedTablesDatabase's
// database: run (the upgrade from kBelowThePublicSteps, its reply whole when
// nothing is left to do) made once under the file seam to count its changes,
// then killed at points of each part after the firm loop; nextStart (the
// program's next start) must then leave the database and the program folder
// as the uninterrupted run did.
inline void killAfterTheFirmLoop(const std::string& cBaza, const std::string& program,
                                 const std::function<std::string()>& run, std::string_view whole,
                                 const std::function<void()>& nextStart) {
  constexpr int kIndexPoints = 6;  // spread over the index builds
  constexpr int kRepairPoints = 12;  // and over the repair passes
  WholeRuns runs{{cBaza, program}, {filesOf(cBaza), filesOf(program)}, {}};
  testing_support::FaultyFiles faults;
  int firmsEnd = 0;
  {
    PartsScope observe([&](std::string_view part) {
      if (part == "firms") firmsEnd = faults.changes();
    });
    rt::FileSystemScope scope(faults);
    ASSERT_EQ(whole, run());
  }
  const int changes = faults.changes();
  runs.want = {filesOf(cBaza), filesOf(program)};
  // The work had something to do: wpit.dbf rebuilt, puter.dbf's deleted row
  // carried, duplicates marked.
  ASSERT_EQ(18u, storage_testing::structureOf(cBaza + "public\\wpit.dbf").size());
  const auto puter = storage_testing::rowsOf(cBaza + "public\\puter.dbf");
  ASSERT_EQ(3u, puter.size());
  EXPECT_TRUE(puter[1].deleted);
  EXPECT_TRUE(storage_testing::rowsOf(cBaza + "public\\fpit.dbf")[2].deleted);

  ASSERT_GT(firmsEnd, 0);
  const AfterTheFirms work = afterTheFirms(faults.journal(), firmsEnd);
  ASSERT_GT(work.stamp.first, 0) << "the index rebuild and the stamp not found among the changes";
  const std::vector<int> points = work.points(kIndexPoints, kRepairPoints);
  const int tried = runs.tryAt(faults, points, [&] { run(); }, nextStart);
  EXPECT_EQ(static_cast<int>(points.size()), tried);
  std::printf("[ crashes  ] %d points of the %d changes after the firm loop (removals %d, public steps %d, indexes %d, "
              "repairs %d, stamp %d)\n",
              tried, changes - firmsEnd, work.removals.last - work.removals.first + 1,
              work.steps.last - work.steps.first + 1,
              work.indexes.last - work.indexes.first + 1, work.repairs.last - work.repairs.first + 1,
              work.stamp.last - work.stamp.first + 1);
}

}  // namespace engine_testing
