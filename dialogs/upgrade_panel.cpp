// The upgrade progress panel of qorsetup: it covers the caller's drawing area
// and shows the kit's version, the progress window, the firm in work, the
// clock, the time left, the finishing time and the firms left.
#include <cmath>

#include "dialogs/dialogs.h"
#include "dialogs/settings.h"
#include "domain/domain.h"
#include "platform/rt/clock.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"

using namespace rt::literals;

namespace {

// The number of firms of the current upgrade, for the estimate.
double g_iloscFirm = 0;

// The values are found by their place among the drawing area's children.
enum Child { kFirm = 7, kClock = 8, kTimeLeft = 9, kFinish = 10, kFirmsLeft = 11 };

// Gives nullptr when the area has too few children, so callers must check the result. The index
// must not be negative.
gui::Window* value(gui::Window* oArea, int child) {
  const auto& c = oArea->children();
  return child < static_cast<int>(c.size()) ? c[static_cast<std::size_t>(child)] : nullptr;
}

// A missing child is skipped silently, so the text is simply not shown.
void setValue(gui::Window* oArea, int child, const std::string& text) {
  if (gui::Window* w = value(oArea, child)) w->setCaption(text);
}

// Estimates of 100 hours or more keep all their digits.
std::string twoDigits(double n) { return n < 100 ? rt::strZero(n, 2) : rt::numberText(n); }

std::string clockText(double hours, double minutes, double seconds) {
  return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

// Seconds 60 and minutes 60 carry into the next unit.
void carry(double& hours, double& minutes, double& seconds) {
  // Seconds go first, because their carry can bring minutes to 60: 0 h 59 min 60 s becomes 0 h 60
  // min 0 s and then 1 h 0 min 0 s.
  if (seconds >= 60) {
    seconds = 0;
    minutes += 1;
  }
  if (minutes >= 60) {
    minutes = 0;
    hours += 1;
  }
}

// Reads the fields of "hh:mm:ss" by fixed positions counted from 1. A text without digits there,
// such as "?", counts as 0 seconds.
double clockSeconds(std::string_view t) {
  return rt::val(rt::substr(t, 7, 2)) + 60 * rt::val(rt::substr(t, 4, 2)) + 3600 * rt::val(rt::substr(t, 1, 2));
}

}  // namespace

// Builds the panel over the whole of oParent and hands back the dialog and its drawing area. The
// order of creation matters: the raised box becomes child 0, the progress window 1, the labels 2
// to 6 and the values 7 to 11, which are the places OPISY writes to through Child. The title
// belongs to the box and takes no place in the area.
void PREPARE_INS(gui::Window* oParent, gui::Dialog*& oDlg, gui::Window*& oArea, const std::string& cTitle) {
  gui::Vec A = gui::areaSize(oParent);
  double W = A[0], H = A[1];
  // Splits the height into units u and ten text rows of height h that start at b. With H = 450, u
  // is 30, h is 24 and b is 90; the rows end at 330, one unit short of the title box at 360.
  double u = H / 15, h = (H - 7 * u) / 10, b = 3 * u;

  gui::DialogOptions o;
  o.owner = oParent;
  o.child = true;
  o.pos = {0, 0};
  o.size = {W, H};
  o.titleBar = false;
  o.sysMenu = false;
  o.taskList = false;
  o.alwaysOnTop = true;
  o.border = true;
  oDlg = gui::createDialog(o);
  oDlg->show();
  oDlg->setFocus();

  const int fh8 = dialogs::settings().fonts.fh8, fh12 = dialogs::settings().fonts.fh12;
  auto titleFont = gui::makeFont("Times New Roman", fh12, true);
  auto labelFont = gui::makeFont("Times New Roman", fh8);
  labelFont->widthClass = 1;
  auto valueFont = gui::makeFont("Courier New", fh12, true);
  valueFont->widthClass = 1;

  oArea = oDlg->drawingArea();
  oArea->setBackground(gui::kPaleYellow);
  oArea->setForeground(gui::kDarkGrey);
  oArea->setFont(gui::Font::compound("8.Arial"));

  gui::Static* box = gui::createStatic(oArea, gui::StaticKind::RaisedBox, {15, H - 3 * u}, {W - 30, 2 * u});
  box->setBackground(gui::kSysTrack);
  gui::Static* title = gui::createStatic(box, gui::StaticKind::Text, {2, 2}, {W - 34, 2 * u - 4},
                                         "Instalacja programu QOR (wersja " + rt::vars().wersja_p + ")");
  title->setFont(titleFont);
  title->setForeground(gui::kBlue);
  title->setBackground(gui::kSysTrack);
  title->align = gui::Align::Center;
  title->vcenter = true;

  // Must stay between the title box and the labels: the progress window takes place 1 among the
  // area's children, and moving it would shift the places in Child.
  LICZNIK_OPEN(gui::Vec{10, 10}, W - 20, 10, "Czynności przygotowawcze..."_852, oArea);

  auto label = [&](gui::Vec pos, gui::Vec size, std::string_view text) {
    gui::Static* s = gui::createStatic(oArea, gui::StaticKind::Text, pos, size, text);
    s->setFont(labelFont);
    s->transparent = true;
    s->align = gui::Align::Right;
    s->vcenter = true;
  };
  label({15, b + 9 * h}, {W / 4, h}, "Nazwa firmy: ");
  label({15, b + 7 * h}, {W / 4, h}, "Aktualna godzina: ");
  label({15, b + 5 * h}, {W / 4, h}, "Koniec instalacji za minut: ");
  label({15, b + 3 * h}, {W / 4, h}, "Czyli o godz.: ");
  label({15 + W / 2, b + 3 * h}, {0.15 * W, h}, "Pozostało firm: "_852);

  auto valueBox = [&](gui::Vec pos, gui::Vec size, std::string_view text) {
    gui::Static* s = gui::createStatic(oArea, gui::StaticKind::Text, pos, size, text);
    s->setFont(valueFont);
    s->setForeground(gui::kBlue);
    s->transparent = true;
    s->align = gui::Align::Left;
    s->vcenter = true;
  };
  // These five calls must follow the order of Child. Each box is 1.4 h high and starts 0.2 h below
  // its label's position, so both are centred on the same line: the label spans 9 h to 10 h, the
  // value 8.8 h to 10.2 h.
  valueBox({21 + W / 4, b + 8.8 * h}, {0.75 * W - 36, 1.4 * h}, cTitle);
  valueBox({21 + W / 4, b + 6.8 * h}, {0.75 * W - 36, 1.4 * h}, "?");
  valueBox({21 + W / 4, b + 4.8 * h}, {0.75 * W - 36, 1.4 * h}, "?");
  valueBox({21 + W / 4, b + 2.8 * h}, {0.15 * W, 1.4 * h}, "?");
  valueBox({15 + 0.65 * W, b + 2.8 * h}, {0.25 * W - 12, 1.4 * h}, " ");
  oDlg->show();
}

// Writes the clock at each call and the other texts only when they are given; the finishing time
// is worked out from the time left.
void OPISY(gui::Window* oArea, const dialogs::OptionalText& cFirm, const dialogs::OptionalText& cTimeLeft,
           const dialogs::OptionalText& cFirmsLeft) {
  setValue(oArea, kClock, rt::clock().timeOfDay());
  if (cFirm.given()) setValue(oArea, kFirm, cFirm.value());
  if (cFirmsLeft.given()) setValue(oArea, kFirmsLeft, cFirmsLeft.value());
  if (cTimeLeft.given()) {
    setValue(oArea, kTimeLeft, cTimeLeft.value());
    // Without an estimate the finishing time keeps the text it had.
    if (cTimeLeft.value() == "?") return;
  }
  // The time left is read back from the panel, so a call that doesn't give it still moves the
  // finishing time on from the current clock.
  gui::Window* left = value(oArea, kTimeLeft);
  setValue(oArea, kFinish, G1_P_G2(rt::clock().timeOfDay(), left ? left->caption() : ""));
}

// Stores the number of firms for the three-argument form, so it has to be called before the first
// estimate of an upgrade.
std::string OBLICZ_CZAS(double nFirms) {
  g_iloscFirm = nFirms;
  return "";
}

// Multiplies the firms left by the average time per finished firm. With 10 firms, 2 of them done
// in 300 seconds, 8 * 300 / 2 gives 1200 seconds, "00:20:00".
std::string OBLICZ_CZAS(double nStart, double nNow, double nDone) {
  // Also keeps the division below from dividing by zero.
  if (nDone < 1) return "00:00:00";
  // Times of day: a loop that passed midnight has its elapsed time a day later.
  double elapsed = nNow - nStart;
  if (elapsed < 0) elapsed += 86400;
  double t = (g_iloscFirm - nDone) * elapsed / nDone;
  double hours = C_INT(t / 3600);
  t -= hours * 3600;
  double minutes = C_INT(t / 60);
  t -= minutes * 60;
  // Rounding can give 60, as 59.5 seconds does, so carry must run before the text is made.
  double seconds = rt::roundHalfAway(t, 0);
  carry(hours, minutes, seconds);
  return clockText(hours, minutes, seconds);
}

// Adds a duration to a time of day; OPISY uses it for the finishing time.
std::string G1_P_G2(std::string_view cTime1, std::string_view cTime2) {
  double T = clockSeconds(cTime1) + clockSeconds(cTime2);
  double hours = C_INT(T / 3600);
  T -= hours * 3600;
  double minutes = C_INT(T / 60);
  T -= minutes * 60;
  double seconds = T;
  carry(hours, minutes, seconds);
  // The result is a time of day, so whole days are dropped: 23:50:00 plus 00:20:30 is 24:10:30,
  // shown as "00:10:30".
  hours = std::fmod(hours, 24);
  return clockText(hours, minutes, seconds);
}

// Returns the number of selected rows and the sum of their sizes, in the order WYPIS expects.
std::array<double, 2> OBLICZ(const std::vector<std::pair<bool, double>>& aRows) {
  std::array<double, 2> sum{0, 0};
  for (const auto& [selected, size] : aRows)
    if (selected) {
      sum[0] += 1;
      sum[1] += size;
    }
  return sum;
}

// nExtra and the sum are in bytes; they are added before the division, so rounding to whole
// megabytes happens once.
void WYPIS(gui::Window* oStatic, const std::array<double, 2>& aSum, double nExtra) {
  auto whole = [](double n) { return rt::allTrim(rt::str(n, 10, 0)); };
  oStatic->setCaption("\r" + std::string("Dane potrzebują.........: "_852) + whole((nExtra + aSum[1]) / 1024 / 1024) +
                      " Mb\r" + std::string("Ilość zaznaczonych firm:: "_852) + whole(aSum[0]));
}
