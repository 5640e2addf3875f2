// In-process tests of qorsetup's windows: a scripted user that acts from
// the event queue's idle hook, as the program's loops wait for input. Each
// step waits until its condition holds, then acts; every top-level window
// that shows is recorded with its title and texts (";" for line breaks).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/rt/text.h"

namespace setup_testing {

// Every caption inside w (statics, buttons, group boxes), depth first, with
// line breaks as ";".
inline void collectTexts(const gui::Window* w, std::vector<std::string>& out) {
  for (const gui::Window* c : w->children()) {
    if (c->kind() == gui::Kind::Static || c->kind() == gui::Kind::Button) {
      std::string t = rt::strTran(c->caption(), "\r", ";");
      if (!t.empty()) out.push_back(t);
    }
    collectTexts(c, out);
  }
}
inline std::vector<std::string> textsOf(const gui::Window* w) {
  std::vector<std::string> out;
  collectTexts(w, out);
  return out;
}

// The first window of a kind inside w with that caption (any caption when empty).
inline gui::Window* findIn(const gui::Window* w, gui::Kind kind, std::string_view caption = {}) {
  for (gui::Window* c : w->children()) {
    if (c->kind() == kind && (caption.empty() || c->caption() == caption)) return c;
    if (gui::Window* f = findIn(c, kind, caption)) return f;
  }
  return nullptr;
}
inline std::vector<gui::Window*> allIn(const gui::Window* w, gui::Kind kind) {
  std::vector<gui::Window*> out;
  std::function<void(const gui::Window*)> walk = [&](const gui::Window* p) {
    for (gui::Window* c : p->children()) {
      if (c->kind() == kind) out.push_back(c);
      walk(c);
    }
  };
  walk(w);
  return out;
}
inline std::vector<gui::Entry*> entriesIn(const gui::Window* w) {
  std::vector<gui::Entry*> out;
  for (gui::Window* e : allIn(w, gui::Kind::Entry)) out.push_back(static_cast<gui::Entry*>(e));
  return out;
}
// The screen laid over the main window (a dialog among its children).
inline gui::Dialog* screenOver(const gui::Dialog* main) {
  if (!gui::alive(main)) return nullptr;
  for (gui::Window* c : main->children())
    if (c->kind() == gui::Kind::Dialog) return static_cast<gui::Dialog*>(c);
  return nullptr;
}
// A visible top-level dialog with that title, the newest first.
inline gui::Dialog* topTitled(std::string_view title) {
  std::vector<gui::Dialog*> ds = gui::dialogs();
  for (auto it = ds.rbegin(); it != ds.rend(); ++it)
    if ((*it)->visible() && (*it)->caption() == title) return *it;
  return nullptr;
}
// The button of a dialog (ALARM's, the chooser's) with that caption.
inline bool pressIn(const gui::Window* w, std::string_view caption) {
  gui::Window* b = findIn(w, gui::Kind::Button, caption);
  if (b) gui::postEvent(gui::kEvActivate, {}, {}, b);
  return b != nullptr;
}
inline void keyTo(gui::Window* w, int key) { gui::postEvent(gui::kEvKeyboard, key, {}, w); }

struct Shown {
  std::string title;
  std::vector<std::string> texts;
  bool has(std::string_view text) const {
    for (const std::string& t : texts)
      if (t == text) return true;
    return false;
  }
};

class User {
 public:
  User() {
    gui::setIdleHook([this] { poll(); });
  }
  ~User() { gui::setIdleHook(nullptr); }
  User(const User&) = delete;
  User& operator=(const User&) = delete;

  // A step: once ready() holds (at an idle moment), act() runs.
  void when(std::function<bool()> ready, std::function<void()> act, std::string what = "a step") {
    steps_.push_back({std::move(ready), std::move(act), std::move(what)});
  }
  // A top-level box of that title: act on it.
  void onBox(std::string_view titleText, std::function<void(gui::Dialog*)> act) {
    std::string title(titleText);
    auto box = std::make_shared<gui::Dialog*>(nullptr);
    when([title, box] { return (*box = topTitled(title)) != nullptr; }, [box, act] { act(*box); },
         "the box " + title);
  }
  // A box of that title answered with the button of that caption.
  void pressOnBox(std::string_view title, std::string_view captionText) {
    std::string caption(captionText);
    onBox(title, [caption](gui::Dialog* d) {
      if (!pressIn(d, caption)) ADD_FAILURE() << "no button " << caption;
    });
  }
  // A box of that title closed by Esc.
  void escOnBox(std::string_view title) {
    onBox(title, [](gui::Dialog* d) { keyTo(d, gui::kKeyEsc); });
  }

  bool done() const { return steps_.empty(); }
  std::string waitingFor() const { return steps_.empty() ? "" : steps_.front().what; }
  // Every top-level window that showed, in order of first sight.
  std::vector<Shown> shown;
  const Shown* shownTitled(std::string_view title) const {
    for (const Shown& s : shown)
      if (s.title == title) return &s;
    return nullptr;
  }
  // Idle moments without a step acting before the script counts as stuck
  // (the test fails, and every window is closed).
  int patience = 20000;

 private:
  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
    std::string what;
  };
  void poll() {
    for (gui::Dialog* d : gui::dialogs())
      if (d->visible() && seen_.insert(d->id()).second) shown.push_back({d->caption(), textsOf(d)});
    if (!steps_.empty() && steps_.front().ready()) {
      Step s = std::move(steps_.front());
      steps_.pop_front();
      idle_ = 0;
      s.act();
      return;
    }
    if (++idle_ > patience) {
      // Stuck: say so once, then close every window until the program's
      // loops have all returned.
      if (!gaveUp_) ADD_FAILURE() << "the scripted user waited in vain for " << waitingFor();
      gaveUp_ = true;
      steps_.clear();
      for (gui::Dialog* d : gui::dialogs()) {
        gui::postEvent(gui::kEvClose, {}, {}, d);
        for (gui::Window* c : allIn(d, gui::Kind::Dialog)) gui::postEvent(gui::kEvClose, {}, {}, c);
      }
    }
  }
  std::deque<Step> steps_;
  std::set<int> seen_;
  int idle_ = 0;
  bool gaveUp_ = false;
};

}  // namespace setup_testing
