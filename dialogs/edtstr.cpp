// NRV_EDTSTR: asks for one line of text in a small dialog that stays on top,
// with an optional prompt, until the user cancels or accepts a text that the
// caller's check approves. A refused text flashes the field salmon.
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

// The prompt's, the buttons' and the field's fonts.
struct Fonts {
  gui::FontPtr prompt = gui::makeFont("Times New Roman", 12);
  gui::FontPtr button = gui::makeFont("Arial", 10, true);
  gui::FontPtr entry = gui::makeFont("Times New Roman", 12);
};

// The sizes the dialog is built from: the prompt's text panel and the frame
// panel around it (none without a prompt), the entry field's height and the
// size of either button.
struct Measures {
  gui::Vec textPanel{0, 0};
  gui::Vec framePanel{0, 0};
  double entryHeight = 0;
  gui::Vec button{0, 0};
};

Measures measure(const Fonts& fonts, const std::string& cPrompt, gui::Dialog* dlg) {
  Measures m;
  if (!rt::isBlank(cPrompt)) {
    m.textPanel = V1_PLUS_V2({dialogs::detail::measureLines(*fonts.prompt, cPrompt), {10, 5}});
    m.framePanel = V1_PLUS_V2({m.textPanel, {4, 4}});
  }
  const gui::TextBox e = gui::textBox(*fonts.entry, "ŹJjy"_852);  // the tallest letters
  m.entryHeight = e.top - e.bottom + 10;
  dlg->setFocus();
  const gui::TextBox b = gui::textBox(*fonts.button, "Zapamietaj");
  m.button = {b.right - b.left + 36, b.top - b.bottom + 10};
  // The panels are at least as wide as the two buttons with their gaps.
  const double least = 2 * m.button[0] + 60;
  if (m.framePanel[0] < least) {
    m.textPanel[0] += least - m.framePanel[0];
    m.framePanel[0] = least;
  }
  return m;
}

// A fixed size, centred on the owner's centre.
void sizeAndCentre(gui::Dialog* dlg, const Measures& m, gui::Vec centre) {
  const gui::Vec size = V1_PLUS_V2({m.framePanel, {28, 84 + m.button[1] + m.entryHeight}});
  dlg->setSize(size);
  dlg->setMaxSize(size);
  dlg->setMinSize(size);
  dlg->setPos(V1_PLUS_V2({centre, R_RAZY_V(-0.5, size)}));
}

// The prompt's lines, centred on pale yellow at the top.
void addPrompt(gui::Dialog* dlg, const Measures& m, const std::string& cPrompt, const Fonts& fonts) {
  if (rt::isBlank(cPrompt)) return;
  const gui::Vec area = gui::areaSize(dlg);
  gui::Static* frame = gui::createStatic(dlg->drawingArea(), gui::StaticKind::RaisedBox,
                                         {10, area[1] - m.framePanel[1] - 10}, m.framePanel);
  frame->setBackground(gui::kPaleYellow);
  gui::Static* text =
      gui::createStatic(frame, gui::StaticKind::Text, {2, 2}, m.textPanel, dialogs::detail::linesAsBreaks(cPrompt));
  text->align = gui::Align::Center;
  text->setFont(fonts.prompt);
  text->setBackground(gui::kPaleYellow);
}

// The field is the dialog's own child, so its Enter reaches the dialog's cargo.
gui::Entry* addEntry(gui::Dialog* dlg, const Measures& m, const dialogs::EditInit& aInit, const Fonts& fonts) {
  gui::Entry* entry = gui::createEntry(dlg, {10, m.button[1] + 20}, {m.framePanel[0], m.entryHeight}, aInit.length,
                                       fonts.entry);
  entry->onKeyboard = [entry](int kl) { KLAWISZE(entry, kl); };
  entry->setText(aInit.text);
  return entry;
}

// "Zapamiętaj" leaves with the field's text, "Rezygnuję" with none; three
// equal gaps in the bottom row.
void addButtons(gui::Dialog* dlg, const Measures& m, gui::Entry* entry, const Fonts& fonts) {
  const double gap = (gui::areaSize(dlg)[0] - 2 * m.button[0]) / 3;
  auto button = [&](gui::Vec at, std::string_view caption) {
    gui::PushButton* b = gui::createButton(dlg->drawingArea(), at, m.button, caption, fonts.button);
    b->tabStop = true;
    b->setBackground(gui::kSysButtonFace);
    b->setForeground(gui::kSysButtonText);
    b->onKeyboard = [b](int kl) { KEYHANDLER_EDT(kl, b); };
    return b;
  };
  gui::PushButton* cancel = button({2 * gap + m.button[0], 10}, "Rezygnuję"_852);
  cancel->onActivate = [dlg] { setCargo(dlg, "", true); };
  gui::PushButton* accept = button({gap, 10}, "Zapamiętaj"_852);
  accept->onActivate = [dlg, entry] { setCargo(dlg, entry->text(), true); };
}

void showWithTheFocusInTheField(gui::Dialog* dlg, gui::Entry* entry) {
  dlg->show();
  dlg->setFocus();
  entry->setFocus();
  gui::postEvent(gui::kEvSetFocus, rt::Array{0, 0}, {}, entry);
}

// A refused text: a salmon flash with a tone; the field keeps the text.
void flashRefusal(gui::Entry* entry) {
  const std::optional<gui::Colour> before = entry->background();
  entry->setBackground(gui::kSalmon);
  entry->repaint();
  rt::tone(500, 1);
  rt::clock().pause(20);
  if (before) entry->setBackground(*before);
  else entry->resetBackground();
}

// Serves every event of the program until Esc, a cancel, or a text that is
// blank or that the check approves; a dialog gone under it is a cancel.
void waitForText(gui::Dialog* dlg, gui::Entry* entry, const dialogs::TextCheck& bValid) {
  for (;;) {
    auto e = gui::nextEvent(std::nullopt);
    if (!dlg->hwnd()) {  // its owner took it along: nobody can answer any more
      setCargo(dlg, "", true);
      return;
    }
    if (!e) continue;
    if (e->target) gui::dispatch(*e);
    if (!dlg->hwnd()) {
      setCargo(dlg, "", true);
      return;
    }
    if (e->code == gui::kEvKeyboard && e->p1.num() == gui::kKeyEsc) {
      setCargo(dlg, "", true);
      return;
    }
    if (!cargoDone(dlg)) continue;
    const std::string text = cargoText(dlg);
    if (rt::isBlank(text) || bValid(text)) return;
    flashRefusal(entry);
    setCargo(dlg, text, false);
  }
}

}  // namespace

std::string NRV_EDTSTR(const dialogs::EditInit& aInit, const dialogs::OptionalText& cTitleArg,
                       const dialogs::OptionalText& cPromptArg, dialogs::TextCheck bValid, gui::Window* oParent) {
  const std::string cPrompt = cPromptArg.valueOr("");
  if (!bValid) bValid = [](const std::string&) { return true; };
  const dialogs::detail::Placement p = dialogs::detail::over(oParent);
  const gui::Vec centre = R_RAZY_V(0.5, V1_PLUS_V2({p.pos, p.pos, p.size}));
  const Fonts fonts;

  gui::DialogOptions o;
  o.title = cTitleArg.valueOr("");
  o.owner = p.owner;
  o.pos = centre;
  o.size = {300, 200};  // until the measures give its size
  o.alwaysOnTop = true;
  o.icon = 104;
  gui::Dialog* dlg = gui::createDialog(o);
  setCargo(dlg, "", false);
  dlg->onClose = [dlg] { setCargo(dlg, "", true); };

  const Measures m = measure(fonts, cPrompt, dlg);
  sizeAndCentre(dlg, m, centre);
  addPrompt(dlg, m, cPrompt, fonts);
  gui::Entry* entry = addEntry(dlg, m, aInit, fonts);
  addButtons(dlg, m, entry, fonts);
  showWithTheFocusInTheField(dlg, entry);
  waitForText(dlg, entry, bValid);
  std::string result = cargoText(dlg);
  dlg->destroy();
  return result;
}
