// What gui's sources share among themselves; not for callers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"

namespace gui {

// The registry of every live object, and what needs the objects' private
// parts (registry.cpp).
struct Registry {
  // Takes the object in under a new id, as the last child of parent.
  static Window* add(std::unique_ptr<Window> w, Window* parent);
  // Registers the system window of an object: messages and lookups find it.
  static void attach(Window* w, HWND h);
  static void forget(HWND h);  // the system window is gone
  // w and everything below it, children first.
  static void collect(Window* w, std::vector<Window*>& out);
  // Deletes the object of id (also as the application window).
  static void drop(int id);
  static void setPosSilently(Window* w, Vec p, Vec s);
  // A dialog moved or sized by the user or the system: its position and size
  // follow the real window. What the program set itself stays as given
  // (unrounded) while the window stands where that puts it.
  static void track(Window* w);
  static Vec& lastSize(Dialog* d);
  static Window*& area(Dialog* d);
  // Places every child again (drawing areas with theirs) after a resize.
  static void relayout(Window* w);
};

}  // namespace gui

namespace gui::detail {

inline HWND H(const Window* w) { return w ? static_cast<HWND>(w->hwnd()) : nullptr; }
Window* objectOf(HWND h);
// The object of a window or of its nearest ancestor that is ours.
Window* objectAtOrAbove(HWND h);

// Painting (paint.cpp).
HBRUSH brushFor(Colour c);
// The background a window shows: its own, else its nearest ancestor's.
Colour effectiveBackground(const Window* w);
// The colour text is drawn in: its own, else its nearest ancestor's, as a
// drawing area's foreground serves the labels on it.
Colour effectiveForeground(const Window* w);
// A caption as the system shows it: a CR alone breaks the line as CR LF.
std::wstring wideCaption(std::string_view text852);
// A drawing area's or a static's whole paint: background, frame, fills, text.
void paint(Window* w, HWND h);

// A tree's notification; true when it was handled, with the result to give.
bool treeNotify(TreeView* tree, void* nmhdr, std::intptr_t& result);
void treeRightDown(TreeView* tree, int clientX, int clientY);
// Registers a system window for an object: messages and lookups find it.
void attachWindow(Window* w, void* hwnd, Window* parent);
void* hostOf(Window* parent);
void subclassControl(void* hwnd);
void ensureClasses();  // the window class and the common controls

}  // namespace gui::detail
