// How a firm data step takes effect as a whole (docs/steps.md, "A step as a
// whole"). While a step's body runs, a file system over the installed one
// keeps every file of the firm folder as it was before the step's first
// change of it, and a journal in the firm folder names, before each change,
// where the original now lies: an erasure or a replacement moves the original
// into the kept folder, a rename is noted, only a change in place copies the
// file first (at its first write). A file the step makes is noted before it
// exists, and what the step left in each file it finished is noted in the
// next record. The stamp is the commit; a step that ends without it (an error
// now, a crash found by the next run) is put back from the journal, so its
// rerun starts from the firm as it was. Not for callers outside steps/.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/error.h"

namespace steps::frame_detail {

// The journal of the firm's running step and the folder of its kept originals.
std::string journalPath(const std::string& cFirm);
std::string keptFolder(const std::string& cFirm);

struct Guard;

// One step's body under the journal: installed over the file system in force
// on construction, taken off by end() or the destructor.
class StepJournal {
 public:
  StepJournal(const std::string& cFirm, std::string_view number);
  ~StepJournal();
  // After the body's last change: what it left in the files it finished
  // (none of them open) goes into a record of its own, so a kill before the
  // stamp still tells later work from the step's. false when that record
  // could not be written (the step is no worse off than without it).
  bool seal();
  // The body's changes end here; the journal is closed (it stays until discard).
  void end();
  // After an error in the body: closes the tables the body left open (their
  // last writes still kept first), takes the journal off and puts back every
  // file the body changed, then removes the journal and the kept files.
  // false when that failed: the journal stays, and the next run finishes it.
  bool undo();
  StepJournal(const StepJournal&) = delete;
  StepJournal& operator=(const StepJournal&) = delete;

 private:
  std::shared_ptr<Guard> guard_;
};

// After the stamp: the kept originals and the journal go.
void discard(const std::string& cFirm);

// What a run found: a journal of a step the firm's wersja.dbf carries the
// stamp of is discarded; of one it does not carry, the step is put back:
// what a new line names and what lies at an original's places goes, the
// originals go home, and every other file of the firm stays as it is.
// A journal cut short in its first write, with no whole record after it and
// no kept original beside it, is removed alone. Raises a runtime error naming
// the firm's journal when the step cannot be put back (the journal stays for
// the next run). Touches nothing and raises a refusal (isRecoveryRefusal)
// when the journal is damaged, naming it, or when a file the step finished
// is no longer as the journal says the step left it (somebody worked on the
// firm since), naming that file; its arguments are the journal and the file.
void recover(const std::string& cFirm);

// Whether err is such a refusal of recover; damagedJournal tells which.
bool isRecoveryRefusal(const rt::Error& err, bool& damagedJournal);

}  // namespace steps::frame_detail
