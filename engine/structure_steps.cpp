#include "engine/structure_steps.h"

namespace engine {

const std::vector<StructureStep>& structureSteps() {
  static const std::vector<StructureStep> steps;
  return steps;
}

}  // namespace engine
