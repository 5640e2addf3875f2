// qorsetup's start: the program-wide variables, the arguments, the question
// while QOR runs, the desktop and Start-menu folders, the earlier
// installation of the year, the desktop write test, and the main window with
// its five buttons and event loop.
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

#include "dialogs/dialogs.h"
#include "dialogs/settings.h"
#include "domain/domain.h"
#include "engine/program_settings.h"
#include "engine/program_start.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/ui.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "setup/internal.h"
#include "setup/setup.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace setup {

namespace {

// Takes qorsetup from its arguments to the exit level. The arguments are checked by shape before
// anything is stored or deleted; then the program-wide variables are filled from them, from the
// shell folders and from the registry key of the year, and the main window runs its own event loop
// until a button or a close event ends it. The year has to be stored before the registry is read,
// because it is part of the key's path. The whole run sits inside a last catch that turns an
// escaped failure into a message and level 1.
bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// nn.nn.nnn
bool versionDigits(std::string_view s) {
  // The length is tested first, which keeps both index reads and the substr calls in range. It
  // also matters because digits() holds for an empty text. 25.01.048 splits into 25, 01 and 048.
  return s.size() == 9 && s[2] == '.' && s[5] == '.' && digits(s.substr(0, 2)) && digits(s.substr(3, 2)) &&
         digits(s.substr(6, 3));
}

// An argument as a message may quote it: 852, at most 20 characters.
std::string quoted(std::string_view arg1250) {
  // Converted before it is cut, so the limit counts 852 characters; with one byte to a character
  // the cut splits none.
  std::string s = rt::ansiToOem(arg1250);
  if (s.size() > 20) s = s.substr(0, 20) + "...";
  return "\"" + s + "\"";
}

std::string textValue(winsvc::REGKEY& key, std::string_view name) {
  rt::Value v = key.GetValue(name);
  return v.isText() ? v.text() : std::string();
}

// cProgram and cBaza from the product key of the year; a key without
// "Program" gives neither.
void readEarlierInstallation(rt::ProgramVars& v) {
  // Both early returns leave cProgram and cBaza as they were, so the caller has to empty them
  // first.
  winsvc::REGKEY product("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + v.roczek);
  if (!product.Status()) return;
  rt::Value program = product.GetValue("Program");
  if (program.isNil()) return;
  v.cProgram = program.text();
  v.cBaza = textValue(product, "Baza");
}

// Asks while QOR runs; false when the user gives up.
bool qorClosed() {
  // The check is repeated after every "Kontynuuję", so that answer alone does not get past a QOR
  // that still runs. Any answer but the first button, Esc included, gives up.
  while (winsvc::IS_QOR_RUN()) {
    const int answer =
        ALARM(dialogs::kWholeDesktop, "5", "Uwaga!!",
              "Program instalacyjny wymaga zamknięcia;wszystkich programów QOR!;Czy kontynuujesz instalację?"_852,
              {std::string("Kontynuuję"_852), std::string("Rezygnuję"_852)});
    if (answer != 1) return false;
  }
  return true;
}

}  // namespace

bool isProgramVersion(std::string_view s) { return versionDigits(s); }
// 025.01.048 passes: ten characters, a leading 0, then 25.01.048 as a program version.
bool isDatabaseVersion(std::string_view s) { return s.size() == 10 && s[0] == '0' && versionDigits(s.substr(1)); }
bool isYearText(std::string_view s) { return s.size() == 4 && digits(s); }

// Gives the message for the first problem found, or nullopt when the start may go on. The count
// comes first, so args[0] to args[2] exist when they are read; arguments after the third are
// ignored.
std::optional<std::string> argumentsProblem(const std::vector<std::string>& args) {
  const std::string forms(
      "Program instalacyjny wymaga trzech parametrów:;wersji programu (rr.mm.nnn), wersji bazy (0rr.mm.nnn);i roku (rrrr), np. 25.01.048 025.01.048 2025."_852);
  if (args.size() < 3) return std::string("Brak parametrów uruchomienia.;"_852) + forms;
  if (!isProgramVersion(args[0])) return std::string("Błędna wersja programu "_852) + quoted(args[0]) + ".;" + forms;
  if (!isDatabaseVersion(args[1])) return std::string("Błędna wersja bazy "_852) + quoted(args[1]) + ".;" + forms;
  if (!isYearText(args[2])) return std::string("Błędny rok "_852) + quoted(args[2]) + ".;" + forms;
  return std::nullopt;
}

void GUISYS() {}

int MAIN(const std::vector<std::string>& args) {
  rt::ProgramVars& v = rt::vars();
  STARTINIT();
  // Has to come before the assignments and the deletion below: a refused start leaves error.log
  // and the variables alone. It also keeps a year such as 2025\..\x out of the registry path.
  if (std::optional<std::string> problem = argumentsProblem(args)) {
    ALARM(dialogs::kWholeDesktop, "3", "Błędne parametry"_852, *problem);
    return 1;
  }
  v.wersja_p = args[0];
  v.wersja_b = args[1];
  v.roczek = args[2];
  // Emptied because the steps below may leave any of the folders unset, and a value of an earlier
  // call in the same process would then survive.
  v.cPulpit = v.cMenu = v.cProgram = v.cBaza = v.nazwa_sieciowa = "";
  detail::screen().cQOR.clear();
  DEL_FILE(".\\error.log");

  if (!qorClosed()) return 0;
  const winsvc::ShellFolders shell = winsvc::SHELL_FOLDERS();
  v.cPulpit = shell.desktop;
  v.cMenu = shell.programs;
  readEarlierInstallation(v);
  if (!v.cPulpit.empty()) {
    v.cPulpit = rt::withBackslash(v.cPulpit);
    // An empty cPulpit stands for no usable desktop, whether none was found or the write test
    // failed.
    if (!winsvc::DESKTOP_WRITABLE(v.cPulpit)) v.cPulpit = "";
  }
  for (std::string* folder : {&v.cMenu, &v.cProgram, &v.cBaza})
    if (!folder->empty()) *folder = rt::withBackslash(*folder);
  // The registry texts are in the Windows code page, while the program keeps these two paths in
  // 852.
  v.cProgram = rt::ansiToOem(v.cProgram);
  v.cBaza = rt::ansiToOem(v.cBaza);

  // The main window.
  gui::DialogOptions o;
  o.title = "Instalacja programu QOR wersja " + v.wersja_p;
  o.size = {630, 260};
  const gui::Vec desktop = gui::desktopSize();
  o.pos = {(desktop[0] - 630) / 2, (desktop[1] - 260) / 2};
  o.icon = 100;
  o.sizeable = false;
  gui::Dialog* oWin = gui::createDialog(o);
  oWin->show();
  gui::setAppWindow(oWin);
  // Set before the layout is worked out: floor(370 / 12) gives a unit of 30 and a gap of 15.
  detail::screen().h_org = 370;
  gui::Window* area = oWin->drawingArea();
  area->setBackground(gui::kPaleYellow);
  area->setForeground(gui::kDarkGrey);
  area->setFont(gui::Font::compound("10.Arial"));
  gui::FontPtr buttonFont = gui::makeFont("Arial", dialogs::settings().fonts.fh12, false, false, 238);
  buttonFont->weightClass = 0;

  const gui::Vec size = gui::areaSize(oWin);
  const double W = size[0], H = size[1];
  const double unit = std::floor(detail::screen().h_org / 12.0), gap = std::floor(unit / 2), bw = std::floor(W * 0.4);
  // Heights count from the bottom. With an area 624 wide, bw is 249, so the picture starts at 309
  // and is 285 wide, ending 30 short of the right edge.
  gui::Static* picture =
      gui::createStatic(area, gui::StaticKind::Bitmap, {2 * unit + bw, H / 2 - unit}, {W - bw - 3 * unit, H / 2});
  picture->bitmap = 200;
  picture->invalidate();

  bool koniec = false;
  // The button is taken by reference because its pointer is still null here and is assigned only
  // when pushButton returns. The main area stays disabled while the screen runs and is enabled
  // again before the focus goes back. Clearing koniec drops a wish to end that was set meanwhile,
  // so closing a screen returns to this window.
  auto startScreen = [&](gui::PushButton*& button, void (*screen)(gui::Dialog*)) {
    return [&button, screen, oWin, area, &koniec] {
      area->disable();
      screen(oWin);
      koniec = false;
      area->enable();
      button->setFocus();
    };
  };
  gui::PushButton* upgradeButton = nullptr;
  gui::PushButton* firstButton = nullptr;
  const gui::Vec bs{bw, unit};
  detail::pushButton(area, {unit, unit}, bs, "Napraw Bazę danych"_852, buttonFont, nullptr);
  detail::pushButton(area, {unit, unit + (unit + gap)}, bs, "Napraw instalację Programu"_852, buttonFont, nullptr);
  upgradeButton = detail::pushButton(area, {unit, unit + 2 * (unit + gap)}, bs, "Aktualizacja programu",
                                     buttonFont, startScreen(upgradeButton, UPGRADE));
  upgradeButton->setFocus();
  firstButton = detail::pushButton(area, {unit, unit + 3 * (unit + gap)}, bs, "Pierwsza instalacja programu",
                                   buttonFont, startScreen(firstButton, PIERWSZA_INSTALACJA));
  detail::pushButton(area, {unit + bw + 2 * unit, unit}, bs, "Zakończ instalację"_852, buttonFont,
                     [&koniec] { koniec = true; });

  v.lpp_alfabet = ::collationAlphabet();

  oWin->show();
  koniec = false;
  for (;;) {
    std::optional<gui::Event> e = gui::nextEvent(std::nullopt);
    if (!e) continue;
    // Dispatched before koniec is tested, since the handler of "Zakończ instalację" sets it during
    // the dispatch and the loop can then end at once.
    if (e->target) gui::dispatch(*e);
    if (koniec) break;
    if (e->code == gui::kEvClose) break;
  }
  oWin->destroy();
  return 0;
}

int runQorsetup(const std::vector<std::string>& args) {
  return engine::runProgram(engine::qorsetupSettings(), GUISYS, [&] { return MAIN(args); }, lastCatch);
}

int lastCatch(const std::function<int()>& run) {
  int level = 0;
  const std::optional<std::string> failure = engine::failureOf([&] { level = run(); });
  if (!failure) return level;
  // Each duty alone: one that fails leaves the others to do. A runtime error
  // here ends its duty, not the program.
  rt::ErrorHandlerScope trap(rt::breakHandler());
  // The tables are closed before the box is shown, so they do not stay open while it waits for the
  // user.
  engine::failureOf([] { db::closeAll(); });
  engine::failureOf([] { LICZNIK_CLOSE(); });
  engine::failureOf([&] {
    rt::ui().messageBox(std::string("Instalacja przerwana przez nieoczekiwany błąd:"_852) + "\r\n" + *failure,
                        "Błąd!"_852, rt::kBoxOk | rt::kBoxIconError);
  });
  return 1;
}

}  // namespace setup
