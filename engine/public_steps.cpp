// The public-table steps: the shared tables of public\ that a database version
// changed. Each runs once per upgrade, when the database's old version is
// below its own; the shared index rebuild after them indexes public\ anew, so
// they leave index files alone.
#include <utility>

#include "engine/database.h"
#include "engine/detail.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "storage/storage.h"

using engine_detail::DeletedRows;
using engine_detail::openTable;
using engine_detail::require;

namespace engine {

namespace {

// Rows of the table at path appended by field name into the selected area,
// or a runtime error: an import that fails must never let the work copy,
// which then lacks the rows, replace the table.
// Not retried: an import that failed half-way has rows in the work copy already.
void importRows(const std::string& path) {
  if (!APPENDALL(path)) engine_detail::fail(rt::kErrRead, "Cannot import the rows of the table", "APPENDALL", path);
}

// A work table of a step: one an interrupted run left goes before the step
// begins, and this run's goes on every way out of it.
class WorkTable {
 public:
  explicit WorkTable(std::string dbf) : dbf_(std::move(dbf)) { DEL_FILE(dbf_); }
  ~WorkTable() { DEL_FILE(dbf_); }
  WorkTable(const WorkTable&) = delete;
  WorkTable& operator=(const WorkTable&) = delete;
  const std::string& path() const { return dbf_; }

 private:
  std::string dbf_;
};

// puter.dbf with its memo file rebuilt through the work folder.
void rebuildPuter(const std::string& cBaza, const std::string& work) {
  const std::string puter = cBaza + "public\\puter.dbf";
  // Asked once a swap cut short is finished: its table may be all staged.
  if (!TABLE_EXISTS(puter)) return;  // nothing to convert
  DeletedRows shown(false);            // deleted rows travel with their mark
  const std::string pt = work + "pt.dbf";
  require([&] { return COPY_TABLE(cBaza + "str\\pt.dbf", pt); }, rt::kErrCreate, "Cannot copy the template",
          "COPY_TABLE", cBaza + "str\\pt.dbf");
  openTable(work, "pt.dbf", "pt");
  importRows(puter);
  ZAMKNIJ("pt");
  require([&] { return COPY_TABLE(pt, puter); }, rt::kErrWrite, "Cannot replace the table", "COPY_TABLE", puter);
}

}  // namespace

void PUB_25_01_002(const std::string& cBaza) {
  const std::string pub = cBaza + "public\\";
  // Also when a killed run's swap already put the new table in place.
  const WorkTable work(pub + "awpit.dbf");
  if (!TABLE_EXISTS(pub + "wpit.dbf")) return;  // nothing to convert
  DeletedRows hidden(true);
  const int fields = openTable(pub, "wpit.dbf", "pw").fieldCount();
  ZAMKNIJ("pw");
  if (fields >= 18) return;
  if (FCOPY(cBaza + "str\\wpit.dbf", work.path()) && OTWORZ(pub, "awpit.dbf", "apw")) {
    rt::clock().pause(10);
    try {
      importRows(pub + "wpit.dbf");
    } catch (const rt::Break&) {
      ZAMKNIJ("apw");  // the work table goes with the step
      throw;
    }
    ZAMKNIJ("apw");
    rt::clock().pause(10);
    require([&] { return COPY_TABLE(work.path(), pub + "wpit.dbf"); }, rt::kErrWrite, "Cannot replace the table",
            "COPY_TABLE", pub + "wpit.dbf");
  }
}

void PUB_25_01_013(const std::string& cBaza) {
  DeletedRows hidden(true);
  db::WorkArea& ins = openTable(cBaza, "install.dbf", "ins");
  db::WorkArea& fr = openTable(cBaza + "public\\", "firmy.dbf", "fr");
  const std::uint32_t rows = fr.recCount();
  for (ins.goTop(); !ins.eof(); ins.skip()) {
    const double nr = ins.get("nr").num();
    // A number that names no row of firmy.dbf has nowhere to go.
    if (nr < 1 || nr > rows || nr != static_cast<double>(static_cast<std::uint32_t>(nr))) continue;
    fr.go(static_cast<std::uint32_t>(nr));
    fr.put("vnr", ins.get("vnr"));
  }
  ZAMKNIJ("ins");
  ZAMKNIJ("fr");
}

void PUB_25_01_048(const std::string& cBaza, const std::string& cProgram) {
  MKDIR(cProgram + "temp");
  MKDIR(cProgram + "temp\\arch");
  rebuildPuter(cBaza, cProgram + "temp\\");
}

void PUB_25_01_048(const std::string& cBaza) { rebuildPuter(cBaza, "..\\temp\\"); }

const std::vector<PublicStep>& publicSteps() {
  static const std::vector<PublicStep> steps{
      {"025.01.002", [](const std::string& b, const std::string&) { PUB_25_01_002(b); }, &PUB_25_01_002},
      {"025.01.013", [](const std::string& b, const std::string&) { PUB_25_01_013(b); }, &PUB_25_01_013},
      {"025.01.048", [](const std::string& b, const std::string& p) { PUB_25_01_048(b, p); },
       [](const std::string& b) { PUB_25_01_048(b); }},
  };
  return steps;
}

}  // namespace engine
