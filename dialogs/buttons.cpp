// The common behaviour of the program's push buttons: a bold caption while
// the mouse or the focus is on the button, and keys that work the buttons.
#include "dialogs/dialogs.h"
#include "dialogs/settings.h"

namespace {

// The button gets a font of its own with the new settings: its old font
// object may be shared with sibling buttons, which must keep their look.
// velmarch's captions keep the font's point size; qorsetup's are fh12.
void setCaptionWeight(gui::Window* oButton, bool bold) {
  gui::FontPtr old = oButton->font();
  const dialogs::Settings& p = dialogs::settings();
  const int points = p.captionsKeepTheirSize && old ? old->points : p.fonts.fh12;
  auto f = gui::makeFont(old ? old->face : "Arial", points, bold, false, 238);
  f->weightClass = 0;
  f->height = 0;
  f->width = 0;
  f->configure();
  oButton->setFont(f);
}

}  // namespace

void DP(gui::Window* oButton) { setCaptionWeight(oButton, true); }
void PP(gui::Window* oButton) { setCaptionWeight(oButton, false); }

void KEYHANDLER(int kl, gui::Window* oButton) {
  switch (kl) {
    case gui::kKeyEsc: gui::postEvent(gui::kEvClose, {}, {}, oButton->parent()); break;
    case gui::kKeyEnter: gui::postEvent(gui::kEvActivate, {}, {}, oButton); break;
    case gui::kKeyLeft:
    case gui::kKeyUp: gui::postEvent(gui::kEvKeyboard, gui::kKeyTab, {}, oButton->parent()); break;
    case gui::kKeyRight:
    case gui::kKeyDown: gui::postEvent(gui::kEvKeyboard, gui::kKeyShiftTab, {}, oButton->parent()); break;
  }
}
