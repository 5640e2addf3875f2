// The structure template steps: each copies the kit's templates of one
// database version from the kit's ".\str\" (the current folder's) into the
// database's "str\", so the firm data steps find them there. They test no
// version: the drivers run every step above the database's version, in this
// order. A step reports nothing and raises nothing: a template the kit lacks,
// or a copy that fails after the copy's retries, leaves the database's file as
// the copy leaves it (the old one stays), and the next action follows.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace engine {

struct StructureStep {
  std::string_view version;  // "025.01.001"
  // qorsetup's form (cBaza, cProgram) and velmarch's (cBaza).
  void (*qorsetup)(const std::string& cBaza, const std::string& cProgram);
  void (*velmarch)(const std::string& cBaza);
};
// The members in ascending version.
std::span<const StructureStep> structureSteps();

// One action of a member, on a name relative to str\ ("p_dat.dbf", "xml\\p28_26.xml").
struct TemplateAction {
  enum Kind { Copy, CopyWhenMissing, Erase } kind;
  std::string_view name;
};
// A member's actions in their order, as qorsetup's or velmarch's form runs
// them; empty for a version without a member.
std::span<const TemplateAction> templateActions(std::string_view version, bool velmarch);

// The members by number, in ascending version: the one list that makes the
// declarations below, the members' functions and structureSteps(). Each number
// has its row of actions in structure_steps.cpp, in the same order; a number
// without its row, a row without its number, or either out of order does not
// compile.
#define QOR_STRUCTURE_STEPS(X)                                                                              \
  X(001) X(002) X(005) X(010) X(011) X(013) X(017) X(019) X(021) X(023) X(024) X(027) X(030) X(031) X(032) \
  X(036) X(037) X(038) X(040) X(042) X(043) X(044) X(045) X(046) X(048)

// The members by name. cProgram is unused, as in every member.
#define QOR_STRUCTURE_STEP(nnn)                                             \
  void STR_25_01_##nnn(const std::string& cBaza, const std::string& cProgram); \
  namespace velmarch {                                                      \
  void STR_25_01_##nnn(const std::string& cBaza);                           \
  }
QOR_STRUCTURE_STEPS(QOR_STRUCTURE_STEP)
#undef QOR_STRUCTURE_STEP

}  // namespace engine
