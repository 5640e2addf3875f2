// The one application event queue. A fetch pumps Win32 first, turning input
// messages into events; paint and the like are served inside it.
#include <deque>

#include "platform/gui/internal.h"
#include "platform/rt/clock.h"
#include "platform/rt/text.h"

namespace gui {

using detail::H;

namespace {

// The target is held as a window id, 0 for none, so a window destroyed while its event waits
// leaves no dangling pointer; nextEvent looks the id up again.
struct Queued {
  int code;
  rt::Value p1, p2;
  int target;
};

std::deque<Queued>& queue() {
  static std::deque<Queued> q;
  return q;
}
int g_hover = 0;
std::function<void()> g_idleHook;
bool g_inIdleHook = false;

// Returns 0 for a key that is not an event by itself. Paging, arrow and function keys become 65536
// plus the virtual key, clear of the one-byte codes posted for WM_CHAR: VK_F1, 112, gives 65648.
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
  Window* w = detail::objectAtOrAbove(m.hwnd);
  if (!w) return false;
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      int key = systemKey(m.wParam, m.message == WM_SYSKEYDOWN);
      // An ordinary letter ends here and goes on to TranslateMessage, which produces the WM_CHAR
      // handled below.
      if (!key) return false;
      postEvent(kEvKeyboard, key, {}, w);
      // The entry field still moves its caret.
      bool editing = w->kind() == Kind::Entry && key >= 65536 + VK_PRIOR && key <= 65536 + VK_DELETE &&
                     key != kKeyUp && key != kKeyDown;
      if (editing) DispatchMessageW(&m);
      return true;
    }
    case WM_CHAR: {
      // Control characters are left out, since Tab, Enter and Esc already come from systemKey. The
      // cast to unsigned char keeps codes above 127 positive.
      if (m.wParam >= 32) {
        std::wstring one(1, static_cast<wchar_t>(m.wParam));
        std::string oem = rt::wideToOem(one);
        if (!oem.empty()) postEvent(kEvKeyboard, static_cast<unsigned char>(oem[0]), {}, w);
      }
      return false;
    }
    case WM_MOUSEMOVE: {
      if (g_hover != w->id()) {
        if (Window* old = findWindow(g_hover); old && old->onMouseLeave) old->onMouseLeave();
        g_hover = w->id();
        // TME_LEAVE is a one-shot request, so it is made again at each entry.
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, H(w), 0};
        if (H(w)) TrackMouseEvent(&t);
        if (w->onMouseEnter) w->onMouseEnter();
      }
      return false;
    }
    case WM_RBUTTONDOWN:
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
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (translateInput(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

}  // namespace

void postEvent(int code, rt::Value p1, rt::Value p2, Window* target) {
  queue().push_back({code, std::move(p1), std::move(p2), target ? target->id() : 0});
}

std::optional<Event> nextEvent(std::optional<std::int64_t> timeoutMs) {
  std::int64_t start = rt::clock().monotonicMs();
  for (;;) {
    pumpSystem();
    while (!queue().empty()) {
      // Taken off the queue before it is returned, so its handler can post or fetch events freely.
      Queued q = std::move(queue().front());
      queue().pop_front();
      Window* t = q.target ? findWindow(q.target) : nullptr;
      if (q.target && !t) continue;  // its window is gone
      return Event{q.code, std::move(q.p1), std::move(q.p2), t};
    }
    if (g_idleHook && !g_inIdleHook) {
      g_inIdleHook = true;
      // The copy lets the running hook call setIdleHook without destroying itself; the flag keeps
      // a nextEvent inside the hook from starting it again.
      auto hook = g_idleHook;
      hook();
      g_inIdleHook = false;
      if (!queue().empty()) continue;
    }
    // With no timeout the wait is cut into slices of 100 ms, so the idle hook keeps getting its
    // turn.
    std::int64_t wait = 100;
    if (timeoutMs) {
      std::int64_t left = *timeoutMs - (rt::clock().monotonicMs() - start);
      if (left <= 0) return std::nullopt;
      wait = left;
    }
    rt::clock().waitForInput(wait);
    // One last pump at the deadline catches input that arrived during the wait; if it queued
    // something, the loop goes round and fetches it.
    if (timeoutMs && rt::clock().monotonicMs() - start >= *timeoutMs) {
      pumpSystem();
      if (queue().empty()) return std::nullopt;
    }
  }
}

void dispatch(const Event& e) {
  // The window may have been destroyed between the fetch and this call.
  if (e.target && alive(e.target)) e.target->handleEvent(e.code, e.p1, e.p2);
}

std::size_t pendingEvents() { return queue().size(); }
void clearEvents() { queue().clear(); }

void setIdleHook(std::function<void()> hook) { g_idleHook = std::move(hook); }

}  // namespace gui
