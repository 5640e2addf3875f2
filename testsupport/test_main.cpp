// Test entry: no test may wait on a real message box or end the process, so
// scripted boxes and a throwing program end are in force from the start.
// Tests kill processes, never the machine: flushes need not reach the disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "platform/rt/error.h"
#include "platform/rt/testing.h"
#include "platform/rt/ui.h"

namespace {

// A crash names the test it ended; the test prefix has no crash debugger, so
// the program then ends with the exception's code.
LONG WINAPI nameTheCrash(EXCEPTION_POINTERS* e) {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::fprintf(stderr, "\ncrashed (exception %08lX) in %s.%s\n", e->ExceptionRecord->ExceptionCode,
               t ? t->test_suite_name() : "(no test)", t ? t->name() : "");
  std::fflush(stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  SetUnhandledExceptionFilter(nameTheCrash);
  static rt::ScriptedUi boxes;
  rt::setUi(&boxes);
  rt_testing::setDiskSync(false);
  rt::setTerminateHook([](int level) {
    throw std::runtime_error("program ended with level " + std::to_string(level));
  });
  return RUN_ALL_TESTS();
}
