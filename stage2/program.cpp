// velmarch's program-file installer: the program folder one folder up gets
// the kit's files, its steps and its registry record. The folder's version
// record is written last, over a complete copy, since it chooses the steps
// of the next run.
#include <algorithm>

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

InstalujPrgResult INSTALUJ_PRG(std::string&, const std::string&, const std::string& cBase) {
  return stage2_testing::installProgramFiles(cBase, stage2_detail::ownPath());
}

}  // namespace stage2

namespace stage2_testing {

stage2::InstalujPrgResult installProgramFiles(const std::string& cBase, const std::string& exePath) {
  using namespace stage2;
  LICZNIK("NEW", 4, "Kopiowanie plików programu..."_852);
  const std::string cPrgOld = recordedProgramVersion();

  // From the first deletion on the old program cannot run again.
  stage2_detail::pastPointOfNoReturn() = true;
  libraryWait();
  removeOldFiles();
  stage2_detail::reach("old files");

  engine::KitCopies copies(kProgram);
  copies.add(engine::copyMissingTemplates(kKit, kProgram));
  for (std::string_view tool : {"7z.exe", "msxsl.exe", "openssl.exe"}) copies.file(tool);
  DEL_KAT(kProgram, "*.dll");
  LICZNIK(1);
  copies.folder("", "*.dll");
  LICZNIK(1);
  for (std::string_view folder : {"czytaj.to\\", "mask\\", "vorlamp\\"}) copies.folder(folder);
  LICZNIK(1);
  LICZNIK(1);
  copies.file("un_qor.exe");
  copies.file("qor.exe");
  LICZNIK(1);

  InstalujPrgResult result;
  const bool allCopied = copies.failed().empty();
  const bool completion = allCopied && copies.file("wk.dbf", "DllOk.txt");

  const std::optional<std::string> cProgram = programFolderOf(exePath, rt::currentFolder());
  result.folderUnknown = !cProgram;
  if (cProgram) {
    engine::eraseMailLogs(*cProgram);
    engine::runProgramSteps(cPrgOld, *cProgram, cBase);
  }
  // The record that chose the steps names the new version only after them.
  if (completion) result.stamped = copies.file("wk.dbf", "wersja.dbf");
  engine::recordNewVersion(kKit, cBase);
  if (cProgram) winsvc::REJESTRY(*cProgram, cBase, std::string(kRok), {rt::vars().wersja_qor, rt::vars().wersja_bazy});
  result.failedCopies = std::move(copies.failed());
  return result;
}

}  // namespace stage2_testing
