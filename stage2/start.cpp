// What the start of a run works out before it changes anything: the
// switches, the restart's arguments, the record identifiers' alphabet, the
// desktop test; and velmarch's two boxes.
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

namespace stage2 {

Switches readSwitches(const std::vector<std::string>& args) {
  Switches s;
  for (const std::string& a : args) {
    const std::string_view kind = std::string_view(a).substr(0, 2);
    const std::string rest = a.size() > 2 ? a.substr(2) : std::string();
    if (kind == "/N") {
      s.name = rest;
    } else if (kind == "/B") {
      s.base = rest;
      s.baseGiven = true;
    } else if (kind == "/b") {
      s.lowerCaseBase = true;  // not the switch, but what its refusal tells
    }
    // "/H" carries a number nobody reads; anything else is not ours.
  }
  return s;
}

std::string baseSwitchProblem(const Switches& s) {
  using namespace rt::literals;
  std::string why;
  if (!s.baseGiven)
    why = s.lowerCaseBase ? std::string("Przełącznik /b napisano małą literą: katalog bazy danych podaje tylko /B."_852)
                          : std::string("Brak przełącznika /B z katalogiem bazy danych."_852);
  else if (s.base.empty())
    why = std::string("Przełącznik /B nie podaje katalogu bazy danych."_852);
  else if (s.base.back() != '\\')
    why = std::string("Katalog bazy danych w przełączniku /B nie kończy się znakiem \\: "_852) +
          rt::ansiToOem(databaseFolder(s.base));
  if (why.empty()) return {};
  return stage2_detail::lines({why, stage2_detail::kBaseSwitchForm, "Instalacja przerwana!"});
}

std::string databaseFolder(std::string_view bValue) { return rt::strTran(bValue, "#$", " "); }

std::string restartArguments() {
  std::string args = "/I";
  if (!rt::vars().nazwa_sieciowa.empty()) args += " \"/N" + rt::oemToAnsi(winsvc::NERKA()) + "\"";
  return args;
}

void messageBox(std::string_view text852, std::string_view title852) {
  rt::ui().messageBox(text852, title852, kButtonsOk);
}

int confirmBox(std::string_view text852, std::string_view title852, unsigned buttons, unsigned icon) {
  return rt::ui().messageBox(text852, title852, buttons | icon);
}

}  // namespace stage2
