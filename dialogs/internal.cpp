// Measuring and placement shared by the message window and the text entry.
#include "dialogs/internal.h"

#include <algorithm>

#include "platform/rt/text.h"

namespace dialogs::detail {

gui::Vec measureLines(gui::Font& font, std::string_view text852) {
  std::string t = rt::allTrim(text852);
  if (!t.empty() && t.back() != ';') t += ';';
  gui::Vec extent{0, 0};
  std::size_t start = 0;
  for (std::size_t semi = t.find(';'); semi != std::string::npos; semi = t.find(';', start)) {
    gui::TextBox box = gui::textBox(font, std::string_view(t).substr(start, semi - start));
    extent[0] = std::max(extent[0], box.right - box.left);
    extent[1] += box.top - box.bottom;
    start = semi + 1;
  }
  return extent;
}

std::string linesAsBreaks(std::string_view text852) { return rt::strTran(text852, ";", "\r"); }

Placement over(gui::Window* w) {
  if (!w) w = gui::appWindow();
  if (!w) return {{0, 0}, gui::desktopSize(), nullptr};
  // A child window (a screen inside another) is placed over where it stands on the desktop.
  return {gui::desktopPosition(w), w->size(), w};
}

void buttonKeys(int kl, gui::Window* oButton) {
  gui::Window* parent = oButton->parent();
  switch (kl) {
    case gui::kKeyEsc: gui::postEvent(gui::kEvClose, {}, {}, parent); break;
    case gui::kKeyEnter: gui::postEvent(gui::kEvActivate, {}, {}, oButton); break;
    case gui::kKeyRight:
    case gui::kKeyDown: gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, parent); break;
    case gui::kKeyLeft:
    case gui::kKeyUp: gui::postEvent(gui::kEvKeyboard, gui::kKeyShiftTab, {}, parent); break;
  }
}

}  // namespace dialogs::detail
