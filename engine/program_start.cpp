#include "engine/program_start.h"

#include "platform/rt/error.h"
#include "storage/storage.h"

namespace engine {

int runProgram(const rt::Profile& profile, void (*guisys)(), const std::function<int()>& main) {
  rt::setProfile(profile);
  TABSYS();
  guisys();
  rt::setExitProcedure(APPEXIT);
  const int level = main();
  rt::runExitProcedure();
  return level;
}

}  // namespace engine
