// qorsetup's entry: the setup program that installs or upgrades QOR.
#include <windows.h>

#include "platform/rt/vars.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  rt::vars().program = rt::Program::Qorsetup;
  return 0;
}
