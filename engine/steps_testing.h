// Recording firm steps for the engine's tests: each notes which step ran on
// which firm with which version, can collect report lines, leave a work file
// in bak\k\ or fail on a missing table, and stamps the firm as a step does.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/table/table.h"
#include "steps/steps.h"
#include "storage/storage.h"

namespace engine_testing {

struct StepLog {
  std::vector<std::string> ran;          // "025.01.042<-025.01.040" per step run
  std::vector<std::string> firms;        // the firm folder of each step run
  std::vector<std::string> reportLines;  // given to terr by a firm's first step
  std::string needsTable;                // a table each step opens (a runtime error when missing)
  std::string failAt;                    // the step that fails
  std::function<void()> atFirmStart;     // run by a firm's first step
};

inline StepLog& stepLog() {
  static StepLog log;
  return log;
}

template <std::size_t I>
bool recordingStep(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  StepLog& log = stepLog();
  const std::string own(steps::firmSteps()[I].version);
  const bool firstOfFirm = log.firms.empty() || log.firms.back() != cFirm;
  log.ran.push_back(own + "<-" + cVersion);
  log.firms.push_back(cFirm);
  if (firstOfFirm) {
    if (log.atFirmStart) log.atFirmStart();
    steps::context().terr = log.reportLines;
    rt::writeWholeFile(cFirm + "bak\\k\\praca.tmp", "work");
  }
  if (!log.needsTable.empty() && !OTWORZ(cFirm, log.needsTable, "need"))
    rt::raiseError(rt::kErrOpen, "Cannot open table", "OTWORZ", cFirm + log.needsTable);
  ZAMKNIJ("need");
  if (own == log.failAt) rt::raiseError(rt::kErrOpen, "Cannot open table", "OTWORZ", cFirm + "brak.dbf");
  if (db::use(cFirm + "wersja.dbf", "wer", false)) {
    db::area().put("baza", rt::Value(own));
    db::area().close();
  }
  return true;
}
template <std::size_t I>
bool recordingVelmarchStep(const std::string& cBaza, const std::string& cFirm, const std::string& cVersion) {
  return recordingStep<I>(cFirm, "", cBaza, cVersion);
}

template <std::size_t... I>
std::vector<steps::FirmStepEntry> recordingSteps(std::index_sequence<I...>) {
  return {steps::FirmStepEntry{steps::firmSteps()[I].version, &recordingStep<I>, &recordingVelmarchStep<I>}...};
}

// The recording steps in the place of the real ones, with a clean log.
class RecordingSteps {
 public:
  RecordingSteps() { stepLog() = StepLog{}; }
  engine_testing::FirmStepsScope scope{recordingSteps(std::make_index_sequence<26>())};
};

// The steps that ran, from firstStep on, each with the version passed.
inline std::vector<std::string> ranFrom(std::string_view firstStep, const std::string& passed) {
  std::vector<std::string> out;
  for (const auto& s : steps::firmSteps())
    if (s.version >= firstStep) out.push_back(std::string(s.version) + "<-" + passed);
  return out;
}

}  // namespace engine_testing
