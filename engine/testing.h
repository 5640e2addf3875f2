// Test-only hooks of the engine; the shipped programs never set them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "steps/steps.h"

namespace engine_testing {

// The firm steps the one-firm upgrade walks, replaced for one scope (the
// run order of the real steps otherwise).
class FirmStepsScope {
 public:
  explicit FirmStepsScope(std::vector<steps::FirmStepEntry> steps);
  ~FirmStepsScope();
  FirmStepsScope(const FirmStepsScope&) = delete;
  FirmStepsScope& operator=(const FirmStepsScope&) = delete;

 private:
  std::vector<steps::FirmStepEntry> steps_;
  const std::vector<steps::FirmStepEntry>* previous_;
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
