// What the start of a run works out before it changes anything: the
// switches, the restart's arguments, the record identifiers' alphabet, the
// desktop test; and velmarch's two boxes.
#include <windows.h>

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "stage2/stage2.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

namespace stage2 {

static_assert(kButtonsOk == MB_OK && kButtonsYesNo == MB_YESNO && kIconError == MB_ICONHAND &&
              kIconQuestion == MB_ICONQUESTION && kAnswerNo == IDNO);

Switches readSwitches(const std::vector<std::string>& args) {
  Switches s;
  for (const std::string& a : args) {
    const std::string_view kind = std::string_view(a).substr(0, 2);
    const std::string rest = a.size() > 2 ? a.substr(2) : std::string();
    if (kind == "/N")
      s.name = rest;
    else if (kind == "/B")
      s.base = rest;
    // "/H" carries a number nobody reads; anything else is not ours.
  }
  return s;
}

std::string databaseFolder(std::string_view bValue) { return rt::strTran(bValue, "#$", " "); }

std::string restartArguments() {
  std::string args = "/I";
  if (!rt::vars().nazwa_sieciowa.empty()) args += " \"/N" + rt::oemToAnsi(winsvc::NERKA()) + "\"";
  return args;
}

std::string collationAlphabet() {
  std::vector<std::string> chars;
  for (int c = 1; c <= 255; ++c) chars.emplace_back(1, static_cast<char>(c));
  std::stable_sort(chars.begin(), chars.end(),
                   [](const std::string& a, const std::string& b) { return rt::collate(a, b) < 0; });
  std::string out;
  for (const std::string& c : chars) out += c;
  return out;
}

bool desktopWritable(const std::string& cPulpit) {
  std::string name = "z.txt";
  for (int n = 1; rt::fileExists(cPulpit + name) && n <= 1000; ++n) name = "z" + std::to_string(n) + ".txt";
  const std::string file = cPulpit + name;
  if (rt::fileExists(file)) return false;  // a thousand names taken: nothing of the user's is touched
  rt::trapped([&] {
    if (!rt::writeWholeFile(file, "Ala ma kota")) rt::raiseError(rt::kErrCreate, "create failed", "memowrit", file);
  });
  if (!rt::fileExists(file)) return false;
  DEL_FILE(file);
  return true;
}

void messageBox(std::string_view text852, std::string_view title852) {
  rt::ui().messageBox(text852, title852, kButtonsOk);
}

int confirmBox(std::string_view text852, std::string_view title852, unsigned buttons, unsigned icon) {
  return rt::ui().messageBox(text852, title852, buttons | icon);
}

}  // namespace stage2
