// Appending a blank record while another workstation holds the append lock.
#include "platform/rt/files.h"
#include "platform/rt/vars.h"
#include "storage/detail.h"
#include "storage/storage.h"

using storage_detail::pause;

bool REK_ADD(std::optional<int> nTries) {
  db::WorkArea& area = db::area();
  if (rt::isVelmarch()) {
    const int tries = nTries.value_or(100);
    for (int attempt = 1; attempt <= tries; ++attempt) {
      if (area.append()) return true;
      pause(2);
    }
    return false;
  }
  const int tries = nTries.value_or(500);
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (area.append()) return true;
    if (attempt == 1) {
      rt::tone(5000, 0.2);  // a short high beep: the append is being retried
      continue;
    }
    // The windows stay live while we wait; Esc gives up.
    if (rt::pollEsc()) return false;
    pause(1);
  }
  return false;
}
