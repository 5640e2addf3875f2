// Appending a blank record while another workstation holds the append lock.
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::pause;

bool REK_ADD(std::optional<int> nTries) {
  db::WorkArea& area = db::area();
  const storage::Settings& p = storage::settings();
  const int tries = nTries.value_or(p.append.attempts);
  if (!p.appendBeepsAndPolls) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
      if (area.append()) return true;
      pause(p.append.pauseHundredths);
    }
    return false;
  }
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (area.append()) return true;
    if (attempt == 1) {
      rt::tone(5000, 0.2);  // a short high beep: the append is being retried
      continue;
    }
    // The windows stay live while we wait; Esc gives up.
    if (rt::pollEsc()) return false;
    pause(p.append.pauseHundredths);
  }
  return false;
}
