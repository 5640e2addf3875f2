#include "engine/program_fill.h"

#include "dialogs/dialogs.h"
#include "engine/program_detail.h"
#include "engine/program_folder.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace engine {

using engine_detail::kKit;

namespace {

std::string str(std::string_view s) { return std::string(s); }

// The old libraries the kit no longer brings, deleted one file each in this order.
constexpr std::string_view kOldLibraries[] = {
    "socmapi.dll", "prn3261.dll", "prn3270.dll", "prn3271.dll",  "prn3272.dll",  "prn3274.dll",
    "netlib2.dll", "rxpcre.dll",  "ziplib.dll",  "zlib1.dll",    "natlib.dll",   "pcre.dll",
    "ssleay32.dll", "libeay32.dll", "lfromurl.dll", "fce32.dll", "fce64.dll",
};

// Replaced in place by the kit's copy, never deleted first (FillStep::oldLibraries).
bool replacedInPlace(const std::string& name) { return rt::lower(name) == "natlib.dll"; }

bool kitMustBring(std::string_view name) {
  for (std::string_view f : requiredKitFiles())
    if (rt::lower(std::string(f)) == rt::lower(std::string(name))) return true;
  return false;
}

}  // namespace

void ProgramFill::run(std::initializer_list<FillStep> plan) {
  for (const FillStep& s : plan) step(s);
}

bool ProgramFill::copy(const std::string& source, const std::string& target) {
  if (FCOPY(source, target)) return true;
  failed_.push_back(target);
  return false;
}

void ProgramFill::step(const FillStep& s) {
  using Op = FillStep::Op;
  const std::string kit = kKit;
  switch (s.op) {
    case Op::Subfolders:
      for (std::string_view f : programSubfolders()) MKDIR(program_ + str(f));
      break;
    case Op::Clear:
      DEL_KAT(program_ + str(s.path), str(s.mask));
      break;
    case Op::Fonts:
      USUN_FONTY(program_ + str(s.path));
      break;
    case Op::Remove:
      DEL_FILE(program_ + str(s.path));
      break;
    case Op::OldLibraries:
      for (std::string_view lib : kOldLibraries)
        if (!replacedInPlace(str(lib))) DEL_FILE(program_ + str(lib));
      break;
    case Op::Libraries:
      for (const rt::DirEntry& e : rt::directory(program_ + "*.dll"))
        if (!replacedInPlace(e.name)) DEL_KAT(program_, e.name);
      break;
    case Op::Templates:
      // Plain files only, in listing order; a template the folder has stays
      // (the program-folder steps replace those a version changes).
      for (const rt::DirEntry& e : rt::directory(kit + "txt\\*.*")) {
        const std::string target = program_ + "txt\\" + e.name;
        if (!rt::fileExists(target)) copy(kit + "txt\\" + e.name, target);
      }
      break;
    case Op::File: {
      const std::string source = kit + str(s.path);
      const std::string target = program_ + str(s.target.empty() ? s.path : s.target);
      // The program's own files never stay old beside a new version: a kit
      // without one fails the copy, the folder's copy left as it is.
      if (!rt::fileExists(source) && rt::fileExists(target) && !kitMustBring(s.path))
        kept_.push_back(target);
      else
        copy(source, target);
      break;
    }
    case Op::Folder: {
      const std::string source = kit + str(s.path);
      const std::string target = program_ + str(s.target.empty() ? s.path : s.target);
      if (!rt::folderExists(source) || !COPY_KAT(source, target, str(s.mask))) failed_.push_back(target + str(s.mask));
      break;
    }
    case Op::LibraryNames:
      for (const rt::DirEntry& e : rt::directory(kit + "*.*"))
        if (rt::upper(e.name).find(".DLL") != std::string::npos) copy(kit + e.name, program_ + e.name);
      break;
    case Op::Advance:
      LICZNIK_STEP(s.n);
      break;
    case Op::Pause:
      rt::clock().pause(s.n);
      break;
    case Op::Certify:
      // A record missed stays in failed_ (itself, or what kept it back), so
      // the records after it are passed over too.
      certified_ = failed_.empty() && copy(kit + "wk.dbf", program_ + str(s.target));
      break;
  }
}

std::string keptCopyLine(std::string_view path852) {
  return std::string(path852) + std::string(" - brak w zestawie instalacyjnym, pozostał dotychczasowy plik"_852);
}

}  // namespace engine
