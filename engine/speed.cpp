/*
 * Estimates how long an upgrade will take from the duration stored for this workstation, and
 * stores the new duration afterwards. Both ways go through StationRow, which opens the station
 * table, stands on the workstation's row and closes the table when it leaves scope. The estimate
 * picks its field by the class speedClass finds in the kit, while the record uses the shared
 * counter wskaznik_czasu(), so that counter must be set before the record is written.
 */
#include "engine/speed.h"

#include <optional>

#include "dialogs/dialogs.h"
#include "domain/domain.h"
#include "engine/program_detail.h"
#include "engine/settings.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace engine {

namespace {

// Durations and remainders up to this size count as zero, so rounding noise from the subtractions
// in durationText prints no unit.
constexpr double kNothing = 0.000001;

// The station table open as nn, standing on this workstation's row.
class StationRow {
 public:
  // Opens the table; false when it does not open or has no field nazwa.
  bool open(const std::string& cBaza) {
    if (!S_OTWORZ(cBaza + "str\\", "nazwy.dbf", "nn")) return false;
    area_ = db::find("nn");
    nazwa_ = area_->fieldPos("nazwa");
    return nazwa_ > 0;
  }
  // Closes the table on each return path of the callers, early ones included.
  ~StationRow() { ZAMKNIJ("nn"); }

  bool find(const std::string& name) {
    // A match leaves the area on that row, which read and write then use, so one of find or append
    // must succeed first.
    return area_->locate([&] { return rt::allTrim(area_->get(nazwa_).text()) == name; });
  }
  // A new row with the name, through the toolkit's retried append.
  bool append(const std::string& name) {
    if (!REK_ADD()) return false;
    engine_detail::putText(*area_, nazwa_, name);
    area_->unlock();
    return true;
  }
  // The numeric field at pos, or 0 when the table has none there.
  int duration(int pos) const {
    // The range test guards the structure lookup; a position past the last field gives 0, which
    // read turns into 0 seconds and write into no change.
    if (pos < 1 || pos > area_->fieldCount()) return 0;
    const char type = area_->structure()[static_cast<std::size_t>(pos - 1)].type;
    return type == 'N' || type == 'F' ? pos : 0;
  }
  double read(int pos) const {
    const int field = duration(pos);
    return field ? area_->get(field).num() : 0;
  }
  void write(int pos, double seconds) {
    const int field = duration(pos);
    if (!field || !area_->lockRecord()) return;
    const db::FieldDef f = area_->structure()[static_cast<std::size_t>(field - 1)];
    // The value is checked against the field's length and decimals first; the lock is released
    // whether or not it was stored.
    if (rt::fitNumber(seconds, f.len, f.dec)) area_->put(field, rt::Value(seconds));
    area_->unlock();
  }

 private:
  db::WorkArea* area_ = nullptr;
  int nazwa_ = 0;
};

std::string part(double value, int width, std::string_view unit) {
  return value > kNothing ? rt::trimLeft(rt::str(value, width, 0)) + std::string(unit) : std::string();
}

}  // namespace

int& wskaznik_czasu() {
  static int value = 4;
  return value;
}

RunTimer::RunTimer() : startMs_(rt::clock().monotonicMs()) {}

double RunTimer::seconds() const { return static_cast<double>(rt::clock().monotonicMs() - startMs_) / 1000.0; }

std::string durationText(double seconds) {
  double t = seconds;
  // Each unit is taken off before the next is worked out: 93784 seconds give 1 day, leaving 7384,
  // then 2 hours, leaving 184, then 3 minutes and 4 seconds.
  const double d = C_INT(t / 86400);
  t -= d * 24 * 3600;
  const double h = C_INT(t / 3600);
  t -= h * 3600;
  const double n = C_INT(t / 60);
  const double s = t - n * 60;
  return part(d, 5, " dni ") + part(h, 10, " godz. ") + part(n, 10, " min. ") + part(s, 10, " sek. ");
}

int speedClass(const std::string& cOldVersion) {
  int k = 1;
  if (!OTWORZ(std::string(engine_detail::kKit) + "str\\", "speed.dbf", "sp")) return k;
  db::WorkArea& sp = *db::find("sp");
  const int wersja = sp.fieldPos("wersja"), speed = sp.fieldPos("speed");
  if (wersja > 0 && speed > 0) {
    for (sp.goTop(); !sp.eof(); sp.skip()) {
      const double v = sp.get(speed).num();
      // Keeps the largest speed so far, so row order does not matter: matching rows with 2, 5 and
      // 3 give 5. Starting from 1, the class never falls below 1.
      if (engine_detail::versionBelow(cOldVersion, sp.get(wersja).text()) && k < v) k = static_cast<int>(v);
    }
  }
  ZAMKNIJ("sp");
  return k;
}

bool POKAZ_CZAS(const std::string& cBaza, const std::string& cOldVersion) {
  if (!rt::fileExists(std::string(engine_detail::kKit) + "str\\speed.dbf")) return true;
  double t = 0;
  int k = 1;
  {
    // The block ends before the question is shown, so the station table is not held open while the
    // user decides.
    StationRow row;
    if (!row.open(cBaza)) return true;
    const std::string name = winsvc::NERKA();
    if (!row.find(name) && !row.append(name)) return true;
    k = speedClass(cOldVersion);
    // Class 1 is read from field 4, class 2 from field 5.
    t = row.read(3 + k);
  }
  if (t < kNothing) return true;
  const std::string title = std::string("Czas instalacji (wskaźnik="_852) + rt::trimLeft(rt::str(k, 10, 0)) + ")";
  const std::string text = std::string("Instalacja potrwa w przybliżeniu;"_852) + durationText(t);
  // Only the first button, "Potwierdź", gives 1; any other answer declines.
  return ALARM(nullptr, "4", title, text, {std::string("Potwierdź"_852), "Zrezygnuj"}) == 1;
}

void ZAPISZ_PREDKOSC(double nSeconds, const std::string& cBaza) {
  const std::string name = winsvc::NERKA();
  StationRow row;
  if (!row.open(cBaza)) return;
  // The setting is tested before append, so a program that adds no rows leaves the table unchanged
  // here.
  if (!row.find(name) && (!settings().speedRowAdded || !row.append(name))) return;
  // With a base of 3 and the starting class 4 the duration goes to field 7.
  row.write(settings().speedClassBase + wskaznik_czasu(), nSeconds);
}

}  // namespace engine
