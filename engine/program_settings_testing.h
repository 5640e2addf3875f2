// Tests that run as one of the two programs: every layer's settings of the
// program for a scope, or, in a table fixture, until the test ends.
#pragma once

#include "engine/program_settings.h"
#include "storage/tables_testing.h"

namespace engine_testing {

// Installs every layer's settings of s for its scope and puts the ones
// before back.
class ProgramSettingsScope {
 public:
  explicit ProgramSettingsScope(const engine::ProgramSettings& s)
      : place_(s.place), storage_(s.storage), winsvc_(s.winsvc), dialogs_(s.dialogs), engine_(s.engine) {}

 private:
  rt::SettingsScope<rt::PlaceSettings> place_;
  rt::SettingsScope<storage::Settings> storage_;
  rt::SettingsScope<winsvc::Settings> winsvc_;
  rt::SettingsScope<dialogs::Settings> dialogs_;
  rt::SettingsScope<engine::Settings> engine_;
};

// A table test that can run as either program.
class ProgramTest : public storage_testing::TablesTest {
 protected:
  // s for every layer until the test ends; a later call installs over it.
  void useProgram(const engine::ProgramSettings& s) {
    useSettings(s.place);
    useSettings(s.storage);
    useSettings(s.winsvc);
    useSettings(s.dialogs);
    useSettings(s.engine);
  }
  void asVelmarch() { useProgram(engine::velmarchSettings()); }
};

}  // namespace engine_testing
