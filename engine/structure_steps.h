// The structure template steps: each copies the kit's templates of one
// database version from the kit's ".\str\" into the database's "str\", so
// the firm data steps find them there. They test no version: the drivers run
// every step above the database's version, in this order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct StructureStep {
  std::string_view version;  // "025.01.001"
  // qorsetup's form (cBaza, cProgram) and velmarch's (cBaza).
  void (*qorsetup)(const std::string& cBaza, const std::string& cProgram);
  void (*velmarch)(const std::string& cBaza);
};
// In ascending version.
const std::vector<StructureStep>& structureSteps();

}  // namespace engine
