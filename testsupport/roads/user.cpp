// The user watches the program's windows through the driver's text-change
// hook: every window is recorded when first seen, the progress window's firm
// label is followed (a picture each time it changes), and each box is
// answered once it takes input. A road that the program leaves (it ends, or
// shows nothing the user can act on within the bound) is a failure in the
// log, never a hang.
#include "testsupport/roads/user.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/process.h"
#include "testsupport/harness/unix.h"

using namespace rt::literals;

namespace roads {

namespace {

constexpr std::string_view kClose = "Zamknij to okno";
constexpr std::string_view kInstall = "Zainstaluj Program";

// "(0002):Hurtownia" (qorsetup) or " (0002): Hurtownia" (velmarch): the
// progress window's firm label, trimmed; "" for any other text.
std::string firmLabel(const std::string& text) {
  const std::string t = rt::allTrim(text);
  const bool label = t.size() > 7 && t[0] == '(' && t[5] == ')' && t[6] == ':' &&
                     std::all_of(t.begin() + 1, t.begin() + 5, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  return label ? t : std::string();
}

std::string fileNamePart(std::string s) {
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return s;
}

class Clock {
 public:
  explicit Clock(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  bool over() const { return std::chrono::steady_clock::now() > end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// One road: the program, the driver on its windows and the log.
class Walk {
  harness::Process process_;  // first: the driver watches its windows

 public:
  Walk(const std::string& exe, const std::string& args, const std::string& folder, Camera* camera, RoadLog& log,
       int timeoutMs, const Environment& environment = {})
      : process_(exe, args, options(folder, environment)), driver(process_.pid()), camera_(camera), log_(log),
        clock_(timeoutMs) {
    driver.timeoutMs = 20000;
    driver.onTextChange = [this](harness::Hwnd w, const std::string& title, const std::vector<std::string>& texts) {
      seen(w, title, texts);
    };
    if (!process_.started()) fail("the program did not start (" + exe + ", error " + std::to_string(process_.startError()) + ")");
  }

  bool started() const { return process_.started(); }
  bool running() const { return process_.running(); }
  bool over() const { return clock_.over(); }

  void step(const std::string& what) { log_.steps.push_back(what); }
  void fail(const std::string& why) {
    if (log_.failure.empty()) log_.failure = why;
  }

  // Waits until cond holds; false when the program ended first or the road's bound passed.
  bool wait(const std::function<bool()>& cond, int ms = 600000) {
    const Clock mine(ms);
    driver.timeoutMs = 50;
    bool ok = false;
    while (!(ok = driver.waitUntil(cond))) {
      if (!process_.running()) {
        ok = driver.waitUntil(cond);
        break;
      }
      if (mine.over() || clock_.over()) break;
    }
    driver.timeoutMs = 20000;
    return ok;
  }

  harness::Hwnd windowTitled(std::string_view title) const {
    for (harness::Hwnd w : driver.windows())
      if (driver.title(w) == title) return w;
    return nullptr;
  }
  // A control of window w with that text, of class cls when given.
  const harness::Control* control(harness::Hwnd w, std::string_view text, std::string_view cls = {}) {
    controls_ = driver.controls(w);
    for (const harness::Control& c : controls_)
      if (c.visible && rt::strTran(c.text, "&", "") == text && (cls.empty() || rt::lower(c.className) == rt::lower(cls)))
        return &c;
    return nullptr;
  }
  bool showing(harness::Hwnd w, std::string_view text) { return control(w, text) != nullptr; }
  bool enabled(harness::Hwnd w, std::string_view caption) {
    const harness::Control* c = control(w, caption, "Button");
    return c && c->enabled;
  }
  bool hasButtons(harness::Hwnd w) {
    for (const harness::Control& c : driver.controls(w))
      if (c.visible && rt::lower(c.className) == "button" && !c.text.empty()) return true;
    return false;
  }

  void shoot(harness::Hwnd w, const std::string& name) {
    if (camera_) camera_->shoot(w, name);
  }

  // Ends the program's run: its exit code, or -1 after ending it.
  void finish(int ms = 120000) {
    int code = process_.wait(ms);
    if (code == -1 && process_.running()) {
      fail("the program did not end; it was ended");
      process_.kill();
    }
    log_.exitCode = code;
    driver.poll();
  }

  harness::Driver driver;

 private:
  static harness::StartOptions options(const std::string& folder, const Environment& environment) {
    harness::StartOptions o;
    o.folder = folder;
    for (const auto& [name, value] : environment) o.environment.emplace_back(name, value);
    return o;
  }
  void seen(harness::Hwnd w, const std::string& title, const std::vector<std::string>& texts) {
    auto known = std::find(hwnds_.begin(), hwnds_.end(), w);
    if (known == hwnds_.end()) {
      hwnds_.push_back(w);
      log_.windows.push_back({title, texts});
    } else {
      Seen& s = log_.windows[static_cast<std::size_t>(known - hwnds_.begin())];
      // A window on its way out can read with an empty title: keep the one it had.
      if (!title.empty()) s.title = title;
      for (const std::string& t : texts)
        if (std::find(s.texts.begin(), s.texts.end(), t) == s.texts.end()) s.texts.push_back(t);
    }
    std::vector<std::string> all = texts;
    all.push_back(title);
    for (const std::string& text : all) {
      const std::string t = firmLabel(text);
      if (t.empty() || (!log_.firmLabels.empty() && log_.firmLabels.back() == t)) continue;
      log_.firmLabels.push_back(t);
      // A firm with nothing to do shows its label for a moment only: the
      // program is held while its picture is taken.
      if (camera_ && camera_->on()) {
        process_.suspend();
        shoot(w, "progress-" + fileNamePart(t.substr(1, 4)));
        process_.resume();
      }
    }
  }

  Camera* camera_;
  RoadLog& log_;
  Clock clock_;
  std::vector<harness::Hwnd> hwnds_;
  std::vector<harness::Control> controls_;
};

std::string mainTitle(const std::string& arguments) {
  return "Instalacja programu QOR wersja " + arguments.substr(0, arguments.find(' '));
}

// A box of qorsetup (a window of the program with buttons that is neither
// the main window nor the folder chooser), the first one that takes input.
harness::Hwnd openBox(Walk& walk, harness::Hwnd main) {
  for (harness::Hwnd w : walk.driver.windows()) {
    if (w == main || walk.driver.title(w) == "Wybierz katalog") continue;
    if (walk.hasButtons(w)) return w;
  }
  return nullptr;
}

// Answers one box: a listed title gets its caption; a notice is closed; the
// estimate confirmed; any other question gets its first button.
void answerBox(Walk& walk, harness::Hwnd box, RoadLog& log, const FirstAnswers& answers, const BeforeAnswer& before) {
  const std::string title = walk.driver.title(box);
  const std::vector<std::string> texts = walk.driver.texts(box);
  if (before) before({title, texts});
  std::string caption;
  for (const auto& [t, c] : answers.buttons)
    if (t == title) caption = c;
  if (caption.empty() && walk.showing(box, kClose)) {
    caption = std::string(kClose);
    log.finalBox = {title, texts};
    walk.shoot(box, "box-" + fileNamePart(title));
  }
  if (caption.empty())
    for (const std::string& t : texts)
      if (t.find("Instalacja potrwa w przybliżeniu"_852) != std::string::npos) {
        caption = std::string("Potwierdź"_852);
        walk.shoot(box, "estimate");
      }
  if (caption.empty())
    for (const harness::Control& c : walk.driver.controls(box))
      if (c.visible && rt::lower(c.className) == "button" && !c.text.empty()) {
        caption = c.text;
        break;
      }
  walk.step("\"" + title + "\": " + caption);
  if (!walk.driver.press(box, caption)) walk.fail("could not press \"" + caption + "\" on \"" + title + "\"");
  walk.driver.waitGone(box);
}

// The chooser: the next folder of the list chosen, or cancelled.
void answerChooser(Walk& walk, harness::Hwnd chooser, const FirstAnswers& answers, std::size_t& next) {
  if (next < answers.chooseFolders.size()) {
    const std::string folder = answers.chooseFolders[next++];
    walk.step("chooser: " + folder);
    if (!walk.driver.chooseFolder(chooser, folder)) walk.fail("the chooser has no node for " + folder);
  } else {
    walk.step("chooser: closed");
    walk.driver.close(chooser);
  }
  walk.driver.waitGone(chooser);
}

// From the press of "Zainstaluj Program" to the screen's end: boxes and
// choosers answered until the screen is gone (a completed run) or takes
// input again with no box open (a refusal; then "Poprzedni ekran").
void runScreen(Walk& walk, harness::Hwnd main, RoadLog& log, const FirstAnswers& answers, const BeforeAnswer& before) {
  walk.step("Zainstaluj Program");
  // From here on the program may be busy for a while: the looks at its
  // windows leave its entry fields alone, so no firm label goes unseen.
  walk.driver.readEntries = false;
  if (!walk.driver.press(main, kInstall)) return walk.fail("could not press Zainstaluj Program");
  std::size_t nextFolder = 0;
  // The press is taken once the screen stops taking input or a window shows.
  if (!walk.wait([&] { return !walk.enabled(main, kInstall) || openBox(walk, main) || !walk.showing(main, kInstall); },
                 60000))
    return walk.fail("the press of Zainstaluj Program was not taken");
  for (;;) {
    harness::Hwnd box = nullptr, chooser = nullptr;
    bool screenGone = false, screenIdle = false;
    const bool acted = walk.wait([&] {
      chooser = walk.windowTitled("Wybierz katalog");
      if (chooser) return true;
      box = openBox(walk, main);
      if (box) return true;
      screenGone = !walk.showing(main, kInstall);
      screenIdle = !screenGone && walk.enabled(main, kInstall);
      return screenGone || screenIdle;
    });
    if (!acted) return walk.fail(walk.running() ? "the upgrade showed nothing to act on in time" : "the program ended during the run");
    if (chooser) {
      answerChooser(walk, chooser, answers, nextFolder);
    } else if (box) {
      answerBox(walk, box, log, answers, before);
    } else if (screenIdle) {
      // A completed run takes input for a moment before its screen closes.
      if (walk.wait([&] { return !walk.showing(main, kInstall); }, 1000)) return;
      walk.step("Poprzedni ekran");
      if (!walk.driver.press(main, "Poprzedni ekran") && walk.showing(main, kInstall))
        return walk.fail("could not press Poprzedni ekran");
      walk.wait([&] { return !walk.showing(main, kInstall); }, 20000);
      return;
    } else {
      return;  // the screen closed
    }
  }
}

RoadLog qorsetupRoad(const QorsetupRoad& road, std::string_view button,
                     const std::function<void(Walk&, harness::Hwnd)>& fill, const FirstAnswers& answers) {
  RoadLog log;
  Walk walk(road.exe, road.arguments, road.kit, road.camera, log, road.timeoutMs, road.environment);
  if (!walk.started()) return log;
  const std::string title = mainTitle(road.arguments);
  harness::Hwnd main = nullptr;
  if (!walk.wait([&] { return (main = walk.windowTitled(title)) != nullptr; }, harness::startWaitMs() + 40000)) {
    walk.fail(walk.running() ? "no main window \"" + title + "\"" : "the program ended without its main window");
    walk.finish();
    return log;
  }
  walk.wait([&] { return walk.enabled(main, button); }, 20000);
  walk.shoot(main, "main-window");
  walk.step(std::string(button));
  walk.driver.press(main, button);
  if (!walk.wait([&] { return walk.showing(main, kInstall); }, 20000))
    walk.fail("no screen with \"Zainstaluj Program\" after \"" + std::string(button) + "\"");
  if (log.ok()) fill(walk, main);
  if (log.ok()) runScreen(walk, main, log, answers, road.beforeAnswer);
  // The program is ended as a user would, also after a failure: the screen
  // left, then "Zakończ instalację".
  if (walk.running() && walk.showing(main, kInstall) && walk.enabled(main, "Poprzedni ekran")) {
    walk.step("Poprzedni ekran");
    walk.driver.press(main, "Poprzedni ekran");
    walk.wait([&] { return !walk.showing(main, kInstall); }, 20000);
  }
  if (walk.running()) {
    walk.wait([&] { return walk.enabled(main, "Zakończ instalację"_852); }, 20000);
    walk.step(std::string("Zakończ instalację"_852));
    walk.driver.press(main, "Zakończ instalację"_852);
  }
  walk.finish(log.ok() ? 120000 : 20000);
  return log;
}

harness::Hwnd entry(Walk& walk, harness::Hwnd main, int n) { return walk.driver.nth(main, "Edit", n); }

// Types a folder into an entry field; a busy machine may drop a read of the
// field, so what the field shows is checked and the typing repeated.
bool typeFolder(Walk& walk, harness::Hwnd main, int n, const std::string& folder852) {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (walk.driver.setText(entry(walk, main, n), folder852)) return true;
  return false;
}

}  // namespace

Camera::Camera(std::string folder) : folder_(std::move(folder)) {}

void Camera::shoot(harness::Hwnd w, const std::string& name) {
  if (!on()) return;
  RECT r{};
  if (!GetWindowRect(static_cast<HWND>(w), &r) || r.right <= r.left || r.bottom <= r.top) {
    failed.push_back(name + ": no window");
    return;
  }
  Sleep(150);  // the change is drawn
  char number[8];
  snprintf(number, sizeof number, "%02d-", ++count_);
  const std::string file = number + name + ".png";
  const std::string area = std::to_string(std::max(0L, r.left)) + "," + std::to_string(std::max(0L, r.top)) + "," +
                           std::to_string(r.right - std::max(0L, r.left)) + "," + std::to_string(r.bottom - std::max(0L, r.top));
  const harness::UnixResult u =
      harness::runUnix("scrot -o -a " + area + " " + harness::shellQuote(harness::unixPath(folder_ + file)), {}, 20000);
  if (u.ran && u.exitCode == 0 && rt::fileExists(folder_ + file))
    taken.push_back(file);
  else
    failed.push_back(file + ": " + (u.ran ? u.output : std::string("scrot did not run")));
}

bool Seen::shows(std::string_view text) const {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

bool Seen::showsLines(std::string_view text) const {
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    if (!shows(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

const Seen* RoadLog::window(std::string_view title) const {
  for (const Seen& s : windows)
    if (s.title == title) return &s;
  return nullptr;
}

RoadLog upgradeRoad(const QorsetupRoad& road, const std::string& program852, const FirstAnswers& answers) {
  return qorsetupRoad(
      road, "Aktualizacja programu",
      [&](Walk& walk, harness::Hwnd main) {
        walk.step("program folder: " + program852);
        if (!typeFolder(walk, main, 0, program852)) walk.fail("could not type the program folder");
        walk.shoot(main, "upgrade-screen");
      },
      answers);
}

RoadLog firstInstallationRoad(const QorsetupRoad& road, const std::string& program852, const std::string& database852,
                              const FirstAnswers& answers) {
  return qorsetupRoad(
      road, "Pierwsza instalacja programu",
      [&](Walk& walk, harness::Hwnd main) {
        walk.step("program folder: " + program852 + ", database folder: " + database852);
        if (!typeFolder(walk, main, 0, program852) || !typeFolder(walk, main, 1, database852))
          walk.fail("could not type the folders");
        walk.shoot(main, "first-installation-screen");
      },
      answers);
}

RoadLog velmarchRoad(const VelmarchRoad& road) {
  RoadLog log;
  Walk walk(road.exe, road.arguments, road.folder, road.camera, log, road.timeoutMs, road.environment);
  if (!walk.started()) return log;
  while (!walk.over()) {
    harness::Hwnd box = nullptr;
    walk.wait(
        [&] {
          for (harness::Hwnd w : walk.driver.windows())
            if (walk.hasButtons(w)) return (box = w) != nullptr;
          return !walk.running();
        },
        600000);
    if (!box) break;
    const std::string title = walk.driver.title(box);
    log.finalBox = {title, walk.driver.texts(box)};
    if (road.beforeAnswer) road.beforeAnswer(log.finalBox);
    walk.shoot(box, "box-" + fileNamePart(title));
    std::string caption;
    for (const auto& [t, c] : road.buttons)
      if (t == title) caption = c;
    if (!caption.empty()) {
      walk.step("\"" + title + "\": " + caption);
      if (!walk.driver.press(box, caption)) {
        walk.fail("could not press \"" + caption + "\" on \"" + title + "\"");
        break;
      }
      walk.driver.waitGone(box);
      continue;
    }
    bool question = false;
    for (const harness::Control& c : walk.driver.controls(box))
      if (c.id == IDYES && rt::lower(c.className) == "button") question = true;
    const int id = question ? road.answerToQuestions : IDOK;
    walk.step("\"" + title + "\": " + std::to_string(id));
    if (!walk.driver.pressId(box, id)) {
      walk.fail("could not answer \"" + title + "\"");
      break;
    }
    walk.driver.waitGone(box);
  }
  walk.finish(60000);
  return log;
}

std::string describe(const RoadLog& log) {
  std::string out;
  for (const std::string& s : log.steps) out += "  did: " + s + "\n";
  for (const Seen& s : log.windows) {
    out += "  saw \"" + s.title + "\":";
    for (const std::string& t : s.texts) out += " [" + t + "]";
    out += "\n";
  }
  if (!log.failure.empty()) out += "  failed: " + log.failure + "\n";
  out += "  exit code " + std::to_string(log.exitCode) + "\n";
  return out;
}

}  // namespace roads
