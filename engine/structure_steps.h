// The structure template steps: each copies the kit's templates of one
// database version from the kit's ".\str\" (the current folder's) into the
// database's "str\", so the firm data steps find them there. They test no
// version: the drivers run every step above the database's version, in this
// order. A step reports nothing and raises nothing: a template the kit lacks,
// or a copy that fails after the copy's retries, leaves the database's file as
// the copy leaves it (the old one stays), and the next action follows.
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
// The 25 members in ascending version.
const std::vector<StructureStep>& structureSteps();

// One action of a member, on a name relative to str\ ("p_dat.dbf", "xml\\p28_26.xml").
struct TemplateAction {
  enum Kind { Copy, CopyWhenMissing, Erase } kind;
  std::string_view name;
};
// A member's actions in their order, as qorsetup's or velmarch's form runs
// them; empty for a version without a member.
const std::vector<TemplateAction>& templateActions(std::string_view version, bool velmarch);

// The members by name. cProgram is unused, as in every member.
#define QOR_STRUCTURE_STEP(nnn)                                             \
  void STR_25_01_##nnn(const std::string& cBaza, const std::string& cProgram); \
  namespace velmarch {                                                      \
  void STR_25_01_##nnn(const std::string& cBaza);                           \
  }
QOR_STRUCTURE_STEP(001)
QOR_STRUCTURE_STEP(002)
QOR_STRUCTURE_STEP(005)
QOR_STRUCTURE_STEP(010)
QOR_STRUCTURE_STEP(011)
QOR_STRUCTURE_STEP(013)
QOR_STRUCTURE_STEP(017)
QOR_STRUCTURE_STEP(019)
QOR_STRUCTURE_STEP(021)
QOR_STRUCTURE_STEP(023)
QOR_STRUCTURE_STEP(024)
QOR_STRUCTURE_STEP(027)
QOR_STRUCTURE_STEP(030)
QOR_STRUCTURE_STEP(031)
QOR_STRUCTURE_STEP(032)
QOR_STRUCTURE_STEP(036)
QOR_STRUCTURE_STEP(037)
QOR_STRUCTURE_STEP(038)
QOR_STRUCTURE_STEP(040)
QOR_STRUCTURE_STEP(042)
QOR_STRUCTURE_STEP(043)
QOR_STRUCTURE_STEP(044)
QOR_STRUCTURE_STEP(045)
QOR_STRUCTURE_STEP(046)
QOR_STRUCTURE_STEP(048)
#undef QOR_STRUCTURE_STEP

}  // namespace engine
