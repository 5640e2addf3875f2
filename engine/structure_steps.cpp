// The structure template steps as data: one row of actions per member of the
// header's list, run by one runner. velmarch's forms differ in two rows only.
#include "engine/structure_steps.h"

#include <iterator>

#include "platform/rt/files.h"
#include "storage/storage.h"

namespace engine {

namespace {

using A = TemplateAction;
using Actions = std::span<const TemplateAction>;

// Ties a version to its actions. The spans refer to the constant arrays below and own nothing. As
// an empty velmarchActions means the shared list, a row can't say that velmarch does nothing where
// qorsetup does something.
struct Member {
  std::string_view version;
  Actions actions;
  Actions velmarchActions = {};  // empty: the same as qorsetup's
};

constexpr A copy(std::string_view name) { return {A::Copy, name}; }
constexpr A erase(std::string_view name) { return {A::Erase, name}; }

// The members' actions, where they have any.
constexpr A k001[] = {
    copy("inf_fir.dbf"),        copy("rnf_fir.dbf"),        copy("ks_dok.dbf"),        copy("ks_kor.dbf"),
    copy("ks_kora.dbf"),        copy("br_cfg.dbf"),         copy("data.dbf"),          copy("firma.dbf"),
    copy("lic_ods.dbf"),        copy("p_fmc.dbf"),          copy("p_fpar.dbf"),        copy("p_kals.dbf"),
    copy("p_kalw.dbf"),         copy("pr_mc.dbf"),          copy("st_data.dbf"),       copy("st_limit.dbf"),
    copy("v_data.dbf"),         copy("v_kor.dbf"),          copy("v_rok.dbf"),         copy("v_wystaw.dbf"),
    copy("wersje.dbf"),         copy("wersja.dbf"),         erase("xml\\csr_01.xml"),  erase("xml\\dsf1_2.xml"),
    erase("xml\\p28_26.xml"),   erase("xml\\p28s_26.xml"),  erase("xml\\p36_31.xml"),  erase("xml\\p36l_20.xml"),
    erase("xml\\p36ls_20.xml"), erase("xml\\p36s_31.xml"),  erase("xml\\p37_30.xml"),  erase("xml\\p38_16.xml"),
    erase("xml\\p39_12.xml"),   erase("xml\\prb_02.xml"),
};
constexpr A k002[] = {copy("wpit.dbf")};
constexpr A k011[] = {copy("st_dok.dbf"), copy("st_gn.dbf"),  copy("st_en.dbf"),
                      copy("p_kals.dbf"), copy("p_kalw.dbf"), copy("wspolnik.dbf")};
// The same six files as k011 in another order; the order is kept because the actions run as
// listed.
constexpr A k011Velmarch[] = {copy("p_kals.dbf"), copy("p_kalw.dbf"), copy("st_dok.dbf"),
                              copy("st_gn.dbf"),  copy("st_en.dbf"),  copy("wspolnik.dbf")};
constexpr A k013[] = {copy("p_fron_p.dbf")};
// An existing copy of these two files in the database stays; the kit's is used only to fill a gap.
constexpr A k017[] = {{A::CopyWhenMissing, "afaktury.cfg"}, {A::CopyWhenMissing, "baselinker.cfg"}};
constexpr A k019[] = {copy("cpn.dbf")};
// A later member may copy a name that an earlier one already did, as here with ks_kor.dbf from
// k001. A database already past 025.01.001 skips that row and gets the file only through this one.
constexpr A k023[] = {copy("ks_kor.dbf")};
constexpr A k024[] = {copy("p_us.dbf")};
constexpr A k027[] = {copy("sme_cfg.dbf"), copy("sme_ewi.dbf"), copy("sme_lim.dbf"), copy("sme_zw.dbf")};
constexpr A k030[] = {copy("firma.dbf")};
constexpr A k031[] = {copy("p_skld.dbf")};
constexpr A k032[] = {copy("ks_dok.dbf")};
constexpr A k036[] = {copy("p_fcfg.dbf")};
constexpr A k038[] = {copy("p_alu.dbf"), copy("p_pa.dbf"), copy("refundacja_up.xlsx"), copy("refundacja_up.rtf")};
constexpr A k040[] = {copy("p_f.dbf")};
constexpr A k042[] = {copy("ue.dbf")};
constexpr A k043[] = {copy("ksef_p.dbf"), copy("v_oss.dbf")};
constexpr A k044[] = {copy("rk_dok.dbf"), copy("v_data.dbf"), copy("p_swp.rtf")};
constexpr A k045[] = {copy("ks_auto.dbf"), copy("ks_fw.dbf"), copy("p_uz.dbf"), copy("sam_dok.dbf"),
                      copy("sam_rej.dbf")};
constexpr A k046[] = {copy("p_dat.dbf"), copy("ods_tab.dbf")};
// Velmarch gets ods_tab.dbf only with 025.01.048, whose row both programs share.
constexpr A k046Velmarch[] = {copy("p_dat.dbf")};
// A .dbf with memo fields keeps their contents in the .fpt of the same name, so such a pair has to
// be listed together.
constexpr A k048[] = {copy("ods_tab.dbf"),  copy("ksef_bs.dbf"),  copy("ksef_bs.fpt"),  copy("ksef_bsa.dbf"),
                      copy("ksef_bz.dbf"),  copy("ksef_bz.fpt"),  copy("ksef_bza.dbf"), copy("ksef_bzb.dbf"),
                      copy("ksef_dat.dbf"), copy("ksef_nip.dbf"), copy("ksef_p.dbf"),   copy("pt.dbf"),
                      copy("pt.fpt"),       copy("st_fn.dbf"),    copy("uopcje.dbf"),   copy("ksefs.xlsx"),
                      copy("ksefz.xlsx")};

// One row per number of QOR_STRUCTURE_STEPS, in its order.
constexpr Member kMembers[] = {
    {"025.01.001", k001},
    {"025.01.002", k002},
    {"025.01.005", {}},
    {"025.01.010", {}},
    {"025.01.011", k011, k011Velmarch},
    {"025.01.013", k013},
    {"025.01.017", k017},
    {"025.01.019", k019},
    {"025.01.021", {}},
    {"025.01.023", k023},
    {"025.01.024", k024},
    {"025.01.027", k027},
    {"025.01.030", k030},
    {"025.01.031", k031},
    {"025.01.032", k032},
    {"025.01.036", k036},
    {"025.01.037", {}},
    {"025.01.038", k038},
    {"025.01.040", k040},
    {"025.01.042", k042},
    {"025.01.043", k043},
    {"025.01.044", k044},
    {"025.01.045", k045},
    {"025.01.046", k046, k046Velmarch},
    {"025.01.048", k048},
};

// The number is turned into text, never evaluated, so its leading zeros survive: 001 becomes
// "025.01.001". As an integer, 019 would not even be a valid octal literal.
#define QOR_VERSION(nnn) "025.01." #nnn,
constexpr std::string_view kListed[] = {QOR_STRUCTURE_STEPS(QOR_VERSION)};
#undef QOR_VERSION

// The sizes are compared first, which keeps kListed[i] in range. Versions compare as text, and
// this matches their numeric order only while every part has a fixed width: "025.01.005" sorts
// below "025.01.010", but an unpadded "5" would sort above "10".
constexpr bool rowsAsListed() {
  if (std::size(kMembers) != std::size(kListed)) return false;
  for (std::size_t i = 0; i < std::size(kMembers); ++i)
    if (kMembers[i].version != kListed[i] || (i > 0 && !(kMembers[i - 1].version < kMembers[i].version))) return false;
  return true;
}
// Without this check a number lacking its row would still get its functions, and they would
// silently do nothing, because the lookup returns an empty list for it.
static_assert(rowsAsListed(), "each number of QOR_STRUCTURE_STEPS has its row, in ascending version, and no other row");

// The source path is relative, so the kit must be the current folder when this runs. cBaza must
// end in a backslash, as "str\\" is appended directly. Actions run strictly in order, and their
// results are not looked at.
void run(Actions actions, const std::string& cBaza) {
  const std::string target = cBaza + "str\\";
  for (const TemplateAction& a : actions) {
    const std::string name(a.name);
    switch (a.kind) {
      case A::Copy:
        FCOPY(".\\str\\" + name, target);
        break;
      case A::CopyWhenMissing:
        // The test is on the database's side; whether the kit has the file is left to the copy.
        if (!rt::fileExists(target + name)) FCOPY(".\\str\\" + name, target);
        break;
      case A::Erase:
        // The file may already be gone, for example when the step is run again.
        rt::fileErase(target + name);
        break;
    }
  }
}

}  // namespace

// A version without a row gives an empty list, which run() treats as no work. The returned span
// refers to constants of static lifetime, so callers may keep it.
std::span<const TemplateAction> templateActions(std::string_view version, bool velmarch) {
  for (const Member& m : kMembers)
    if (m.version == version) return velmarch && !m.velmarchActions.empty() ? m.velmarchActions : m.actions;
  return {};
}

// Makes both forms of a member from its number: 046 yields STR_25_01_046 and
// velmarch::STR_25_01_046, which look up "025.01.046" and differ only in the flag. The lookup
// happens at each call, so the table stays the one place to change what a step does.
#define QOR_DEFINE(nnn)                                                                                \
  void STR_25_01_##nnn(const std::string& cBaza, const std::string&) {                                 \
    run(templateActions("025.01." #nnn, false), cBaza);                                                \
  }                                                                                                    \
  void velmarch::STR_25_01_##nnn(const std::string& cBaza) { run(templateActions("025.01." #nnn, true), cBaza); }
QOR_STRUCTURE_STEPS(QOR_DEFINE)
#undef QOR_DEFINE

std::span<const StructureStep> structureSteps() {
// The version text and both function names come from the same number, so an entry can't pair a
// version with another member's function.
#define QOR_ENTRY(nnn) StructureStep{"025.01." #nnn, &STR_25_01_##nnn, &velmarch::STR_25_01_##nnn},
  // Static, because the returned span only points at the array; a plain local would be gone when
  // the caller reads it.
  static constexpr StructureStep steps[] = {QOR_STRUCTURE_STEPS(QOR_ENTRY)};
#undef QOR_ENTRY
  return steps;
}

}  // namespace engine
