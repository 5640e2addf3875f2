// velmarch's entry: the second-stage installer that an installed QOR starts.
#include <windows.h>

#include "platform/rt/vars.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  rt::vars().program = rt::Program::Velmarch;
  return 0;
}
