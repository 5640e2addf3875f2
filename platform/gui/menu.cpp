// Pop-up menus: the system's menu, or a scripted choice in tests. "~" marks
// an item's hot key as "&" does for the system.
#include <windows.h>

#include "platform/gui/gui.h"
#include "platform/rt/text.h"

namespace gui {

namespace {

class SystemMenuChooser : public MenuChooser {
 public:
  int choose(const Menu& menu, Window* owner, Vec pos) override {
    HMENU m = CreatePopupMenu();
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      const MenuItem& it = menu.items[i];
      if (it.separator) {
        AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::wstring text = rt::oemToWide(rt::strTran(it.caption, "~", "&"));
      AppendMenuW(m, MF_STRING, i + 1, text.c_str());
    }
    SetMenuDefaultItem(m, static_cast<UINT>(menu.defaultItem), FALSE);
    HWND h = owner ? static_cast<HWND>(owner->hwnd()) : nullptr;
    RECT rc{};
    if (h) GetClientRect(h, &rc);
    POINT p{static_cast<LONG>(pos[0]), static_cast<LONG>(rc.bottom - pos[1])};
    if (h) ClientToScreen(h, &p);
    // Kept on the screen, opened while the right button is down, either button picks.
    int r = TrackPopupMenu(m, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, h, nullptr);
    DestroyMenu(m);
    return r;
  }
};

MenuChooser* g_chooser = nullptr;

MenuChooser& chooser() {
  static SystemMenuChooser system;
  return g_chooser ? *g_chooser : system;
}

}  // namespace

MenuChooser* setMenuChooser(MenuChooser* c) {
  MenuChooser* previous = g_chooser;
  g_chooser = c;
  return previous;
}

int ScriptedMenuChooser::choose(const Menu& menu, Window*, Vec) {
  std::vector<std::string> captions;
  for (const MenuItem& it : menu.items) captions.push_back(it.caption);
  shown.push_back(captions);
  return next_ < answers_.size() ? answers_[next_++] : 0;
}

int popupMenu(const Menu& menu, Window* owner, Vec pos) {
  int n = chooser().choose(menu, owner, pos);
  if (n < 1 || n > static_cast<int>(menu.items.size())) return 0;
  const MenuItem& it = menu.items[static_cast<std::size_t>(n - 1)];
  if (it.separator) return 0;
  if (it.action) {
    auto action = it.action;  // the action may replace the menu's items
    action();
  }
  return n;
}

}  // namespace gui
