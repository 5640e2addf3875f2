// Test entry: no test may wait on a real message box or end the process, so
// scripted boxes and a throwing program end are in force from the start.
// Tests kill processes, never the machine: flushes need not reach the disk.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rt/error.h"
#include "platform/rt/testing.h"
#include "platform/rt/ui.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  static rt::ScriptedUi boxes;
  rt::setUi(&boxes);
  rt_testing::setDiskSync(false);
  rt::setTerminateHook([](int level) {
    throw std::runtime_error("program ended with level " + std::to_string(level));
  });
  return RUN_ALL_TESTS();
}
