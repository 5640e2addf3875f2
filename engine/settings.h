// The engine's settings: where the two programs' upgrades differ. The
// defaults are qorsetup's; each program's start installs its own
// (engine/program_settings.cpp, both programs side by side), and tests
// install theirs with SettingsScope.
#pragma once

#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/indeksuj.h"
#include "platform/rt/layer_settings.h"

namespace engine {

struct Settings {
  // The full reindex's actions in order (INDEKSUJ).
  const std::vector<ReindexAction>& (*reindexPlan)() = reindexInCatalogueOrder;
  // The shared indexes' builds in order (NTX_PUB).
  const std::vector<SharedIndexBuild>& (*sharedIndexOrder)() = sharedIndexesInCatalogueOrder;
  // The firm folder's name before its number.
  std::string firmFolderPrefix = "firma";
  // Whether the full reindex of a very old firm deletes its index files and
  // work tables first, or leaves that to INDEKSUJ.
  bool fullReindexClearsFirst = true;
  // Whether a firm's earlier report stays until the new one replaces it.
  bool firmReportKeptUntilReplaced = false;
  // The firm report's title indent and the length of the rule under it.
  int reportTitleIndent = 5;
  int reportRuleLength = 50;
  // Whether the payment passes of the shared indexes move the progress
  // window after rows 100, 200, ... or before rows 1, 101, ...
  bool paymentProgressAfterRow = false;
  // Whether the firm folder check's progress title ends in "...".
  bool folderCheckTitleDotted = true;
  // Whether a time estimate adds the workstation's row when it is missing,
  // and the class count it stores (its base plus the run's time class).
  bool speedRowAdded = true;
  int speedClassBase = 3;
  // Whether the program-folder steps that remove register rows of qorsetup's
  // templates remove them.
  bool removesQorsetupRegisterRows = true;
};

// The settings in force.
inline const Settings& settings() { return rt::installedSettings<Settings>(); }
// Installs s for the rest of the run.
inline void setSettings(const Settings& s) { rt::installedSettings<Settings>() = s; }
using SettingsScope = rt::SettingsScope<Settings>;

}  // namespace engine
