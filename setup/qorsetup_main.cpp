// qorsetup's entry: the setup program that installs or upgrades QOR.
#include <windows.h>

#include "platform/rt/files.h"
#include "setup/setup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return setup::runQorsetup(rt::programArguments());
}
