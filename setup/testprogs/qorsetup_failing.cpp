// qorsetup as shipped, with the road tests' fault at a named part
// (testsupport/roads/fault_at_part.h), and folders it may not
// write when QOR_DENY_WRITE names them (testsupport/roads/denied_writes.h).
#include "platform/rt/files.h"
#include "setup/setup.h"
#include "testsupport/roads/denied_writes.h"
#include "testsupport/roads/fault_at_part.h"

int main() {
  roads::FaultAtPart fault;
  roads::DeniedWritesFromEnvironment denied;
  return setup::runQorsetup(rt::programArguments());
}
