// Test-only hooks of the engine; the shipped programs never set them.
#pragma once

#include <vector>

#include "steps/steps.h"

namespace engine_testseams {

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

}  // namespace engine_testseams
