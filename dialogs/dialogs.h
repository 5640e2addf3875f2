// The dialog toolkit: the message and question window, push-button
// behaviour, the text entry, the folder chooser, the progress windows and the
// event polls. Texts are 852; geometry is gui's, from the lower left.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/gui.h"

namespace dialogs {

// An optional text argument: absent, or a text (852).
class OptionalText {
 public:
  OptionalText() = default;
  OptionalText(std::nullptr_t) {}
  OptionalText(std::nullopt_t) {}
  OptionalText(const char* s) : v_(std::string(s)) {}
  OptionalText(std::string_view s) : v_(std::string(s)) {}
  OptionalText(std::string s) : v_(std::move(s)) {}
  OptionalText(const std::optional<std::string>& s) : v_(s) {}
  bool given() const { return v_.has_value(); }
  const std::string& value() const { return *v_; }
  std::string valueOr(std::string_view d) const { return v_ ? *v_ : std::string(d); }

 private:
  std::optional<std::string> v_;
};

// The whole desktop as ALARM's place.
struct WholeDesktop {};
inline constexpr WholeDesktop kWholeDesktop{};

// Where ALARM goes: absent (over the application window), a rectangle
// {x, yTop, width, height} of the desktop counted from its top, the whole
// desktop (larger fonts; for boxes before any window of the program stands)
// or a window (over it, owned by it).
struct AlarmPlace {
  AlarmPlace() = default;
  AlarmPlace(std::nullptr_t) {}
  AlarmPlace(gui::Window* w) : window(w) {}
  AlarmPlace(WholeDesktop) : desktop(true) {}
  AlarmPlace(std::array<double, 4> r) : rect(r) {}
  gui::Window* window = nullptr;
  bool desktop = false;
  std::optional<std::array<double, 4>> rect;
};

// ALARM's last argument: absent, a time-out in seconds (types "2", "3") or
// button captions. Captions given as the caller's array lose their
// default-button marks (character 4) in that array itself.
class AlarmChoices {
 public:
  AlarmChoices() = default;
  AlarmChoices(std::nullptr_t) {}
  AlarmChoices(int seconds) : seconds_(seconds) {}
  AlarmChoices(double seconds) : seconds_(seconds) {}
  AlarmChoices(std::vector<std::string>& captions) : callers_(&captions) {}
  AlarmChoices(std::initializer_list<std::string> captions) : own_(captions), hasOwn_(true) {}
  std::optional<double> seconds() const { return seconds_; }
  // The captions, or nullptr when none were given.
  std::vector<std::string>* captions() { return callers_ ? callers_ : hasOwn_ ? &own_ : nullptr; }

 private:
  std::optional<double> seconds_;
  std::vector<std::string>* callers_ = nullptr;
  std::vector<std::string> own_;
  bool hasOwn_ = false;
};

// A number for the waiting types; the shown window for type "1".
struct AlarmResult {
  int choice = 0;
  gui::Dialog* window = nullptr;
  operator int() const { return choice; }
};

// NRV_EDTSTR's first argument: the initial text and the most characters.
struct EditInit {
  std::string text;
  int length = 0;
};

using TextCheck = std::function<bool(const std::string&)>;

}  // namespace dialogs

// --- message and question window --------------------------------------------------

// The message and question window, always on top over its place; every
// type but "1" waits for its answer in an event loop of its own.
// cType: "1" please wait (shown and handed back at once as the result's
// window; its close box hides it; the caller destroys it); "2" information
// and "3" error: one button "Zamknij to okno" answering 1, closing by itself
// after wybory's seconds (120 when none); "4" (the default) and any other
// type: a question with wybory's captions as buttons ("Potwierdzam" and
// "Rezygnuję" when none; a caption holding character 4 is the default),
// answering the button's number from 1, or 0 after 1000 s.
// Esc, the close box and an owner that goes take the window away with 0.
// cTitle: a code ("U", "Z", "ZD", "P", "I", "B", "O") for its standard
// title, or the title itself. cText: lines split at ";", centred, or left
// or right after a leading "\L" or "\R"; a notice's blank text says
// "Proszę czekać...". Raises nothing of its own.
dialogs::AlarmResult ALARM(dialogs::AlarmPlace xPlace = {}, dialogs::OptionalText cType = {},
                           dialogs::OptionalText cTitle = {}, dialogs::OptionalText cText = {},
                           dialogs::AlarmChoices wybory = {});
// The help hook of the question window's Alt+H: nothing yet.
void RUN_HELP();

// The element-wise sum of any number of vectors, {0, 0} for none.
inline gui::Vec V1_PLUS_V2(std::initializer_list<gui::Vec> v = {}) {
  gui::Vec r{0, 0};
  for (const gui::Vec& x : v) r = {r[0] + x[0], r[1] + x[1]};
  return r;
}
inline gui::Vec R_RAZY_V(double r, const gui::Vec& v) { return {r * v[0], r * v[1]}; }

// --- push-button behaviour -----------------------------------------------------------

void DP(gui::Window* oButton);  // caption bold at fh12 points (velmarch: the font's own size)
void PP(gui::Window* oButton);  // caption plain, at the size DP takes
void KEYHANDLER(int kl, gui::Window* oButton);

// --- event polls -----------------------------------------------------------------------

// Drains the queue, handing events to their windows; true when Esc was among them.
bool NIC();
// velmarch's event pump: at most seven fetches of 1/100 s each.
void EVENTY();

// --- progress window ---------------------------------------------------------------------

// The program's one progress window: a titled box whose bar fills from the
// left as steps are counted against a total. Every call first runs
// velmarch's event pump. Calls without a window standing (never built, or
// closed) change only the count. A count past the total draws nothing more.
// An empty title leaves the one shown.

// Builds a new box at aPos (nWidth wide, its height from the font) in
// oParent (a dialog's drawing area for a dialog), titled cTitle, counting
// from 0 towards nTotal.
void LICZNIK_OPEN(gui::Vec aPos, double nWidth, double nTotal, std::string_view cTitle, gui::Window* oParent);
// Starts the count again from 0 towards nTotal, clears the bar, and sets
// the title.
void LICZNIK_RESTART(double nTotal, std::string_view cTitle = {});
// Counts nStep more (0 only retitles) and sets the title.
void LICZNIK_STEP(double nStep = 1, std::string_view cTitle = {});
// Sets the title; the count stays.
void LICZNIK_TITLE(std::string_view cTitle);
// Closes the window; the count stays for the calls after it.
void LICZNIK_CLOSE();

// What the progress window holds now (tests and the upgrade panel).
struct LicznikState {
  gui::Static* box = nullptr;  // nullptr once destroyed
  gui::Static* bar = nullptr;
  gui::Vec position{0, 0}, size{0, 0};
  double trackWidth = 0, trackHeight = 0;
  double total = 0, done = 0, drawn = 0;
};
LicznikState LICZNIK_STATE();

// --- text entry ------------------------------------------------------------------------------

std::string NRV_EDTSTR(const dialogs::EditInit& aInit, const dialogs::OptionalText& cTitle = {},
                       const dialogs::OptionalText& cPrompt = {}, dialogs::TextCheck bValid = {},
                       gui::Window* oParent = nullptr);

// --- upgrade progress window -------------------------------------------------------------------

void PREPARE_INS(gui::Window* oParent, gui::Dialog*& oDlg, gui::Window*& oArea, const std::string& cTitle);
void OPISY(gui::Window* oArea, const dialogs::OptionalText& cFirm = {}, const dialogs::OptionalText& cTimeLeft = {},
           const dialogs::OptionalText& cFirmsLeft = {});
std::string OBLICZ_CZAS(double nFirms);
std::string OBLICZ_CZAS(double nStart, double nNow, double nDone);
std::string G1_P_G2(std::string_view cTime1, std::string_view cTime2);
std::array<double, 2> OBLICZ(const std::vector<std::pair<bool, double>>& aRows);
void WYPIS(gui::Window* oStatic, const std::array<double, 2>& aSum, double nExtra);

// --- folder chooser ----------------------------------------------------------------------------

// The chosen folder ending in "\", or "" (cancelled, or "CLOSE").
std::string NRVDIRSELECT(const dialogs::OptionalText& cDir = {}, std::optional<bool> lDestroy = {},
                         gui::Window* oParent = nullptr);
