// The one-firm upgrade both programs run inside their firm loops: every firm
// step above the firm's version, the backup folders kept empty, the firm's
// report, and for a very old firm the full reindex.
#include <exception>
#include <utility>

#include "engine/database.h"
#include "engine/detail.h"
#include "engine/indeksuj.h"
#include "engine/settings.h"
#include "engine/speed.h"
#include "engine/testing.h"
#include "platform/rt/chain.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace engine {

namespace {

engine_testing::StepRunner& stepRunnerForTests() {
  static engine_testing::StepRunner run;
  return run;
}

// Both programs run the step itself: bak is made by then, so velmarch's
// form would only make it again, and velmarch passes no program folder.
void runFirmStep(const steps::FirmStepEntry& step, const std::string& cFirm, const std::string& cProgram,
                 const std::string& cBaza, const std::string& cVersion) {
  if (stepRunnerForTests())
    stepRunnerForTests()(step, cFirm, cProgram, cBaza, cVersion);
  else
    step.qorsetup(cFirm, cProgram, cBaza, cVersion);
}

constexpr std::string_view kFullReindexBelow = "014.01.015";
constexpr std::string_view kFirmRecordFrom = "023.01.001";
constexpr const char* kReindexMark = "indeks.~jr";

bool isFirmFolder(const std::string& cFirm) {
  for (const char* marker : {"wersja.dbf", "firma.dbf", "ks_dok.dbf"})
    if (!rt::fileExists(cFirm + marker)) return false;
  return true;
}

// The firm's version once, before any step; a firm recorded below 023.01.001
// in a database that already was at it or later counts as at the database's.
// A database at the kit's version is an unfinished upgrade of that version:
// such a firm failed in the run that started below 023.01.001 and resumes at
// its own record.
std::string firmVersion(const std::string& cFirm, const std::string& cOldDbVersion,
                        const std::string& cNewDbVersion) {
  db::WorkArea& wer = engine_detail::openTable(cFirm, "wersja.dbf", "wer");
  std::string version = engine_detail::textOf(wer, "baza");
  if (cOldDbVersion >= kFirmRecordFrom && cOldDbVersion != cNewDbVersion && version < kFirmRecordFrom) {
    version = cOldDbVersion;
    wer.put("baza", rt::Value(cOldDbVersion));
  }
  ZAMKNIJ("wer");
  return version;
}

void emptyBackups(const std::string& cFirm) {
  if (rt::fileExists(cFirm + "bak\\w51.txt")) return;
  DEL_KAT(cFirm + "bak\\k\\", "*.*");
  DEL_KAT(cFirm + "bak\\", "*.*");
}

// Work files of earlier programs; only table files go, so a document the
// user keeps in the firm folder under such a name stays.
void deleteWorkTables(const std::string& cFirm) {
  for (const char* ext : {"dbf", "fpt", "dbt", "cdx", "ntx"}) {
    DEL_KAT(cFirm, std::string("rob*.") + ext);
    DEL_KAT(cFirm, std::string("a*.") + ext);
  }
}

// The catalogue does not list the tables the steps index: the CDX deletion
// took their indexes too.
void rebuildStepIndexes(const std::string& cFirm) {
  for (const auto& t : steps::stepIndexes()) INDEXON(cFirm + t.table, t.tags);
}

// Every index of the firm anew. The steps' own indexes are rebuilt also
// when the catalogue's rebuild ends in an error (its mark in ntx.dbf), since
// the firm is then recorded at the kit's version and not reindexed again;
// velmarch leaves the rest to INDEKSUJ, which deletes the CDX files itself.
void fullReindex(const std::string& cFirm) {
  if (settings().fullReindexClearsFirst) {
    DEL_KAT(cFirm, "*.cdx");
    DEL_KAT(cFirm, "*.ntx");
    deleteWorkTables(cFirm);
  }
  try {
    INDEKSUJ(cFirm);
  } catch (...) {  // a runtime error or any other fault of the rebuild
    rebuildStepIndexes(cFirm);
    throw;
  }
  rebuildStepIndexes(cFirm);
  if (wskaznik_czasu() < 5) wskaznik_czasu() = 5;
}

// The full reindex runs after the last stamp: its mark, made before the
// first step, says it is due, so a run that ended anywhere before the
// reindex was done (the firm perhaps already at the kit's version) leaves it
// to the next.
void finishFullReindex(const std::string& cFirm) {
  fullReindex(cFirm);
  if (!DEL_FILE(cFirm + kReindexMark)) engine_detail::fail(rt::kErrWrite, "Cannot remove the full reindex's mark", "DEL_FILE",
                        cFirm + kReindexMark);
}

// The firm's report from its report list, when it has lines; the lines
// kept for it go once the report holds them.
void writeKeptReport(const std::string& cFirm) {
  const std::vector<std::string>& lines = steps::context().terr;
  if (lines.empty()) return;
  if (writeFirmReport(cFirm, lines)) steps::frame::dropKeptReport(cFirm);
}

}  // namespace

void upgradeFirm(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cOldDbVersion, const std::string& cNewDbVersion) {
  // First: a step an earlier run left unfinished may even have a marker file aside.
  steps::frame::recoverFirm(cFirm);
  // A firm folder whose version record is gone cannot be brought forward:
  // it fails, so the report names it as not upgraded. (A row of the list
  // without any folder names no firm to upgrade.)
  if (rt::folderExists(cFirm) && !rt::fileExists(cFirm + "wersja.dbf"))
    engine_detail::fail(rt::kErrOpen, "The firm folder has no wersja.dbf: the firm was not upgraded", "upgradeFirm",
                        cFirm + "wersja.dbf");
  if (!isFirmFolder(cFirm)) return;
  steps::FirmReportScope report;
  // Lines of steps an earlier run completed before it failed or was killed.
  steps::context().terr = steps::frame::keptReportLines(cFirm);
  const std::string version = firmVersion(cFirm, cOldDbVersion, cNewDbVersion);
  const bool reindex = version < kFullReindexBelow || rt::fileExists(cFirm + kReindexMark);
  if (version >= cNewDbVersion) {
    // Every step done, but the run that did them ended before the report.
    writeKeptReport(cFirm);
    if (reindex) finishFullReindex(cFirm);
    return;
  }
  if (!settings().firmReportKeptUntilReplaced) DEL_FILE(cFirm + "ins_raport.txt");
  MKDIR(cFirm + "bak");
  MKDIR(cFirm + "bak\\k");
  emptyBackups(cFirm);
  if (version < kFullReindexBelow && !rt::fileExists(cFirm + kReindexMark) && !WRITEFILE(cFirm + kReindexMark, ""))
    engine_detail::fail(rt::kErrCreate, "Cannot mark the full reindex", "WRITEFILE", cFirm + kReindexMark);
  for (const steps::FirmStepEntry& step : steps::firmSteps())
    if (version < step.version) runFirmStep(step, cFirm, cProgram, cBaza, version);
  writeKeptReport(cFirm);
  emptyBackups(cFirm);
  rt::partEnded("firm steps");
  if (reindex) {
    finishFullReindex(cFirm);
    rt::partEnded("full reindex");
  }
}

void MAKE_WINFIR(const std::string& cFirm, const std::string& cProgram, std::string&, const std::string& cBaza,
                 const std::string& cOldDbVersion) {
  upgradeFirm(cFirm, cProgram, cBaza, cOldDbVersion, rt::vars().wersja_b);
}

rt::ErrorPtr protectFirm(const std::function<void()>& work) {
  rt::ErrorHandlerScope scope(rt::breakHandler());
  try {
    return rt::protect(work);
  } catch (const std::exception& e) {
    // Not a runtime error but a fault of this firm's work all the same: the
    // firm fails and the loop goes on with the next.
    auto err = std::make_shared<rt::Error>();
    err->description = e.what();
    err->subSystem = "QOR";
    return err;
  }
}

rt::ErrorPtr protectFirm(const std::function<void()>& work, bool& withErrorObject) {
  withErrorObject = true;
  return protectFirm([&] {
    try {
      work();
    } catch (const rt::Break& b) {
      withErrorObject = b.error != nullptr;
      throw;
    }
  });
}

std::optional<std::string> firmNumberText(double nr) {
  // Range first: the cast of a number outside int (or of no number) is undefined.
  if (!(nr >= 0 && nr <= 9999) || nr != static_cast<double>(static_cast<int>(nr))) return std::nullopt;
  return rt::numberText(nr);
}

std::string firmFolder(const std::string& cBaza, const std::string& number) {
  return cBaza + settings().firmFolderPrefix + number + "\\";
}

std::optional<std::string> firmIdent(const std::string& cFirm) {
  steps::frame::recoverFirm(cFirm);
  if (!OTWORZ(cFirm, "firma.dbf", "fir")) return std::nullopt;
  const std::string ident = rt::allTrim(db::area().get("ident").text());
  ZAMKNIJ("fir");
  return ident;
}

}  // namespace engine

namespace engine_testing {

StepRunner setStepRunner(StepRunner run) { return std::exchange(engine::stepRunnerForTests(), std::move(run)); }

}  // namespace engine_testing
