// The firm data steps of the 25.01 series. Each step brings one firm folder
// from the database version below its own to its own ("025.01.nnn"): a gate
// that leaves a firm at or past that version untouched, the step's work, and
// the stamp of the firm's wersja.dbf. Steps trap no error: a runtime error
// ends the step unstamped and reaches the one-firm upgrade's caller, so the
// next upgrade starts again at that step. Every step may run again on a firm
// it has changed, wholly or in part, and leaves it as after one run.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/storage.h"

namespace steps {

// The steps in qorsetup's form (cFirm, cProgram, cBaza, cVersion), one
// function each. cFirm, cProgram and cBaza end in "\" (no step reads
// cProgram); cVersion is the firm's version as the one-firm upgrade read it
// before its first step. Returns true whenever it returns; raises a runtime
// error when it fails. firmSteps() below lists them in run order.
using FirmStep = bool (*)(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                          const std::string& cVersion);
bool I_25_01_001(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_004(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_005(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_009(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_010(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_011(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_013(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_017(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_019(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_021(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_023(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_024(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_025(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_027(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_030(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_031(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_032(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_036(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_038(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_040(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_042(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_043(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_044(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_045(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_046(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);
bool I_25_01_048(const std::string& cFirm, const std::string& cProgram, const std::string& cBaza,
                 const std::string& cVersion);

// One step of the run order, in both forms.
struct FirmStepEntry {
  std::string_view version;  // "025.01.001"
  FirmStep qorsetup;         // the step itself
  // velmarch's form (cBaza, cFirm, cVersion): creates the firm's bak folder
  // before the gate, then runs the step with no program folder. Returns and
  // raises as the step does.
  bool velmarch(const std::string& cBaza, const std::string& cFirm, const std::string& cVersion) const;
};

// The run order both one-firm upgrades walk: every step once, in ascending
// version. A firm runs the steps whose version is above its own. How to add
// a step: docs/steps.md.
std::span<const FirmStepEntry> firmSteps();

// --- what the steps of one database upgrade share with its driver -----------------

// The report lines of the firm being upgraded (852), the firms a step changed
// significantly, and the EU country codes as ",kod,kod,". No step of this
// series adds a firm; only the formula renames add a report line, for a
// formula they could not rewrite. The drivers print what there is.
// num_fir, the number of the firm being upgraded, is rt::vars().num_fir.
struct UpgradeContext {
  std::vector<std::string> terr;
  std::vector<std::string> tlist;
  std::string kraje_ue;
};
UpgradeContext& context();

// A database upgrade's context: tlist and kraje_ue empty for its duration.
class DriverScope {
 public:
  DriverScope();
  ~DriverScope();
  DriverScope(const DriverScope&) = delete;
  DriverScope& operator=(const DriverScope&) = delete;
};

// One firm's report list: empty from here, dropped on every exit.
class FirmReportScope {
 public:
  FirmReportScope();
  ~FirmReportScope();
  FirmReportScope(const FirmReportScope&) = delete;
  FirmReportScope& operator=(const FirmReportScope&) = delete;
};

// --- the firm index catalogue ----------------------------------------------------

// A firm table (its path relative to the firm folder, without extension) with
// the tags QOR orders and searches it by, in creation order. onlyWhenPresent:
// the table is indexed only when its data file exists.
struct CatalogueEntry {
  std::string table;
  std::vector<TagDef> tags;
  bool onlyWhenPresent = false;
};
// The 139 entries in the order of a full rebuild.
const std::vector<CatalogueEntry>& firmCatalogue();
// The firm tables outside the catalogue that the firm data steps index
// (sme_ewi, sme_zw, uwagi and the KSeF tables), with the tags the steps give
// them: a full rebuild, which deletes every index file, builds these too.
const std::vector<CatalogueEntry>& stepIndexes();
// The tags of one table ("ks_dok", "klient\\klient"), the catalogue's or a
// step's; a table listed in neither is a programming error (std::out_of_range).
const std::vector<TagDef>& firmTags(std::string_view table);

}  // namespace steps
