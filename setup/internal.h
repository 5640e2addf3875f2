// What the setup program's sources share: its push buttons, the screens'
// dialog and event loop, and the folder texts of one run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "platform/gui/gui.h"
#include "platform/rt/text.h"
#include "winsvc/winsvc.h"

namespace setup::detail {

using namespace rt::literals;

// A push button of qorsetup: tab stop, the given font, the system's button
// colours, bold caption under the mouse and with the focus (DP, PP), the keys
// of KEYHANDLER, and action on activation (none when empty).
gui::PushButton* pushButton(gui::Window* parent, gui::Vec pos, gui::Vec size, std::string_view caption852,
                            gui::FontPtr font, std::function<void()> action);

// The icons of the folder-choose buttons: closed, and open under the mouse.
inline constexpr int kFolderClosedIcon = 2105;
inline constexpr int kFolderOpenIcon = 2106;

// A square folder-choose button of side s showing the closed folder, the open
// one while the mouse is over it; action on activation.
gui::PushButton* folderButton(gui::Window* parent, gui::Vec pos, double s, gui::FontPtr font,
                              std::function<void()> action);

// A screen: a borderless dialog without title bar laid at (0, 0) over the
// drawing area of oWin, always on top, on the pale yellow background, with
// the input focus. It lies beside that area, not in it, so it takes input
// while the caller keeps the area disabled.
gui::Dialog* openScreen(gui::Dialog* oWin);

// A screen's event loop: every event handed to its window until a close
// event was fetched or koniec became true after a hand-over.
void runScreenLoop(const bool& koniec);

// A folder text of a run: the field's text trimmed and turned into 1250.
std::string folderOfField(const gui::Entry* field);

// What of an installation did not arrive: the closing message names it
// instead of reporting success. Old copies a kit without the file left in
// place are no shortfall; the closing box, whichever it is, names them.
class Shortfall {
 public:
  // A target (1250 path) that did not receive its file.
  void file(const std::string& path1250);
  void files(const std::vector<std::string>& paths1250);
  // The parts of the installation record that were not made.
  void record(const winsvc::RejestryResult& r);
  // Targets (1250 paths) that kept their old copy because the kit lacks the
  // file: told, but no shortfall.
  void kept(const std::vector<std::string>& paths1250);
  bool empty() const { return lines_.empty(); }
  // The kept copies as lines to append to a closing box (";" before each),
  // "" when there are none.
  std::string keptLines() const;
  // The box shown in place of the success message (type "3"), with its
  // closing advice: what to check, or (kUndone) that the run's copies were
  // removed for a retry.
  enum Advice { kCheck, kUndone };
  void show(Advice advice = kCheck) const;

 private:
  std::vector<std::string> lines_;  // 852
  std::vector<std::string> kept_;   // 852
};

// qorsetup's screen state: the main window's reference height, from which
// the screens take their row height, and the upgrade screen's program folder.
struct ScreenState {
  int h_org = 0;
  std::string cQOR;
};
ScreenState& screen();

// The warning of a database upgrade that was partly done: the driver's own
// message when it gave one (a shared part failed), else the text for failed
// firms.
std::string partlyDoneText(const engine::DatabaseOutcome& outcome);

// The progress counter and the progress window of a run closed, when there.
void closeProgress(gui::Dialog*& progress);

// The kit as the procedures check it before anything changes: its program
// and library (engine::missingKitFiles), its version records
// (engine::readKitRecords) and the program's arguments against them
// (argumentsAgainstKit). The text of the box "Błąd zestawu instalacyjnego"
// (852, ";" breaks lines), or "" when the kit passes.
inline constexpr std::string_view kKitRefusalTitle = "Błąd zestawu instalacyjnego"_852;
std::string kitRefusal();

// The firm list of the database cBaza (1250) as a database step needs it,
// judged before the step's first change: the driver's own text for an
// install.dbf that is missing, empty or damaged, its cause when it cannot be
// written or is held; "" when it opens.
std::string firmListRefusal(const std::string& cBaza);

}  // namespace setup::detail
