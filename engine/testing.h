// Test-only hooks of the engine; the shipped programs never set them.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/rt/testing.h"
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

// The observer of a database upgrade's parts as they end, and of its firm
// loop's pieces (rt_testing::PartsScope, named here for the engine's tests
// and the bench).
using rt_testing::PartsScope;

}  // namespace engine_testing
