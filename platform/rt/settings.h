// The settings of the run: one object that the table layer, the text
// comparisons and the date functions read. The values here are the runtime's
// own defaults; the programs' start-up changes them.
#pragma once

#include <string>

namespace rt {

struct RunSettings {
  int typeAhead = 50;
  bool century = false;
  std::string dateFormat = "mm/dd/yy";
  int decimals = 2;
  bool deletedHidden = false;  // records with the deletion flag are passed over
  bool exact = false;          // text "=" needs the whole text, not a prefix
  bool softSeek = false;       // a failed seek stops on the next greater key
  bool exclusive = true;       // opens without a sharing mode are exclusive
  bool scoreboard = true;
  bool printer = false;
  bool cancelKey = true;
  int epoch = 1900;            // two-digit years read from text fall in [epoch, epoch+99]
};

RunSettings& settings();

// Restores the runtime's defaults (for tests that start from a clean run).
void resetSettings();

}  // namespace rt
