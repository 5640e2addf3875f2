// The structure template steps as data: one row of actions per member, run
// by one runner. velmarch's forms differ in two rows only.
#include "engine/structure_steps.h"


#include "platform/rt/files.h"
#include "storage/storage.h"

namespace engine {

namespace {

using A = TemplateAction;

struct Member {
  std::string_view version;
  std::vector<TemplateAction> actions;
  std::vector<TemplateAction> velmarchActions;  // empty: the same as qorsetup's
};

std::vector<TemplateAction> copies(std::initializer_list<std::string_view> names) {
  std::vector<TemplateAction> out;
  for (std::string_view n : names) out.push_back({A::Copy, n});
  return out;
}

std::vector<TemplateAction> member001() {
  auto out = copies({"inf_fir.dbf", "rnf_fir.dbf", "ks_dok.dbf",  "ks_kor.dbf",  "ks_kora.dbf",  "br_cfg.dbf",
                     "data.dbf",    "firma.dbf",   "lic_ods.dbf", "p_fmc.dbf",   "p_fpar.dbf",   "p_kals.dbf",
                     "p_kalw.dbf",  "pr_mc.dbf",   "st_data.dbf", "st_limit.dbf", "v_data.dbf",  "v_kor.dbf",
                     "v_rok.dbf",   "v_wystaw.dbf", "wersje.dbf", "wersja.dbf"});
  for (std::string_view n : {"xml\\csr_01.xml", "xml\\dsf1_2.xml", "xml\\p28_26.xml", "xml\\p28s_26.xml",
                             "xml\\p36_31.xml", "xml\\p36l_20.xml", "xml\\p36ls_20.xml", "xml\\p36s_31.xml",
                             "xml\\p37_30.xml", "xml\\p38_16.xml", "xml\\p39_12.xml", "xml\\prb_02.xml"})
    out.push_back({A::Erase, n});
  return out;
}

const std::vector<Member>& members() {
  static const std::vector<Member> list{
      {"025.01.001", member001(), {}},
      {"025.01.002", copies({"wpit.dbf"}), {}},
      {"025.01.005", {}, {}},
      {"025.01.010", {}, {}},
      {"025.01.011", copies({"st_dok.dbf", "st_gn.dbf", "st_en.dbf", "p_kals.dbf", "p_kalw.dbf", "wspolnik.dbf"}),
       copies({"p_kals.dbf", "p_kalw.dbf", "st_dok.dbf", "st_gn.dbf", "st_en.dbf", "wspolnik.dbf"})},
      {"025.01.013", copies({"p_fron_p.dbf"}), {}},
      {"025.01.017", {{A::CopyWhenMissing, "afaktury.cfg"}, {A::CopyWhenMissing, "baselinker.cfg"}}, {}},
      {"025.01.019", copies({"cpn.dbf"}), {}},
      {"025.01.021", {}, {}},
      {"025.01.023", copies({"ks_kor.dbf"}), {}},
      {"025.01.024", copies({"p_us.dbf"}), {}},
      {"025.01.027", copies({"sme_cfg.dbf", "sme_ewi.dbf", "sme_lim.dbf", "sme_zw.dbf"}), {}},
      {"025.01.030", copies({"firma.dbf"}), {}},
      {"025.01.031", copies({"p_skld.dbf"}), {}},
      {"025.01.032", copies({"ks_dok.dbf"}), {}},
      {"025.01.036", copies({"p_fcfg.dbf"}), {}},
      {"025.01.037", {}, {}},
      {"025.01.038", copies({"p_alu.dbf", "p_pa.dbf", "refundacja_up.xlsx", "refundacja_up.rtf"}), {}},
      {"025.01.040", copies({"p_f.dbf"}), {}},
      {"025.01.042", copies({"ue.dbf"}), {}},
      {"025.01.043", copies({"ksef_p.dbf", "v_oss.dbf"}), {}},
      {"025.01.044", copies({"rk_dok.dbf", "v_data.dbf", "p_swp.rtf"}), {}},
      {"025.01.045", copies({"ks_auto.dbf", "ks_fw.dbf", "p_uz.dbf", "sam_dok.dbf", "sam_rej.dbf"}), {}},
      {"025.01.046", copies({"p_dat.dbf", "ods_tab.dbf"}), copies({"p_dat.dbf"})},
      {"025.01.048",
       copies({"ods_tab.dbf", "ksef_bs.dbf", "ksef_bs.fpt", "ksef_bsa.dbf", "ksef_bz.dbf", "ksef_bz.fpt",
               "ksef_bza.dbf", "ksef_bzb.dbf", "ksef_dat.dbf", "ksef_nip.dbf", "ksef_p.dbf", "pt.dbf", "pt.fpt",
               "st_fn.dbf", "uopcje.dbf", "ksefs.xlsx", "ksefz.xlsx"}),
       {}},
  };
  return list;
}

void run(const std::vector<TemplateAction>& actions, const std::string& cBaza) {
  const std::string target = cBaza + "str\\";
  for (const TemplateAction& a : actions) {
    const std::string name(a.name);
    switch (a.kind) {
      case A::Copy:
        FCOPY(".\\str\\" + name, target);
        break;
      case A::CopyWhenMissing:
        if (!rt::fileExists(target + name)) FCOPY(".\\str\\" + name, target);
        break;
      case A::Erase:
        rt::fileErase(target + name);
        break;
    }
  }
}

}  // namespace

const std::vector<TemplateAction>& templateActions(std::string_view version, bool velmarch) {
  static const std::vector<TemplateAction> none;
  for (const Member& m : members())
    if (m.version == version) return velmarch && !m.velmarchActions.empty() ? m.velmarchActions : m.actions;
  return none;
}

#define QOR_STRUCTURE_STEPS(X) \
  X(001) X(002) X(005) X(010) X(011) X(013) X(017) X(019) X(021) X(023) X(024) X(027) X(030) X(031) X(032) \
  X(036) X(037) X(038) X(040) X(042) X(043) X(044) X(045) X(046) X(048)

#define QOR_DEFINE(nnn)                                                                                \
  void STR_25_01_##nnn(const std::string& cBaza, const std::string&) {                                 \
    run(templateActions("025.01." #nnn, false), cBaza);                                                \
  }                                                                                                    \
  void velmarch::STR_25_01_##nnn(const std::string& cBaza) { run(templateActions("025.01." #nnn, true), cBaza); }
QOR_STRUCTURE_STEPS(QOR_DEFINE)
#undef QOR_DEFINE

const std::vector<StructureStep>& structureSteps() {
#define QOR_ENTRY(nnn) StructureStep{"025.01." #nnn, &STR_25_01_##nnn, &velmarch::STR_25_01_##nnn},
  static const std::vector<StructureStep> steps{QOR_STRUCTURE_STEPS(QOR_ENTRY)};
#undef QOR_ENTRY
  return steps;
}
#undef QOR_STRUCTURE_STEPS


}  // namespace engine
