// The run order of the firm data steps, and velmarch's form of each. A new
// step is one row here; docs/steps.md ("Adding a step") lists what else
// goes with it.
#include <iterator>

#include "steps/steps.h"

namespace steps {

namespace {

// In ascending version, each step once.
constexpr FirmStepEntry kRunOrder[] = {
    {"025.01.001", &I_25_01_001},
    {"025.01.004", &I_25_01_004},
    {"025.01.005", &I_25_01_005},
    {"025.01.009", &I_25_01_009},
    {"025.01.010", &I_25_01_010},
    {"025.01.011", &I_25_01_011},
    {"025.01.013", &I_25_01_013},
    {"025.01.017", &I_25_01_017},
    {"025.01.019", &I_25_01_019},
    {"025.01.021", &I_25_01_021},
    {"025.01.023", &I_25_01_023},
    {"025.01.024", &I_25_01_024},
    {"025.01.025", &I_25_01_025},
    {"025.01.027", &I_25_01_027},
    {"025.01.030", &I_25_01_030},
    {"025.01.031", &I_25_01_031},
    {"025.01.032", &I_25_01_032},
    {"025.01.036", &I_25_01_036},
    {"025.01.038", &I_25_01_038},
    {"025.01.040", &I_25_01_040},
    {"025.01.042", &I_25_01_042},
    {"025.01.043", &I_25_01_043},
    {"025.01.044", &I_25_01_044},
    {"025.01.045", &I_25_01_045},
    {"025.01.046", &I_25_01_046},
    {"025.01.048", &I_25_01_048},
};

constexpr bool ascending() {
  for (std::size_t i = 1; i < std::size(kRunOrder); ++i)
    if (!(kRunOrder[i - 1].version < kRunOrder[i].version)) return false;
  return true;
}
static_assert(ascending(), "a step stands once, after every step of a lower version");

}  // namespace

std::span<const FirmStepEntry> firmSteps() { return kRunOrder; }

bool FirmStepEntry::velmarch(const std::string& cBaza, const std::string& cFirm, const std::string& cVersion) const {
  MKDIR(cFirm + "bak");
  return qorsetup(cFirm, std::string(), cBaza, cVersion);
}

}  // namespace steps
