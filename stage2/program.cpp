// velmarch's program-file installer: the program folder one folder up gets
// the kit's files, its steps and its registry record. The folder's version
// record is written last, over a complete copy, since it chooses the steps
// of the next run.
#include <algorithm>
#include <optional>

#include "dialogs/dialogs.h"
#include "engine/program_fill.h"
#include "engine/program_folder.h"
#include "engine/program_steps.h"
#include "platform/rt/chain.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "stage2/testing.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;

namespace stage2 {

namespace {

constexpr const char* kKit = ".\\";
constexpr const char* kProgram = "..\\";

constexpr std::size_t kListedNames = 20;
constexpr int kLowTonesFrom = 3;
constexpr int kLastPass = 11;

// The program version the program folder records, "" when its record does
// not open or has no such field.
std::string recordedProgramVersion() {
  if (!OTWORZ(kProgram, "wersja.dbf", "wer")) return {};
  std::string version;
  if (db::area().fieldPos("qor") > 0 && !db::area().eof()) version = rt::trimRight(db::area().get("qor").text());
  ZAMKNIJ("wer");
  return version;
}

// velmarch's program-file installation as a chain of parts (kProgramInstall
// below); every part goes on, and the exit hands over what arrived.
class ProgramInstall {
  using S = engine::FillStep;

 public:
  ProgramInstall(const std::string& cBase, const std::string& exePath, const std::string& cDbQor)
      : cBase_(cBase), exePath_(exePath), cDbQor_(cDbQor), fill_(kProgram) {}

  // Reads: ..\wersja.dbf. Writes: cPrgOld_, the counter, every folder the
  // copies go into (a missing one would fail them on every run).
  rt::Next prepare() {
    LICZNIK_RESTART(4, "Kopiowanie plików programu..."_852);
    cPrgOld_ = recordedProgramVersion();
    fill_.run({S::subfolders()});
    return rt::Next::Go;
  }

  // Reads: the program folder. Writes: the product's libraries waited for,
  // the old fonts, masks, forms and libraries removed; the point of no
  // return: from the first deletion on the old program cannot run again.
  rt::Next oldFiles() {
    stage2_detail::pastPointOfNoReturn() = true;
    libraryWait();
    fill_.run({
        S::fonts("czytaj.to\\"), S::clear("mask\\"), S::clear("vorlamp\\"),
        S::oldLibraries(), S::remove("pscript.dll"), S::remove("w98_pscript.dll"),
    });
    return rt::Next::Go;
  }

  // Reads: the kit's files. Writes: the templates the folder lacks, the
  // tools, libraries, czytaj.to\, mask\, vorlamp\, the program last;
  // DllOk.txt only over complete copies (fill_).
  rt::Next kitFiles() {
    fill_.run({
        S::templates(), S::file("7z.exe"), S::file("msxsl.exe"), S::file("openssl.exe"),
        S::libraries(), S::advance(1),
        S::folder("", "*.dll"), S::advance(1),
        S::folder("czytaj.to\\"), S::folder("mask\\"), S::folder("vorlamp\\"), S::advance(1), S::advance(1),
        S::file("un_qor.exe"), S::file("qor.exe"), S::advance(1),
        S::certify("DllOk.txt"),
    });
    return rt::Next::Go;
  }

  // Reads: velmarch's own path, cPrgOld_, cDbQor_, the database's marker.
  // Writes: cProgram_ (the folder velmarch runs from, when it can be told),
  // its mail logs erased and the program-folder steps run there, each half
  // above its own record; the marker removed once they ran.
  rt::Next programSteps() {
    cProgram_ = programFolderOf(exePath_, rt::currentFolder());
    result_.folderUnknown = !cProgram_;
    if (!cProgram_) return rt::Next::Go;
    engine::eraseMailLogs(*cProgram_);
    result_.markerDamaged = !engine::runInstallationSteps(cPrgOld_, cDbQor_, *cProgram_, cBase_);
    return rt::Next::Go;
  }

  // Reads: the kit's wk.dbf and wb.dbf. Writes: ..\wersja.dbf (the record
  // that chose the steps names the new version only after them, over a
  // complete copy), the database's record of the program and pub_dat.dbf,
  // the installation record in the registry.
  rt::Next records() {
    fill_.run({S::certify("wersja.dbf")});
    result_.stamped = fill_.certified();
    engine::recordNewVersion(kKit, cBase_);
    if (cProgram_)
      winsvc::REJESTRY(*cProgram_, cBase_, std::string(kRok), {rt::vars().wersja_qor, rt::vars().wersja_bazy});
    // The kept copies named in the program folder's own path, as the user knows it.
    for (const std::string& kept : fill_.kept())
      result_.keptCopies.push_back(cProgram_ && kept.starts_with(kProgram) ? *cProgram_ + kept.substr(3) : kept);
    result_.failedCopies = fill_.takeFailed();
    return rt::Next::Go;
  }

  // The run's one way out: what arrived.
  InstalujPrgResult exit() { return std::move(result_); }

 private:
  const std::string& cBase_;
  const std::string& exePath_;
  const std::string& cDbQor_;
  engine::ProgramFill fill_;
  std::string cPrgOld_;
  std::optional<std::string> cProgram_;
  InstalujPrgResult result_;
};

using P = ProgramInstall;
constexpr rt::Part<P> kProgramInstall[] = {
    {"folders", &P::prepare},            {"old files", &P::oldFiles}, {"kit files", &P::kitFiles},
    {"program steps", &P::programSteps}, {"records", &P::records},
};

// The installation with exePath as velmarch's own path.
InstalujPrgResult installProgram(const std::string& cBase, const std::string& exePath, const std::string& cDbQor) {
  ProgramInstall install(cBase, exePath, cDbQor);
  rt::runParts(install, kProgramInstall);
  return install.exit();
}

}  // namespace

void libraryWait() {
  for (int pass = 0;;) {
    DEL_KAT(kProgram, "Qor_*.dll");
    const std::vector<rt::DirEntry> listed = rt::directory(std::string(kProgram) + "qor*.dll");
    if (listed.empty()) return;
    rt::clock().pause(20);
    ++pass;
    for (std::size_t i = 0; i < std::min(listed.size(), kListedNames); ++i)
      rt::clearAttributes(std::string(kProgram) + listed[i].name, true);
    if (pass >= kLastPass) {
      rt::tone(5000, 1);
      return;
    }
    if (pass >= kLowTonesFrom) rt::tone(200, 1);
  }
}

InstalujPrgResult INSTALUJ_PRG(const std::string& cBase, const std::string& cDbQor) {
  return installProgram(cBase, stage2_detail::ownPath(), cDbQor);
}

}  // namespace stage2

namespace stage2_testing {

stage2::InstalujPrgResult installProgramFiles(const std::string& cBase, const std::string& exePath,
                                              const std::string& cDbQor) {
  return stage2::installProgram(cBase, exePath, cDbQor);
}

}  // namespace stage2_testing
