// The checked append of the steps, with its test seam.
#include "platform/rt/error.h"
#include "steps/frame.h"
#include "steps/testing.h"

namespace {

std::function<bool()>& appendForTests() {
  static std::function<bool()> f;
  return f;
}

}  // namespace

void steps_testing::setAppendForTests(std::function<bool()> append) { appendForTests() = std::move(append); }

namespace steps::frame {

void append(db::WorkArea& area) {
  db::select(area.alias());
  const bool appended = appendForTests() ? appendForTests()() : REK_ADD();
  if (!appended) fail(rt::kErrAppendLock, "Cannot append a record", area.path());
}

}  // namespace steps::frame
