#include "platform/rt/profile.h"

namespace rt {

namespace {
Profile& current() {
  static Profile p;
  return p;
}
}  // namespace

const Profile& profile() { return current(); }
void setProfile(const Profile& p) { current() = p; }

Profile qorsetupProfile() { return Profile{}; }

Profile velmarchProfile() {
  Profile p;
  // Files: every deletion pass clears the marks again (and pauses once more);
  // a folder's file gets a pause between its deletions; the old index file
  // of INDEXON no waits at all.
  p.deleteClearsMarksEveryPass = true;
  p.folderFileDelete = {4, 2};
  p.oldIndexDelete = {10, 0};
  // No event poll: appends retry quietly, fewer times and further apart.
  p.append = {100, 2};
  p.appendBeepsAndPolls = false;
  // Its length changes work in the installation's ..\temp\.
  p.lengthChangeWorksInTemp = true;
  // It runs in the program folder's install\.
  p.runsInProgramSubfolder = true;
  // A second OTWORZ of an open alias keeps its record.
  p.reopenGoesTop = false;
  // The process list settles first, so a failed list also waits.
  p.processWalkSettlesFirst = true;
  // Screens of fixed fonts: the button font keeps its size.
  p.captionsKeepTheirSize = true;
  // Its own forms of the firm steps, the full reindex and the shared indexes.
  p.variant = Variant::Velmarch;
  p.firmFolderPrefix = "FIRMA";
  // Its INDEKSUJ deletes the index files itself.
  p.fullReindexClearsFirst = false;
  // The earlier report stays readable until the new one is written.
  p.firmReportKeptUntilReplaced = true;
  p.reportTitleIndent = 4;
  p.reportRuleLength = 53;
  p.paymentProgressAfterRow = true;
  p.folderCheckTitleDotted = false;
  // It records its time only into a row qorsetup made, in its own fields.
  p.speedRowAdded = false;
  p.speedClassBase = 10;
  // The register rows of qorsetup's templates stay.
  p.removesQorsetupRegisterRows = false;
  return p;
}

ProfileScope::ProfileScope(const Profile& p) : previous_(current()) { current() = p; }
ProfileScope::~ProfileScope() { current() = previous_; }

}  // namespace rt
