// winsvc's settings: where the two programs' Windows calls differ. The
// defaults are qorsetup's; each program's start installs its own
// (engine/program_settings.cpp), and tests install theirs with SettingsScope.
#pragma once

#include "platform/rt/layer_settings.h"

namespace winsvc {

struct Settings {
  // Whether IS_QOR_RUN's half-second settle comes before the process list is
  // taken (so also when that fails), or after it was taken.
  bool processWalkSettlesFirst = false;
};

// The settings in force.
inline const Settings& settings() { return rt::installedSettings<Settings>(); }
// Installs s for the rest of the run.
inline void setSettings(const Settings& s) { rt::installedSettings<Settings>() = s; }
using SettingsScope = rt::SettingsScope<Settings>;

}  // namespace winsvc
