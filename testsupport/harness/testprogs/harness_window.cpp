// A small program with real windows for the driver's tests, built from our
// GUI layer and the system's message box:
//   harness_window window <result>   a dialog with statics, an entry field and
//       buttons; "Pytaj" asks a Yes/No system box about the entry's text and
//       shows the answer in a static. The end (button "Koniec", Esc on it, or
//       the close box) writes "<entry text>|<last answer>" (1250) to result.
//   harness_window chooser <result> [start folder]   the folder chooser; the
//       folder chosen ("" when cancelled) goes to result.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "dialogs/dialogs.h"
#include "platform/gui/gui.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"

using namespace rt::literals;

namespace {

int windowMode(const std::string& result) {
  gui::DialogOptions o;
  o.title = "Okno próbne"_852;
  o.pos = {100, 100};
  o.size = {420, 260};
  gui::Dialog* d = gui::createDialog(o);
  gui::Window* area = d->drawingArea();
  gui::createStatic(area, gui::StaticKind::GroupBox, {10, 120}, {400, 100}, "Dane próby"_852);
  gui::Static* state = gui::createStatic(area, gui::StaticKind::Text, {20, 180}, {380, 20}, "Stan: gotowe"_852);
  gui::Entry* entry = gui::createEntry(area, {20, 140}, {380, 24}, 40);
  entry->tabStop = true;
  gui::PushButton* ask = gui::createButton(area, {20, 20}, {120, 30}, "Pytaj");
  gui::PushButton* end = gui::createButton(area, {280, 20}, {120, 30}, "Koniec");
  ask->tabStop = end->tabStop = true;
  std::string answer = "brak";
  bool done = false;
  ask->onActivate = [&] {
    int r = rt::WindowsUi().messageBox("Wpisano: " + entry->text(), "Pytanie",
                                       MB_YESNO | MB_ICONQUESTION);
    answer = r == IDYES ? "tak" : r == IDNO ? "nie" : std::to_string(r);
    state->setCaption(std::string("Odpowiedź: "_852) + answer);
  };
  end->onActivate = [&] { done = true; };
  end->onKeyboard = [&](int key) {
    if (key == gui::kKeyEsc) gui::postEvent(gui::kEvClose, {}, {}, d);
  };
  d->show();
  entry->setFocus();
  while (!done) {
    std::optional<gui::Event> e = gui::nextEvent(std::nullopt);
    if (!e) continue;
    if (e->target) gui::dispatch(*e);
    if (e->code == gui::kEvClose) done = true;
  }
  std::string text = entry->text();
  d->destroy();
  rt::writeWholeFile(result, rt::oemToAnsi(text) + "|" + answer);
  return 0;
}

int chooserMode(const std::string& result, const std::string& start) {
  std::string chosen = start.empty() ? NRVDIRSELECT() : NRVDIRSELECT(rt::ansiToOem(start));
  rt::writeWholeFile(result, rt::oemToAnsi(chosen));
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 2;
  std::string mode = rt::wideToAnsi(argv[1]), result = rt::wideToAnsi(argv[2]);
  std::string start = argc > 3 ? rt::wideToAnsi(argv[3]) : "";
  LocalFree(argv);
  if (mode == "window") return windowMode(result);
  if (mode == "chooser") return chooserMode(result, start);
  return 2;
}
