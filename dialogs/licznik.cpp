// LICZNIK: the program's one progress window, a group box titled with a line
// of text and a bar that fills from the left as steps are counted. The state
// lives from the first build to the end of the run.
#include <algorithm>
#include <cmath>

#include "dialogs/dialogs.h"
#include "dialogs/settings.h"
#include "platform/rt/num.h"
#include "platform/rt/vars.h"

namespace {

struct Progress {
  int box = 0, bar = 0;  // window ids: the state may outlive the windows
  gui::Vec position{0, 0}, size{0, 0};
  double trackWidth = 0, trackHeight = 0;
  double total = 0, done = 0, drawn = 0;
};

Progress& state() {
  static Progress p;
  return p;
}

gui::Static* window(int id) { return static_cast<gui::Static*>(gui::findWindow(id)); }

// velmarch keeps its windows painted through its pump at every call.
void pumpFirst() {
  if (rt::vars().eventPump) rt::vars().eventPump();
}

int fontPoints() { return dialogs::settings().fonts.fh8; }

void setTitle(std::string_view cTitle) {
  if (cTitle.empty()) return;
  if (gui::Static* box = window(state().box)) box->setCaption(std::string(cTitle));
}

}  // namespace

void LICZNIK_OPEN(gui::Vec aPos, double nWidth, double nTotal, std::string_view cTitle, gui::Window* oParent) {
  pumpFirst();
  Progress& p = state();
  int points = fontPoints();
  auto font = gui::makeFont("Times New Roman", points, false, true, 238);
  font->widthClass = 1;
  p = Progress{};
  p.total = nTotal;
  p.position = aPos;
  p.size = {nWidth, 60.0 * points / 8};
  gui::Window* parent = oParent && oParent->kind() == gui::Kind::Dialog
                            ? static_cast<gui::Dialog*>(oParent)->drawingArea()
                            : oParent;
  gui::Static* box = gui::createStatic(parent, gui::StaticKind::GroupBox, aPos, p.size, cTitle);
  box->transparent = true;
  box->setForeground(gui::kBlue);
  box->setFont(font);
  double m = std::floor(p.size[1] / 5);
  gui::Vec barSize{p.size[0] - 2 * m, p.size[1] - 3 * m};
  gui::Static* bar = gui::createStatic(box, gui::StaticKind::RaisedBox, {m, m}, barSize);
  bar->setBackground(gui::kSysTrack);
  p.box = box->id();
  p.bar = bar->id();
  p.trackWidth = barSize[0] - 2;
  p.trackHeight = barSize[1] - 2;
}

void LICZNIK_RESTART(double nTotal, std::string_view cTitle) {
  pumpFirst();
  Progress& p = state();
  p.total = nTotal;
  p.done = 0;
  p.drawn = 0;
  if (gui::Static* bar = window(p.bar)) bar->fillRect({1, 1}, {p.trackWidth, p.trackHeight}, gui::kSysTrack);
  setTitle(cTitle);
}

void LICZNIK_STEP(double nStep, std::string_view cTitle) {
  pumpFirst();
  Progress& p = state();
  setTitle(cTitle);
  p.done += nStep;
  if (p.done > p.total || p.total == 0) return;
  double x = rt::roundHalfAway(p.done * p.trackWidth / p.total, 0);
  if (!(x > p.drawn)) return;
  p.drawn = x;
  if (gui::Static* bar = window(p.bar)) bar->fillRect({1, 1}, {std::min(p.drawn, p.trackWidth), p.trackHeight}, gui::kMagenta);
}

void LICZNIK_TITLE(std::string_view cTitle) {
  pumpFirst();
  setTitle(cTitle);
}

void LICZNIK_CLOSE() {
  pumpFirst();
  if (gui::Static* box = window(state().box)) box->destroy();
}

LicznikState LICZNIK_STATE() {
  const Progress& p = state();
  return {window(p.box), window(p.bar), p.position, p.size, p.trackWidth, p.trackHeight,
          p.total, p.done, p.drawn};
}
