// velmarch as shipped, with the road tests' fault at a named part
// (testsupport/roads/fault_at_part.h), and folders it may not
// write when QOR_DENY_WRITE names them (testsupport/roads/denied_writes.h). The tests copy it into the kit
// folder, where velmarch runs from.
#include "platform/rt/files.h"
#include "stage2/stage2.h"
#include "testsupport/roads/denied_writes.h"
#include "testsupport/roads/fault_at_part.h"

int main() {
  roads::FaultAtPart fault;
  roads::DeniedWritesFromEnvironment denied;
  return stage2::runVelmarch(rt::programArguments());
}
