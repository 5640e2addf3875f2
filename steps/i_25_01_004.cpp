// Fixed assets: disposal fields and codes, the kind of each disposal read from
// its free-text reason, the register's entry codes, and the three tables' tags.
#include "platform/rt/text.h"
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

namespace {

using rt::literals::operator""_852;

// The first reason word found decides, in this order.
std::string disposalKind(const rt::Value& reason) {
  const std::string text = rt::upper(rt::allTrim(reason.text()));
  static constexpr struct {
    const char* word;
    const char* kind;
  } kKinds[] = {{"SPRZ", "S"}, {"NIED", "X"}, {"KRA", "K"}, {"DAR", "D"}};
  for (const auto& k : kKinds)
    if (rt::at(k.word, text)) return k.kind;
  return "I";
}

void addDisposalFields(const std::string& cFirm) {
  if (frame::fieldCount(cFirm, "st_en.dbf", "ste") < 62)
    frame::addFields(cFirm, "st_en.dbf", {{"SN", 'C', 1, 0}}, rt::Array{rt::Value("-")});
  if (frame::fieldCount(cFirm, "st_gn.dbf", "stg") < 57)
    frame::addFields(cFirm, "st_gn.dbf", {{"dok_l", 'C', 40, 0}, {"typ_l", 'C', 1, 0}, {"NR_OT", 'C', 40, 0}});
  if (frame::fieldCount(cFirm, "st_dok.dbf", "stk") < 21)
    frame::addFields(cFirm, "st_dok.dbf", {{"dok_l", 'C', 40, 0}, {"typ_l", 'C', 1, 0}});
}

void setDisposalKinds(const std::string& cFirm) {
  db::WorkArea& stg = frame::open(cFirm, "st_gn.dbf", "stg");
  for (; !stg.eof(); stg.skip()) {
    if (rt::isEmpty(stg.get("data_l"))) continue;
    stg.put("typ_l", rt::Value(disposalKind(stg.get("powody_l"))));
    stg.put("dok_l", rt::Value("Brak danych"_852));
  }
  ZAMKNIJ("stg");
}

void setEntryCodes(const std::string& cFirm) {
  db::WorkArea& ste = frame::open(cFirm, "st_en.dbf", "ste");
  for (ste.goTop(); !ste.eof(); ste.skip()) {
    const char* code = !rt::isEmpty(ste.get("lpp_i")) ? "W" : !rt::isEmpty(ste.get("nip")) ? "F" : "S";
    ste.put("sn", rt::Value(code));
  }
  ZAMKNIJ("ste");
}

}  // namespace

// Adds the disposal fields where the tables lack them, then always sets typ_l
// and dok_l of every disposed asset, every entry's sn, and rebuilds the tags
// of st_gn, st_en and st_dok.
bool I_25_01_004(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("004", cFirm, cVersion, [&] {
    addDisposalFields(cFirm);
    setDisposalKinds(cFirm);
    setEntryCodes(cFirm);
    for (const char* table : {"st_gn", "st_en", "st_dok"}) frame::rebuildTags(cFirm, table);
  });
}

}  // namespace steps
