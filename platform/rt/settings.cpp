/*
 * Keeps one RunSettings, made on first use; a reset overwrites it in place, so references stay
 * valid.
 */
#include "platform/rt/settings.h"

namespace rt {

namespace {
RunSettings& store() {
  static RunSettings s;
  return s;
}
}  // namespace

RunSettings& settings() { return store(); }
void resetSettings() { store() = RunSettings{}; }

}  // namespace rt
