// The firm record: the tax method field.
#include "steps/frame.h"
#include "steps/steps.h"

namespace steps {

// Adds metoda_zd, 0 in every row, to firma.dbf below 146 fields.
bool I_25_01_030(const std::string& cFirm, const std::string&, const std::string&, const std::string& cVersion) {
  return frame::runStep("030", cFirm, cVersion, [&] {
    if (frame::fieldCount(cFirm, "firma.dbf", "fir") < 146)
      frame::addFields(cFirm, "firma.dbf", {{"metoda_zd", 'N', 1, 0}}, rt::Array{rt::Value(0)});
  });
}

}  // namespace steps
