// What the dialog tests share: a shown dialog to own the windows under test,
// and the clean-up that leaves no window or event behind for the next test.
#pragma once

#include "platform/gui/gui.h"

namespace dialogs_testing {

inline gui::Dialog* showOwner(gui::Vec pos, gui::Vec size, bool asAppWindow, const char* title = "") {
  gui::DialogOptions o;
  o.title = title;
  o.pos = pos;
  o.size = size;
  gui::Dialog* d = gui::createDialog(o);
  d->show();
  if (asAppWindow) gui::setAppWindow(d);
  return d;
}

inline void closeAllWindows() {
  gui::setIdleHook(nullptr);
  for (gui::Dialog* d : gui::dialogs()) d->destroy();
  gui::clearEvents();
}

}  // namespace dialogs_testing
