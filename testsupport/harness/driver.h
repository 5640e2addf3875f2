// A user at the keyboard, for the real programs: finds another process's
// windows by title, reads what they show (statics, buttons, entry fields,
// system message boxes), presses buttons, sends keys, types into fields and
// picks a folder in the folder chooser's tree, all from outside the program,
// through the messages a user's input produces. Texts are 852 like the
// system's own ("..."_852); what has no 852 code reads as "?".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

using Hwnd = void*;

struct Control {
  Hwnd hwnd = nullptr;
  std::string className;  // "Button", "Edit", "SysTreeView32", "Static", ours ...
  std::string text;       // what it shows; an entry field's current text
  int id = 0;             // the control id (system boxes: IDOK, IDYES, ...)
  bool visible = false;
  bool enabled = false;   // it and every window it lies in
};

class Driver {
 public:
  // Watches the windows of one process (0: of every process on the desktop).
  explicit Driver(unsigned long pid = 0) : pid_(pid) {}
  void setProcess(unsigned long pid) { pid_ = pid; }

  // How long the waits below wait at most, in milliseconds.
  int timeoutMs = 20000;
  // false: controls() and texts() do not ask entry fields for their text (a
  // program busy with long work answers only after a time-out, which slows
  // every look) and give what the system keeps for them; setText and type
  // still read the field itself.
  bool readEntries = true;

  // Visible top-level windows, topmost first.
  std::vector<Hwnd> windows() const;
  std::string title(Hwnd w) const;
  // Waits for a visible top-level window with exactly this title; nullptr on time-out.
  Hwnd waitWindow(std::string_view title852);
  // Waits for a visible top-level window that shows text among its controls
  // (a part of a control's text is enough); nullptr on time-out.
  Hwnd waitWindowShowing(std::string_view text852);
  // Waits until the window is gone (destroyed or hidden).
  bool waitGone(Hwnd w);
  // Waits until cond holds, watching for text changes meanwhile.
  bool waitUntil(const std::function<bool()>& cond);

  // Every control inside the window, in the system's order (creation order).
  std::vector<Control> controls(Hwnd w) const;
  // The non-empty texts of the visible controls, in that order.
  std::vector<std::string> texts(Hwnd w) const;
  // A control by its shown text ("&" of hot keys ignored), of a class when
  // one is given; nullptr when none.
  Hwnd find(Hwnd w, std::string_view text852, std::string_view className = {}) const;
  // The n-th (0-based) control of a class, nullptr when there are fewer.
  Hwnd nth(Hwnd w, std::string_view className, int n) const;

  // Presses the button with that caption as a click does, once it and its
  // windows take input; false when there is no such button or it stays disabled.
  bool press(Hwnd w, std::string_view caption852);
  // The button with that control id (system boxes: IDOK 1, IDYES 6, IDNO 7).
  bool pressId(Hwnd w, int id);
  // A button by its handle (one that shows a picture in place of a caption).
  bool click(Hwnd button);
  // A key (a virtual-key code: VK_RETURN, VK_ESCAPE, VK_RIGHT ...) pressed and
  // released over a control, or over the control that has the focus in w.
  bool key(Hwnd control, int virtualKey);
  bool keyToFocus(Hwnd w, int virtualKey);
  // Types the characters into the control as the keyboard would (each one a
  // character message); setText first empties the field and then types.
  bool type(Hwnd control, std::string_view text852);
  bool setText(Hwnd entry, std::string_view text852);
  // The close box of a window.
  bool close(Hwnd w);
  // The window with the input focus in w's thread, nullptr when none.
  Hwnd focus(Hwnd w) const;

  // The folder chooser: the tree's folders under a node path, read from the
  // program ("X:\" the drive's node, then the folders' captions).
  std::vector<std::string> treeChildren(Hwnd tree, const std::vector<std::string>& nodePath);
  // Walks the tree of the chooser in window w from the drive down to folder
  // ("X:\Moje Dane\2025\"), selecting and opening each folder's node as a user
  // does with the mouse and the arrow keys, then presses okCaption. False
  // when a node is missing.
  bool chooseFolder(Hwnd w, std::string_view folder852, std::string_view okCaption852 = "OK");

  // Called from every wait when a watched window's texts changed since the
  // last look (the demo takes its screenshots here), with the title and texts.
  std::function<void(Hwnd w, const std::string& title, const std::vector<std::string>& texts)> onTextChange;
  // Looks once for changed texts (the waits do it every few milliseconds).
  void poll();

 private:
  bool ours(Hwnd w) const;
  bool takesInput(Hwnd control);
  unsigned long pid_;
  std::vector<std::pair<Hwnd, std::vector<std::string>>> seen_;
};

}  // namespace harness
