// What gui's sources share among themselves; not for callers.
#pragma once

#include <cstdint>

#include "platform/gui/gui.h"

namespace gui::detail {

// A tree's notification; true when it was handled, with the result to give.
bool treeNotify(TreeView* tree, void* nmhdr, std::intptr_t& result);
void treeRightDown(TreeView* tree, int clientX, int clientY);
// Registers a system window for an object: messages and lookups find it.
void attachWindow(Window* w, void* hwnd, Window* parent);
void* hostOf(Window* parent);
void subclassControl(void* hwnd);
void ensureClasses();  // the window class and the common controls

}  // namespace gui::detail
