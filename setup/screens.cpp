// The two screens of qorsetup, laid over the main window's drawing area:
// the upgrade screen and the first-installation screen, with the folder
// chooser of their entry fields.
#include <algorithm>
#include <cmath>

#include "dialogs/dialogs.h"
#include "dialogs/settings.h"
#include "engine/database.h"
#include "engine/program_fill.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/internal.h"
#include "setup/setup.h"

using namespace rt::literals;

namespace setup {

namespace detail {

// The one state both screens share, made on the first call. UPGRADE keeps the program folder it
// starts from in cQOR, and both screens take their button height from h_org.
ScreenState& screen() {
  static ScreenState s;
  return s;
}

// Mouse and keyboard focus share one look: entering or gaining focus runs DP, leaving or losing it
// PP. Keys go through KEYHANDLER, which lets Enter press the button and Esc leave the screen. The
// handlers keep the bare pointer b, which holds because they belong to the button itself. An empty
// action leaves onActivate unset.
gui::PushButton* pushButton(gui::Window* parent, gui::Vec pos, gui::Vec size, std::string_view caption852,
                            gui::FontPtr font, std::function<void()> action) {
  gui::PushButton* b = gui::createButton(parent, pos, size, caption852, font);
  b->tabStop = true;
  b->setBackground(gui::kSysButtonFace);
  b->setForeground(gui::kSysButtonText);
  b->onMouseEnter = [b] { DP(b); };
  b->onFocusGained = [b] { DP(b); };
  b->onMouseLeave = [b] { PP(b); };
  b->onFocusLost = [b] { PP(b); };
  b->onKeyboard = [b](int key) { KEYHANDLER(key, b); };
  if (action) b->onActivate = std::move(action);
  return b;
}

// A square button of side s whose icon takes 70 percent of it: side 30 gives an icon of 21. The
// icon is the only thing that changes under the mouse, and it goes back to the closed folder on
// leaving.
gui::PushButton* folderButton(gui::Window* parent, gui::Vec pos, double s, gui::FontPtr font,
                              std::function<void()> action) {
  gui::PushButton* b = gui::createButton(parent, pos, {s, s}, "", font);
  b->tabStop = true;
  b->setBackground(gui::kSysButtonFace);
  b->setForeground(gui::kSysButtonText);
  const gui::Vec icon{0.7 * s, 0.7 * s};
  b->setImage(kFolderClosedIcon, icon);
  b->onMouseEnter = [b, icon] { b->setImage(kFolderOpenIcon, icon); };
  b->onMouseLeave = [b, icon] { b->setImage(kFolderClosedIcon, icon); };
  b->onActivate = std::move(action);
  return b;
}

// A child window without frame or title that covers the owner's drawing area as large as it is at
// this moment. The caller owns the screen and destroys it after its loop.
gui::Dialog* openScreen(gui::Dialog* oWin) {
  const gui::Vec area = gui::areaSize(oWin);
  gui::DialogOptions o;
  o.owner = oWin;
  o.child = true;
  o.overArea = true;
  o.pos = {0, 0};
  o.size = area;
  o.titleBar = false;
  o.sysMenu = false;
  o.taskList = false;
  o.border = false;
  o.alwaysOnTop = true;
  gui::Dialog* d = gui::createDialog(o);
  d->drawingArea()->setBackground(gui::kPaleYellow);
  d->show();
  d->setFocus();
  return d;
}

// Runs until a close event was dispatched or koniec is set. koniec refers to a local variable of
// the caller that the button handlers change during dispatch, so it is tested after each
// dispatched event and has to be a reference.
void runScreenLoop(const bool& koniec) {
  int last = gui::kEvNone;
  while (last != gui::kEvClose) {
    std::optional<gui::Event> e = gui::nextEvent(std::nullopt);
    // nextEvent can come back without an event; that ends neither the loop nor the screen.
    if (!e) continue;
    last = e->code;
    if (e->target) gui::dispatch(*e);
    if (koniec) break;
  }
}

// The folder as the file functions want it: blanks around it dropped and the field's code page 852
// turned into 1250.
std::string folderOfField(const gui::Entry* field) { return rt::oemToAnsi(rt::allTrim(field->text())); }

void Shortfall::file(const std::string& path1250) { lines_.push_back(rt::ansiToOem(path1250)); }

void Shortfall::files(const std::vector<std::string>& paths1250) {
  for (const std::string& p : paths1250) file(p);
}

// One line for each part of the record that failed; with all four flags set nothing is added.
void Shortfall::record(const winsvc::RejestryResult& r) {
  if (!r.productKey) lines_.push_back("wpisy programu w rejestrze");
  if (!r.uninstallEntry) lines_.push_back("wpis odinstalowania w rejestrze");
  if (!r.desktopLink) lines_.push_back(std::string("skrót na pulpicie"_852));
  if (!r.menuLink) lines_.push_back(std::string("skrót w menu Start"_852));
}

// Kept apart from the missing items, so these paths neither count toward the limit in show nor
// appear under its heading.
void Shortfall::kept(const std::vector<std::string>& paths1250) {
  for (const std::string& p : paths1250) kept_.push_back(rt::ansiToOem(p));
}

std::string Shortfall::keptLines() const {
  std::string text;
  for (const std::string& k : kept_)
    text += ";" + engine::keptCopyLine(k);
  return text;
}

// Lists at most six items and counts the rest: eight lines give six and "... (2 innych)", while
// exactly six give no such ending. The list is not tested for being empty, so the caller decides
// whether there is anything to show. A semicolon starts a new line in the box.
void Shortfall::show(Advice advice) const {
  constexpr std::size_t kShown = 6;
  std::string text("Nie wszystko zostało zainstalowane:"_852);
  for (std::size_t i = 0; i < lines_.size() && i < kShown; ++i) text += ";" + lines_[i];
  if (lines_.size() > kShown) text += ";... (" + std::to_string(lines_.size() - kShown) + " innych)";
  text += std::string(";Sprawdź dostęp do katalogów i pliki zestawu instalacyjnego."_852);
  if (advice == kUndone) text += std::string(";Skopiowane pliki usunięto: zainstaluj program jeszcze raz."_852);
  text += keptLines();
  ALARM(nullptr, "3", "Instalacja niepełna"_852, text);
}

// The engine's own message has precedence; the general text with the untouched firms is used only
// when that one is empty.
std::string partlyDoneText(const engine::DatabaseOutcome& outcome) {
  const std::string own = outcome.partlyDoneMessage();
  if (!own.empty()) return own;
  std::string text("Część firm nie została zainstalowana.;Zobacz raport z instalacji"_852);
  for (const std::string& line : outcome.untouchedFirmsLines()) text += ";" + line;
  return text;
}

// The window may already have been destroyed, hence the alive test before destroy. The caller's
// pointer is cleared through the reference, so a second call does not touch the window again.
void closeProgress(gui::Dialog*& progress) {
  LICZNIK_CLOSE();
  if (progress && gui::alive(progress)) progress->destroy();
  progress = nullptr;
}

}  // namespace detail

namespace {

struct ScreenFonts {
  gui::FontPtr button, prompt, field;
};

ScreenFonts screenFonts() {
  ScreenFonts f;
  f.button = gui::makeFont("Arial", dialogs::settings().fonts.fh12, false, false, 238);
  f.button->weightClass = 0;
  f.prompt = gui::makeFont("Times New Roman", dialogs::settings().fonts.fh9, false, true, 238);
  f.field = gui::makeFont("Times New Roman", dialogs::settings().fonts.fh11, false, false, 238);
  return f;
}

// A folder field holds any path Windows can name: a path cut short would
// name another folder, and the checks judge the whole text.
constexpr int kFolderFieldLength = 32767;

gui::Entry* folderField(gui::Window* group, gui::Vec size, gui::FontPtr font, std::string_view text852) {
  gui::Entry* e = gui::createEntry(group, {4, 4}, size, kFolderFieldLength, font);
  e->tabStop = true;
  e->setBackground(gui::kSysEntryField);
  e->setText(text852);
  return e;
}

gui::Static* groupBox(gui::Window* parent, gui::Vec pos, gui::Vec size, std::string_view caption852,
                      gui::FontPtr font) {
  gui::Static* g = gui::createStatic(parent, gui::StaticKind::GroupBox, pos, size, caption852);
  g->transparent = true;
  g->setFont(font);
  return g;
}

// The folder-choose button's action: the chooser with the screen disabled.
std::function<void()> choosing(gui::Dialog* oDlg, gui::Entry* field, bool& koniec) {
  // The field pointer is copied, so the field must exist before this function is called. koniec is
  // held by reference and has to outlive the button.
  return [oDlg, field, &koniec] {
    oDlg->disable();
    WEZ_KAT(oDlg, field);
    // Choosing a folder never ends the screen, whatever koniec held before.
    koniec = false;
    oDlg->enable();
  };
}

}  // namespace

void WEZ_KAT(gui::Dialog* oDlg, gui::Entry* oSle) {
  std::string start = oSle->text();
  if (start.empty()) start = "C:\\";
  const std::string chosen = NRVDIRSELECT(start, false);
  if (!chosen.empty()) oSle->setText(chosen);
  // The caller disabled the screen, and a disabled window takes no focus.
  oDlg->enable();
  oDlg->setFocus();
}

void UPGRADE(gui::Dialog* oWin) {
  rt::ProgramVars& v = rt::vars();
  detail::screen().cQOR = v.cProgram;
  bool koniec = false;
  const ScreenFonts fonts = screenFonts();
  const gui::Vec area = gui::areaSize(oWin);
  const double W = area[0], H = area[1];
  gui::Dialog* oDlg = detail::openScreen(oWin);

  // In a 640 by 370 area with h_org 370, m is floor(30.83) = 30, bw 256 and bh 30.83. The margins
  // follow the present area, the button height h_org.
  const double m = std::floor(H / 12), bw = std::floor(W * 0.4), bh = detail::screen().h_org / 12.0;
  // The field's height, also the side of the folder button: 0.4 of the group's height, but never
  // less than the font's height plus 9, so that the text fits.
  const double s = std::max(2 * bh * 0.4, dialogs::settings().fonts.fh11 + 9.0);
  gui::Window* a = oDlg->drawingArea();
  // Declared ahead of the buttons because the install handler captures it by reference; by the
  // time the button can be pressed the pointer is set.
  gui::Entry* oSle1 = nullptr;
  detail::pushButton(a, {W - m - bw, m}, {bw, bh}, "Poprzedni ekran", fonts.button, [&koniec] { koniec = true; });
  detail::pushButton(a, {m, m}, {bw, bh}, "Zainstaluj Program", fonts.button, [&] {
    // Disabled while the installation runs, so a second press cannot start it again from within.
    // If it sets koniec, the loop ends right after this handler.
    oDlg->disable();
    INSTALUJ_UPGRADE(oDlg, oSle1, koniec);
    oDlg->enable();
  });
  gui::Static* group = groupBox(a, {m, H - 2 * bh - m}, {W - 2 * m, 2 * bh},
                                std::string("Wybierz katalog, w którym masz zainstalowany PROGRAM QOR na rok "_852) + v.roczek,
                                fonts.prompt);
  // Leaves two button widths beside the field; the button then starts half its width after the
  // field. With W = 640 and s = 24.67 the field is 530.67 wide and the button runs from 547 to
  // 571.67 in a group of 580.
  const double ew = W - 2 * m - 2 * s;
  oSle1 = folderField(group, {ew, s}, fonts.field, detail::screen().cQOR);
  detail::folderButton(group, {4 + ew + s / 2, 4}, s, fonts.button, choosing(oDlg, oSle1, koniec));
  oSle1->setFocus();

  detail::runScreenLoop(koniec);
  // The chooser is closed along with the screen it served, before that screen is destroyed.
  NRVDIRSELECT("CLOSE");
  oDlg->destroy();
}

void PIERWSZA_INSTALACJA(gui::Dialog* oWin) {
  const rt::ProgramVars& v = rt::vars();
  bool koniec = false;
  const ScreenFonts fonts = screenFonts();
  const gui::Vec area = gui::areaSize(oWin);
  const double W = area[0], H = area[1];
  gui::Dialog* oDlg = detail::openScreen(oWin);
  oDlg->drawingArea()->setFont(fonts.field);

  const double m = std::floor(H / 12), bh = detail::screen().h_org / 12.0, bw = std::floor(0.4 * W);
  const double g = 2 * bh, gw = W - 2 * m;
  const double e = std::max(0.4 * g, dialogs::settings().fonts.fh11 + 9.0), ew = gw - 2 * e;
  gui::Window* a = oDlg->drawingArea();
  gui::Entry* oSle1 = nullptr;
  gui::Entry* oSle2 = nullptr;
  detail::pushButton(a, {W - m - bw, m}, {bw, bh}, "Poprzedni ekran", fonts.button, [&koniec] { koniec = true; });
  detail::pushButton(a, {m, m}, {bw, bh}, "Zainstaluj Program", fonts.button, [&] {
    oDlg->disable();
    INSTALUJ_PIERWSZA(oDlg, oSle1, oSle2, koniec);
    oDlg->enable();
  });
  gui::Static* programGroup = groupBox(a, {m, H - g - m}, {gw, g},
                                       "Wybierz katalog w którym zostanie zainstalowany PROGRAM"_852, fonts.prompt);
  // Without an earlier installation a folder named after the year is proposed; the database field
  // below gets no such proposal and stays empty.
  const std::string program =
      v.cProgram.empty() ? "c:\\Tarvolex\\Qor\\" + v.roczek + "\\" : v.cProgram;
  oSle1 = folderField(programGroup, {ew, e}, fonts.field, program);
  detail::folderButton(programGroup, {4 + ew + e / 2, 4}, e, fonts.button, choosing(oDlg, oSle1, koniec));
  gui::Static* baseGroup =
      groupBox(a, {m, H - 2 * g - 2 * m}, {gw, g},
               "Wybierz katalog w którym zostanie (lub już jest) zainstalowana BAZA DANYCH"_852, fonts.prompt);
  oSle2 = folderField(baseGroup, {ew, e}, fonts.field, v.cBaza);
  detail::folderButton(baseGroup, {4 + ew + e / 2, 4}, e, fonts.button, choosing(oDlg, oSle2, koniec));
  // The sunken line between the fields and the buttons.
  gui::Static* line = gui::createStatic(a, gui::StaticKind::SunkenLine, {m, 3.5 * m}, {W - 2 * m, 0});
  line->transparent = true;
  oSle1->setFocus();

  detail::runScreenLoop(koniec);
  NRVDIRSELECT("CLOSE");
  // The handlers hold references to this function's local variables, so the screen must not
  // outlive the call.
  oDlg->destroy();
}

}  // namespace setup
