// The speed record of an upgrade: the class under which this run's duration
// is recorded, the estimate before a run and the record after it. Both keep
// their data in the database's station table str\nazwy.dbf, one row per
// workstation (its trimmed nazwa equal to NERKA()), the durations addressed
// by position: qorsetup's class k in field 3 + k, velmarch's in field 10 + k.
// A field the table lacks, or that is not numeric, counts as no record and is
// never written. Every failure is silent.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The speed class of this run: 4 at start, 5 once a one-firm upgrade rebuilt
// all of a firm's indexes, 1 after the duration was recorded.
int& wskaznik_czasu();

// The seconds of a run on the monotonic clock (rt::clock()), so a run that
// passes midnight still gives its true, positive duration.
class RunTimer {
 public:
  RunTimer();
  double seconds() const;

 private:
  std::int64_t startMs_;
};

// The estimate's duration text: days, hours, minutes and seconds, each only
// when above zero, seconds rounded: 3725.4 gives "1 godz. 2 min. 5 sek. ".
std::string durationText(double seconds);

// The class of an upgrade from cOldVersion: the largest speed of the rows of
// the kit's .\str\speed.dbf (opened exclusively as sp) whose wersja lies
// above cOldVersion (text order); 1 when none does or the table does not open.
int speedClass(const std::string& cOldVersion);

// Shows how long the upgrade took on this workstation before, for the class
// of an upgrade from cOldVersion, and asks to go on ("Potwierdź" or
// "Zrezygnuj"). true to go on: also when there is no estimate (no kit speed
// table, a station table that does not open shared as nn, no recorded
// duration of that class, which is 0 or below). A workstation without a row
// gets one appended (REK_ADD) with its name. false when the user declines,
// presses Esc, closes the question or lets it time out.
bool POKAZ_CZAS(const std::string& cBaza, const std::string& cOldVersion);

// Records nSeconds for this workstation under wskaznik_czasu(): qorsetup in
// field 3 + class, appending its row when missing; velmarch in field 10 +
// class, and only into a row that exists (the program's settings choose). The row
// is locked in one attempt; a value that does not fit the field is not written.
void ZAPISZ_PREDKOSC(double nSeconds, const std::string& cBaza);

}  // namespace engine
