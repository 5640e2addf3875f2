/*
 * Shows message boxes through Windows or answers them from a script, whichever service ui() holds.
 * For boxes with named buttons, choose() opens a standard box and a thread hook renames its
 * buttons as it appears. The scripted boxes record each call and use up queued answers before
 * falling back to a default.
 */
#include "platform/rt/ui.h"

#include <windows.h>

#include "platform/rt/text.h"

// The header spells these numbers out without windows.h; a mismatch stops the build here.
static_assert(rt::kBoxOk == MB_OK && rt::kBoxYesNo == MB_YESNO && rt::kBoxIconError == MB_ICONHAND &&
              rt::kBoxIconQuestion == MB_ICONQUESTION && rt::kAnswerNo == IDNO);

namespace rt {

namespace {
ServiceSlot<Ui, WindowsUi> g_ui;

// Renames the buttons of the next message box as it is shown.
thread_local const std::vector<std::string>* t_labels = nullptr;
thread_local const int* t_ids = nullptr;
thread_local HHOOK t_hook = nullptr;

// A hook procedure gets no pointer from its installer, so choose() hands labels and IDs over in
// the thread's variables. Clearing t_labels makes the renaming happen once, for the first window
// activated.
LRESULT CALLBACK relabel(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && t_labels) {
    HWND box = reinterpret_cast<HWND>(wp);
    for (std::size_t i = 0; i < t_labels->size(); ++i)
      SetDlgItemTextW(box, t_ids[i], oemToWide((*t_labels)[i]).c_str());
    t_labels = nullptr;
  }
  return CallNextHookEx(t_hook, code, wp, lp);
}
}  // namespace

Ui& ui() { return g_ui.get(); }

Ui* setUi(Ui* u) { return g_ui.install(u); }

int WindowsUi::messageBox(std::string_view text, std::string_view title, unsigned flags) {
  return MessageBoxW(GetActiveWindow(), oemToWide(text).c_str(), oemToWide(title).c_str(), flags);
}

int WindowsUi::choose(std::string_view text, std::string_view title,
                      const std::vector<std::string>& buttons) {
  static const int kOne[] = {IDOK};
  static const int kTwo[] = {IDYES, IDNO};
  static const int kThree[] = {IDABORT, IDRETRY, IDIGNORE};
  UINT style;
  const int* ids;
  switch (buttons.size()) {
    case 1: style = MB_OK; ids = kOne; break;
    case 2: style = MB_YESNO; ids = kTwo; break;
    default: style = MB_ABORTRETRYIGNORE; ids = kThree; break;
  }
  std::vector<std::string> labels(buttons.begin(), buttons.begin() + (buttons.size() > 3 ? 3 : buttons.size()));
  t_labels = &labels;
  t_ids = ids;
  // Set before MessageBoxW, which returns only once the box is closed; labels outlives that call,
  // so the hook's pointer stays valid.
  t_hook = SetWindowsHookExW(WH_CBT, relabel, nullptr, GetCurrentThreadId());
  int r = MessageBoxW(GetActiveWindow(), oemToWide(text).c_str(), oemToWide(title).c_str(),
                      style | MB_ICONERROR | MB_TASKMODAL);
  if (t_hook) UnhookWindowsHookEx(t_hook);
  t_hook = nullptr;
  t_labels = nullptr;
  // The place in ids gives the number: IDNO among two buttons is 2. A result of 0, when the box
  // could not be shown, matches none and gives 0.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (ids[i] == r) return static_cast<int>(i) + 1;
  return 0;
}

int ScriptedUi::messageBox(std::string_view text, std::string_view title, unsigned flags) {
  shown_.push_back({std::string(text), std::string(title), flags, {}});
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  // The low four bits hold the button set: 0x24, a question with Yes and No, gives 4.
  return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
}

int ScriptedUi::choose(std::string_view text, std::string_view title,
                       const std::vector<std::string>& buttons) {
  shown_.push_back({std::string(text), std::string(title), 0, buttons});
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return fallback;
}

}  // namespace rt
