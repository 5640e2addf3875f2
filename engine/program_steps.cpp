/*
 * Carries out the program-folder steps from one table, whose rows tie a version to its step
 * function, its templates and any extra work. A row is looked up by its version text and
 * interpreted one half at a time, program folder or database, so the same data serves a whole step
 * and a single half. The step functions run both halves without testing a version, while
 * runProgramSteps walks the table and picks halves by the two recorded versions. The lists are
 * built on first use and stay unchanged afterwards, so references and pointers into them hold for
 * the rest of the run. Table order is run order.
 */
#include "engine/program_steps.h"

#include <array>

#include "engine/program_detail.h"
#include "engine/settings.h"
#include "platform/rt/files.h"
#include "platform/rt/system.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "storage/storage.h"

namespace engine {

using engine_detail::kKit;

namespace {

// What a step does beside refreshing its templates.
enum class Extra {
  None,
  First,           // L25_01_001's own work instead of a refresh
  StationWordPath,  // path_word of setings\station.dbf on Windows 11 and later
  Register,        // the refreshed templates leave str\wzorce.dbf
  RegisterQorsetup,  // the same, in qorsetup only
};

// One row of the step table. The text views point at string literals, so they need no owner; a row
// that leaves out the last member gets Extra::None.
struct StepData {
  std::string_view version;
  ProgramStepFn run;
  std::vector<std::string_view> templates;
  Extra extra = Extra::None;
};

// Nothing sorts these rows later, so a new one belongs at its place in ascending version. It also
// needs a step function that passes exactly the same version text, because that text is the key by
// which the row is found again.
const std::vector<StepData>& stepData() {
  static const std::vector<StepData> steps = {
      {"25.01.001", L25_01_001, {}, Extra::First},
      {"25.01.004", L25_01_004, {}},
      {"25.01.010", L25_01_010, {"p_lst4b.txt"}},
      {"25.01.013", L25_01_013, {"pf_w21_1.txt"}},
      {"25.01.014", L25_01_014, {"cpn_1.txt"}},
      {"25.01.019", L25_01_019, {"de_mini4.txt", "de_mini5.txt", "de_mini6.txt"}, Extra::StationWordPath},
      {"25.01.021", L25_01_021, {"faktura.txt", "faktura_zw.txt"}, Extra::Register},
      {"25.01.024", L25_01_024, {"p_pus1.txt", "p_pus2.txt", "vz_vat.txt"}, Extra::RegisterQorsetup},
      {"25.01.026", L25_01_026, {"p_lo.txt"}},
      {"25.01.027", L25_01_027, {"sme_sum1.txt"}},
      {"25.01.028", L25_01_028, {"sme_sum2.txt", "sme_sum3.txt", "p_uz_k3.txt"}},
      {"25.01.030", L25_01_030, {"rnw_f3f.txt"}},
      {"25.01.033", L25_01_033, {"jpk_s1f.txt"}},
      {"25.01.042", L25_01_042, {"p_22.txt"}},
      {"25.01.043", L25_01_043, {"il_prac.txt", "mrt_qor.txt"}},
      {"25.01.045", L25_01_045,
       {"crm_p11b.txt", "fakt_w.txt", "ks_auto.txt", "pl_uzl1.txt", "pl_uzl2.txt", "z3a_inf.txt", "z3a_inf1.txt"}},
      {"25.01.046", L25_01_046, {"inf_f2.txt", "p_wyp3.txt"}},
      {"25.01.048", L25_01_048, {"ks_dok.txt"}},
  };
  return steps;
}

// Matches the version text exactly and returns null when no row has it. refreshedTemplates handles
// that null; runHalf does not test for it and so must be given a version from the table.
const StepData* stepOf(std::string_view version) {
  for (const StepData& s : stepData())
    if (s.version == version) return &s;
  return nullptr;
}

// mask\: 99 masks named by three two-digit groups, then 10 others.
constexpr std::string_view kMasks[] = {
    "01_01_01.scn", "01_01_02.scn", "01_01_03.scn", "01_01_04.scn", "01_01_05.scn", "01_01_06.scn",
    "01_01_07.scn", "01_01_08.scn", "01_01_09.scn", "01_01_10.scn", "02_01_01.scn", "02_01_02.scn",
    "02_02_01.scn", "02_02_02.scn", "02_03_01.scn", "02_03_02.scn", "02_04_01.scn", "03_03_01.scn",
    "03_03_02.scn", "03_03_04.scn", "03_04_01.scn", "03_05_01.scn", "03_05_02.scn", "04_01_01.scn",
    "04_02_01.scn", "04_03_01.scn", "04_04_01.scn", "05_01_01.scn", "05_01_02.scn", "05_01_03.scn",
    "05_01_04.scn", "05_01_05.scn", "06_01_02.scn", "07_01_01.scn", "07_01_02.scn", "08_01_02.scn",
    "08_01_03.scn", "08_01_04.scn", "08_01_05.scn", "08_01_06.scn", "08_01_07.scn", "08_01_08.scn",
    "08_01_09.scn", "08_02_01.scn", "08_03_01.scn", "08_03_02.scn", "09_01_01.scn", "09_02_01.scn",
    "09_03_01.scn", "09_04_01.scn", "09_04_02.scn", "09_05_01.scn", "09_07_01.scn", "09_08_01.scn",
    "09_09_01.scn", "09_09_02.scn", "10_01_02.scn", "10_01_03.scn", "10_01_04.scn", "10_02_01.scn",
    "10_03_01.scn", "10_03_02.scn", "10_03_03.scn", "11_01_01.scn", "11_01_02.scn", "11_01_03.scn",
    "11_01_04.scn", "11_01_05.scn", "11_02_01.scn", "11_03_01.scn", "12_01_01.scn", "12_02_01.scn",
    "12_02_02.scn", "12_02_03.scn", "12_04_01.scn", "12_05_01.scn", "12_06_01.scn", "12_08_01.scn",
    "12_09_01.scn", "12_10_01.scn", "12_11_01.scn", "12_12_01.scn", "12_13_01.scn", "13_01_01.scn",
    "13_02_01.scn", "14_01_01.scn", "14_01_02.scn", "14_02_01.scn", "14_02_02.scn", "14_04_01.scn",
    "15_01_01.scn", "15_02_01.scn", "16_01_01.scn", "17_01_01.scn", "17_02_01.scn", "18_01_01.scn",
    "19_01_01.scn", "19_01_02.scn", "19_02_01.scn", "dpitu.scn", "dpito.scn", "kinder.scn",
    "pit_imp.scn", "pit_opp.scn", "pit_pwz.scn", "pit_pwzz.scn", "ptree1.scn", "ptree2.scn",
    "ptree3.scn",
};
constexpr std::string_view kOldTemplates[] = {
    "pit_dsf.txt", "pit_op.txt", "pit_opp.txt", "pit_pito.txt", "pit_str.txt", "pit_u.txt",
    "pit_zap.txt", "pit_zes.txt", "rap_26l.txt", "rap_28l.txt", "rap_36l.txt", "rap_37l.txt",
};
constexpr std::string_view kOldForms[] = {
    "dsf_2.txt", "p28_26.txt", "p28b_20.txt", "p28s_26.txt", "p2k_9.txt", "p36_31.txt",
    "p36l_20.txt", "p36ls_20.txt", "p36s_31.txt", "p37_30.txt", "p38_16.txt", "p39_12.txt",
    "pcsr_1.txt", "pcsrs_1.txt", "pd_31.txt", "pdz_2.txt", "pip_5.txt", "pitb_21.txt",
    "pitbr_7.txt", "pm_10.txt", "pmit_2.txt", "po_28.txt", "prb_2.txt", "prbs_2.txt", "pwz_2.txt",
    "pwzr_2.txt", "pzg_8.txt",
};

// The kit's copy replaces the program folder's.
void copyTemplates(const std::vector<std::string_view>& names, const std::string& cProgram) {
  // The result of a copy is not looked at, so one failure does not keep the remaining templates
  // from being tried.
  for (std::string_view t : names)
    FCOPY(std::string(kKit) + "txt\\" + std::string(t), cProgram + "txt\\" + std::string(t));
}

// The database's own copies go, whatever the program folder holds.
void dropDatabaseCopies(const std::vector<std::string_view>& names, const std::string& cBaza) {
  for (std::string_view t : names) DEL_FILE(cBaza + "txt\\" + std::string(t));
}

// Only the field's text is trimmed and lowered, so the names in the step table must be written in
// lower case: "FAKTURA.TXT  " matches "faktura.txt", but a capital in the table would never match.
bool namesOneOf(const rt::Value& plik, const std::vector<std::string_view>& names) {
  const std::string name = rt::lower(rt::allTrim(plik.text()));
  for (std::string_view t : names)
    if (name == t) return true;
  return false;
}

// The register is shared with the workstations that run QOR: each row under
// its own lock, taken once; a row somebody holds stays.
void removeFromRegister(const std::vector<std::string_view>& names, const std::string& cBaza) {
  // The alias is looked up and dereferenced only after the open succeeded.
  if (!S_OTWORZ(cBaza + "str\\", "wzorce.dbf", "wzorce")) return;
  db::WorkArea& a = *db::find("wzorce");
  a.setOrder("");
  // Position 0 means the table has no such field: the walk is skipped, but the table is still
  // closed below.
  if (const int plik = a.fieldPos("plik")) {
    for (a.goTop(); !a.eof(); a.skip()) {
      // The name is tested before the lock is tried, so rows of other templates are never locked.
      // Either failure moves on to the next row through the loop's own skip.
      if (!namesOneOf(a.get(plik), names) || !a.lockRecord()) continue;
      a.deleteRecord();
      // Released before the next row, so the walk holds one row lock at a time and other
      // workstations wait as little as possible.
      a.unlock();
    }
  }
  ZAMKNIJ("wzorce");
}

// 22000 is the first Windows 11 build: 19045, a Windows 10, fails the test and 22631 passes. The
// family is tested as well because the Windows API's build number on the 9x family carries the
// version in its upper half, so a large number alone proves nothing there.
bool hasWindows11Settings() {
  const rt::WindowsVersion v = rt::osInfo().windowsVersion();
  return v.family != "WIN9X" && v.build >= 22000;
}

// The settings table is this workstation's own and opened exclusively; when
// it does not open, nothing is written (the selected area may be another table).
void clearWordPath(const std::string& cProgram) {
  const std::string dir = cProgram + "setings\\";
  // Both conditions are checked before the exclusive open, so the table is not touched on a system
  // that needs no change.
  if (!rt::fileExists(dir + "station.dbf") || !hasWindows11Settings()) return;
  if (!OTWORZ(dir, "station.dbf", "xu")) return;
  db::WorkArea& xu = *db::find("xu");
  const int pathWord = xu.fieldPos("path_word");
  // The table has just been opened and stands on its first record, so no move is needed; at eof
  // there is no record to write to.
  if (pathWord > 0 && !xu.eof()) engine_detail::putText(xu, pathWord, "");
  ZAMKNIJ("xu");
}

enum class StepHalf { Program, Database };

// Does one half of one step. Extra::First replaces the ordinary work in both halves and returns
// early; the other extras come on top of the template refresh.
void runHalf(std::string_view version, StepHalf half, const std::string& cProgram, const std::string& cBaza) {
  const StepData& s = *stepOf(version);
  if (half == StepHalf::Program) {
    if (s.extra == Extra::First) {
      // The destination is the folder alone here, where copyTemplates names the target file in
      // full.
      for (std::string_view t : firstStepTemplates()) FCOPY(std::string(kKit) + "txt\\" + std::string(t), cProgram + "txt\\");
      for (const std::string& f : firstStepErasures()) rt::fileErase(cProgram + f);
      return;
    }
    copyTemplates(s.templates, cProgram);
    if (s.extra == Extra::StationWordPath) clearWordPath(cProgram);
    return;
  }
  if (s.extra == Extra::First) {
    // The whole register file goes, not single rows, and the database's own template copies stay.
    DEL_FILE(cBaza + "str\\wzorce.dbf");
    return;
  }
  dropDatabaseCopies(s.templates, cBaza);
  // The setting is read when the half runs, so the program's settings must be installed by then.
  // With it false, step 25.01.024 still deletes the database's three template copies but leaves
  // their register rows.
  if (s.extra == Extra::Register || (s.extra == Extra::RegisterQorsetup && settings().removesQorsetupRegisterRows))
    removeFromRegister(s.templates, cBaza);
}

// A whole step: its database half, then its program half.
void runStep(std::string_view version, const std::string& cProgram, const std::string& cBaza) {
  runHalf(version, StepHalf::Database, cProgram, cBaza);
  runHalf(version, StepHalf::Program, cProgram, cBaza);
}

}  // namespace

// Copies version and function out of the step table in its order; templates and extras stay
// internal to these functions.
const std::vector<ProgramStep>& programSteps() {
  static const std::vector<ProgramStep> steps = [] {
    std::vector<ProgramStep> out;
    for (const StepData& s : stepData()) out.push_back({s.version, s.run});
    return out;
  }();
  return steps;
}

void runProgramSteps(const std::string& cProgramOld, const std::string& cDatabaseOld, const std::string& cProgram,
                     const std::string& cBaza) {
  // A blank record is ruled out first, since as plain text it would sort below every version and
  // select all steps. The comparison is strict: a record of "25.01.021" starts with 25.01.024.
  // Text order agrees with number order because each group has two or three digits, zero-filled.
  auto above = [](const std::string& old, std::string_view version) {
    return !rt::isBlank(old) && engine_detail::versionBelow(old, version);
  };
  // Calls runHalf rather than the row's function, which would run both halves. With the database
  // at 25.01.030 and the program folder at 25.01.019, step 25.01.021 runs its program half only,
  // and 25.01.033 runs both.
  for (const ProgramStep& s : programSteps()) {
    if (above(cDatabaseOld, s.version)) runHalf(s.version, StepHalf::Database, cProgram, cBaza);
    if (above(cProgramOld, s.version)) runHalf(s.version, StepHalf::Program, cProgram, cBaza);
  }
}

const std::vector<std::string_view>& refreshedTemplates(std::string_view version) {
  // Static because the function returns a reference, which must outlive the call.
  static const std::vector<std::string_view> none;
  const StepData* s = stepOf(version);
  return s ? s->templates : none;
}

// Kept apart from the step table, whose first row lists no templates. de_mini4.txt and
// de_mini5.txt are copied again by step 25.01.019.
const std::vector<std::string_view>& firstStepTemplates() {
  static const std::vector<std::string_view> names = {
      "ew_kas.txt", "crm_12a.txt", "drk_z52.txt", "inw_f3b.txt", "mp_zus1.txt", "p_11sum1.txt", "rnw_f3b.txt",
      "v_pr01.txt", "v_pr3.txt",   "wroz_7.txt",  "de_mini4.txt", "de_mini5.txt", "p_wyp7b.txt",
  };
  return names;
}

// Joins each name to its subfolder, as in "mask\01_01_01.scn"; runHalf puts the program folder in
// front. The paths are composed here, so they are owned strings rather than views.
const std::vector<std::string>& firstStepErasures() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (std::string_view n : kMasks) out.push_back("mask\\" + std::string(n));
    for (std::string_view n : kOldTemplates) out.push_back("txt\\" + std::string(n));
    for (std::string_view n : kOldForms) out.push_back("vorlamp\\" + std::string(n));
    return out;
  }();
  return paths;
}

void L25_01_001(const std::string& p, const std::string& b) { runStep("25.01.001", p, b); }
// Does what its row would: with no templates and no extra, both halves come to nothing.
void L25_01_004(const std::string&, const std::string&) {}
void L25_01_010(const std::string& p, const std::string& b) { runStep("25.01.010", p, b); }
void L25_01_013(const std::string& p, const std::string& b) { runStep("25.01.013", p, b); }
void L25_01_014(const std::string& p, const std::string& b) { runStep("25.01.014", p, b); }
void L25_01_019(const std::string& p, const std::string& b) { runStep("25.01.019", p, b); }
void L25_01_021(const std::string& p, const std::string& b) { runStep("25.01.021", p, b); }
void L25_01_024(const std::string& p, const std::string& b) { runStep("25.01.024", p, b); }
void L25_01_026(const std::string& p, const std::string& b) { runStep("25.01.026", p, b); }
void L25_01_027(const std::string& p, const std::string& b) { runStep("25.01.027", p, b); }
void L25_01_028(const std::string& p, const std::string& b) { runStep("25.01.028", p, b); }
void L25_01_030(const std::string& p, const std::string& b) { runStep("25.01.030", p, b); }
void L25_01_033(const std::string& p, const std::string& b) { runStep("25.01.033", p, b); }
void L25_01_042(const std::string& p, const std::string& b) { runStep("25.01.042", p, b); }
void L25_01_043(const std::string& p, const std::string& b) { runStep("25.01.043", p, b); }
void L25_01_045(const std::string& p, const std::string& b) { runStep("25.01.045", p, b); }
void L25_01_046(const std::string& p, const std::string& b) { runStep("25.01.046", p, b); }
void L25_01_048(const std::string& p, const std::string& b) { runStep("25.01.048", p, b); }

}  // namespace engine
