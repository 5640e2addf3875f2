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

std::string titleFor(const std::string& code) {
  static const std::pair<std::string_view, std::string_view> kTitles[] = {
      {"U", "Uwaga!"_852},      {"Z", "Potwierdź!"_852}, {"ZD", "Zdecyduj co robić!"_852},
      {"P", "Podsumowanie"_852}, {"I", "Informacja"_852}, {"B", "Błąd!"_852},
      {"O", "Ostrzeżenie!"_852}};
  for (const auto& [c, t] : kTitles)
    if (code == c) return std::string(t);
  return code;
}

int iconFor(char type) {
  switch (type) {
    case '1': case '4': return 101;
    case '2': case '5': return 102;
    case '3': case '6': return 103;
  }
  return 0;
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

}  // namespace

void RUN_HELP() {}

dialogs::AlarmResult ALARM(dialogs::AlarmPlace xPlace, dialogs::OptionalText cType, dialogs::OptionalText cTitle,
                           dialogs::OptionalText cText, dialogs::AlarmChoices wybory) {
  // 1. Placement, owner and the anchor point.
  gui::Vec place{0, 0}, placeSize{0, 0};
  gui::Window* owner = nullptr;
  int textPoints = 13, buttonPoints = 11;
  if (xPlace.rect) {
    const auto& r = *xPlace.rect;
    place = {r[0], gui::desktopSize()[1] - r[1] - r[3]};
    placeSize = {r[2], r[3]};
  } else if (xPlace.desktop) {
    placeSize = gui::desktopSize();
    textPoints = 14;
    buttonPoints = 12;
  } else {
    dialogs::detail::Placement p = dialogs::detail::over(xPlace.window);
    place = p.pos;
    placeSize = p.size;
    owner = p.owner;
  }
  gui::Vec anchor{place[0] + placeSize[0] / 2, place[1] + 0.35 * placeSize[1]};

  // 2.-4. Defaults, title code, alignment, type.
  std::string type = cType.valueOr("4");
  std::string title = titleFor(cTitle.valueOr(" "));
  std::string text = cText.valueOr(" ");
  gui::Align align = gui::Align::Center;
  if (text.starts_with("\\L")) {
    align = gui::Align::Left;
    text.erase(0, 2);
  } else if (text.starts_with("\\R")) {
    align = gui::Align::Right;
    text.erase(0, 2);
  }
  char t = type.empty() ? ' ' : type[0];
  bool simple = type.size() == 1 && (t == '1' || t == '2' || t == '3');
  std::vector<std::string> defaults{"Potwierdzam", std::string("Rezygnuję"_852)};
  std::vector<std::string>* captions = nullptr;
  double timeout;
  if (simple) {
    if (rt::isBlank(text)) text = "Proszę czekać..."_852;
    timeout = wybory.seconds().value_or(120);
  } else {
    captions = wybory.captions();
    if (!captions || captions->empty()) captions = &defaults;
    timeout = 1000;
  }

  // 5. Fonts, window and the measured text.
  auto textFont = gui::makeFont("Times New Roman", textPoints);
  auto buttonFont = gui::makeFont("Arial", buttonPoints, true);
  gui::DialogOptions o;
  o.title = title;
  o.owner = owner;
  o.alwaysOnTop = true;
  o.icon = iconFor(type.size() == 1 ? t : ' ');
  gui::Dialog* dlg = gui::createDialog(o);
  gui::Window* area = dlg->drawingArea();
  bool noText = rt::isBlank(text);
  gui::Vec E = noText ? gui::Vec{0, 0} : measureLines(*textFont, text);
  gui::Vec T = noText ? gui::Vec{0, 0} : V1_PLUS_V2({E, {10, 5}});
  gui::Vec F = noText ? gui::Vec{0, 0} : V1_PLUS_V2({T, {4, 4}});
  dlg->setFocus();

  auto sizeAndPlace = [&](gui::Vec S) {
    dlg->setSize(S);
    dlg->setMinSize(S);
    dlg->setMaxSize(S);
    dlg->setPos({anchor[0] - S[0] / 2, anchor[1] - S[1] / 2});
  };
  auto panels = [&](gui::Vec framePos, gui::Colour panelColour) {
    if (noText) return;
    gui::Static* frame = gui::createStatic(area, gui::StaticKind::Frame, framePos, F);
    frame->setBackground(panelColour);
    gui::Static* panel = gui::createStatic(frame, gui::StaticKind::Text, {2, 2}, T,
                                           dialogs::detail::linesAsBreaks(text));
    panel->align = align;
    panel->setFont(textFont);
    panel->setBackground(panelColour);
  };

  // 6. Please wait: shown and handed back.
  if (t == '1' && simple) {
    sizeAndPlace(V1_PLUS_V2({F, {28, 54}}));
    area->setBackground(gui::kPaleYellow);
    panels({10, 10}, gui::kPaleYellow);
    dlg->onClose = [dlg] { dlg->hide(); };
    dlg->show();
    return {0, dlg};
  }

  int opcja = 0;
  bool koniec = false;
  dlg->onClose = [&] {
    opcja = 0;
    koniec = true;
  };
  gui::Colour panelColour = (t == '2' || t == '4' || t == '5') && type.size() == 1 ? gui::kPaleYellow : gui::kSalmon;
  if (simple) {
    // 7. One button.
    gui::TextBox m = gui::textBox(*buttonFont, "Zamknij to okno");
    gui::Vec B{m.right + 36, m.top + 10};
    sizeAndPlace(V1_PLUS_V2({F, {28, 74 + B[1]}}));
    gui::Vec A = gui::areaSize(dlg);
    panels({10, A[1] - F[1] - 10}, panelColour);
    gui::PushButton* b = gui::createButton(area, {(A[0] - B[0]) / 2, 10}, B, "Zamknij to okno", buttonFont);
    b->tabStop = true;
    b->onActivate = [&] {
      koniec = true;
      opcja = 1;
    };
    b->onKeyboard = [b](int kl) { alarmKeys(kl, b, nullptr); };
    b->setFocus();
  } else {
    // 8. The question's buttons; the measure counts the marks as passed.
    gui::Vec M{0, 0};
    for (const std::string& c : *captions) {
      gui::TextBox m = gui::textBox(*buttonFont, c);
      M = {std::max(M[0], m.right), std::max(M[1], m.top)};
    }
    gui::Vec B = V1_PLUS_V2({M, {36, 10}});
    double n = static_cast<double>(captions->size());
    double R = n * (B[0] + 20) + 20;
    if (R > F[0]) {
      T[0] += R - F[0];
      F[0] = R;
    }
    sizeAndPlace(V1_PLUS_V2({F, {28, 74 + B[1]}}));
    gui::Vec A = gui::areaSize(dlg);
    panels({10, A[1] - F[1] - 10}, panelColour);
    std::size_t def = 0;
    for (std::size_t i = 0; i < captions->size(); ++i)
      if ((*captions)[i].find(kDefaultMark) != std::string::npos) def = i;
    for (std::string& c : *captions) c = rt::strTran(c, std::string(1, kDefaultMark), "");
    double g = (A[0] - n * B[0]) / (n + 1);
    std::vector<gui::PushButton*> buttons;
    for (std::size_t i = 0; i < captions->size(); ++i) {
      gui::PushButton* b =
          gui::createButton(area, {g + static_cast<double>(i) * (B[0] + g), 10}, B, (*captions)[i], buttonFont);
      int number = static_cast<int>(i + 1);
      b->cargo = number;
      b->tabStop = true;
      b->onActivate = [&, number] {
        koniec = true;
        opcja = number;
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

  // 9.-10. Show, then wait. The deadline runs on the monotonic clock: a
  // time of day would never pass a deadline beyond midnight.
  dlg->show();
  std::int64_t deadline = rt::clock().monotonicMs() + static_cast<std::int64_t>(timeout * 1000);
  gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, dlg);
  gui::postEvent(gui::kEvKeyboard, gui::kKeyShiftTab, {}, dlg);
  for (;;) {
    if (auto e = gui::nextEvent(1000)) {
      if (e->target) gui::dispatch(*e);
      if (e->code == gui::kEvKeyboard) {
        if (e->p1.num() == gui::kKeyEsc) {
          opcja = 0;
          break;
        }
        if (e->p1.num() == gui::kKeyAltH) RUN_HELP();
      }
    }
    if (rt::clock().monotonicMs() > deadline) gui::postEvent(gui::kEvKeyboard, gui::kKeyEsc, {}, dlg);
    if (koniec) break;
    if (!dlg->hwnd()) {  // its owner took it along: no answer, and no waiting for the time-out
      opcja = 0;
      break;
    }
  }
  // 11.
  dlg->destroy();
  return {opcja, nullptr};
}
