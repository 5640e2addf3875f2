// Payroll data: the contribution rate, the months to compute and the monthly counters.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Below 76 fields adds the 26 fields to p_dat.dbf and sets prpl 0.3 and
// liczyc "NNNNNNNNNNNN" in the first row only; a table without rows gets no
// row. No tags.
bool I_25_01_046(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("046", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "p_dat.dbf", "pdat") >= 76) return;
    db::Structure fields{{"PRPL", 'N', 10, 2}, {"LICZYC", 'C', 12, 0}};
    for (const char* prefix : {"K", "P"})
      for (int month = 1; month <= 12; ++month)
        fields.push_back({prefix + std::string(month < 10 ? "0" : "") + std::to_string(month), 'N', 10, 0});
    frame::addFields(cFirm, "p_dat.dbf", fields);
    db::WorkArea& pdat = frame::open(cFirm, "p_dat.dbf", "pdat");
    if (!pdat.eof()) {
      pdat.put("prpl", rt::Value(0.3));
      pdat.put("liczyc", rt::Value(std::string(12, 'N')));
    }
    ZAMKNIJ("pdat");
  });
}

}  // namespace steps
