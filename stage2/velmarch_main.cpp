// velmarch's entry: the second-stage installer that an installed QOR starts.
#include <windows.h>

#include "platform/rt/files.h"
#include "stage2/stage2.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  return stage2::runVelmarch(rt::programArguments());
}
