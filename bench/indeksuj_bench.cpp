// The full index rebuild of a generated firm with many rows in every table.
// Usage: indeksuj_bench [rows per table, default 2000]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/testing.h"
#include "engine/indeksuj.h"
#include "engine/program_settings.h"
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "sample/sample.h"
#include "steps/steps.h"
#include "storage/storage.h"
#include "testsupport/testsupport.h"

namespace {

using bench::seconds;

// Generates one firm, then times INDEKSUJ on it under two settings, qorsetup first. Both passes
// work on the same folder, so their figures compare the settings on the same tables. The size
// printed is summed after each pass from the catalogue's .cdx files.
double indexMegabytes(const std::string& firm) {
  double bytes = 0;
  for (const steps::CatalogueEntry& e : steps::firmCatalogue())
    bytes += static_cast<double>(rt::fileSize(firm + e.table + ".cdx"));
  return bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 2000;
  TABSYS();
  STARTINIT();
  testing_support::TempDir dir;
  // The trailing backslash is needed: indexMegabytes appends table names directly to this path.
  const std::string firm = dir.file("firma1\\");

  sample::FirmSpec recipe;
  recipe.version = "013.01.001";
  recipe.fillerRows = rows;
  recipe.indexes = false;
  auto t0 = bench::Clock::now();
  sample::writeFirm(firm, recipe);
  const double generated = seconds(t0);

  std::size_t tags = 0;
  for (const steps::CatalogueEntry& e : steps::firmCatalogue()) tags += e.tags.size();
  // A computed figure, not a count of records read: the rows asked for times the tables in the
  // catalogue. The key rate below reduces to rows times tags over time, so 2000 rows and 300 tags
  // would count as 600,000 keys.
  const double records = static_cast<double>(rows) * static_cast<double>(steps::firmCatalogue().size());
  std::printf("generated firm: %zu tables, %d rows each, in %.2f s\n", sample::firmTables().size(), rows, generated);

  for (const bool velmarch : {false, true}) {
    engine::installSettings(velmarch ? engine::velmarchSettings() : engine::qorsetupSettings());
    t0 = bench::Clock::now();
    engine::INDEKSUJ(firm);
    const double took = seconds(t0);
    std::printf(
        "INDEKSUJ (%s): %zu tables, %zu tags, %.0f records in %.2f s: %.0f records/s, %.0f keys/s, "
        "%.1f MB of index files\n",
        velmarch ? "velmarch" : "qorsetup", steps::firmCatalogue().size(), tags, records, took, records / took,
        records * static_cast<double>(tags) / static_cast<double>(steps::firmCatalogue().size()) / took,
        indexMegabytes(firm));
  }
  return 0;
}
