// The fault the road tests put into a program run from outside: the
// programs' own runs, built into test programs (setup/testprogs,
// stage2/testprogs) with this one scope around them. QOR_FAIL_AT names the
// part of a chain; the first time it ends, a C++ exception is thrown there
// ("Injected failure at <part>"), or with QOR_FAIL_KIND "break" a runtime
// error's break that carries no error object; with QOR_FAIL_KIND "hold" the
// program writes the part's name into the file QOR_HOLD_FILE names and waits
// there, doing nothing more, until it is ended from outside (a kill at that
// part). Without QOR_FAIL_AT nothing is changed.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/testing.h"

namespace roads {

class FaultAtPart {
 public:
  FaultAtPart()
      : at_(rt::getEnv("QOR_FAIL_AT")), kind_(rt::getEnv("QOR_FAIL_KIND")), parts_([this](std::string_view part) {
          if (done_ || at_.empty() || part != at_) return;
          done_ = true;
          if (kind_ == "hold") {
            rt::writeWholeFile(rt::getEnv("QOR_HOLD_FILE"), part);
            for (;;) Sleep(1000);
          }
          if (kind_ == "break") throw rt::Break{};
          throw std::runtime_error("Injected failure at " + std::string(part));
        }) {}

 private:
  std::string at_, kind_;
  bool done_ = false;
  rt_testing::PartsScope parts_;
};

}  // namespace roads
