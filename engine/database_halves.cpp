// The marker that carries the database halves of the program-folder steps
// across runs (engine/program_steps.h).
#include "engine/program_steps.h"

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace engine {

namespace {

std::string markerOf(const std::string& cBaza) { return cBaza + std::string(kDatabaseHalvesMarker); }
// The marker being written, beside it.
std::string workOf(const std::string& cBaza) { return markerOf(cBaza) + ".~wr"; }

// The qor of the database's record, trimmed ("" without the field);
// nullopt when the record does not open.
std::optional<std::string> recordedQor(const std::string& cBaza) {
  std::optional<std::string> qor;
  rt::trapped([&] {
    if (!S_OTWORZ(cBaza, "wersja.dbf", "wqr")) return;
    db::WorkArea& w = db::area();
    qor = w.fieldPos("qor") > 0 && !w.eof() ? rt::allTrim(w.get("qor").text()) : std::string();
  });
  ZAMKNIJ("wqr");
  return qor;
}

}  // namespace

bool keepDatabaseHalvesVersion(const std::string& cBaza) {
  const std::string marker = markerOf(cBaza), work = workOf(cBaza);
  // What a run stopped while it wrote its marker left beside it.
  if (!DEL_FILE(work)) return false;
  if (rt::fileExists(marker)) return true;
  const std::optional<std::string> qor = recordedQor(cBaza);
  if (!qor) return false;
  // Whole on the disk before it takes the marker's name.
  return WRITEFILE(work, *qor + "\r\n") && rt::fileSync(work) && DEL_FILE(marker) &&
         rt::fileRename(work, marker) == 0;
}

std::optional<std::string> markedDatabaseVersion(const std::string& cBaza) {
  if (!rt::fileExists(markerOf(cBaza))) return std::nullopt;
  const std::optional<std::string> text = READ_FILE(markerOf(cBaza));
  if (!text || text->size() < 2 || !text->ends_with("\r\n")) return std::nullopt;
  const std::string version = text->substr(0, text->size() - 2);
  if (version.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return version;
}

bool damagedDatabaseHalvesMarker(const std::string& cBaza) {
  return rt::fileExists(markerOf(cBaza)) && !markedDatabaseVersion(cBaza);
}

bool runInstallationSteps(const std::string& cProgramOld, const std::string& cDatabaseOld, const std::string& cProgram,
                          const std::string& cBaza) {
  const bool damaged = damagedDatabaseHalvesMarker(cBaza);
  const std::optional<std::string> marked = markedDatabaseVersion(cBaza);
  runProgramSteps(cProgramOld, marked.value_or(cDatabaseOld), cProgram, cBaza);
  if (!damaged) DEL_FILE(markerOf(cBaza));
  return !damaged;
}

std::string damagedMarkerText(const std::string& cBaza) {
  return std::string("Plik "_852) + rt::ansiToOem(markerOf(cBaza)) +
         std::string(" jest uszkodzony: nie wiadomo, od której wersji programu;"_852) +
         std::string("należy jeszcze zmienić szablony bazy danych. Plik pozostawiono bez zmian.;"_852) +
         std::string("Wpisz w nim wersję programu sprzed aktualizacji bazy (np. 25.01.020)"_852) +
         std::string(" i uruchom instalację jeszcze raz."_852);
}

}  // namespace engine
