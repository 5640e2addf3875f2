#include "platform/rt/vars.h"

namespace rt {

namespace {
ProgramVars& store() {
  static ProgramVars v;
  return v;
}
// Constant-initialised: set before any dynamic initialisation may read it.
EscPoll g_escPoll = nullptr;
}  // namespace

ProgramVars& vars() { return store(); }
void resetVars() { store() = ProgramVars{}; }

EscPoll setEscPoll(EscPoll poll) {
  EscPoll previous = g_escPoll;
  g_escPoll = poll;
  return previous;
}

bool pollEsc() { return g_escPoll && g_escPoll(); }

}  // namespace rt
