// The driver speaks to another process's windows only through what user input
// would bring them: clicks (BM_CLICK), posted key and character messages, the
// close box's system command, the tree's selection. Texts are read without
// disturbing the program: the window text the system keeps, and for entry
// fields and tree nodes a message with a time-out (a tree node's text comes
// back through a buffer in the program's own memory).
#include "testsupport/harness/driver.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "platform/rt/text.h"

namespace harness {

namespace {

// Looks up another program's windows and controls by text, class or id, waits until they can take
// input and posts messages to them. Lookups take a fresh snapshot through windows() and
// controls(), and the waits repeat them until they succeed or timeoutMs runs out. Posting returns
// before the program has acted, so type, setText and chooseFolder wait for a visible result where
// they can, while press, click and close report just that the message was queued. With
// onTextChange set, each round of waiting also reports texts that differ from seen_.
constexpr UINT kSendTimeoutMs = 3000;

HWND H(Hwnd w) { return static_cast<HWND>(w); }

// The buffer starts zeroed, so a window that has vanished meanwhile gives an empty name.
std::string className(HWND h) {
  wchar_t buf[128] = {};
  GetClassNameW(h, buf, 128);
  return rt::wideToAnsi(buf);
}

bool isEdit(HWND h) { return rt::lower(className(h)) == "edit"; }

// Sends no message, so a hung program cannot block it. Text beyond 4095 characters is cut off.
std::string storedText(HWND h) {
  wchar_t buf[4096] = {};
  InternalGetWindowText(h, buf, 4096);
  return rt::wideToOem(buf);
}

// An entry field's text as it is now, asked of the program itself.
std::string editText(HWND h) {
  // The system carries WM_GETTEXT across processes, so a local buffer will do here. For "ab" the
  // length is 2, the buffer 3 with its terminator, and got is 2, to which the text is cut. A
  // time-out gives an empty string, just as an empty field does.
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &len)) return {};
  std::wstring buf(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &got))
    return {};
  buf.resize(got);
  return rt::wideToOem(buf);
}

std::string shownText(HWND h) { return isEdit(h) ? editText(h) : storedText(h); }

// Turns "&Save" into "Save", so callers look captions up without the marker.
std::string withoutHotKeys(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// Memory inside the program, for the messages that answer through a buffer.
class RemoteBuffer {
 public:
  // Either step can fail, for instance when access to the process is denied; base_ then stays
  // null, and ok() must be checked before the buffer is used.
  RemoteBuffer(HWND w, std::size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, pid);
    if (process_) base_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    // The memory has to go before the handle, which is needed to free it. MEM_RELEASE requires a
    // size of 0.
    if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  bool ok() const { return base_ != nullptr; }
  // The address is valid only inside the other process: it may be put in a message or passed to
  // read() and write(), but not dereferenced here.
  char* at(std::size_t offset) const { return static_cast<char*>(base_) + offset; }
  bool write(std::size_t offset, const void* data, std::size_t n) {
    return WriteProcessMemory(process_, at(offset), data, n, nullptr);
  }
  bool read(std::size_t offset, void* data, std::size_t n) {
    return ReadProcessMemory(process_, at(offset), data, n, nullptr);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

 private:
  HANDLE process_ = nullptr;
  void* base_ = nullptr;
  std::size_t size_;
};

// On a time-out the result stays 0, which callers see as no item or a state that is not set.
LRESULT sendTo(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  SendMessageTimeoutW(h, m, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &r);
  return static_cast<LRESULT>(r);
}

// Item handles belong to the tree's process and serve here only to be sent back. No pointer to
// memory is passed, so no RemoteBuffer is needed.
HTREEITEM nextItem(HWND tree, HTREEITEM item, UINT how) {
  return reinterpret_cast<HTREEITEM>(sendTo(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Places a TVITEMW and, behind it, its text buffer in the program's memory, lets the tree fill the
// text in and copies it back. The structure is laid out as this process sees it, so both processes
// must have the same bitness.
std::string itemText(HWND tree, HTREEITEM item) {
  constexpr std::size_t kText = 260;
  RemoteBuffer mem(tree, sizeof(TVITEMW) + 16 + kText * sizeof(wchar_t));
  if (!mem.ok()) return {};
  // Rounds up to the next multiple of 16: a 56-byte TVITEMW puts the text at 64. The 16 spare
  // bytes in the allocation cover this gap.
  const std::size_t textAt = (sizeof(TVITEMW) + 15) & ~std::size_t{15};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = reinterpret_cast<LPWSTR>(mem.at(textAt));
  tv.cchTextMax = kText;
  std::wstring none(kText, L'\0');
  // The text area is blanked first, so a message that goes unanswered reads back as empty text.
  if (!mem.write(0, &tv, sizeof tv) || !mem.write(textAt, none.data(), none.size() * sizeof(wchar_t))) return {};
  sendTo(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(mem.at(0)));
  std::wstring text(kText, L'\0');
  if (!mem.read(textAt, text.data(), text.size() * sizeof(wchar_t))) return {};
  // Bounded by kText in case the text fills the buffer without a terminator.
  text.resize(wcsnlen(text.c_str(), kText));
  return rt::wideToOem(text);
}

// A null parent stands for the top of the tree, which lets the walks from the root start with no
// node.
std::vector<HTREEITEM> childItems(HWND tree, HTREEITEM parent) {
  std::vector<HTREEITEM> out;
  HTREEITEM c = parent ? nextItem(tree, parent, TVGN_CHILD) : nextItem(tree, nullptr, TVGN_ROOT);
  for (; c; c = nextItem(tree, c, TVGN_NEXT)) out.push_back(c);
  return out;
}

// Ignores case and takes the first match. Each comparison fetches the item's text from the program
// anew.
HTREEITEM childNamed(HWND tree, HTREEITEM parent, const std::string& caption852) {
  for (HTREEITEM c : childItems(tree, parent))
    if (rt::upper(itemText(tree, c)) == rt::upper(caption852)) return c;
  return nullptr;
}

// "X:\Moje Dane\2025\" as the tree names its nodes: "X:\", "Moje Dane", "2025".
std::vector<std::string> nodeNames(std::string_view folder) {
  std::vector<std::string> out;
  std::string f(folder);
  if (f.size() < 3 || f[1] != ':') return out;
  out.push_back(rt::upper(f.substr(0, 2)) + "\\");
  // Starts behind "X:\". The j > i test below drops empty pieces, so "c:\a\\b\" gives "C:\", "a",
  // "b".
  std::size_t i = 3;
  while (i < f.size()) {
    std::size_t j = f.find('\\', i);
    if (j == std::string::npos) j = f.size();
    if (j > i) out.push_back(f.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Shared by EnumWindows and EnumChildWindows; lp carries the vector to fill, and TRUE keeps the
// enumeration going.
BOOL CALLBACK collect(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

}  // namespace

bool Driver::ours(Hwnd w) const {
  // With no process id set, windows of every process count as ours.
  if (!pid_) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(H(w), &pid);
  return pid == pid_;
}

std::vector<Hwnd> Driver::windows() const {
  std::vector<HWND> all;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&all));
  std::vector<Hwnd> out;
  for (HWND h : all)
    if (IsWindowVisible(h) && ours(h)) out.push_back(h);
  return out;
}

std::string Driver::title(Hwnd w) const { return storedText(H(w)); }

std::vector<Control> Driver::controls(Hwnd w) const {
  std::vector<HWND> all;
  // Reaches nested descendants too, not just direct children.
  EnumChildWindows(H(w), collect, reinterpret_cast<LPARAM>(&all));
  std::vector<Control> out;
  for (HWND h : all) {
    Control c;
    c.hwnd = h;
    c.className = className(h);
    c.text = readEntries ? shownText(h) : storedText(h);
    c.id = GetDlgCtrlID(h);
    c.visible = IsWindowVisible(h);
    c.enabled = true;
    // IsWindowEnabled looks at one window's own state, so the parents are checked as well: a
    // button in a disabled dialog cannot be used.
    for (HWND p = h; p && p != GetDesktopWindow(); p = GetAncestor(p, GA_PARENT))
      if (!IsWindowEnabled(p)) c.enabled = false;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> Driver::texts(Hwnd w) const {
  std::vector<std::string> out;
  for (const Control& c : controls(w))
    if (c.visible && !c.text.empty()) out.push_back(c.text);
  return out;
}

// The first match wins, hidden or disabled controls included, and an empty cls accepts any class.
// Only the control's text loses its '&', so text852 must be given without one.
Hwnd Driver::find(Hwnd w, std::string_view text852, std::string_view cls) const {
  for (const Control& c : controls(w))
    if ((cls.empty() || rt::lower(c.className) == rt::lower(cls)) && withoutHotKeys(c.text) == text852) return c.hwnd;
  return nullptr;
}

// Counts from 0, and n drops only on a class match: for n = 1 the first match lowers it to 0 and
// the second is returned.
Hwnd Driver::nth(Hwnd w, std::string_view cls, int n) const {
  for (const Control& c : controls(w))
    if (rt::lower(c.className) == rt::lower(cls) && n-- == 0) return c.hwnd;
  return nullptr;
}

// A window seen for the first time counts as changed. The callback must not wait through this
// driver: seen_ is replaced only after the loop, so a nested poll would report the same change
// again.
void Driver::poll() {
  std::vector<std::pair<Hwnd, std::vector<std::string>>> now;
  for (Hwnd w : windows()) {
    std::vector<std::string> t = texts(w);
    t.insert(t.begin(), title(w));
    auto old = std::find_if(seen_.begin(), seen_.end(), [w](const auto& s) { return s.first == w; });
    bool changed = old == seen_.end() || old->second != t;
    now.emplace_back(w, t);
    if (changed && onTextChange) onTextChange(w, t[0], std::vector<std::string>(t.begin() + 1, t.end()));
  }
  seen_ = std::move(now);
}

bool Driver::waitUntil(const std::function<bool()>& cond) {
  // Checks at least once, even with timeoutMs 0; with 100 it checks six times, at 0, 20 and so on
  // to 100. Only the sleeps are counted, so slow conditions make the real wait longer.
  for (int waited = 0;; waited += 20) {
    if (onTextChange) poll();
    if (cond()) return true;
    if (waited >= timeoutMs) return false;
    Sleep(20);
  }
}

Hwnd Driver::waitWindow(std::string_view title852) {
  Hwnd found = nullptr;
  waitUntil([&] {
    for (Hwnd w : windows())
      if (title(w) == title852) return (found = w) != nullptr;
    return false;
  });
  return found;
}

// Searches the controls' visible texts for a part of the text, not the window's title, whereas
// waitWindow needs the whole title to match.
Hwnd Driver::waitWindowShowing(std::string_view text852) {
  Hwnd found = nullptr;
  waitUntil([&] {
    for (Hwnd w : windows())
      for (const std::string& t : texts(w))
        if (t.find(text852) != std::string::npos) return (found = w) != nullptr;
    return false;
  });
  return found;
}

bool Driver::waitGone(Hwnd w) {
  // A window that is merely hidden counts as gone.
  return waitUntil([&] { return !IsWindow(H(w)) || !IsWindowVisible(H(w)); });
}

bool Driver::takesInput(Hwnd control) {
  return waitUntil([&] {
    for (HWND p = H(control); p && p != GetDesktopWindow(); p = GetAncestor(p, GA_PARENT))
      if (!IsWindowEnabled(p) || !IsWindowVisible(p)) return false;
    // Needed for a null control, which skips the loop above and must not pass as ready.
    return IsWindow(H(control)) != FALSE;
  });
}

bool Driver::press(Hwnd w, std::string_view caption852) {
  Hwnd b = nullptr;
  // Finding and becoming ready are separate waits, so this can take about twice timeoutMs. The
  // click is posted because a sent one would not return while a dialog it opened stayed up.
  if (!waitUntil([&] { return (b = find(w, caption852, "Button")) != nullptr; }) || !takesInput(b)) return false;
  return PostMessageW(H(b), BM_CLICK, 0, 0);
}

bool Driver::pressId(Hwnd w, int id) {
  Hwnd b = nullptr;
  auto byId = [&] {
    for (const Control& c : controls(w))
      if (c.id == id && rt::lower(c.className) == "button") return (b = c.hwnd) != nullptr;
    return false;
  };
  if (!waitUntil(byId) || !takesInput(b)) return false;
  return PostMessageW(H(b), BM_CLICK, 0, 0);
}

bool Driver::click(Hwnd button) {
  // The null test saves waiting out the full time-out in takesInput.
  if (!button || !takesInput(button)) return false;
  return PostMessageW(H(button), BM_CLICK, 0, 0);
}

bool Driver::key(Hwnd control, int vk) {
  UINT scan = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  // Bit 0 is a repeat count of 1 and bits 16 to 23 hold the scan code; the key-up adds bits 30 and
  // 31, was down and now released. Enter, scan code 0x1C, gives 0x001C0001 and 0xC01C0001.
  LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  return PostMessageW(H(control), WM_KEYDOWN, static_cast<WPARAM>(vk), down) &&
         PostMessageW(H(control), WM_KEYUP, static_cast<WPARAM>(vk), up);
}

// GetFocus answers only for the calling thread, so the window's own thread is asked. Null means
// the query failed or nothing there has the focus.
Hwnd Driver::focus(Hwnd w) const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(H(w), nullptr);
  if (!GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

bool Driver::keyToFocus(Hwnd w, int vk) {
  Hwnd f = focus(w);
  return key(f ? f : w, vk);
}

bool Driver::type(Hwnd control, std::string_view text852) {
  // Read before posting, since the wait below goes by growth: with "12" present, typing "345" is
  // done once the length reaches 5. A field that drops characters runs into the time-out and gives
  // false.
  std::string before = isEdit(H(control)) ? editText(H(control)) : "";
  for (wchar_t c : rt::oemToWide(text852))
    if (!PostMessageW(H(control), WM_CHAR, c, 1)) return false;
  if (!isEdit(H(control))) return true;
  // An entry field shows what was typed once the program has handled it.
  return waitUntil([&] { return editText(H(control)).size() >= before.size() + text852.size(); });
}

bool Driver::setText(Hwnd entry, std::string_view text852) {
  if (!takesInput(entry)) return false;
  // Both messages go through the same queue, so the whole text is selected before the backspace
  // deletes it. Waiting for the empty field keeps old text out of the length that type() starts
  // from.
  PostMessageW(H(entry), EM_SETSEL, 0, -1);
  PostMessageW(H(entry), WM_CHAR, VK_BACK, 1);
  if (!waitUntil([&] { return editText(H(entry)).empty(); })) return false;
  // The final comparison is exact, so a field that reformats what is typed gives false.
  return type(entry, text852) && waitUntil([&] { return editText(H(entry)) == text852; });
}

bool Driver::close(Hwnd w) { return PostMessageW(H(w), WM_SYSCOMMAND, SC_CLOSE, 0); }

// An empty path lists the top nodes. A name not found gives an empty list, as a node without
// children does; nothing is waited for here.
std::vector<std::string> Driver::treeChildren(Hwnd tree, const std::vector<std::string>& nodePath) {
  HTREEITEM at = nullptr;
  for (const std::string& name : nodePath)
    if (!(at = childNamed(H(tree), at, name))) return {};
  std::vector<std::string> out;
  for (HTREEITEM c : childItems(H(tree), at)) out.push_back(itemText(H(tree), c));
  return out;
}

bool Driver::chooseFolder(Hwnd w, std::string_view folder852, std::string_view okCaption852) {
  Hwnd tree = nullptr;
  if (!waitUntil([&] { return (tree = nth(w, "SysTreeView32", 0)) != nullptr; }) || !takesInput(tree)) return false;
  HWND t = H(tree);
  HTREEITEM at = nullptr;
  for (const std::string& name : nodeNames(folder852)) {
    HTREEITEM node = nullptr;
    // The chooser reads a folder's sub-folders when its node is selected.
    if (!waitUntil([&] { return (node = childNamed(t, at, name)) != nullptr; })) return false;
    // The selection is confirmed before going on, because the next level's nodes may appear only
    // as a result of it.
    sendTo(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
    if (!waitUntil([&] { return nextItem(t, nullptr, TVGN_CARET) == node; })) return false;
    // Only a node with children can open. The result of the wait is not checked, so a node that
    // stays closed does not stop the walk.
    if (nextItem(t, node, TVGN_CHILD)) {
      key(tree, VK_RIGHT);  // opens the selected node, as the arrow key does
      waitUntil([&] { return (sendTo(t, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(node), TVIS_EXPANDED) &
                              TVIS_EXPANDED) != 0; });
    }
    at = node;
  }
  // A folder with no drive letter yields no names, so at stays null and the button is not pressed.
  return at && press(w, okCaption852);
}

}  // namespace harness
