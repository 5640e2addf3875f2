// Test-only hooks of the engine; the shipped programs never set them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/rt/scope.h"
#include "platform/rt/testing.h"
#include "steps/steps.h"

namespace engine_testing {

// Runs one firm step of the one-firm upgrade in the real one's place, given
// the step (step.qorsetup runs it) and its arguments in qorsetup's form
// (velmarch's one-firm upgrade passes an empty cProgram).
using StepRunner = std::function<bool(const steps::FirmStepEntry& step, const std::string& cFirm,
                                      const std::string& cProgram, const std::string& cBaza,
                                      const std::string& cVersion)>;

// Installs run (empty: the real steps); returns the runner before.
StepRunner setStepRunner(StepRunner run);
// For one scope, every firm step the one-firm upgrade runs goes through run.
using FirmStepsScope = rt::HookScope<StepRunner, setStepRunner>;

// The observer of a database upgrade's parts as they end, and of its firm
// loop's pieces (rt_testing::PartsScope, named here for the engine's tests
// and the bench).
using rt_testing::PartsScope;

}  // namespace engine_testing
