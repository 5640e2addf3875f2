// The registry of every live GUI object under an id. Queued events carry
// the id, so an event for a destroyed window is dropped when it is fetched.
#include <map>
#include <unordered_map>

#include "platform/gui/internal.h"

namespace gui {

namespace {

// Owns the GUI objects in a map by id and keeps a second, non-owning map from system window to
// object. An object is added first and its system window attached after; the two links end
// separately, since forgetting a window leaves its object alive. Lookups by id give null once the
// object is dropped, which is why ids and not pointers are kept where an object may vanish.
std::map<int, std::unique_ptr<Window>>& objects() {
  static std::map<int, std::unique_ptr<Window>> m;
  return m;
}
std::unordered_map<HWND, Window*>& byHwnd() {
  static std::unordered_map<HWND, Window*> m;
  return m;
}
// Ids start at 1 and only count up, so 0 can stand for no window.
int g_nextId = 1;
int g_appWindow = 0;

}  // namespace

Window* Registry::add(std::unique_ptr<Window> w, Window* parent) {
  Window* raw = w.get();
  raw->id_ = g_nextId++;
  raw->parent_ = parent;
  if (parent) parent->children_.push_back(raw);
  objects()[raw->id_] = std::move(w);
  return raw;
}

void Registry::attach(Window* w, HWND h) {
  w->hwnd_ = h;
  if (h) byHwnd()[h] = w;
}

void Registry::forget(HWND h) {
  auto it = byHwnd().find(h);
  if (it == byHwnd().end()) return;
  it->second->hwnd_ = nullptr;
  byHwnd().erase(it);
}

// Children come before their parent, so destroying in this order never leaves a child with a
// deleted parent.
void Registry::collect(Window* w, std::vector<Window*>& out) {
  for (Window* c : w->children_) collect(c, out);
  out.push_back(w);
}

void Registry::drop(int id) {
  if (id == g_appWindow) g_appWindow = 0;
  objects().erase(id);
}

void Registry::setPosSilently(Window* w, Vec p, Vec s) {
  w->pos_ = p;
  w->size_ = s;
}

void Registry::track(Window* w) {
  HWND h = static_cast<HWND>(w->hwnd_);
  if (!h) return;
  RECT r;
  GetWindowRect(h, &r);
  // GetWindowRect gives screen coordinates; a child's position is relative to its parent.
  if (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)
    MapWindowPoints(HWND_DESKTOP, GetAncestor(h, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
  double ph = w->parentHeight();
  int x = static_cast<int>(w->pos_[0] + 0.5);
  int wd = static_cast<int>(w->size_[0] + 0.5);
  int ht = static_cast<int>(w->size_[1] + 0.5);
  // Positions count from the parent's bottom: with parent height 400, position 20 and size 50 the
  // top edge is at 330.
  int y = static_cast<int>(ph - w->pos_[1] - w->size_[1] + 0.5);
  // Still where the rounded values put it, so fractions such as 10.4 are kept and do not drift.
  if (r.left == x && r.top == y && r.right - r.left == wd && r.bottom - r.top == ht) return;
  w->pos_ = {static_cast<double>(r.left), ph - r.bottom};
  w->size_ = {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
}

Vec& Registry::lastSize(Dialog* d) { return d->lastSize_; }

Window*& Registry::area(Dialog* d) { return d->area_; }

void Registry::relayout(Window* w) {
  for (Window* c : w->children_) {
    c->applyGeometry();
    if (c->kind_ == Kind::DrawingArea) relayout(c);
  }
}

namespace detail {

Window* objectOf(HWND h) {
  auto it = byHwnd().find(h);
  return it == byHwnd().end() ? nullptr : it->second;
}

Window* objectAtOrAbove(HWND h) {
  for (; h; h = GetParent(h))
    if (Window* w = objectOf(h)) return w;
  return nullptr;
}

}  // namespace detail

Window* findWindow(int id) {
  auto it = objects().find(id);
  return it == objects().end() ? nullptr : it->second.get();
}

// Compares addresses without touching w, so a pointer to an object already deleted may be passed.
bool alive(const Window* w) {
  if (!w) return false;
  for (const auto& [id, p] : objects())
    if (p.get() == w) return true;
  return false;
}

// Only dialogs without a parent, in the order of their ids and so of their creation.
std::vector<Dialog*> dialogs() {
  std::vector<Dialog*> out;
  for (const auto& [id, p] : objects())
    if (p->kind() == Kind::Dialog && !p->parent()) out.push_back(static_cast<Dialog*>(p.get()));
  return out;
}

Window* focusWindow() { return detail::objectOf(GetFocus()); }

// Keeps the id, so appWindow() gives null after the window is dropped.
void setAppWindow(Window* w) { g_appWindow = w ? w->id() : 0; }
Window* appWindow() { return findWindow(g_appWindow); }

}  // namespace gui
