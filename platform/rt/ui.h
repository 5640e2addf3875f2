// The platform's message and confirmation boxes behind one interface, so
// tests script the answers and no test waits on a box nobody can answer.
// Texts arrive in 852; ";" is no line break here (callers pass CR LF).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/scope.h"

namespace rt {

class Ui {
 public:
  virtual ~Ui() = default;
  // A Windows message box: flags are MB_* values, the result an ID* value.
  virtual int messageBox(std::string_view text, std::string_view title, unsigned flags) = 0;
  // A box with the given buttons; the 1-based number of the one chosen, 0 for none.
  virtual int choose(std::string_view text, std::string_view title,
                     const std::vector<std::string>& buttons) = 0;
};

// Message box flags, as the system's MB_* values, and the answer No.
inline constexpr unsigned kBoxOk = 0;
inline constexpr unsigned kBoxYesNo = 4;
inline constexpr unsigned kBoxIconError = 0x10;
inline constexpr unsigned kBoxIconQuestion = 0x20;
inline constexpr int kAnswerNo = 7;

Ui& ui();
Ui* setUi(Ui* u);  // nullptr: the real boxes again; returns the previous one

class WindowsUi : public Ui {
 public:
  int messageBox(std::string_view text, std::string_view title, unsigned flags) override;
  int choose(std::string_view text, std::string_view title,
             const std::vector<std::string>& buttons) override;
};

// Answers from a script and remembers what was shown.
class ScriptedUi : public Ui {
 public:
  struct Shown {
    std::string text, title;
    unsigned flags = 0;
    std::vector<std::string> buttons;
  };
  // Queue answers: for messageBox an ID* value, for choose a button number.
  void answer(int a) { answers_.push_back(a); }
  int messageBox(std::string_view text, std::string_view title, unsigned flags) override;
  int choose(std::string_view text, std::string_view title,
             const std::vector<std::string>& buttons) override;
  const std::vector<Shown>& shown() const { return shown_; }
  void clear() { shown_.clear(); answers_.clear(); }
  // With the script empty: messageBox answers IDOK / IDYES-less default, choose answers this.
  int fallback = 1;

 private:
  std::deque<int> answers_;
  std::vector<Shown> shown_;
};

// Installs boxes for one scope.
using UiScope = ServiceScope<Ui, setUi>;

}  // namespace rt
