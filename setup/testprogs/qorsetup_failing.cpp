// qorsetup as shipped, with the road tests' fault at a named part
// (testsupport/roads/fault_at_part.h).
#include "platform/rt/files.h"
#include "setup/setup.h"
#include "testsupport/roads/fault_at_part.h"

int main() {
  roads::FaultAtPart fault;
  return setup::runQorsetup(rt::programArguments());
}
