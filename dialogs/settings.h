// The dialogs' settings: the screens' font sizes and where the two programs'
// windows differ. The defaults are qorsetup's; each program's start installs
// its own (engine/program_settings.cpp), and tests install theirs with
// SettingsScope.
#pragma once

#include "platform/rt/layer_settings.h"

namespace dialogs {

struct FontSizes {
  int fh8 = 8, fh9 = 9, fh10 = 10, fh11 = 11, fh12 = 12;  // point sizes of the screens' texts
};

struct Settings {
  FontSizes fonts;
  // Whether DP and PP keep a button font's own point size, or set fh12.
  bool captionsKeepTheirSize = false;
};

// The settings in force.
inline const Settings& settings() { return rt::installedSettings<Settings>(); }
// Installs s for the rest of the run.
inline void setSettings(const Settings& s) { rt::installedSettings<Settings>() = s; }
using SettingsScope = rt::SettingsScope<Settings>;

}  // namespace dialogs
