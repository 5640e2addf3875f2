// Recording firm steps for the engine's tests: each notes which step ran on
// which firm with which version, can collect report lines, leave a work file
// in bak\k\ or fail on a missing table, and stamps the firm as a step does.
#pragma once

#include <functional>
#include <string>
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

inline bool recordingStep(const steps::FirmStepEntry& step, const std::string& cFirm, const std::string&,
                          const std::string&, const std::string& cVersion) {
  StepLog& log = stepLog();
  const std::string own(step.version);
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
// The recording steps in the place of the real ones, with a clean log.
class RecordingSteps {
 public:
  RecordingSteps() { stepLog() = StepLog{}; }
  engine_testing::FirmStepsScope scope{&recordingStep};
};

// The steps that ran, from firstStep on, each with the version passed.
inline std::vector<std::string> ranFrom(std::string_view firstStep, const std::string& passed) {
  std::vector<std::string> out;
  for (const auto& s : steps::firmSteps())
    if (s.version >= firstStep) out.push_back(std::string(s.version) + "<-" + passed);
  return out;
}

}  // namespace engine_testing
