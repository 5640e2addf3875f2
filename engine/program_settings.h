// Each program's settings for every layer, installed together at its start
// (runProgram). The two programs' tables stand side by side in
// program_settings.cpp: what velmarch does otherwise than qorsetup, and how
// it waits otherwise, is read and changed there; each setting's meaning is
// in its layer's settings.h.
#pragma once

#include "dialogs/settings.h"
#include "engine/settings.h"
#include "platform/rt/layer_settings.h"
#include "storage/settings.h"
#include "winsvc/settings.h"

namespace engine {

struct ProgramSettings {
  rt::PlaceSettings place;
  storage::Settings storage;
  winsvc::Settings winsvc;
  dialogs::Settings dialogs;
  Settings engine;
};

// qorsetup's: every layer's defaults.
ProgramSettings qorsetupSettings();
// velmarch's, the installer an installed QOR starts: its own builds of the
// calls, which wait less and keep the windows live through its pump.
ProgramSettings velmarchSettings();

// Installs every layer's settings of s for the rest of the run.
void installSettings(const ProgramSettings& s);

}  // namespace engine
