// velmarch's program-file installer: the program folder one folder up gets
// the kit's files, its steps and its registry record. The folder's version
// record is written last, over a complete copy, since it chooses the steps
// of the next run.
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "dialogs/dialogs.h"
#include "engine/program_fill.h"
#include "engine/program_folder.h"
#include "engine/program_steps.h"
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

InstalujPrgResult INSTALUJ_PRG(std::string&, const std::string&, const std::string& cBase, const std::string& cDbQor) {
  return stage2_testing::installProgramFiles(cBase, stage2_detail::ownPath(), cDbQor);
}

}  // namespace stage2

namespace stage2_testing {

namespace {

// velmarch's program-file installation as its parts in order.
class ProgramInstall {
  using S = engine::FillStep;

 public:
  ProgramInstall(const std::string& cBase, const std::string& exePath, const std::string& cDbQor)
      : cBase_(cBase), exePath_(exePath), cDbQor_(cDbQor), fill_(stage2::kProgram) {}

  using Part = void (ProgramInstall::*)();
  stage2::InstalujPrgResult run(std::initializer_list<Part> parts) {
    for (Part part : parts) (this->*part)();
    return std::move(result_);
  }

  // The version the program folder records, and every folder the copies go
  // into: a missing one would fail them on every run.
  void prepare() {
    LICZNIK("NEW", 4, "Kopiowanie plików programu..."_852);
    cPrgOld_ = stage2::recordedProgramVersion();
    fill_.run({S::subfolders()});
  }

  // From the first deletion on the old program cannot run again.
  void oldFiles() {
    stage2_detail::pastPointOfNoReturn() = true;
    stage2::libraryWait();
    fill_.run({
        S::fonts("czytaj.to\\"), S::clear("mask\\"), S::clear("vorlamp\\"),
        S::oldLibraries(), S::remove("pscript.dll"), S::remove("w98_pscript.dll"),
    });
    stage2_detail::reach("old files");
  }

  // The kit's files, the program last; DllOk.txt only over complete copies.
  void kitFiles() {
    fill_.run({
        S::templates(), S::file("7z.exe"), S::file("msxsl.exe"), S::file("openssl.exe"),
        S::clear("", "*.dll"), S::advance(1),
        S::folder("", "*.dll"), S::advance(1),
        S::folder("czytaj.to\\"), S::folder("mask\\"), S::folder("vorlamp\\"), S::advance(1), S::advance(1),
        S::file("un_qor.exe"), S::file("qor.exe"), S::advance(1),
        S::certify("DllOk.txt"),
    });
  }

  // The program-folder steps, in the folder velmarch runs from.
  void programSteps() {
    cProgram_ = stage2::programFolderOf(exePath_, rt::currentFolder());
    result_.folderUnknown = !cProgram_;
    if (!cProgram_) return;
    engine::eraseMailLogs(*cProgram_);
    engine::runProgramSteps(cPrgOld_, cDbQor_, *cProgram_, cBase_);
  }

  // The record that chose the steps names the new version only after them;
  // then the database's record of the program and the installation record.
  void records() {
    fill_.run({S::certify("wersja.dbf")});
    result_.stamped = fill_.certified();
    engine::recordNewVersion(stage2::kKit, cBase_);
    if (cProgram_)
      winsvc::REJESTRY(*cProgram_, cBase_, std::string(stage2::kRok), {rt::vars().wersja_qor, rt::vars().wersja_bazy});
    result_.failedCopies = fill_.takeFailed();
  }

 private:
  const std::string& cBase_;
  const std::string& exePath_;
  const std::string& cDbQor_;
  engine::ProgramFill fill_;
  std::string cPrgOld_;
  std::optional<std::string> cProgram_;
  stage2::InstalujPrgResult result_;
};

}  // namespace

stage2::InstalujPrgResult installProgramFiles(const std::string& cBase, const std::string& exePath,
                                              const std::string& cDbQor) {
  using P = ProgramInstall;
  return ProgramInstall(cBase, exePath, cDbQor)
      .run({&P::prepare, &P::oldFiles, &P::kitFiles, &P::programSteps, &P::records});
}

}  // namespace stage2_testing
