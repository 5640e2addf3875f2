// ALARM: the one message and question window. A please-wait window is handed
// back at once; every other type waits in its own event loop for a button,
// Esc, the close box or its time-out, and gives the button's number.
#include <algorithm>

#include "dialogs/dialogs.h"
#include "dialogs/internal.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"

using namespace rt::literals;
using dialogs::detail::measureLines;

namespace {

constexpr char kDefaultMark = 4;
constexpr double kNoticeSeconds = 120;     // types "1" to "3" without a time-out of their own
constexpr double kQuestionSeconds = 1000;  // questions
constexpr gui::Vec kPanelMargin{10, 5};    // text panel around the measured text
constexpr gui::Vec kFrameMargin{4, 4};     // frame panel around the text panel
constexpr gui::Vec kButtonMargin{36, 10};  // button around its caption's measure

std::string titleFor(const std::string& code) {
  static const std::pair<std::string_view, std::string_view> kTitles[] = {
      {"U", "Uwaga!"_852},      {"Z", "Potwierdź!"_852}, {"ZD", "Zdecyduj co robić!"_852},
      {"P", "Podsumowanie"_852}, {"I", "Informacja"_852}, {"B", "Błąd!"_852},
      {"O", "Ostrzeżenie!"_852}};
  for (const auto& [c, t] : kTitles)
    if (code == c) return std::string(t);
  return code;
}

// The window's own key handler: arrows move the focus (Right and Down
// forwards), Esc asks to close, Enter presses; with captions, a letter
// presses the first button whose caption begins with it.
void alarmKeys(int kl, gui::Window* oButton, const std::vector<std::string>* aCaptions) {
  dialogs::detail::buttonKeys(kl, oButton);
  // Only keys of a character of their own take part in the hot-key match.
  if (!aCaptions || kl < 32 || kl > 255) return;
  char c = rt::upperChar(static_cast<char>(kl));
  for (std::size_t i = 0; i < aCaptions->size(); ++i) {
    const std::string& cap = (*aCaptions)[i];
    if (cap.empty() || rt::upperChar(cap[0]) != c) continue;
    for (gui::Window* w : oButton->parent()->children())
      if (w->cargo.isNumber() && w->cargo.num() == static_cast<double>(i + 1)) {
        gui::postEvent(gui::kEvActivate, {}, {}, w);
        return;
      }
    return;
  }
}

// Where the window goes: its centre on the anchor, half-way across and 35 %
// up the place it covers; over a window it is owned by that window. Over the
// whole desktop the fonts are larger.
struct Placing {
  gui::Vec anchor{0, 0};
  gui::Window* owner = nullptr;
  int textPoints = 13;
  int buttonPoints = 11;
};

Placing placingFor(const dialogs::AlarmPlace& xPlace) {
  Placing p;
  gui::Vec pos{0, 0}, size{0, 0};
  if (xPlace.rect) {
    const auto& r = *xPlace.rect;  // {x, y from the top, width, height}
    pos = {r[0], gui::desktopSize()[1] - r[1] - r[3]};
    size = {r[2], r[3]};
  } else if (xPlace.desktop) {
    size = gui::desktopSize();
    p.textPoints = 14;
    p.buttonPoints = 12;
  } else {
    const dialogs::detail::Placement over = dialogs::detail::over(xPlace.window);
    pos = over.pos;
    size = over.size;
    p.owner = over.owner;
  }
  p.anchor = {pos[0] + size[0] / 2, pos[1] + 0.35 * size[1]};
  return p;
}

// The call with its defaults applied.
struct Request {
  std::string type;
  std::string title;
  std::string text;  // without its alignment prefix
  gui::Align align = gui::Align::Center;
  double timeoutSeconds = kQuestionSeconds;

  bool typeIs(char c) const { return type.size() == 1 && type[0] == c; }
  // Types "1" (please wait), "2" and "3": no captions, one button or none.
  bool notice() const { return typeIs('1') || typeIs('2') || typeIs('3'); }
  int icon() const {
    if (typeIs('1') || typeIs('4')) return 101;
    if (typeIs('2') || typeIs('5')) return 102;
    if (typeIs('3') || typeIs('6')) return 103;
    return 0;
  }
  // Information and questions on pale yellow, errors and the rest on salmon.
  gui::Colour panelColour() const {
    return typeIs('2') || typeIs('4') || typeIs('5') ? gui::kPaleYellow : gui::kSalmon;
  }
};

Request requestFor(const dialogs::OptionalText& cType, const dialogs::OptionalText& cTitle,
                   const dialogs::OptionalText& cText, const dialogs::AlarmChoices& wybory) {
  Request r;
  r.type = cType.valueOr("4");
  r.title = titleFor(cTitle.valueOr(" "));
  r.text = cText.valueOr(" ");
  if (r.text.starts_with("\\L")) {
    r.align = gui::Align::Left;
    r.text.erase(0, 2);
  } else if (r.text.starts_with("\\R")) {
    r.align = gui::Align::Right;
    r.text.erase(0, 2);
  }
  if (r.notice()) {
    if (rt::isBlank(r.text)) r.text = "Proszę czekać..."_852;
    r.timeoutSeconds = wybory.seconds().value_or(kNoticeSeconds);
  }
  return r;
}

// What the buttons and the close box answer.
struct Answer {
  int choice = 0;
  bool done = false;
};

// The window with its fonts and its text, measured into the text panel and
// the frame panel around it (none for a blank text).
struct AlarmWindow {
  gui::Dialog* dlg = nullptr;
  gui::FontPtr textFont, buttonFont;
  std::string text;
  gui::Align align = gui::Align::Center;
  gui::Vec textPanel{0, 0};
  gui::Vec framePanel{0, 0};
  gui::Vec anchor{0, 0};

  bool hasText() const { return !rt::isBlank(text); }
  gui::Window* area() const { return dlg->drawingArea(); }

  // Fixed at size, its centre on the anchor.
  void sizeAndPlace(gui::Vec size) {
    dlg->setSize(size);
    dlg->setMinSize(size);
    dlg->setMaxSize(size);
    dlg->setPos({anchor[0] - size[0] / 2, anchor[1] - size[1] / 2});
  }
  // The frame and text panels, the frame at framePos.
  void addPanels(gui::Vec framePos, gui::Colour colour) {
    if (!hasText()) return;
    gui::Static* frame = gui::createStatic(area(), gui::StaticKind::Frame, framePos, framePanel);
    frame->setBackground(colour);
    gui::Static* panel =
        gui::createStatic(frame, gui::StaticKind::Text, {2, 2}, textPanel, dialogs::detail::linesAsBreaks(text));
    panel->align = align;
    panel->setFont(textFont);
    panel->setBackground(colour);
  }
  // Sized for a row of buttons of one height below the panels, which stand
  // 10 pixels from the top.
  void layOutAboveButtons(double buttonHeight, gui::Colour colour) {
    sizeAndPlace(V1_PLUS_V2({framePanel, {28, 74 + buttonHeight}}));
    addPanels({10, gui::areaSize(dlg)[1] - framePanel[1] - 10}, colour);
  }
};

AlarmWindow openWindow(const Request& r, const Placing& p) {
  AlarmWindow w;
  w.textFont = gui::makeFont("Times New Roman", p.textPoints);
  w.buttonFont = gui::makeFont("Arial", p.buttonPoints, true);
  w.text = r.text;
  w.align = r.align;
  w.anchor = p.anchor;
  gui::DialogOptions o;
  o.title = r.title;
  o.owner = p.owner;
  o.alwaysOnTop = true;
  o.icon = r.icon();
  w.dlg = gui::createDialog(o);
  if (w.hasText()) {
    w.textPanel = V1_PLUS_V2({measureLines(*w.textFont, w.text), kPanelMargin});
    w.framePanel = V1_PLUS_V2({w.textPanel, kFrameMargin});
  }
  w.dlg->setFocus();
  return w;
}

// Please wait: shown on pale yellow and handed back; its close box hides it.
gui::Dialog* showPleaseWait(AlarmWindow& w) {
  w.sizeAndPlace(V1_PLUS_V2({w.framePanel, {28, 54}}));
  w.area()->setBackground(gui::kPaleYellow);
  w.addPanels({10, 10}, gui::kPaleYellow);
  gui::Dialog* dlg = w.dlg;
  dlg->onClose = [dlg] { dlg->hide(); };
  dlg->show();
  return dlg;
}

// A notice's one button, centred under the text; it answers 1 and has no
// hot key.
void addCloseButton(AlarmWindow& w, const Request& r, Answer& answer) {
  const std::string_view caption = "Zamknij to okno";
  const gui::TextBox m = gui::textBox(*w.buttonFont, caption);
  const gui::Vec size = V1_PLUS_V2({{m.right, m.top}, kButtonMargin});
  w.layOutAboveButtons(size[1], r.panelColour());
  const gui::Vec area = gui::areaSize(w.dlg);
  gui::PushButton* b = gui::createButton(w.area(), {(area[0] - size[0]) / 2, 10}, size, caption, w.buttonFont);
  b->tabStop = true;
  b->onActivate = [&answer] {
    answer.done = true;
    answer.choice = 1;
  };
  b->onKeyboard = [b](int kl) { alarmKeys(kl, b, nullptr); };
  b->setFocus();
}

// The captions given, or "Potwierdzam" and "Rezygnuję".
std::vector<std::string>* questionCaptions(dialogs::AlarmChoices& wybory, std::vector<std::string>& defaults) {
  std::vector<std::string>* captions = wybory.captions();
  if (captions && !captions->empty()) return captions;
  defaults = {"Potwierdzam", std::string("Rezygnuję"_852)};
  return &defaults;
}

// One size for every button: the largest caption's measure, the marks
// counted as they were passed.
gui::Vec buttonSize(gui::Font& font, const std::vector<std::string>& captions) {
  gui::Vec most{0, 0};
  for (const std::string& c : captions) {
    const gui::TextBox m = gui::textBox(font, c);
    most = {std::max(most[0], m.right), std::max(most[1], m.top)};
  }
  return V1_PLUS_V2({most, kButtonMargin});
}

// The default button's place: the last caption marked, else the first. The
// marks leave the captions.
std::size_t takeDefaultMark(std::vector<std::string>& captions) {
  std::size_t def = 0;
  for (std::size_t i = 0; i < captions.size(); ++i)
    if (captions[i].find(kDefaultMark) != std::string::npos) def = i;
  for (std::string& c : captions) c = rt::strTran(c, std::string(1, kDefaultMark), "");
  return def;
}

// The question's buttons in one row with equal gaps, each answering its
// number; the panels widen when the row needs more room than the text. The
// default button is bold and has the focus.
void addQuestionButtons(AlarmWindow& w, const Request& r, std::vector<std::string>* captions, Answer& answer) {
  const gui::Vec size = buttonSize(*w.buttonFont, *captions);
  const double n = static_cast<double>(captions->size());
  const double row = n * (size[0] + 20) + 20;
  if (row > w.framePanel[0]) {
    w.textPanel[0] += row - w.framePanel[0];
    w.framePanel[0] = row;
  }
  w.layOutAboveButtons(size[1], r.panelColour());
  const std::size_t def = takeDefaultMark(*captions);
  const double gap = (gui::areaSize(w.dlg)[0] - n * size[0]) / (n + 1);
  std::vector<gui::PushButton*> buttons;
  for (std::size_t i = 0; i < captions->size(); ++i) {
    gui::PushButton* b = gui::createButton(w.area(), {gap + static_cast<double>(i) * (size[0] + gap), 10}, size,
                                           (*captions)[i], w.buttonFont);
    const int number = static_cast<int>(i + 1);
    b->cargo = number;
    b->tabStop = true;
    b->onActivate = [&answer, number] {
      answer.done = true;
      answer.choice = number;
    };
    b->onKeyboard = [b, captions](int kl) { alarmKeys(kl, b, captions); };
    b->onFocusGained = [b] { DP(b); };
    b->onFocusLost = [b] { PP(b); };
    buttons.push_back(b);
  }
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (i != def) PP(buttons[i]);
  DP(buttons[def]);
  buttons[def]->setFocus();
}

// Shows the window and serves every event of the program until a button or
// the close box answers, Esc is pressed anywhere or the time-out passes (an
// Esc of its own); Alt+H calls the help. The deadline runs on the monotonic
// clock: a time of day would never pass a deadline beyond midnight.
int showAndWait(gui::Dialog* dlg, double timeoutSeconds, Answer& answer) {
  dlg->show();
  const std::int64_t deadline = rt::clock().monotonicMs() + static_cast<std::int64_t>(timeoutSeconds * 1000);
  // Tab and back: the focus passes to the next button and returns.
  gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, dlg);
  gui::postEvent(gui::kEvKeyboard, gui::kKeyShiftTab, {}, dlg);
  for (;;) {
    if (auto e = gui::nextEvent(1000)) {
      if (e->target) gui::dispatch(*e);
      if (e->code == gui::kEvKeyboard) {
        if (e->p1.num() == gui::kKeyEsc) return 0;
        if (e->p1.num() == gui::kKeyAltH) RUN_HELP();
      }
    }
    if (rt::clock().monotonicMs() > deadline) gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, dlg);
    if (answer.done) return answer.choice;
    if (!dlg->hwnd()) return 0;  // its owner took it along: no answer, and no waiting for the time-out
  }
}

}  // namespace

void RUN_HELP() {}

dialogs::AlarmResult ALARM(dialogs::AlarmPlace xPlace, dialogs::OptionalText cType, dialogs::OptionalText cTitle,
                           dialogs::OptionalText cText, dialogs::AlarmChoices wybory) {
  const Placing placing = placingFor(xPlace);
  const Request request = requestFor(cType, cTitle, cText, wybory);
  std::vector<std::string> defaults;
  std::vector<std::string>* captions = request.notice() ? nullptr : questionCaptions(wybory, defaults);
  AlarmWindow w = openWindow(request, placing);
  if (request.typeIs('1')) return {0, showPleaseWait(w)};

  Answer answer;
  w.dlg->onClose = [&answer] {
    answer.choice = 0;
    answer.done = true;
  };
  if (request.notice())
    addCloseButton(w, request, answer);
  else
    addQuestionButtons(w, request, captions, answer);
  const int choice = showAndWait(w.dlg, request.timeoutSeconds, answer);
  w.dlg->destroy();
  return {choice, nullptr};
}
