/*
 * Exercises error handling along two paths: local traps, which leave their block with the error,
 * and the standard handler, which gets scripted answers in place of a person at the boxes. Errors
 * go in through raise or raiseError, and the tests then look at the returned Recovery, the boxes
 * shown, the log on disk and the exit procedure. Handler, box interface, exit procedure and
 * attempt counter outlive a single test, so the fixture sets or clears them around each of its
 * tests.
 */
#include "platform/rt/error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"

using namespace rt::literals;

namespace {

// An operation in the runtime's style: raises on failure and repeats on Retry.
int g_attempts = 0;
// Needs g_attempts at zero on entry. With succeedOnAttempt 3, attempts 1 and 2 raise, each Retry
// goes round the loop, and attempt 3 returns true.
bool failingOperation(int succeedOnAttempt) {
  for (;;) {
    ++g_attempts;
    if (g_attempts >= succeedOnAttempt) return true;
    auto r = rt::raiseError(rt::kErrOpen, "Open error", "USE", "a.dbf", 32, true, true);
    if (r == rt::Recovery::Default) return false;
  }
}

bool earlyReturnUnderTrap() {
  // breakHandler throws Break, protect catches it, and the scope inside trapped reinstates the
  // caller's handler as it is destroyed.
  auto err = rt::trapped([] { rt::raiseError(rt::kErrOpen, "Open error"); });
  if (err) return false;  // the caller's handler must be back here
  return true;
}

TEST(ErrorTraps, TrapLeavesTheBlockWithTheError) {
  auto err = rt::trapped([] {
    rt::raiseError(rt::kErrWrite, "Write error", "WRITE", "x.dbf");
    // Reached only if raiseError returned. FAIL() leaves by a plain return, so the lambda has to
    // return void.
    FAIL() << "the block went on after the error";
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrWrite);
  EXPECT_EQ(err->filename, "x.dbf");
}

TEST(ErrorTraps, CallersHandlerRestoredOnEarlyReturn) {
  int seen = 0;
  rt::ErrorHandlerScope outer([&](const rt::ErrorPtr&) {
    ++seen;
    return rt::Recovery::Default;
  });
  EXPECT_FALSE(earlyReturnUnderTrap());
  // Raised outside the trap, so the counting handler answers it. A count of 1 also proves that the
  // trapped error never got there.
  EXPECT_EQ(rt::raiseError(rt::kErrRead, "after"), rt::Recovery::Default);
  EXPECT_EQ(seen, 1);
}

TEST(ErrorTraps, NestedTrapsCatchInnermost) {
  rt::ErrorPtr inner, outer;
  outer = rt::trapped([&] {
    // The inner trap ends only its own block; the outer block goes on and raises the second error.
    inner = rt::trapped([] { rt::raiseError(rt::kErrRead, "inner"); });
    rt::raiseError(rt::kErrWrite, "outer");
  });
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->description, "inner");
  EXPECT_EQ(outer->description, "outer");
}

class StandardHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    previousUi_ = rt::setUi(&boxes_);
    previous_ = rt::setErrorHandler(rt::standardHandler);
    g_attempts = 0;
  }
  void TearDown() override {
    rt::setErrorHandler(previous_);
    rt::setUi(previousUi_);
    rt::setExitProcedure(nullptr);
    // A log left behind would let a later test find a file it did not cause.
    DeleteFileA(rt::kErrorLogName);
  }
  rt::ScriptedUi boxes_;
  rt::Ui* previousUi_ = nullptr;
  rt::ErrorHandler previous_;
};

TEST_F(StandardHandler, RetryRepeatsTheOperation) {
  boxes_.answer(2);  // Retry
  boxes_.answer(2);  // Retry
  EXPECT_TRUE(failingOperation(3));
  EXPECT_EQ(g_attempts, 3);
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[0].buttons, (std::vector<std::string>{"Cancel", "Retry", "Ignore"}));
}

// An error whose cause the programs know is told in their words, with the
// same buttons in the same roles; the log keeps the runtime's text.
TEST_F(StandardHandler, AKnownCauseIsToldInTheProgramsWords) {
  // Built by hand because raiseError has no parameter for the message.
  auto err = std::make_shared<rt::Error>();
  err->genCode = rt::kErrOpen;
  err->description = "Open error";
  err->filename = "public\\puter.dbf";
  err->canRetry = true;
  err->canDefault = true;
  err->message = "Plik public\\puter.dbf jest otwarty w innym programie";
  boxes_.answer(2);  // the second button: retry
  boxes_.answer(3);  // the third: ignore
  EXPECT_EQ(rt::raise(err), rt::Recovery::Retry);
  EXPECT_EQ(rt::raise(err), rt::Recovery::Default);
  ASSERT_EQ(boxes_.shown().size(), 2u);
  const rt::ScriptedUi::Shown& box = boxes_.shown()[0];
  EXPECT_EQ(box.text, err->message);
  EXPECT_EQ(box.title, "Błąd!"_852);
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"Przerwij", std::string("Ponów"_852), "Ignoruj"}));
  std::string log;
  ASSERT_TRUE(rt::readWholeFile(rt::kErrorLogName, log));
  EXPECT_NE(log.find("Open error"), std::string::npos) << log;
  EXPECT_EQ(log.find("innym programie"), std::string::npos) << log;
}

TEST_F(StandardHandler, IgnoreReturnsTheDefault) {
  boxes_.answer(3);  // Ignore
  EXPECT_FALSE(failingOperation(10));
  EXPECT_EQ(g_attempts, 1);
}

TEST_F(StandardHandler, OffersOnlyWhatTheErrorAllows) {
  boxes_.answer(2);  // there is no second button: taken as Cancel
  bool exitRan = false;
  rt::setExitProcedure([&] { exitRan = true; });
  // The error allows neither retry nor default, leaving one button. The end of the program arrives
  // here as a std::runtime_error.
  EXPECT_THROW(rt::raiseError(rt::kErrCorruption, "Corruption detected"), std::runtime_error);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].buttons, std::vector<std::string>{"Cancel"});
  EXPECT_TRUE(exitRan);
}

TEST_F(StandardHandler, CancelRunsTheExitProcedureOnceAndEndsWithLevelOne) {
  boxes_.answer(1);
  int exits = 0;
  rt::setExitProcedure([&] { ++exits; });
  try {
    failingOperation(5);
    FAIL() << "Cancel did not end the program";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("level 1"), std::string::npos);
  }
  // Cancel has already run the procedure; this further call must leave the count at 1.
  rt::runExitProcedure();
  EXPECT_EQ(exits, 1);
  EXPECT_NE(GetFileAttributesA(rt::kErrorLogName), INVALID_FILE_ATTRIBUTES);  // the error was logged
}

}  // namespace
