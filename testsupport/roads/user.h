// A user at the keyboard who walks the roads of both programs through their
// real windows (harness::Driver), for the demo and the acceptance tests:
// qorsetup's upgrade and first installation, and velmarch's unattended run
// with the boxes it may show. Every window that showed is kept with its
// title and texts, so a caller can check what the user saw; a camera, when
// given, takes a picture of the windows worth showing.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/harness/driver.h"

namespace roads {

// Pictures of windows as the screen shows them (a screenshot tool on the
// Unix side, on the X display the demo's Wine draws on). Without a folder
// it takes none.
class Camera {
 public:
  explicit Camera(std::string folder = {});  // where the pictures go (1250, ends in "\")
  bool on() const { return !folder_.empty(); }
  // A picture of the window's rectangle as folder + name + ".png".
  void shoot(harness::Hwnd w, const std::string& name);
  std::vector<std::string> taken;  // file names, in order
  std::vector<std::string> failed; // what could not be taken, and why

 private:
  std::string folder_;
  int count_ = 0;
};

// A window as the user saw it.
struct Seen {
  std::string title;
  std::vector<std::string> texts;
  bool shows(std::string_view text852) const;  // a part of a text is enough
  bool showsLines(std::string_view text852) const;  // each line of a message (";" between lines)
};

// What happened on a road.
struct RoadLog {
  std::vector<std::string> steps;     // what the user did, in order (852)
  std::vector<Seen> windows;          // every top-level window shown, in order of first sight
  std::vector<std::string> firmLabels;  // the progress window's firm labels, in order
  Seen finalBox;                      // the box that ended the work ("" title: none)
  int exitCode = -1;                  // the program's, -1 when it had to be ended
  std::string failure;                // empty when the road went as expected
  const Seen* window(std::string_view title852) const;
  bool ok() const { return failure.empty(); }
};

// Variables set for the program (testsupport/roads/fault_at_part.h reads its
// fault from them).
using Environment = std::vector<std::pair<std::string, std::string>>;
// Called with each box before the user answers it.
using BeforeAnswer = std::function<void(const Seen& box)>;

struct QorsetupRoad {
  std::string exe;        // qorsetup.exe
  std::string kit;        // its working folder
  std::string arguments;  // "25.01.048 025.01.048 2025"
  Camera* camera = nullptr;
  int timeoutMs = 900000;  // bound for the whole road
  Environment environment;
  BeforeAnswer beforeAnswer;
};

struct FirstAnswers {
  std::vector<std::pair<std::string, std::string>> buttons;  // box title -> button caption
  std::vector<std::string> chooseFolders;                     // for the folder chooser, in turn
};

// "Aktualizacja programu": the program folder typed into the field,
// "Zainstaluj Program", the estimate confirmed, the boxes that follow
// closed (a box whose title answers.buttons lists gets that button); then
// "Zakończ instalację". A box titled "Błąd instalacji" (the screen stays)
// is closed and the screen left with "Poprzedni ekran".
RoadLog upgradeRoad(const QorsetupRoad& road, const std::string& program852, const FirstAnswers& answers = {});

// "Pierwsza instalacja programu": both folders typed, "Zainstaluj Program",
// every question answered with answers[title] (its button's caption; the
// first button when the title is not listed), every box closed; chooser
// windows ("Wybierz katalog") answered by choosing folders in turn from
// chooseFolders. Ends with "Zakończ instalację".
RoadLog firstInstallationRoad(const QorsetupRoad& road, const std::string& program852,
                              const std::string& database852, const FirstAnswers& answers = {});

struct VelmarchRoad {
  std::string exe;        // install\velmarch.exe
  std::string folder;     // install\ of the program folder
  std::string arguments;  // /N... /B... /H1
  Camera* camera = nullptr;
  int timeoutMs = 900000;
  // The answer to a question box (IDYES 6, IDNO 7); OK boxes are pressed.
  int answerToQuestions = 7;
  // A box of a listed title gets the button of that caption instead.
  std::vector<std::pair<std::string, std::string>> buttons;
  Environment environment;
  BeforeAnswer beforeAnswer;
};

// velmarch runs by itself: the user only closes the boxes it shows.
RoadLog velmarchRoad(const VelmarchRoad& road);

// The texts of a log for a message: each window's title and texts.
std::string describe(const RoadLog& log);

}  // namespace roads
