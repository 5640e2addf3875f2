// Helpers shared by the table engine's tests: a clean run per test, traps that
// return the raised error, and the folder python3-dbf checks after the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "testsupport/testsupport.h"

namespace table_testing {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An error nobody traps fails the test with its text instead of ending the program.
    previous_ = rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Recovery {
      throw std::runtime_error("untrapped runtime error: " + rt::errorMessage(*e));
    });
    rt::resetSettings();
    rt::settings().exclusive = true;
    db::closeAll();
  }
  void TearDown() override {
    db::closeAll();
    rt::setErrorHandler(previous_);
  }

  std::string file(const char* name) const { return dir.file(name); }
  testing_support::TempDir dir;
  rt::ErrorHandler previous_;
};

// The error fn raised, or null.
template <class F>
rt::ErrorPtr raised(F&& fn) {
  return rt::trapped(std::forward<F>(fn));
}

// Beside the test program: tables the Linux reader checks after the tests.
inline std::string dbfCheckFolder() {
  std::string exe = rt::exeName();
  std::string dir = exe.substr(0, exe.find_last_of('\\') + 1) + "dbf-check\\";
  rt::makeFolder(dir);
  return dir;
}

// An 852 text as a JSON string (UTF-8, quotes, backslashes and control codes escaped).
inline std::string jsonText(const std::string& oem) {
  std::string out = "\"";
  for (unsigned char c : rt::oemToUtf8(oem)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}


}  // namespace table_testing
