// How each layer keeps the settings in which the two programs differ: a
// struct of its own beside its code (rt's below, storage/settings.h,
// winsvc/settings.h, dialogs/settings.h, engine/settings.h), whose defaults
// are qorsetup's. Each program's start installs its values for every layer at
// once (engine/program_settings.cpp, the two programs side by side); the
// layers read theirs, and tests install one layer's for a scope.
#pragma once

namespace rt {

// The settings of type T in force: T's defaults until something installs
// others.
template <class T>
T& installedSettings() {
  static T settings;
  return settings;
}

// Installs settings of type T for its scope and puts the ones before back.
template <class T>
class SettingsScope {
 public:
  explicit SettingsScope(const T& s) : previous_(installedSettings<T>()) { installedSettings<T>() = s; }
  ~SettingsScope() { installedSettings<T>() = previous_; }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  T previous_;
};

// rt's own: where the program stands.
struct PlaceSettings {
  // Whether the program runs in a folder of the program folder it works on
  // (velmarch in install\), so that the folder above the current one is the
  // program folder whose temp\ holds its work files (rt::programFolder).
  bool runsInProgramSubfolder = false;
};

inline const PlaceSettings& placeSettings() { return installedSettings<PlaceSettings>(); }
// Installs s for the rest of the run.
inline void setPlaceSettings(const PlaceSettings& s) { installedSettings<PlaceSettings>() = s; }
using PlaceSettingsScope = SettingsScope<PlaceSettings>;

}  // namespace rt
