// NRV_EDTSTR: asks for one line of text in a small dialog that stays on top,
// with an optional prompt, until the user cancels or accepts a text that the
// caller's check approves. A refused text flashes the field salmon.
#include <algorithm>

#include "dialogs/dialogs.h"
#include "dialogs/internal.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"

using namespace rt::literals;

namespace {

// The dialog's cargo is {text, done}.
void setCargo(gui::Window* dlg, std::string text, bool done) { dlg->cargo = rt::Array{rt::Value(std::move(text)), done}; }
bool cargoDone(const gui::Window* dlg) { return dlg->cargo.isArray() && dlg->cargo.array()[1].logical(); }
std::string cargoText(const gui::Window* dlg) { return dlg->cargo.isArray() ? dlg->cargo.array()[0].text() : ""; }

// Enter in the field asks to leave with the field's text.
gui::Window* KLAWISZE(gui::Entry* o, int kl) {
  if (kl == gui::kKeyEnter) setCargo(o->parent(), o->text(), true);
  return o;
}

// The buttons' keys: Right and Down forwards, Left and Up backwards.
void KEYHANDLER_EDT(int kl, gui::Window* oButton) {
  dialogs::detail::buttonKeys(kl, oButton);
}

}  // namespace

std::string NRV_EDTSTR(const dialogs::EditInit& aInit, const dialogs::OptionalText& cTitleArg,
                       const dialogs::OptionalText& cPromptArg, dialogs::TextCheck bValid, gui::Window* oParent) {
  // 1.-2. Defaults and the owner's centre.
  std::string cTitle = cTitleArg.valueOr("");
  std::string cPrompt = cPromptArg.valueOr("");
  if (!bValid) bValid = [](const std::string&) { return true; };
  dialogs::detail::Placement p = dialogs::detail::over(oParent);
  gui::Vec centre = R_RAZY_V(0.5, V1_PLUS_V2({p.pos, p.pos, p.size}));

  // 3.-4. Fonts and the window.
  auto promptFont = gui::makeFont("Times New Roman", 12);
  auto buttonFont = gui::makeFont("Arial", 10, true);
  auto entryFont = gui::makeFont("Times New Roman", 12);
  gui::DialogOptions o;
  o.title = cTitle;
  o.owner = p.owner;
  o.pos = centre;
  o.size = {300, 200};
  o.alwaysOnTop = true;
  o.icon = 104;
  gui::Dialog* dlg = gui::createDialog(o);
  setCargo(dlg, "", false);
  dlg->onClose = [dlg] { setCargo(dlg, "", true); };

  // 5.-8. Measures.
  bool noPrompt = rt::isBlank(cPrompt);
  gui::Vec E = noPrompt ? gui::Vec{0, 0} : dialogs::detail::measureLines(*promptFont, cPrompt);
  gui::TextBox eb = gui::textBox(*entryFont, "ŹJjy"_852);
  double entryHeight = eb.top - eb.bottom + 10;
  gui::Vec T = noPrompt ? gui::Vec{0, 0} : V1_PLUS_V2({E, {10, 5}});
  gui::Vec F = noPrompt ? gui::Vec{0, 0} : V1_PLUS_V2({T, {4, 4}});
  dlg->setFocus();
  gui::TextBox bb = gui::textBox(*buttonFont, "Zapamietaj");
  gui::Vec B{bb.right - bb.left + 36, bb.top - bb.bottom + 10};
  double least = 2 * B[0] + 60;
  if (F[0] < least) {
    T[0] += least - F[0];
    F[0] = least;
  }

  // 9.-10. Fixed size, centred on the owner.
  gui::Vec S = V1_PLUS_V2({F, {28, 84 + B[1] + entryHeight}});
  dlg->setSize(S);
  dlg->setMaxSize(S);
  dlg->setMinSize(S);
  dlg->setPos(V1_PLUS_V2({centre, R_RAZY_V(-0.5, S)}));

  // 11. Controls.
  gui::Window* area = dlg->drawingArea();
  gui::Vec c = gui::areaSize(dlg);
  if (!noPrompt) {
    gui::Static* frame = gui::createStatic(area, gui::StaticKind::RaisedBox, {10, c[1] - F[1] - 10}, F);
    frame->setBackground(gui::kPaleYellow);
    gui::Static* text = gui::createStatic(frame, gui::StaticKind::Text, {2, 2}, T, dialogs::detail::linesAsBreaks(cPrompt));
    text->align = gui::Align::Center;
    text->setFont(promptFont);
    text->setBackground(gui::kPaleYellow);
  }
  gui::Entry* entry = gui::createEntry(dlg, {10, B[1] + 20}, {F[0], entryHeight}, aInit.length, entryFont);
  entry->onKeyboard = [entry](int kl) { KLAWISZE(entry, kl); };
  entry->setText(aInit.text);
  double gap = (c[0] - 2 * B[0]) / 3;
  auto button = [&](gui::Vec at, std::string_view caption) {
    gui::PushButton* b = gui::createButton(area, at, B, caption, buttonFont);
    b->tabStop = true;
    b->setBackground(gui::kSysButtonFace);
    b->setForeground(gui::kSysButtonText);
    b->onKeyboard = [b](int kl) { KEYHANDLER_EDT(kl, b); };
    return b;
  };
  gui::PushButton* cancel = button({2 * gap + B[0], 10}, "Rezygnuję"_852);
  cancel->onActivate = [dlg] { setCargo(dlg, "", true); };
  gui::PushButton* accept = button({gap, 10}, "Zapamiętaj"_852);
  accept->onActivate = [dlg, entry] { setCargo(dlg, entry->text(), true); };

  // 12. Showing.
  dlg->show();
  dlg->setFocus();
  entry->setFocus();
  gui::postEvent(gui::kEvSetFocus, rt::Array{0, 0}, {}, entry);

  for (;;) {
    auto e = gui::nextEvent(std::nullopt);
    if (!dlg->hwnd()) {  // its owner took it along: nobody can answer any more
      setCargo(dlg, "", true);
      break;
    }
    if (!e) continue;
    if (e->target) gui::dispatch(*e);
    if (!dlg->hwnd()) {
      setCargo(dlg, "", true);
      break;
    }
    if (e->code == gui::kEvKeyboard && e->p1.num() == gui::kKeyEsc) {
      setCargo(dlg, "", true);
      break;
    }
    if (!cargoDone(dlg)) continue;
    std::string text = cargoText(dlg);
    if (rt::isBlank(text) || bValid(text)) break;
    // Refused: a salmon flash with a tone; the user edits on.
    std::optional<gui::Colour> before = entry->background();
    entry->setBackground(gui::kSalmon);
    entry->repaint();
    rt::tone(500, 1);
    rt::clock().pause(20);
    setCargo(dlg, text, false);
    if (before) entry->setBackground(*before);
    else entry->resetBackground();
  }
  std::string result = cargoText(dlg);
  dlg->destroy();
  return result;
}
