// The fill of a program folder from the kit, written once. Three runs fill a
// program folder (the first installation, WIN2WIN, velmarch's program files)
// and each keeps its own order of deletions, copies and counter advances; so
// each writes its order as a plan of FillSteps, and one ProgramFill carries
// the plans out and keeps what did not arrive.
//
// The kit is the current folder (".\"); every path of a step is relative to
// the kit for a source and to the program folder for a target, and folders
// end in "\" ("" is the folder itself). Failed deletions never stop a plan;
// a failed copy stops nothing but the records (certify).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class FillStep {
 public:
  enum class Op {
    Subfolders,     // the fifteen sub-folders, parents first (MKDIR each)
    Clear,          // every file of folder matching mask (DEL_KAT)
    Fonts,          // the fonts of folder, then its files (USUN_FONTY)
    Remove,         // one file (DEL_FILE)
    OldLibraries,   // the seventeen old libraries but natlib.dll, one DEL_FILE each
    Libraries,      // every *.dll of the folder but natlib.dll (DEL_KAT each)
    Templates,      // the kit's txt\ files the folder's txt\ lacks (FCOPY each)
    File,           // one kit file (FCOPY)
    Folder,         // every file of a kit folder matching mask (COPY_KAT)
    LibraryNames,   // every kit file whose name holds ".dll", one FCOPY each
    Advance,        // the progress counter counts n more (LICZNIK_STEP)
    Pause,          // n hundredths of a second
    Certify,        // the kit's wk.dbf as target, over a complete fill only
  };

  static constexpr FillStep subfolders() { return {Op::Subfolders}; }
  static constexpr FillStep clear(std::string_view folder, std::string_view mask = "*.*") {
    return {Op::Clear, folder, {}, mask};
  }
  static constexpr FillStep fonts(std::string_view folder) { return {Op::Fonts, folder}; }
  static constexpr FillStep remove(std::string_view file) { return {Op::Remove, file}; }
  // natlib.dll, by which an upgrade knows a folder of QOR for Windows, is
  // never deleted first: the kit (which always brings it) replaces it in
  // place, so a copy that fails leaves the old one and a folder a retry accepts.
  static constexpr FillStep oldLibraries() { return {Op::OldLibraries}; }
  static constexpr FillStep libraries() { return {Op::Libraries}; }
  static constexpr FillStep templates() { return {Op::Templates}; }
  // The kit's file name into the program folder, as target when one is given.
  static constexpr FillStep file(std::string_view name, std::string_view target = {}) {
    return {Op::File, name, target};
  }
  // The kit's folder into the program folder's folder of the same name, or
  // of target's when one is given.
  static constexpr FillStep folder(std::string_view name, std::string_view mask = "*.*",
                                   std::string_view target = {}) {
    return {Op::Folder, name, target, mask};
  }
  static constexpr FillStep libraryNames() { return {Op::LibraryNames}; }
  static constexpr FillStep advance(int steps) { return {Op::Advance, {}, {}, {}, steps}; }
  static constexpr FillStep pause(int hundredths) { return {Op::Pause, {}, {}, {}, hundredths}; }
  static constexpr FillStep certify(std::string_view target) { return {Op::Certify, {}, target}; }

  Op op;
  std::string_view path, target, mask;
  int n;

 private:
  constexpr FillStep(Op o, std::string_view p = {}, std::string_view t = {}, std::string_view m = {}, int count = 0)
      : op(o), path(p), target(t), mask(m), n(count) {}
};

// One run's fill of the program folder cProgram ("..\" for velmarch), over
// one or more plans.
class ProgramFill {
 public:
  explicit ProgramFill(std::string cProgram) : program_(std::move(cProgram)) {}

  // Carries out the steps in order:
  // - a File copy that does not arrive is failed, named by its target; a file
  //   the kit lacks is failed only where the folder has none: the kit decides
  //   which of its single files a version ships, so where the folder keeps
  //   its old copy the target is a notice (kept()) and fails nothing;
  // - a Folder copy from a kit folder that is missing, or whose COPY_KAT
  //   fails, is failed, named by its target folder and mask; an empty kit
  //   folder is no failure;
  // - LibraryNames and Templates name each target that failed;
  // - a Certify copies the kit's wk.dbf only while nothing has failed
  //   (in this plan or an earlier one): a record certifies every file
  //   before it, so a run that stops half-way never certifies a folder; a
  //   Certify that then fails is failed too, and the ones after it are
  //   passed over.
  // Deletions and the counter report nothing. Runtime errors pass to the caller.
  void run(std::initializer_list<FillStep> plan);

  // A target the caller's own copy failed to fill; it counts as a step's would.
  void failedTo(std::string target) { failed_.push_back(std::move(target)); }

  // The targets that did not receive their file, in the order met.
  const std::vector<std::string>& failed() const { return failed_; }
  // The targets that kept their old copy because the kit lacks the file.
  const std::vector<std::string>& kept() const { return kept_; }
  // Hands them over at the end of the run; no plan runs after it.
  std::vector<std::string> takeFailed() { return std::exchange(failed_, {}); }
  // Every Certify so far wrote its record (false before the first).
  bool certified() const { return certified_; }

 private:
  bool copy(const std::string& source, const std::string& target);
  void step(const FillStep& s);

  std::string program_;
  std::vector<std::string> failed_;
  std::vector<std::string> kept_;
  bool certified_ = false;
};

// The line that tells a target kept its old copy because the kit lacks the
// file, as both programs' closing boxes show it (852): the path, then
// " - brak w zestawie instalacyjnym, pozostał dotychczasowy plik".
std::string keptCopyLine(std::string_view path852);

}  // namespace engine
