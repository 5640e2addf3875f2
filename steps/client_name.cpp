// The name under which a client is shown.
#include "domain/domain.h"
#include "platform/rt/error.h"
#include "platform/rt/text.h"
#include "steps/computations.h"
#include "steps/frame.h"

namespace steps {

std::string KLI_NAZWA() {
  db::WorkArea* kli = db::find("kli");
  if (!kli) frame::fail(rt::kErrNoAlias, "Alias KLI is not in use");
  const std::string shortName = rt::allTrim(kli->get("nazwa_sk").text());
  const std::string fullName = rt::allTrim(kli->get("nazwa_pl").text());
  // The lengths compare before the blanks are tidied.
  const std::string& chosen = fullName.size() > shortName.size() + 5 ? fullName : shortName;
  return rt::padRight(USUN_SPACJE(chosen), 80);  // a longer name is cut
}

}  // namespace steps
