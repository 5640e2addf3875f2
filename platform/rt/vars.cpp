#include "platform/rt/vars.h"

namespace rt {

namespace {
ProgramVars& store() {
  static ProgramVars v;
  return v;
}
}  // namespace

ProgramVars& vars() { return store(); }
void resetVars() { store() = ProgramVars{}; }

}  // namespace rt
