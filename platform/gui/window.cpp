// The window objects over their system windows: geometry from the lower
// left, captions, colours, visibility, focus, destruction and the default
// handling of events (Tab moves the focus among tab stops).
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <map>

#include "platform/gui/internal.h"
#include "platform/rt/text.h"

namespace gui {

using detail::H;

namespace {

// Moves the focus among the tab stops of container, from the focused one.
void moveFocus(Window* container, bool forward) {
  std::vector<Window*> stops;
  for (Window* c : container->children())
    if (c->tabStop && c->enabled() && c->visible()) stops.push_back(c);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  int at = -1;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    HWND h = H(stops[i]);
    if (h && (h == focus || IsChild(h, focus))) at = static_cast<int>(i);
  }
  int n = static_cast<int>(stops.size());
  int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
  stops[next]->setFocus();
}

}  // namespace

Window::Window(Kind k) : kind_(k) {}
Window::~Window() = default;

double Window::parentHeight() const {
  return parent_ ? areaSize(parent_)[1] : desktopSize()[1];
}

void Window::applyGeometry() {
  if (!hwnd_) return;
  int x = static_cast<int>(pos_[0] + 0.5);
  int w = static_cast<int>(size_[0] + 0.5);
  int h = static_cast<int>(size_[1] + 0.5);
  int y = static_cast<int>(parentHeight() - pos_[1] - size_[1] + 0.5);
  // A line has no height of its own: the system's line is two pixels.
  if (const auto* s = dynamic_cast<const Static*>(this); s && s->staticKind == StaticKind::SunkenLine) h = 2;
  SetWindowPos(static_cast<HWND>(hwnd_), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::setPos(Vec p) {
  pos_ = p;
  applyGeometry();
}
void Window::setSize(Vec s) {
  size_ = s;
  applyGeometry();
}
void Window::setPosAndSize(Vec p, Vec s) {
  pos_ = p;
  size_ = s;
  applyGeometry();
}

void Window::setCaption(std::string_view text852) {
  caption_ = std::string(text852);
  if (!hwnd_) return;
  if (kind_ == Kind::Button || kind_ == Kind::Entry) {
    SetWindowTextW(static_cast<HWND>(hwnd_), rt::oemToWide(text852).c_str());
    return;
  }
  // Statics paint their text themselves; the window text carries it too, so
  // another process (a screen reader, a test driver) reads what is shown.
  if (kind_ == Kind::Static) SetWindowTextW(static_cast<HWND>(hwnd_), detail::wideCaption(text852).c_str());
  // Painted at once: a label changed by a busy program (a progress window's
  // firm) shows before the program next reads its events.
  repaint();
}

void Dialog::setCaption(std::string_view text852) {
  Window::setCaption(text852);
  if (hwnd()) SetWindowTextW(static_cast<HWND>(hwnd()), rt::oemToWide(text852).c_str());
}

void Window::setFont(FontPtr f) {
  font_ = std::move(f);
  if (!hwnd_) return;
  if (kind_ == Kind::Button || kind_ == Kind::Entry || kind_ == Kind::Tree)
    SendMessageW(static_cast<HWND>(hwnd_), WM_SETFONT,
                 reinterpret_cast<WPARAM>(font_ ? font_->handle() : nullptr), TRUE);
  invalidate();
}

void Window::setBackground(Colour c) {
  bg_ = c;
  if (kind_ == Kind::Tree && hwnd_) TreeView_SetBkColor(static_cast<HWND>(hwnd_), rgbOf(c));
  invalidate();
}
void Window::resetBackground() {
  bg_.reset();
  if (kind_ == Kind::Tree && hwnd_) TreeView_SetBkColor(static_cast<HWND>(hwnd_), static_cast<COLORREF>(-1));
  invalidate();
}
void Window::setForeground(Colour c) {
  fg_ = c;
  invalidate();
}

void Window::invalidate() {
  if (hwnd_) InvalidateRect(static_cast<HWND>(hwnd_), nullptr, TRUE);
}

void Window::repaint() {
  if (!hwnd_) return;
  InvalidateRect(static_cast<HWND>(hwnd_), nullptr, TRUE);
  UpdateWindow(static_cast<HWND>(hwnd_));
  // Some window systems show a busy program's drawing only when it next
  // waits: a wait of no time that takes nothing from the queue.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

void Window::show() {
  if (hwnd_) ShowWindow(static_cast<HWND>(hwnd_), SW_SHOW);
}
void Window::hide() {
  if (hwnd_) ShowWindow(static_cast<HWND>(hwnd_), SW_HIDE);
}
bool Window::visible() const {
  return hwnd_ && (GetWindowLongW(static_cast<HWND>(hwnd_), GWL_STYLE) & WS_VISIBLE);
}
void Window::enable() {
  if (hwnd_) EnableWindow(static_cast<HWND>(hwnd_), TRUE);
}
void Window::disable() {
  if (hwnd_) EnableWindow(static_cast<HWND>(hwnd_), FALSE);
}
bool Window::enabled() const { return hwnd_ && IsWindowEnabled(static_cast<HWND>(hwnd_)); }
void Window::setFocus() {
  if (hwnd_) SetFocus(static_cast<HWND>(hwnd_));
}
bool Window::hasFocus() const { return hwnd_ && GetFocus() == static_cast<HWND>(hwnd_); }
void Window::lockUpdate() {
  if (hwnd_) SendMessageW(static_cast<HWND>(hwnd_), WM_SETREDRAW, FALSE, 0);
}
void Window::unlockUpdate() {
  if (!hwnd_) return;
  SendMessageW(static_cast<HWND>(hwnd_), WM_SETREDRAW, TRUE, 0);
  RedrawWindow(static_cast<HWND>(hwnd_), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Window::destroy() {
  std::vector<Window*> all;
  Registry::collect(this, all);
  for (Window* w : all) {
    w->onFocusLost = nullptr;
    w->onFocusGained = nullptr;
    w->onMouseLeave = nullptr;
    if (auto* t = dynamic_cast<TreeView*>(w)) {
      t->onItemMarked = nullptr;
      t->onItemExpanded = nullptr;
      t->onItemSelected = nullptr;
    }
  }
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  if (hwnd_) DestroyWindow(static_cast<HWND>(hwnd_));
  std::vector<int> ids;
  for (Window* w : all) {
    if (w->hwnd_) Registry::forget(static_cast<HWND>(w->hwnd_));
    ids.push_back(w->id_);
  }
  for (int id : ids) Registry::drop(id);  // deletes this too, last
}

bool Window::takesInput() const {
  HWND desktop = GetDesktopWindow();
  for (HWND h = static_cast<HWND>(hwnd_); h && h != desktop; h = GetAncestor(h, GA_PARENT))
    if (!IsWindowEnabled(h)) return false;
  return hwnd_ != nullptr;
}

void Window::handleEvent(int code, const rt::Value& p1, const rt::Value&) {
  // A disabled window, or one inside a disabled window, does not act on
  // activations and keys, not even those posted by the program.
  if ((code == kEvActivate || code == kEvKeyboard) && !takesInput()) return;
  switch (code) {
    case kEvKeyboard: {
      int key = static_cast<int>(p1.num());
      int self = id_;
      if (onKeyboard) onKeyboard(key);
      if (!findWindow(self)) return;
      if (key == kKeyTab || key == kKeyShiftTab) {
        bool container = false;
        for (Window* c : children_)
          if (c->tabStop) container = true;
        Window* where = container ? this : parent_;
        if (where && where->kind_ == Kind::Dialog) where = static_cast<Dialog*>(where)->drawingArea();
        if (where) moveFocus(where, key == kKeyTab);
      }
      break;
    }
    case kEvActivate:
      if (onActivate) onActivate();
      break;
    case kEvClose:
      if (onClose) onClose();
      else if (kind_ == Kind::DrawingArea && parent_) parent_->handleEvent(code, p1, {});
      break;
    case kEvSetFocus:
      setFocus();
      break;
  }
}

void* Dialog::childHost() const { return area_ ? area_->hwnd() : hwnd(); }

void Dialog::handleEvent(int code, const rt::Value& p1, const rt::Value& p2) {
  if (code == kEvKeyboard && (p1.num() == kKeyTab || p1.num() == kKeyShiftTab)) {
    int key = static_cast<int>(p1.num());
    if (onKeyboard) onKeyboard(key);
    if (alive(this) && area_) moveFocus(area_, key == kKeyTab);
    return;
  }
  Window::handleEvent(code, p1, p2);
}

void Static::fillRect(Vec from, Vec to, Colour c) {
  // A fill that covers every earlier one replaces them.
  bool coversAll = true;
  for (const Fill& f : fills_)
    if (f.from[0] < from[0] || f.from[1] < from[1] || f.to[0] > to[0] || f.to[1] > to[1]) coversAll = false;
  if (coversAll) fills_.clear();
  fills_.push_back({from, to, c});
  invalidate();
}

std::string Entry::text() const {
  if (!hwnd()) return caption();
  HWND h = static_cast<HWND>(hwnd());
  int n = GetWindowTextLengthW(h);
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(n));
  return rt::wideToOem(w);
}

void Entry::setText(std::string_view text852) { setCaption(text852); }

void Entry::setBufferLength(int n) {
  bufferLength_ = n;
  if (hwnd()) SendMessageW(static_cast<HWND>(hwnd()), EM_SETLIMITTEXT, static_cast<WPARAM>(n), 0);
}

Vec areaSize(const Window* w) {
  if (!w) return desktopSize();
  if (w->kind() == Kind::Dialog && w->hwnd()) {
    RECT r;
    GetClientRect(static_cast<HWND>(w->hwnd()), &r);
    return {static_cast<double>(r.right), static_cast<double>(r.bottom)};
  }
  return w->size();
}

Vec desktopSize() {
  return {static_cast<double>(GetSystemMetrics(SM_CXSCREEN)), static_cast<double>(GetSystemMetrics(SM_CYSCREEN))};
}

Vec desktopPosition(const Window* w) {
  if (!w) return {0, 0};
  if (!w->parent() || !w->hwnd()) return w->position();
  RECT r;
  GetWindowRect(static_cast<HWND>(w->hwnd()), &r);
  return {static_cast<double>(r.left), desktopSize()[1] - r.bottom};
}

}  // namespace gui

namespace gui {

void PushButton::setImage(int iconResource, Vec size) {
  image_ = iconResource;
  HWND h = static_cast<HWND>(hwnd());
  if (!h) return;
  int cx = static_cast<int>(size[0] + 0.5), cy = static_cast<int>(size[1] + 0.5);
  // Loaded once per resource and size for the run: buttons swap among a few.
  static std::map<std::array<int, 3>, HANDLE> icons;
  HANDLE icon = nullptr;
  if (iconResource) {
    HANDLE& slot = icons[{iconResource, cx, cy}];
    if (!slot) slot = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(iconResource), IMAGE_ICON, cx, cy, 0);
    icon = slot;
  }
  LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  SetWindowLongPtrW(h, GWL_STYLE, icon ? (style | BS_ICON) : (style & ~static_cast<LONG_PTR>(BS_ICON)));
  SendMessageW(h, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  invalidate();
}

}  // namespace gui
