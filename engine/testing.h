// Test-only hooks of the engine; the shipped programs never set them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "steps/steps.h"

namespace engine_testing {

// Runs one firm step of the one-firm upgrade in the real one's place, given
// the step (step.qorsetup runs it) and its arguments in qorsetup's form
// (velmarch's one-firm upgrade passes an empty cProgram).
using StepRunner = std::function<bool(const steps::FirmStepEntry& step, const std::string& cFirm,
                                      const std::string& cProgram, const std::string& cBaza,
                                      const std::string& cVersion)>;

// For one scope, every firm step the one-firm upgrade runs goes through run.
class FirmStepsScope {
 public:
  explicit FirmStepsScope(StepRunner run);
  ~FirmStepsScope();
  FirmStepsScope(const FirmStepsScope&) = delete;
  FirmStepsScope& operator=(const FirmStepsScope&) = delete;

 private:
  StepRunner previous_;
};

// Told, for one scope, each part of a database upgrade as it ends
// ("references", "structure steps", "firm list", per firm "firm steps",
// "full reindex" and "firm", then "report", "public steps", "shared indexes",
// "stamp"): the bench times the parts between two calls.
class PartsScope {
 public:
  explicit PartsScope(std::function<void(std::string_view part)> observer);
  ~PartsScope();
  PartsScope(const PartsScope&) = delete;
  PartsScope& operator=(const PartsScope&) = delete;

 private:
  std::function<void(std::string_view)> previous_;
};

}  // namespace engine_testing
