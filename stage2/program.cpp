// velmarch's program-file installer: the program folder one folder up gets
// the kit's files, its steps and its registry record. The folder's version
// record is written last, over a complete copy, since it chooses the steps
// of the next run.
#include <algorithm>
#include <initializer_list>
#include <optional>

#include "dialogs/dialogs.h"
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

void removeOldFiles() {
  const std::string program = kProgram;
  engine::USUN_FONTY(program + "czytaj.to\\");
  DEL_KAT(program + "mask\\");
  DEL_KAT(program + "vorlamp\\");
  for (std::string_view lib : engine::oldLibraries()) DEL_FILE(program + std::string(lib));
  for (const char* lib : {"pscript.dll", "w98_pscript.dll"}) DEL_FILE(program + lib);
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
 public:
  ProgramInstall(const std::string& cBase, const std::string& exePath, const std::string& cDbQor)
      : cBase_(cBase), exePath_(exePath), cDbQor_(cDbQor), copies_(stage2::kProgram) {}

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
    for (std::string_view f : engine::programSubfolders()) MKDIR(std::string(stage2::kProgram) + std::string(f));
  }

  // From the first deletion on the old program cannot run again.
  void oldFiles() {
    stage2_detail::pastPointOfNoReturn() = true;
    stage2::libraryWait();
    stage2::removeOldFiles();
    stage2_detail::reach("old files");
  }

  // The kit's files, the program last; DllOk.txt only over complete copies.
  void kitFiles() {
    copies_.add(engine::copyMissingTemplates(stage2::kKit, stage2::kProgram));
    for (std::string_view tool : {"7z.exe", "msxsl.exe", "openssl.exe"}) copies_.file(tool);
    DEL_KAT(stage2::kProgram, "*.dll");
    LICZNIK(1);
    copies_.folder("", "*.dll");
    LICZNIK(1);
    for (std::string_view folder : {"czytaj.to\\", "mask\\", "vorlamp\\"}) copies_.folder(folder);
    LICZNIK(1);
    LICZNIK(1);
    copies_.file("un_qor.exe");
    copies_.file("qor.exe");
    LICZNIK(1);
    completion_ = copies_.failed().empty() && copies_.file("wk.dbf", "DllOk.txt");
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
    if (completion_) result_.stamped = copies_.file("wk.dbf", "wersja.dbf");
    engine::recordNewVersion(stage2::kKit, cBase_);
    if (cProgram_)
      winsvc::REJESTRY(*cProgram_, cBase_, std::string(stage2::kRok), {rt::vars().wersja_qor, rt::vars().wersja_bazy});
    result_.failedCopies = std::move(copies_.failed());
  }

 private:
  const std::string& cBase_;
  const std::string& exePath_;
  const std::string& cDbQor_;
  engine::KitCopies copies_;
  std::string cPrgOld_;
  std::optional<std::string> cProgram_;
  bool completion_ = false;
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
