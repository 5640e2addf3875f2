// Event polls for long work without an event loop of its own: NIC drains
// the queue and reports Esc; EVENTY, velmarch's pump, hands on a few events.
#include "dialogs/dialogs.h"
#include "platform/rt/vars.h"

namespace {

// A drain ends after this many events even while more keep coming, so a
// stream of events cannot hold the caller's work forever.
constexpr int kNicMostEvents = 1000;
constexpr int kFetchMs = 10;

bool isEsc(const gui::Event& e) { return e.code == gui::kEvKeyboard && e.p1.num() == gui::kKeyEsc; }

}  // namespace

bool NIC() {
  auto e = gui::nextEvent(kFetchMs);
  if (!e) return false;
  // An Esc that comes first is consumed; later ones reach their windows too.
  bool esc = isEsc(*e);
  if (!esc && e->target) gui::dispatch(*e);
  for (int n = 1; n < kNicMostEvents; ++n) {
    e = gui::nextEvent(kFetchMs);
    if (!e) break;
    if (e->target) gui::dispatch(*e);
    if (isEsc(*e)) esc = true;
  }
  return esc;
}

void EVENTY() {
  for (int pass = 0;; ++pass) {
    auto e = gui::nextEvent(kFetchMs);
    if (!e) return;
    if (e->target) gui::dispatch(*e);
    if (pass > 5) return;  // the seventh fetch is the last
  }
}

// The lower layers' long waits poll through NIC from the start of the run.
// Every link with the dialogs asks for this symbol (CMakeLists.txt), so the
// registration is in every program and test program that has the dialogs.
extern "C" {
bool qorDialogsPollSet = (rt::setEscPoll(&NIC), true);
}
