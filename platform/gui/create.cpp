// Making our windows over Win32: one window class for dialogs, drawing areas
// and statics, the system's controls subclassed, and the procedures that turn
// their messages into events and callbacks.
#include <windows.h>
#include <commctrl.h>

#include "platform/gui/internal.h"
#include "platform/rt/text.h"

namespace gui {

using detail::H;
using detail::objectOf;

namespace {

// Windows of this class all run windowProc, which tells dialogs from drawing areas and statics by
// the object behind the handle, not by the class.
const wchar_t kClassName[] = L"QorWindow";

// A dialog's drawing area: a plain surface holding the controls.
struct AreaWindow : Static {
  // The DrawingArea kind sends the surface down the branches of windowProc for windows other than
  // dialogs, so it skips the system's erasing and is drawn by detail::paint.
  AreaWindow() : Static(Kind::DrawingArea) {}
};

// Runs ahead of the system's own procedure for buttons and entries. What it does not finish itself
// goes on to DefSubclassProc, without which the control would neither draw nor take input.
LRESULT CALLBACK controlProc(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  Window* w = objectOf(h);
  switch (m) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The control takes or gives up the focus first, then the callback runs.
      const std::function<void()> callback = !w ? nullptr : m == WM_SETFOCUS ? w->onFocusGained : w->onFocusLost;
      // With no callback the message takes the common way out below. With one, DefSubclassProc is
      // called here instead, and returning r keeps it from running twice.
      if (!callback) break;
      LRESULT r = DefSubclassProc(h, m, wp, lp);
      callback();
      return r;
    }
    case WM_NCDESTROY:
      // The procedure and the id 1 must match those given in subclass(), or the subclass stays on.
      // The message still goes on to the control's own procedure after this.
      RemoveWindowSubclass(h, controlProc, 1);
      Registry::forget(h);
      break;
  }
  return DefSubclassProc(h, m, wp, lp);
}

LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = objectOf(h);
  switch (m) {
    case WM_COMMAND:
      // BN_CLICKED is 0, the same high word a menu command carries, so a nonzero lp, the control's
      // handle, is what marks a real click. The click is posted as an event, not handled here.
      if (HIWORD(wp) == BN_CLICKED && lp) {
        if (Window* c = objectOf(reinterpret_cast<HWND>(lp))) postEvent(kEvActivate, {}, {}, c);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      // The cast gives null for an unknown handle or a control of another type, and such a
      // notification gets the default handling. The value r is returned only when treeNotify
      // reports that it dealt with the message.
      if (auto* t = dynamic_cast<TreeView*>(objectOf(nm->hwndFrom))) {
        std::intptr_t r = 0;
        if (detail::treeNotify(t, nm, r)) return r;
      }
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      Window* c = objectOf(reinterpret_cast<HWND>(lp));
      // A foreground colour counts only together with a background: without one the system's
      // colours stay. SetBkColor covers the cells behind the text, and the returned brush fills
      // the rest of the control.
      if (c && c->background()) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, rgbOf(*c->background()));
        if (c->foreground()) SetTextColor(dc, rgbOf(*c->foreground()));
        return reinterpret_cast<LRESULT>(detail::brushFor(*c->background()));
      }
      break;
    }
    case WM_ERASEBKGND:
      // Returning 1 says the background is already done, leaving the whole surface to WM_PAINT.
      // Dialogs go on to the default, which fills them with the class brush.
      if (w && w->kind() != Kind::Dialog) return 1;
      break;
    case WM_PAINT:
      if (w && w->kind() != Kind::Dialog) {
        // DefWindowProcW is skipped here, so detail::paint has to validate the update region
        // itself, or WM_PAINT would keep coming.
        detail::paint(w, h);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (w) {
        // Closing is only a request: returning 0 keeps DefWindowProcW from destroying the window,
        // which stays until the program acts on the event.
        postEvent(kEvClose, {}, {}, w);
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (w && w->kind() == Kind::Dialog) Registry::track(w);
      break;  // the system's handling goes on to send the size and move messages
    case WM_GETMINMAXINFO:
      if (auto* d = dynamic_cast<Dialog*>(w)) {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // The limits apply to the outer window, frame included. A limit that is not set leaves the
        // system's value in place.
        if (d->minSize()) mm->ptMinTrackSize = {static_cast<LONG>((*d->minSize())[0]), static_cast<LONG>((*d->minSize())[1])};
        if (d->maxSize()) mm->ptMaxTrackSize = {static_cast<LONG>((*d->maxSize())[0]), static_cast<LONG>((*d->maxSize())[1])};
        return 0;
      }
      break;
    case WM_SIZE:
      // The area is fitted to the new client size and the layout redone before onResize runs, so
      // the callback sees the dialog already arranged.
      if (auto* d = dynamic_cast<Dialog*>(w)) {
        RECT wr, cr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        if (Window* a = Registry::area(d); a && a->hwnd())
          MoveWindow(H(a), 0, 0, cr.right, cr.bottom, TRUE);
        // The size compared and reported is the outer one, while the area gets the client size.
        Vec now{static_cast<double>(wr.right - wr.left), static_cast<double>(wr.bottom - wr.top)};
        if (Window* a = Registry::area(d)) Registry::setPosSilently(a, {0, 0}, {static_cast<double>(cr.right), static_cast<double>(cr.bottom)});
        Registry::relayout(d);
        Vec old = Registry::lastSize(d);
        // Stored before the callback, so a resize made inside onResize is compared with this size
        // and not the older one.
        Registry::lastSize(d) = now;
        // An old size of 0 by 0 means none was recorded yet, so the first one is only stored.
        // Going from 800 by 700 to 1000 by 700 calls onResize with those two; a message with the
        // size unchanged calls nothing.
        if (old != now && old != Vec{0, 0} && d->onResize) d->onResize(old, now);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      Registry::forget(h);
      break;
  }
  return DefWindowProcW(h, m, wp, lp);
}

// Called before each window is made here. The flag lets registration happen once, since a second
// one under the same name would fail.
void ensureClass() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The system expects the colour index plus one here, so that 0 can mean no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

// The child starts with no size, so it shows nothing until the caller sets its place, despite
// WS_VISIBLE. With no parent, host is null and the system refuses a WS_CHILD window, giving a null
// handle.
HWND makeChild(const wchar_t* cls, DWORD style, DWORD ex, Window* parent, std::string_view caption) {
  ensureClass();
  HWND host = parent ? static_cast<HWND>(parent->childHost()) : nullptr;
  return CreateWindowExW(ex, cls, rt::oemToWide(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                         0, 0, 0, 0, host, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void subclass(HWND h) {
  if (h) SetWindowSubclass(h, controlProc, 1, 0);
}

}  // namespace

// The object is handed to the Registry first and used through raw from then on. The window
// follows, then the drawing area, which needs the window as parent and its client size. WS_VISIBLE
// is not among the styles, so creation alone does not show the dialog.
Dialog* createDialog(const DialogOptions& o) {
  ensureClass();
  auto d = std::make_unique<Dialog>();
  Dialog* raw = d.get();
  // Only a child dialog is placed under its owner in the Registry; any other just remembers it in
  // owner_.
  Window* logicalParent = o.child ? o.owner : nullptr;
  Registry::add(std::move(d), logicalParent);
  raw->owner_ = o.owner;
  raw->icon_ = o.icon;
  raw->onTop_ = o.alwaysOnTop && !o.child;
  Registry::setPosSilently(raw, o.pos, o.size);
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex = 0;
  if (o.child) style |= WS_CHILD;
  if (o.child) style |= WS_CLIPSIBLINGS;
  // The size, menu and button options count only with a title bar, and the border option only
  // without one.
  if (o.titleBar) {
    style |= WS_CAPTION;
    if (o.sizeable) style |= WS_THICKFRAME;
    if (o.sysMenu) style |= WS_SYSMENU;
    if (o.minButton) style |= WS_MINIMIZEBOX;
    if (o.maxButton) style |= WS_MAXIMIZEBOX;
  } else {
    // Without WS_POPUP the system would give a top-level window a caption anyway.
    if (!o.child) style |= WS_POPUP;
    if (o.border) style |= WS_BORDER;
  }
  if (raw->onTop_) ex |= WS_EX_TOPMOST;
  if (o.taskList && !o.child) ex |= WS_EX_APPWINDOW;
  HWND parentHwnd = nullptr;
  // For a child this is the real parent: the owner's host for controls, or the owner's own window
  // when overArea is set. For any other dialog Win32 takes it as the owner, above which the dialog
  // stays.
  if (o.owner) parentHwnd = static_cast<HWND>(o.child && !o.overArea ? o.owner->childHost() : o.owner->hwnd());
  HWND h = CreateWindowExW(ex, kClassName, rt::oemToWide(o.title).c_str(), style, 0, 0,
                           static_cast<int>(o.size[0]), static_cast<int>(o.size[1]), parentHwnd, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  Registry::attach(raw, h);
  // A child dialog lies over the controls beside it (a new child window would
  // go beneath them, and they would paint over it).
  if (o.child) SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  raw->Window::setCaption(o.title);
  if (o.icon) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    auto big = LoadImageW(inst, MAKEINTRESOURCEW(o.icon), IMAGE_ICON, 32, 32, 0);
    auto small = LoadImageW(inst, MAKEINTRESOURCEW(o.icon), IMAGE_ICON, 16, 16, 0);
    if (big) SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (small) SendMessageW(h, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
  Window* a = Registry::add(std::make_unique<AreaWindow>(), raw);
  RECT cr;
  GetClientRect(h, &cr);
  HWND ah = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                            cr.right, cr.bottom, h, nullptr, GetModuleHandleW(nullptr), nullptr);
  Registry::attach(a, ah);
  Registry::setPosSilently(a, {0, 0}, {static_cast<double>(cr.right), static_cast<double>(cr.bottom)});
  raw->area_ = a;
  raw->applyGeometry();
  RECT wr;
  GetWindowRect(h, &wr);
  // Read after applyGeometry, which may change the window, so a later WM_SIZE is compared with the
  // size the caller receives.
  raw->lastSize_ = {static_cast<double>(wr.right - wr.left), static_cast<double>(wr.bottom - wr.top)};
  return raw;
}

Static* createStatic(Window* parent, StaticKind kind, Vec pos, Vec size, std::string_view caption852) {
  auto s = std::make_unique<Static>();
  Static* raw = s.get();
  raw->staticKind = kind;
  Registry::add(std::move(s), parent);
  // The window gets an empty text, and the caption goes to the object below. No subclass is
  // needed, as the class already runs windowProc.
  Registry::attach(raw, makeChild(kClassName, WS_CLIPCHILDREN, 0, parent, ""));
  raw->Window::setCaption(caption852);
  raw->setPosAndSize(pos, size);
  return raw;
}

PushButton* createButton(Window* parent, Vec pos, Vec size, std::string_view caption852, FontPtr font) {
  auto b = std::make_unique<PushButton>();
  PushButton* raw = b.get();
  Registry::add(std::move(b), parent);
  HWND h = makeChild(L"BUTTON", BS_PUSHBUTTON, 0, parent, caption852);
  Registry::attach(raw, h);
  // Puts controlProc in front of the system's button, which is how focus callbacks and the cleanup
  // at destruction reach it.
  subclass(h);
  raw->Window::setCaption(caption852);
  // A system control given no font draws in the old system font, so the default GUI font is sent
  // when the caller passes none.
  if (font) raw->setFont(font);
  else SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  raw->setPosAndSize(pos, size);
  return raw;
}

Entry* createEntry(Window* parent, Vec pos, Vec size, int bufferLength, FontPtr font) {
  auto e = std::make_unique<Entry>();
  Entry* raw = e.get();
  Registry::add(std::move(e), parent);
  // ES_AUTOHSCROLL lets the text run past the visible width; without it typing would stop at the
  // edge.
  HWND h = makeChild(L"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, parent, "");
  Registry::attach(raw, h);
  subclass(h);
  raw->setBufferLength(bufferLength);
  if (font) raw->setFont(font);
  else SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  raw->setPosAndSize(pos, size);
  return raw;
}

namespace detail {

// Takes ownership of w: the caller must pass an object made with new and not delete it afterwards.
void attachWindow(Window* w, void* hwnd, Window* parent) {
  Registry::add(std::unique_ptr<Window>(w), parent);
  Registry::attach(w, static_cast<HWND>(hwnd));
}
// This and the two functions below open the helpers of the unnamed namespace to other sources,
// with handles passed as void*.
void* hostOf(Window* parent) { return parent ? parent->childHost() : nullptr; }
void subclassControl(void* hwnd) { subclass(static_cast<HWND>(hwnd)); }
void ensureClasses() { ensureClass(); }

}  // namespace detail

}  // namespace gui
