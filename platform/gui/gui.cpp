// The GUI objects over Win32. Every object lives in one registry under an id;
// queued events carry the id, so an event for a destroyed window is dropped
// when it is fetched. Input messages are turned into events by the pump.
#include "platform/gui/gui.h"
#include "platform/gui/internal.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/rt/clock.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"

namespace gui {

namespace {

const wchar_t kClassName[] = L"QorWindow";

// A target of 0 marks an event without a window, which nextEvent still delivers with a null
// target; a non-zero id missing from the registry makes it drop the event.
struct Queued {
  int code;
  rt::Value p1, p2;
  int target;
};

// Owns the window objects. The pointers in children_, parent_ and byHwnd() only borrow them, and
// erasing an entry deletes the object. Ids rise, so walking the map goes in order of creation.
std::map<int, std::unique_ptr<Window>>& objects() {
  static std::map<int, std::unique_ptr<Window>> m;
  return m;
}
// The way back from a native handle to its object. Registry::attach and Registry::forget keep it
// in step with each object's hwnd_.
std::unordered_map<HWND, Window*>& byHwnd() {
  static std::unordered_map<HWND, Window*> m;
  return m;
}
std::deque<Queued>& queue() {
  static std::deque<Queued> q;
  return q;
}
int g_nextId = 1;
// Kept as an id, so appWindow() gives null once that window has been destroyed.
int g_appWindow = 0;
int g_hover = 0;
std::function<void()> g_idleHook;
bool g_inIdleHook = false;

HWND H(const Window* w) { return w ? static_cast<HWND>(w->hwnd()) : nullptr; }

Window* objectOf(HWND h) {
  auto it = byHwnd().find(h);
  return it == byHwnd().end() ? nullptr : it->second;
}

// The object of a window or of its nearest ancestor that is ours.
Window* objectAtOrAbove(HWND h) {
  // For a popup window GetParent returns the owner, so the climb can pass from a popup to the
  // window that owns it.
  for (; h; h = GetParent(h))
    if (Window* w = objectOf(h)) return w;
  return nullptr;
}

// Brushes stay cached for the life of the process and callers must not delete them; WM_CTLCOLOR
// replies need a brush that outlives the call. The key is the resolved RGB, so a changed system
// colour gets a new brush.
HBRUSH brushFor(Colour c) {
  static std::map<unsigned, HBRUSH> cache;
  unsigned v = rgbOf(c);
  auto it = cache.find(v);
  if (it != cache.end()) return it->second;
  HBRUSH b = CreateSolidBrush(v);
  cache[v] = b;
  return b;
}

// The background a window shows: its own, else its nearest ancestor's.
Colour effectiveBackground(const Window* w) {
  for (; w; w = w->parent())
    if (w->background()) return *w->background();
  return kSysButtonFace;
}

// The colour text is drawn in: its own, else its nearest ancestor's, as a
// drawing area's foreground serves the labels on it.
Colour effectiveForeground(const Window* w) {
  for (; w; w = w->parent())
    if (w->foreground()) return *w->foreground();
  return kSysButtonText;
}

std::wstring wideCaption(std::string_view text852) {
  std::wstring w = rt::oemToWide(text852);
  std::wstring out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    out += w[i];
    // A lone carriage return is completed to a line break: "a\rb" becomes "a\r\nb", while "a\r\nb"
    // stays as it is. One at the very end is completed too.
    if (w[i] == L'\r' && (i + 1 >= w.size() || w[i + 1] != L'\n')) out += L'\n';
  }
  return out;
}

// A dialog's drawing area: a plain surface holding the controls.
struct AreaWindow : Static {
  AreaWindow() : Static(Kind::DrawingArea) {}
};

LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM wp, LPARAM lp);

}  // namespace

// Internals that need the objects' private parts.
struct Registry {
  // Gives the object its id, links it under the parent and hands ownership to the registry. The
  // raw pointer stays good because moving the unique_ptr does not move the object.
  static Window* add(std::unique_ptr<Window> w, Window* parent) {
    Window* raw = w.get();
    raw->id_ = g_nextId++;
    raw->parent_ = parent;
    if (parent) parent->children_.push_back(raw);
    objects()[raw->id_] = std::move(w);
    return raw;
  }
  // A null handle, as after a failed creation, leaves the object registered without a native
  // window; its methods test hwnd_ for that.
  static void attach(Window* w, HWND h) {
    w->hwnd_ = h;
    if (h) byHwnd()[h] = w;
  }
  // Unlinks both directions. A handle already forgotten is ignored, so WM_NCDESTROY and destroy()
  // can both call this.
  static void forget(HWND h) {
    auto it = byHwnd().find(h);
    if (it == byHwnd().end()) return;
    it->second->hwnd_ = nullptr;
    byHwnd().erase(it);
  }
  // Children come before their parent, which destroy() relies on to delete itself last.
  static void collect(Window* w, std::vector<Window*>& out) {
    for (Window* c : w->children_) collect(c, out);
    out.push_back(w);
  }
  // Records a geometry the native window already has or will get separately; unlike setPos and
  // setSize it does not call SetWindowPos.
  static void setPosSilently(Window* w, Vec p, Vec s) {
    w->pos_ = p;
    w->size_ = s;
  }
  // A dialog moved or sized by the user or the system: its position and size
  // follow the real window. What the program set itself stays as given
  // (unrounded) while the window stands where that puts it.
  static void track(Window* w) {
    HWND h = static_cast<HWND>(w->hwnd_);
    if (!h) return;
    RECT r;
    GetWindowRect(h, &r);
    // A child's rectangle is turned from screen to parent client coordinates, treating the RECT as
    // two corner points, because pos_ is relative to the parent.
    if (GetWindowLongW(h, GWL_STYLE) & WS_CHILD)
      MapWindowPoints(HWND_DESKTOP, GetAncestor(h, GA_PARENT), reinterpret_cast<POINT*>(&r), 2);
    double ph = w->parentHeight();
    int x = static_cast<int>(w->pos_[0] + 0.5);
    int wd = static_cast<int>(w->size_[0] + 0.5);
    int ht = static_cast<int>(w->size_[1] + 0.5);
    // pos_ is the lower left corner measured up from the parent's bottom, while Win32 counts down
    // from the top. With a parent 600 high, a window at 100 and 50 high has its top at 450.
    int y = static_cast<int>(ph - w->pos_[1] - w->size_[1] + 0.5);
    // A stored width of 100.4 rounds to 100, so a native width of 100 leaves 100.4 alone; a drag
    // to 120 replaces it. Without this test, each move would lose the fractions.
    if (r.left == x && r.top == y && r.right - r.left == wd && r.bottom - r.top == ht) return;
    w->pos_ = {static_cast<double>(r.left), ph - r.bottom};
    w->size_ = {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
  }
  static Vec& lastSize(Dialog* d) { return d->lastSize_; }
  static Window*& area(Dialog* d) { return d->area_; }
  // Native y positions depend on the parent's height, so children must be placed again when it
  // changes. Only drawing areas are descended into, since other children keep their size and what
  // lies in them stays put.
  static void relayout(Window* w) {
    for (Window* c : w->children_) {
      c->applyGeometry();
      if (c->kind_ == Kind::DrawingArea) relayout(c);
    }
  }
};

namespace {

// Moves the focus among the tab stops of container, from the focused one.
void moveFocus(Window* container, bool forward) {
  std::vector<Window*> stops;
  // Only direct children count, in the order they were created, which is therefore the tab order.
  for (Window* c : container->children())
    if (c->tabStop && c->enabled() && c->visible()) stops.push_back(c);
  if (stops.empty()) return;
  HWND focus = GetFocus();
  int at = -1;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    HWND h = H(stops[i]);
    // The focus may sit in a native window nested inside a control, and that still counts as the
    // control.
    if (h && (h == focus || IsChild(h, focus))) at = static_cast<int>(i);
  }
  int n = static_cast<int>(stops.size());
  // Wraps round at both ends. Going back adds n - 1 to avoid a negative remainder: with three
  // stops, from 0, (0 + 2) % 3 gives 2. With no stop focused, forward starts at the first and
  // backward at the last.
  int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
  stops[next]->setFocus();
}

// Draws in layers: background, the decoration of the static's kind, its fills, then the text on
// top. Drawing areas derive from Static and take the same path; an object that is not a Static
// gets the background alone.
void paint(Window* w, HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  auto* s = dynamic_cast<Static*>(w);
  // A transparent static is filled with the background colour its parent resolves to. It does not
  // show what the parent has drawn beneath it.
  Colour bg = (s && s->transparent && w->parent()) ? effectiveBackground(w->parent())
                                                    : effectiveBackground(w);
  FillRect(dc, &rc, brushFor(bg));
  HFONT font = w->font() ? static_cast<HFONT>(w->font()->handle())
                         : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, rgbOf(effectiveForeground(w)));
  if (s) {
    std::wstring text = wideCaption(w->caption());
    switch (s->staticKind) {
      case StaticKind::RaisedBox: DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT); break;
      case StaticKind::Frame: DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
      case StaticKind::GroupBox: {
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        RECT box = rc;
        // The edge starts half a text line down so the caption sits across it: with a text height
        // of 16 the line runs at 8. The caption's strip is then filled to interrupt the edge.
        box.top += tm.tmHeight / 2;
        DrawEdge(dc, &box, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
          SIZE ext;
          GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
          RECT t{8, 0, 8 + ext.cx + 4, tm.tmHeight};
          FillRect(dc, &t, brushFor(bg));
          TextOutW(dc, 10, 0, text.c_str(), static_cast<int>(text.size()));
        }
        // The caption is already drawn, so it is emptied to keep the common text step below from
        // drawing it again.
        text.clear();
        break;
      }
      case StaticKind::Bitmap:
        // The resource is loaded for each paint and deleted after it, stretched to the client
        // area. It has to be selected out of the memory DC before DeleteObject can free it. If
        // loading fails, the background remains.
        if (HBITMAP bmp = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(s->bitmap))) {
          BITMAP info;
          GetObjectW(bmp, sizeof(info), &info);
          HDC mem = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(mem, bmp);
          SetStretchBltMode(dc, HALFTONE);
          StretchBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
          SelectObject(mem, old);
          DeleteDC(mem);
          DeleteObject(bmp);
        }
        break;
      case StaticKind::Text: break;
    }
    LONG height = rc.bottom;
    for (const Static::Fill& f : s->fills()) {
      // Fill corners are inclusive and count up from the bottom. In a height of 100, a fill from
      // (0, 0) to (9, 9) becomes left 0, top 90, right 10, bottom 100: ten pixels each way.
      RECT r{static_cast<LONG>(f.from[0]), static_cast<LONG>(height - 1 - f.to[1]),
             static_cast<LONG>(f.to[0] + 1), static_cast<LONG>(height - f.from[1])};
      FillRect(dc, &r, brushFor(f.colour));
    }
    if (!text.empty()) {
      UINT flags = DT_NOPREFIX;
      flags |= s->align == Align::Center ? DT_CENTER : s->align == Align::Right ? DT_RIGHT : DT_LEFT;
      RECT r = rc;
      if (s->vcenter) {
        // DT_VCENTER works for single lines only, so the text is measured first with DT_CALCRECT,
        // which draws nothing, and the top is moved: text 16 high in a window of 40 starts at 12.
        RECT calc = rc;
        DrawTextW(dc, text.c_str(), -1, &calc, flags | DT_CALCRECT);
        LONG th = calc.bottom - calc.top;
        r.top = (rc.bottom - th) / 2;
      }
      DrawTextW(dc, text.c_str(), -1, &r, flags);
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// Sits in front of the native procedure of buttons and edits, which windowProc never sees. Focus
// callbacks run after the default handling, so the control has already changed state when they are
// called, and its result is saved first.
LRESULT CALLBACK controlProc(HWND h, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  Window* w = objectOf(h);
  switch (m) {
    case WM_SETFOCUS:
      if (w && w->onFocusGained) {
        LRESULT r = DefSubclassProc(h, m, wp, lp);
        w->onFocusGained();
        return r;
      }
      break;
    case WM_KILLFOCUS:
      if (w && w->onFocusLost) {
        LRESULT r = DefSubclassProc(h, m, wp, lp);
        w->onFocusLost();
        return r;
      }
      break;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window gets. The handle is unlinked here even when
      // Windows destroys the control along with its parent; the object itself stays until
      // destroy().
      RemoveWindowSubclass(h, controlProc, 1);
      Registry::forget(h);
      break;
  }
  return DefSubclassProc(h, m, wp, lp);
}

// Returns 0 for keys that should go on to TranslateMessage and arrive as WM_CHAR. With Alt down, H
// is the one key recognised. VK_DELETE, 46, becomes 65582, beyond the range of one-byte
// characters.
int systemKey(WPARAM vk, bool alt) {
  if (alt) return vk == 'H' ? kKeyAltH : 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  switch (vk) {
    case VK_TAB: return shift ? kKeyShiftTab : kKeyTab;
    case VK_RETURN: return kKeyEnter;
    case VK_ESCAPE: return kKeyEsc;
  }
  if (vk >= VK_PRIOR && vk <= VK_DELETE) return 65536 + static_cast<int>(vk);
  if (vk >= VK_F1 && vk <= VK_F12) return 65536 + static_cast<int>(vk);
  return 0;
}

// Input messages become events; true when the message was used up.
bool translateInput(MSG& m) {
  Window* w = objectAtOrAbove(m.hwnd);
  if (!w) return false;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      int key = systemKey(m.wParam, m.message == WM_SYSKEYDOWN);
      if (!key) return false;
      postEvent(kEvKeyboard, key, {}, w);
      // The entry field still moves its caret.
      bool editing = w->kind() == Kind::Entry && key >= 65536 + VK_PRIOR && key <= 65536 + VK_DELETE &&
                     key != kKeyUp && key != kKeyDown;
      // The message is used up by returning true, so the pump will not dispatch it. Left, Right,
      // Home, End and the like are therefore passed to the edit control here; Up and Down are left
      // to the program.
      if (editing) DispatchMessageW(&m);
      return true;
    }
    case WM_CHAR: {
      if (m.wParam >= 32) {
        std::wstring one(1, static_cast<wchar_t>(m.wParam));
        std::string oem = rt::wideToOem(one);
        // Only the first byte is posted, as unsigned so that codes above 127 do not turn negative.
        // Returning false afterwards still lets the control insert the character.
        if (!oem.empty()) postEvent(kEvKeyboard, static_cast<unsigned char>(oem[0]), {}, w);
      }
      return false;
    }
    case WM_MOUSEMOVE: {
      // Win32 has no message for entering a window, so a change of the hovered id stands for it.
      // The old window is looked up by id because it may be gone by now.
      if (g_hover != w->id()) {
        if (Window* old = findWindow(g_hover); old && old->onMouseLeave) old->onMouseLeave();
        g_hover = w->id();
        // Windows cancels the tracking once it has sent WM_MOUSELEAVE, so it is requested at each
        // entry.
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, H(w), 0};
        if (H(w)) TrackMouseEvent(&t);
        if (w->onMouseEnter) w->onMouseEnter();
      }
      return false;
    }
    case WM_RBUTTONDOWN:
      // Clicks in a window nested inside the tree are let through. The casts to short keep
      // negative coordinates negative.
      if (auto* t = dynamic_cast<TreeView*>(w); t && m.hwnd == H(t)) {
        detail::treeRightDown(t, static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam)));
        return true;
      }
      return false;
    case WM_MOUSELEAVE: {
      if (g_hover == w->id()) {
        g_hover = 0;
        if (w->onMouseLeave) w->onMouseLeave();
      }
      return false;
    }
  }
  return false;
}

void pumpSystem() {
  MSG m;
  // Empties the thread's whole message queue without blocking. A message used up by translateInput
  // is neither translated nor dispatched, so its control never sees it unless translateInput
  // passed it on.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (translateInput(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Serves dialogs, drawing areas and statics. While CreateWindowExW is still running the handle is
// not attached yet, so w is null and those early messages fall through to the default handling.
LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Window* w = objectOf(h);
  switch (m) {
    case WM_COMMAND:
      // BN_CLICKED is 0, the same value a menu command carries, and a non-zero lp is what shows
      // that a control sent it. The click is queued rather than handled inside the message.
      if (HIWORD(wp) == BN_CLICKED && lp) {
        if (Window* c = objectOf(reinterpret_cast<HWND>(lp))) postEvent(kEvActivate, {}, {}, c);
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (auto* t = dynamic_cast<TreeView*>(objectOf(nm->hwndFrom))) {
        std::intptr_t r = 0;
        // The tree decides whether it supplies a result; when it returns false, the notification
        // gets the default handling.
        if (detail::treeNotify(t, nm, r)) return r;
      }
      break;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      Window* c = objectOf(reinterpret_cast<HWND>(lp));
      // The native control paints itself with the colours and brush given here. Without a
      // background of its own it keeps the system's.
      if (c && c->background()) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetBkColor(dc, rgbOf(*c->background()));
        if (c->foreground()) SetTextColor(dc, rgbOf(*c->foreground()));
        return reinterpret_cast<LRESULT>(brushFor(*c->background()));
      }
      break;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, since paint() fills the whole client area itself;
      // erasing first would flicker. Dialogs keep the class brush.
      if (w && w->kind() != Kind::Dialog) return 1;
      break;
    case WM_PAINT:
      if (w && w->kind() != Kind::Dialog) {
        paint(w, h);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Returning 0 keeps Windows from destroying the window. It stays open until a handler of the
      // queued event calls destroy().
      if (w) {
        postEvent(kEvClose, {}, {}, w);
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      // Default handling of this message sends WM_SIZE, so pos_ and size_ are already up to date
      // when onResize runs.
      if (w && w->kind() == Kind::Dialog) Registry::track(w);
      break;  // the system's handling goes on to send the size and move messages
    case WM_GETMINMAXINFO:
      if (auto* d = dynamic_cast<Dialog*>(w)) {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // Limits not set leave the system's values in place. They apply to the outer size, frame
        // included.
        if (d->minSize()) mm->ptMinTrackSize = {static_cast<LONG>((*d->minSize())[0]), static_cast<LONG>((*d->minSize())[1])};
        if (d->maxSize()) mm->ptMaxTrackSize = {static_cast<LONG>((*d->maxSize())[0]), static_cast<LONG>((*d->maxSize())[1])};
        return 0;
      }
      break;
    case WM_SIZE:
      if (auto* d = dynamic_cast<Dialog*>(w)) {
        RECT wr, cr;
        GetWindowRect(h, &wr);
        GetClientRect(h, &cr);
        // The order matters: the area must have its new size, native and recorded, before
        // relayout, because the children's native y is worked out from the area's height.
        if (Window* a = Registry::area(d); a && a->hwnd())
          MoveWindow(H(a), 0, 0, cr.right, cr.bottom, TRUE);
        Vec now{static_cast<double>(wr.right - wr.left), static_cast<double>(wr.bottom - wr.top)};
        if (Window* a = Registry::area(d)) Registry::setPosSilently(a, {0, 0}, {static_cast<double>(cr.right), static_cast<double>(cr.bottom)});
        Registry::relayout(d);
        // The new size is stored before the callback, so a resize made inside onResize compares
        // against it. An old size of {0, 0} counts as not yet known and is not reported.
        Vec old = Registry::lastSize(d);
        Registry::lastSize(d) = now;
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

void ensureClass() {
  // The class has to be registered before the first window is made; later calls return at once.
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
  // Win32 takes a system colour index plus one here in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

// The control starts with no size at 0, 0; createStatic, createButton and createEntry place it
// afterwards with setPosAndSize. For a dialog the native parent is its drawing area.
HWND makeChild(const wchar_t* cls, DWORD style, DWORD ex, Window* parent, std::string_view caption) {
  ensureClass();
  HWND host = parent ? static_cast<HWND>(parent->childHost()) : nullptr;
  return CreateWindowExW(ex, cls, rt::oemToWide(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                         0, 0, 0, 0, host, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void subclass(HWND h) {
  // The procedure and the id 1 together identify the subclass, so RemoveWindowSubclass in
  // controlProc must use the same pair.
  if (h) SetWindowSubclass(h, controlProc, 1, 0);
}
}  // namespace

// --- colours ----------------------------------------------------------------------

unsigned rgbOf(Colour c) {
  // Values from 0 up are already RGB. Negative ones name system colours and are looked up at each
  // call, so a changed colour scheme takes effect at the next paint; an unlisted negative gives
  // the window colour.
  if (c >= 0) return static_cast<unsigned>(c);
  switch (c) {
    case kSysButtonFace: return GetSysColor(COLOR_BTNFACE);
    case kSysButtonText: return GetSysColor(COLOR_BTNTEXT);
    case kSysTrack: return GetSysColor(COLOR_3DLIGHT);
    default: return GetSysColor(COLOR_WINDOW);
  }
}

// --- fonts ------------------------------------------------------------------------

Font::Font(std::string f, int pt, bool b, bool i, int cp)
    : face(std::move(f)), points(pt), bold(b), italic(i), codePage(cp) {}

Font::~Font() {
  if (hfont_) DeleteObject(static_cast<HFONT>(hfont_));
}

// "12.Courier New" gives 12 points and the face after the first dot. With no dot the whole name is
// the face and the size is 8.
std::shared_ptr<Font> Font::compound(std::string_view name) {
  auto dot = name.find('.');
  int pt = dot == std::string_view::npos ? 8 : static_cast<int>(rt::val(name.substr(0, dot)));
  std::string face(dot == std::string_view::npos ? name : name.substr(dot + 1));
  return std::make_shared<Font>(face, pt, false, false, 238);
}

// Fields are read only when the HFONT is made, so changes to them need this call. Handles obtained
// before it are deleted.
void Font::configure() {
  if (hfont_) DeleteObject(static_cast<HFONT>(hfont_));
  hfont_ = nullptr;
  handle();
}

void* Font::handle() {
  if (hfont_) return hfont_;
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  LOGFONTW lf{};
  // Points are converted at 72 to the inch: 9 points at 96 dpi give -12, the minus sign asking for
  // character height rather than cell height. A height set directly wins.
  lf.lfHeight = height ? height : -MulDiv(points, dpi, 72);
  lf.lfWidth = width;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfCharSet = codePage == 238 ? EASTEUROPE_CHARSET : DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  std::wstring w = rt::oemToWide(face);
  wcsncpy(lf.lfFaceName, w.c_str(), LF_FACESIZE - 1);
  hfont_ = CreateFontIndirectW(&lf);
  return hfont_;
}

FontPtr makeFont(std::string face, int points, bool bold, bool italic, int codePage) {
  return std::make_shared<Font>(std::move(face), points, bold, italic, codePage);
}

TextBox textBox(Font& font, std::string_view text852) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(font.handle()));
  std::wstring w = rt::oemToWide(text852);
  SIZE ext{0, 0};
  GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &ext);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Coordinates run up from the baseline: a descent of 3 and an ascent of 13 give a box from -3 to
  // 13.
  return TextBox{0, -static_cast<double>(tm.tmDescent), static_cast<double>(ext.cx),
                 static_cast<double>(tm.tmAscent)};
}

// --- windows ------------------------------------------------------------------------

Window::Window(Kind k) : kind_(k) {}
Window::~Window() = default;

// A window without a parent is measured against the screen, others against the parent's area,
// which for a dialog excludes its frame.
double Window::parentHeight() const {
  return parent_ ? areaSize(parent_)[1] : desktopSize()[1];
}

// Adding 0.5 before the cast rounds to the nearest pixel, and y is flipped to count from the top.
// In a parent 400 high, position 10 and height 20 give y = 370. Without a native window the values
// are just kept.
void Window::applyGeometry() {
  if (!hwnd_) return;
  int x = static_cast<int>(pos_[0] + 0.5);
  int w = static_cast<int>(size_[0] + 0.5);
  int h = static_cast<int>(size_[1] + 0.5);
  int y = static_cast<int>(parentHeight() - pos_[1] - size_[1] + 0.5);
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
// Native y depends on both position and height, so setting the two before one call avoids a move
// to a wrong place in between.
void Window::setPosAndSize(Vec p, Vec s) {
  pos_ = p;
  size_ = s;
  applyGeometry();
}

void Window::setCaption(std::string_view text852) {
  caption_ = std::string(text852);
  if (!hwnd_) return;
  // Native controls draw their own text and repaint when it is set, so no invalidate is needed.
  if (kind_ == Kind::Button || kind_ == Kind::Entry) {
    SetWindowTextW(static_cast<HWND>(hwnd_), rt::oemToWide(text852).c_str());
    return;
  }
  // Statics paint their text themselves; the window text carries it too, so
  // another process (a screen reader, a test driver) reads what is shown.
  if (kind_ == Kind::Static) SetWindowTextW(static_cast<HWND>(hwnd_), wideCaption(text852).c_str());
  invalidate();
}

// For a dialog the base stores the text and invalidates but leaves the title bar alone, so it is
// set here.
void Dialog::setCaption(std::string_view text852) {
  Window::setCaption(text852);
  if (hwnd()) SetWindowTextW(static_cast<HWND>(hwnd()), rt::oemToWide(text852).c_str());
}

void Window::setFont(FontPtr f) {
  font_ = std::move(f);
  if (!hwnd_) return;
  // Native controls must be told of the font, while windows drawn by paint() read font_ each time.
  // The control does not own the HFONT; font_ keeps it alive as long as the control uses it.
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
  // A colour of -1 makes the tree control return to the system's window colour.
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

// UpdateWindow paints before returning. With invalidate() alone, the painting waits until the pump
// next runs.
void Window::repaint() {
  if (!hwnd_) return;
  InvalidateRect(static_cast<HWND>(hwnd_), nullptr, TRUE);
  UpdateWindow(static_cast<HWND>(hwnd_));
}

void Window::show() {
  if (hwnd_) ShowWindow(static_cast<HWND>(hwnd_), SW_SHOW);
}
void Window::hide() {
  if (hwnd_) ShowWindow(static_cast<HWND>(hwnd_), SW_HIDE);
}
// Reads the window's own style bit, so a child in a hidden parent still counts as visible, unlike
// with IsWindowVisible.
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
  // Turning redraw back on does not repaint what changed in the meantime, so the window and its
  // children are invalidated explicitly.
  SendMessageW(static_cast<HWND>(hwnd_), WM_SETREDRAW, TRUE, 0);
  RedrawWindow(static_cast<HWND>(hwnd_), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Removes the whole subtree. Callbacks are cleared first, because DestroyWindow sends focus
// messages synchronously and would otherwise run program code on windows half taken down.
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
  // Windows destroys native children along with this one, and WM_NCDESTROY clears their handles
  // through Registry::forget. The loop below unlinks handles that are still set.
  if (hwnd_) DestroyWindow(static_cast<HWND>(hwnd_));
  std::vector<int> ids;
  for (Window* w : all) {
    if (w->hwnd_) Registry::forget(static_cast<HWND>(w->hwnd_));
    ids.push_back(w->id_);
  }
  // The ids were copied out because the objects vanish as the loop runs. After the final erase
  // this is gone, so nothing may touch a member from here on.
  for (int id : ids) {
    if (id == g_appWindow) g_appWindow = 0;
    objects().erase(id);  // deletes this too, last
  }
}

// Disabling a parent does not clear the enabled flag of its children, so the chain is checked up
// to the desktop. GA_PARENT follows parents and not owners. Without a native window the answer is
// no.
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
      // The id is copied to the stack because onKeyboard may destroy this window, after which id_
      // could not be read to find that out.
      int self = id_;
      if (onKeyboard) onKeyboard(key);
      if (!findWindow(self)) return;
      if (key == kKeyTab || key == kKeyShiftTab) {
        // Tab on a window holding tab stops moves among its children; on a plain control it moves
        // among its siblings, through the parent. A dialog is replaced by its drawing area, which
        // is where its controls live.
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
      // A drawing area without a close handler passes the event to its dialog, so a close aimed at
      // either reaches the dialog's handler.
      if (onClose) onClose();
      else if (kind_ == Kind::DrawingArea && parent_) parent_->handleEvent(code, p1, {});
      break;
    case kEvSetFocus:
      setFocus();
      break;
  }
}

// Until the drawing area is made, the dialog's own window is the host.
void* Dialog::childHost() const { return area_ ? area_->hwnd() : hwnd(); }

void Dialog::handleEvent(int code, const rt::Value& p1, const rt::Value& p2) {
  if (code == kEvKeyboard && (p1.num() == kKeyTab || p1.num() == kKeyShiftTab)) {
    int key = static_cast<int>(p1.num());
    if (onKeyboard) onKeyboard(key);
    // onKeyboard may have destroyed the dialog, so alive(this) has to be tested before area_ is
    // read.
    if (alive(this) && area_) moveFocus(area_, key == kKeyTab);
    return;
  }
  Window::handleEvent(code, p1, p2);
}

void Static::fillRect(Vec from, Vec to, Colour c) {
  // A fill that covers every earlier one replaces them.
  bool coversAll = true;
  // Keeps the list from growing when a surface is filled whole again and again. Fills that are
  // kept are painted in order, later ones over earlier ones.
  for (const Fill& f : fills_)
    if (f.from[0] < from[0] || f.from[1] < from[1] || f.to[0] > to[0] || f.to[1] > to[1]) coversAll = false;
  if (coversAll) fills_.clear();
  fills_.push_back({from, to, c});
  invalidate();
}

void Static::clearFills() {
  fills_.clear();
  invalidate();
}

std::string Entry::text() const {
  // What the user types never reaches caption_, so the text is read from the control; the caption
  // serves only when there is no native window.
  if (!hwnd()) return caption();
  HWND h = static_cast<HWND>(hwnd());
  int n = GetWindowTextLengthW(h);
  // GetWindowTextW writes a terminator, so the buffer has one character more, which the resize
  // below cuts off.
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(h, w.data(), n + 1);
  w.resize(static_cast<std::size_t>(n));
  return rt::wideToOem(w);
}

void Entry::setText(std::string_view text852) { setCaption(text852); }

void Entry::setBufferLength(int n) {
  bufferLength_ = n;
  // The limit applies to typing and pasting; text set by the program is not cut by it.
  if (hwnd()) SendMessageW(static_cast<HWND>(hwnd()), EM_SETLIMITTEXT, static_cast<WPARAM>(n), 0);
}

// --- making windows -------------------------------------------------------------------

Dialog* createDialog(const DialogOptions& o) {
  ensureClass();
  auto d = std::make_unique<Dialog>();
  Dialog* raw = d.get();
  // Only a child dialog gets a parent in the registry. An owned top-level one keeps just owner_,
  // so destroy() on the owner does not collect its object, and dialogs() lists it.
  Window* logicalParent = o.child ? o.owner : nullptr;
  Registry::add(std::move(d), logicalParent);
  raw->owner_ = o.owner;
  raw->icon_ = o.icon;
  raw->onTop_ = o.alwaysOnTop && !o.child;
  Registry::setPosSilently(raw, o.pos, o.size);
  // WS_VISIBLE is left out, so a dialog stays hidden until show() is called.
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex = 0;
  if (o.child) style |= WS_CHILD;
  if (o.titleBar) {
    style |= WS_CAPTION | WS_THICKFRAME;
    if (o.sysMenu) style |= WS_SYSMENU;
    if (o.minButton) style |= WS_MINIMIZEBOX;
    if (o.maxButton) style |= WS_MAXIMIZEBOX;
  } else {
    if (!o.child) style |= WS_POPUP;
    if (o.border) style |= WS_BORDER;
  }
  if (raw->onTop_) ex |= WS_EX_TOPMOST;
  if (o.taskList && !o.child) ex |= WS_EX_APPWINDOW;
  HWND parentHwnd = nullptr;
  // A child goes inside the owner's drawing area. For a top-level dialog the same argument of
  // CreateWindowExW sets the owner, above which Windows keeps it.
  if (o.owner) parentHwnd = static_cast<HWND>(o.child ? o.owner->childHost() : o.owner->hwnd());
  HWND h = CreateWindowExW(ex, kClassName, rt::oemToWide(o.title).c_str(), style, 0, 0,
                           static_cast<int>(o.size[0]), static_cast<int>(o.size[1]), parentHwnd, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  Registry::attach(raw, h);
  // Names the base version because the title bar already got its text at creation; this stores the
  // caption.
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
  // Left until the area exists, so a WM_SIZE caused by this call can size the area as well.
  raw->applyGeometry();
  RECT wr;
  GetWindowRect(h, &wr);
  // Taken from the real window, as rounding or system limits may have changed the requested size.
  // It becomes the old size of the first onResize.
  raw->lastSize_ = {static_cast<double>(wr.right - wr.left), static_cast<double>(wr.bottom - wr.top)};
  return raw;
}

Static* createStatic(Window* parent, StaticKind kind, Vec pos, Vec size, std::string_view caption852) {
  auto s = std::make_unique<Static>();
  Static* raw = s.get();
  raw->staticKind = kind;
  Registry::add(std::move(s), parent);
  // The native window is made without text; setCaption then stores the caption and sets it with
  // its line breaks completed.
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
  subclass(h);
  raw->Window::setCaption(caption852);
  // A native control that is given no font falls back to the old System font, hence the stock GUI
  // font.
  if (font) raw->setFont(font);
  else SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  raw->setPosAndSize(pos, size);
  return raw;
}

Entry* createEntry(Window* parent, Vec pos, Vec size, int bufferLength, FontPtr font) {
  auto e = std::make_unique<Entry>();
  Entry* raw = e.get();
  Registry::add(std::move(e), parent);
  HWND h = makeChild(L"EDIT", ES_AUTOHSCROLL | WS_BORDER, 0, parent, "");
  Registry::attach(raw, h);
  subclass(h);
  raw->setBufferLength(bufferLength);
  if (font) raw->setFont(font);
  else SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  // Geometry comes last because makeChild creates the control with no size, and applyGeometry
  // needs the attached handle.
  raw->setPosAndSize(pos, size);
  return raw;
}

namespace detail {

// Takes ownership of w, which must come from new and belong to no other owner; destroy() deletes
// it later through the registry.
void attachWindow(Window* w, void* hwnd, Window* parent) {
  Registry::add(std::unique_ptr<Window>(w), parent);
  Registry::attach(w, static_cast<HWND>(hwnd));
}
void* hostOf(Window* parent) { return parent ? parent->childHost() : nullptr; }
void subclassControl(void* hwnd) { subclass(static_cast<HWND>(hwnd)); }
void ensureClasses() { ensureClass(); }

}  // namespace detail

void TreeView::handleEvent(int code, const rt::Value& p1, const rt::Value& p2) {
  if (code == kEvKeyboard) {
    int key = static_cast<int>(p1.num());
    if (key == kKeyEnter) {
      if (onKeyboard) onKeyboard(key);
      // onKeyboard may have destroyed the tree, so it is checked before its members are used.
      if (alive(this) && onItemSelected)
        if (TreeNode* n = selected()) onItemSelected(n);
      return;
    }
    // translateInput has used up the navigation keys, so the tree's own movement is started here:
    // 65576 for Down goes back to 40, VK_DOWN. SendMessageW bypasses the pump, so no second event
    // is posted. Function keys lie above the range.
    if (key > 65536 && key <= 65536 + VK_DELETE && hwnd()) {
      if (onKeyboard) onKeyboard(key);
      SendMessageW(static_cast<HWND>(hwnd()), WM_KEYDOWN, static_cast<WPARAM>(key - 65536), 0);
      return;
    }
  }
  Window::handleEvent(code, p1, p2);
}

// --- lookup ----------------------------------------------------------------------------

Window* findWindow(int id) {
  // Ids start at 1, so 0 finds nothing and serves as "no window".
  auto it = objects().find(id);
  return it == objects().end() ? nullptr : it->second.get();
}

bool alive(const Window* w) {
  if (!w) return false;
  // Compares addresses without reading through w, so a pointer to a deleted window can be passed
  // in. The cost is a walk over the whole registry.
  for (const auto& [id, p] : objects())
    if (p.get() == w) return true;
  return false;
}

std::vector<Dialog*> dialogs() {
  std::vector<Dialog*> out;
  for (const auto& [id, p] : objects())
    if (p->kind() == Kind::Dialog && !p->parent()) out.push_back(static_cast<Dialog*>(p.get()));
  return out;
}

// Null when the focus is in a window that has no object here, or nowhere in this thread.
Window* focusWindow() { return objectOf(GetFocus()); }

Vec areaSize(const Window* w) {
  if (!w) return desktopSize();
  // A dialog's recorded size includes its frame and title bar, so the client rectangle is asked
  // for instead.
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

Colour textColour(const Window* w) { return effectiveForeground(w); }

Vec desktopPosition(const Window* w) {
  if (!w) return {0, 0};
  // A top-level window's stored position is already relative to the desktop and keeps its
  // fractions.
  if (!w->parent() || !w->hwnd()) return w->position();
  RECT r;
  GetWindowRect(static_cast<HWND>(w->hwnd()), &r);
  // Turned to count from the bottom of the screen: on a screen 1080 high, a lower edge at 900
  // gives 180.
  return {static_cast<double>(r.left), desktopSize()[1] - r.bottom};
}

void setAppWindow(Window* w) { g_appWindow = w ? w->id() : 0; }
Window* appWindow() { return findWindow(g_appWindow); }

// --- the event queue ---------------------------------------------------------------------

void postEvent(int code, rt::Value p1, rt::Value p2, Window* target) {
  queue().push_back({code, std::move(p1), std::move(p2), target ? target->id() : 0});
}

// Each round pumps Win32, returns the first event whose window still exists, then gives the idle
// hook a turn and finally waits. A timeout of 0 therefore polls once and returns nothing if no
// event turned up.
std::optional<Event> nextEvent(std::optional<std::int64_t> timeoutMs) {
  std::int64_t start = rt::clock().monotonicMs();
  for (;;) {
    pumpSystem();
    while (!queue().empty()) {
      Queued q = std::move(queue().front());
      queue().pop_front();
      Window* t = q.target ? findWindow(q.target) : nullptr;
      if (q.target && !t) continue;  // its window is gone
      return Event{q.code, std::move(q.p1), std::move(q.p2), t};
    }
    if (g_idleHook && !g_inIdleHook) {
      g_inIdleHook = true;
      // Runs a copy, since the hook may replace g_idleHook while it is executing. The flag stops a
      // nested nextEvent from entering it again.
      auto hook = g_idleHook;
      hook();
      g_inIdleHook = false;
      // Events posted by the hook are fetched at once instead of after the wait.
      if (!queue().empty()) continue;
    }
    // Without a timeout the loop wakes at least every 100 ms to offer the idle hook another turn.
    std::int64_t wait = 100;
    if (timeoutMs) {
      std::int64_t left = *timeoutMs - (rt::clock().monotonicMs() - start);
      if (left <= 0) return std::nullopt;
      wait = left;
    }
    rt::clock().waitForInput(wait);
    if (timeoutMs && rt::clock().monotonicMs() - start >= *timeoutMs) {
      // Input that came in just before the deadline is still picked up; an event queued here is
      // returned by the next round.
      pumpSystem();
      if (queue().empty()) return std::nullopt;
    }
  }
}

void dispatch(const Event& e) {
  // An earlier handler may have destroyed the target after this event was fetched, so the pointer
  // is checked before use.
  if (e.target && alive(e.target)) e.target->handleEvent(e.code, e.p1, e.p2);
}

std::size_t pendingEvents() { return queue().size(); }
void clearEvents() { queue().clear(); }

// An empty function switches the hook off, as nextEvent tests it before calling.
void setIdleHook(std::function<void()> hook) { g_idleHook = std::move(hook); }

}  // namespace gui
