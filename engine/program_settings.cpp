// The two programs' settings side by side: qorsetup's are every layer's
// defaults (each layer's settings.h), velmarch's differences follow, each
// with why.
#include "engine/program_settings.h"

namespace engine {

ProgramSettings qorsetupSettings() { return ProgramSettings{}; }

ProgramSettings velmarchSettings() {
  ProgramSettings p;
  // It runs in the program folder's install\.
  p.place.runsInProgramSubfolder = true;

  storage::Settings& files = p.storage;
  // Every deletion pass clears the marks again (and pauses once more); a
  // folder's file gets a pause between its deletions; the old index file of
  // INDEXON no waits at all.
  files.deleteClearsMarksEveryPass = true;
  files.folderFileDelete = {4, 2};
  files.oldIndexDelete = {10, 0};
  // No event poll: appends retry quietly, fewer times and further apart.
  files.append = {100, 2};
  files.appendBeepsAndPolls = false;
  // Its length changes work in the installation's ..\temp\.
  files.lengthChangeWorksInTemp = true;
  // A second OTWORZ of an open alias keeps its record.
  files.reopenGoesTop = false;
  // Every other wait (record locks, opens, packs, renames, index builds) is
  // qorsetup's, storage::Settings' defaults; one set here is velmarch's own.

  // The process list settles first, so a failed list also waits.
  p.winsvc.processWalkSettlesFirst = true;

  // Screens of fixed fonts: the button font keeps its size.
  p.dialogs.captionsKeepTheirSize = true;

  Settings& upgrade = p.engine;
  // Its own orders of the full reindex and the shared indexes.
  upgrade.reindexPlan = reindexInVelmarchOrder;
  upgrade.sharedIndexOrder = sharedIndexesInVelmarchOrder;
  upgrade.firmFolderPrefix = "FIRMA";
  // Its INDEKSUJ deletes the index files itself.
  upgrade.fullReindexClearsFirst = false;
  // The earlier report stays readable until the new one is written.
  upgrade.firmReportKeptUntilReplaced = true;
  upgrade.reportTitleIndent = 4;
  upgrade.reportRuleLength = 53;
  upgrade.paymentProgressAfterRow = true;
  upgrade.folderCheckTitleDotted = false;
  // It records its time only into a row qorsetup made, in its own fields.
  upgrade.speedRowAdded = false;
  upgrade.speedClassBase = 10;
  // The register rows of qorsetup's templates stay.
  upgrade.removesQorsetupRegisterRows = false;
  return p;
}

void installSettings(const ProgramSettings& s) {
  rt::setPlaceSettings(s.place);
  storage::setSettings(s.storage);
  winsvc::setSettings(s.winsvc);
  dialogs::setSettings(s.dialogs);
  setSettings(s.engine);
}

}  // namespace engine
