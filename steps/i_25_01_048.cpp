// The KSeF tables come fresh from their templates with their tags, st_fn's
// names grow to 80 characters, and the counterparty statistics are filled.
#include "steps/frame.h"
#include "steps/knip.h"
#include "steps/steps.h"

namespace steps {

namespace {

// Each copy takes the table's memo file along where the template has one
// (ksef_bz, ksef_bs).
constexpr const char* kKsefTemplates[] = {"ksef_p", "ksef_bz", "ksef_bza", "ksef_bzb",
                                          "ksef_dat", "ksef_bs", "ksef_bsa", "ksef_nip"};

}  // namespace

bool I_25_01_048(const std::string& cFirm, const std::string&, const std::string& cBaza, const std::string& cVersion) {
  return frame::runStep("048", cFirm, cVersion, [&] {
    for (const char* table : kKsefTemplates) frame::copyTemplate(cBaza, cFirm, std::string(table) + ".dbf");
    // Fields 12 and 13 by their place in QOR's layout: never shortened nor retyped.
    if (frame::fieldLength(cFirm, "st_fn.dbf", "stf", "firma") < 80)
      frame::widenFields(cFirm, "st_fn.dbf", frame::widenings(cFirm, "st_fn.dbf", "stf", {{{}, 12, 80}, {{}, 13, 80}}));
    for (const char* table : {"ksef_bz", "ksef_bza", "ksef_bzb", "ksef_nip", "ksef_bs", "ksef_bsa"})
      frame::rebuildTags(cFirm, table);
    frame::rebuildTags(cFirm, "st_fn");
    PREPARE_KNIP(cFirm);
  });
}

}  // namespace steps
