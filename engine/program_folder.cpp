#include "engine/program_folder.h"

#include "dialogs/dialogs.h"
#include "engine/program_detail.h"
#include "engine/program_fill.h"
#include "engine/program_steps.h"
#include "platform/rt/chain.h"
#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/system.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace engine {

using engine_detail::kKit;
using engine_detail::putText;

namespace {

constexpr std::string_view kHeading = "Instalacja nowej wersji programu";

// A 1250 file name in lower case, through 852 where the Polish letters pair up.
std::string lowerName(const std::string& ansiName) { return rt::oemToAnsi(rt::lower(rt::ansiToOem(ansiName))); }

std::vector<std::string> fontFiles(const std::string& cDir) {
  std::vector<std::string> names;
  for (const rt::DirEntry& e : rt::directory(cDir + "*.ttf")) names.push_back(e.name);
  return names;
}

void unregister(const std::string& cDir, const std::vector<std::string>& names) {
  for (const std::string& n : names) rt::fonts().removeFontResource(cDir + lowerName(n));
}

// The field of that name when it has that type, else 0.
int fieldOfType(db::WorkArea& a, std::string_view name, char type) {
  const int pos = a.fieldPos(name);
  return pos > 0 && a.structure()[static_cast<std::size_t>(pos - 1)].type == type ? pos : 0;
}

void writeStamp(db::WorkArea& a, const std::string& cVersion) {
  const rt::Date today = rt::clock().today();
  const std::string time = rt::clock().timeOfDay();
  auto date = [&](std::string_view field, rt::Date d) {
    if (const int pos = fieldOfType(a, field, 'D')) a.put(pos, rt::Value(d));
  };
  auto text = [&](std::string_view field, std::string_view t) {
    if (const int pos = fieldOfType(a, field, 'C')) putText(a, pos, t);
  };
  date("nv_d_check", today);
  text("nv_t_check", time);
  text("nv_r_check", "Zainstalowano: " + cVersion);
  date("nv_d_down0", rt::Date{});
  text("nv_t_down0", "");
  date("nv_d_down1", rt::Date{});
  text("nv_t_down1", "");
}

void showProgress(gui::Window* oParent, gui::Dialog*& oDlg, gui::Window*& oProgress) {
  if (!oDlg)
    PREPARE_INS(oParent, oDlg, oProgress, std::string(kHeading));
  else
    OPISY(oProgress, kHeading, "?", "?");
}

}  // namespace

const std::vector<std::string_view>& programSubfolders() {
  static const std::vector<std::string_view> folders = {
      "czytaj.to", "export",  "export\\zus", "export\\edek", "export\\crm", "export\\gus", "export\\nfz", "mask",
      "vorlamp",   "install", "setings",     "temp",         "temp\\arch",  "txt",         "dek",
  };
  return folders;
}

const std::vector<std::string_view>& mailLogs() {
  static const std::vector<std::string_view> logs = {
      "temp\\mail_test.txt", "temp\\mail_test.log0", "temp\\mail_test.log1", "temp\\mail_send.log0",
      "temp\\mail_send.log1",
  };
  return logs;
}

const std::vector<std::string_view>& requiredKitFiles() {
  static const std::vector<std::string_view> files = {"qor.exe", "un_qor.exe", "natlib.dll"};
  return files;
}

std::vector<std::string> missingKitFiles(const std::string& cKit) {
  std::vector<std::string> missing;
  for (std::string_view f : requiredKitFiles())
    if (!rt::fileExists(cKit + std::string(f))) missing.emplace_back(f);
  return missing;
}

std::string kitLacksText(const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  std::string names = missing[0];
  for (std::size_t i = 1; i < missing.size(); ++i) names += (i + 1 == missing.size() ? " i " : ", ") + missing[i];
  const std::string lead = missing.size() == 1 ? std::string("Zestaw instalacyjny nie zawiera pliku ")
                                                : std::string("Zestaw instalacyjny nie zawiera plików "_852);
  return lead + names;
}

void USUN_FONTY(const std::string& cDir) {
  std::vector<std::string> fonts = fontFiles(cDir);
  if (fonts.empty()) return;
  unregister(cDir, fonts);
  DEL_KAT(cDir, "*.*");
  // A font Windows still held survives the deletion: once more, each alone.
  fonts = fontFiles(cDir);
  unregister(cDir, fonts);
  for (const std::string& n : fonts) DEL_FILE(cDir + n);
}

void DATA_AKTUALIZACJI(const std::string& cBaza, const std::string& cVersion) {
  if (!S_OTWORZ(cBaza + "public\\", "pub_dat.dbf", "pdat")) return;
  db::WorkArea& pdat = *db::find("pdat");
  if (!pdat.eof() && REK_LOCK(10)) {
    writeStamp(pdat, cVersion);
    pdat.unlock();
  }
  ZAMKNIJ("pdat");
}

std::optional<std::string> kitProgramVersion(const std::string& cKit) {
  if (!OTWORZ(cKit, "wb.dbf", "wb")) return std::nullopt;
  db::WorkArea& wb = *db::find("wb");
  std::optional<std::string> version;
  if (const int qor = fieldOfType(wb, "qor", 'C'); qor > 0 && !wb.eof()) {
    const std::string v = rt::allTrim(wb.get(qor).text());
    if (!v.empty()) version = v;
  }
  ZAMKNIJ("wb");
  return version;
}

bool raiseDatabaseVersion(const std::string& cBaza, const std::string& cNew) {
  if (!S_OTWORZ(cBaza, "wersja.dbf", "wb")) return false;
  db::WorkArea& wb = *db::find("wb");
  bool raised = false;
  const int qor = fieldOfType(wb, "qor", 'C');
  if (qor > 0 && !wb.eof() && engine_detail::versionBelow(wb.get(qor).text(), cNew) && REK_LOCK()) {
    putText(wb, qor, cNew);
    wb.unlock();
    raised = true;
  }
  ZAMKNIJ("wb");
  return raised;
}

void recordNewVersion(const std::string& cKit, const std::string& cBaza) {
  const std::optional<std::string> cNew = kitProgramVersion(cKit);
  if (!cNew) return;
  raiseDatabaseVersion(cBaza, *cNew);
  DATA_AKTUALIZACJI(cBaza, *cNew);
}

void eraseMailLogs(const std::string& cProgram) {
  for (std::string_view log : mailLogs()) rt::fileErase(cProgram + std::string(log));
}

namespace {

// WIN2WIN as a chain of parts (kProgramFolderInstall below); every part goes
// on, and the exit hands over what arrived.
class ProgramFolderInstall {
  using S = FillStep;

 public:
  ProgramFolderInstall(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                       gui::Dialog*& oDlg, gui::Window*& oProgress, const std::string& cOldProgramVersion,
                       const std::string& cOldDatabaseVersion)
      : oParent_(oParent), cProgram_(cProgram), cBaza_(cBaza), oDlg_(oDlg), oProgress_(oProgress),
        cOldProgram_(cOldProgramVersion), cOldDatabase_(cOldDatabaseVersion), fill_(cProgram) {}

  // Reads: oDlg. Writes: the progress window (built over oParent when the
  // caller has none) with its counter restarted at 37 steps.
  rt::Next progressWindow() {
    showProgress(oParent_, oDlg_, oProgress_);
    LICZNIK_RESTART(37, "Kopiowanie plików programu..."_852);
    return rt::Next::Go;
  }

  // Reads: the kit's files. Writes: the program folder's fifteen folders,
  // the old files removed, the kit's files copied (fill_).
  rt::Next fill() {
    fill_.run({
        S::subfolders(),
        // The masks, forms, product libraries, fonts, executables and old
        // libraries the kit replaces.
        S::clear("mask\\"), S::clear("vorlamp\\"), S::clear("", "qor_*.dll"), S::fonts("czytaj.to\\"),
        // qor.exe is replaced in place by its copy below, never deleted first:
        // a copy that fails leaves the old program to start.
        S::remove("czytaj.to\\zmiany.chm"), S::remove("openssl.exe"), S::remove("un_qor.exe"),
        S::oldLibraries(),
        S::templates(), S::file("7z.exe"), S::file("msxsl.exe"), S::file("openssl.exe"),
        S::libraries(), S::advance(10), S::pause(20),
        S::folder("", "*.dll"), S::folder("czytaj.to\\"), S::advance(1), S::folder("vorlamp\\"), S::advance(1),
        S::folder("mask\\"), S::advance(1), S::advance(10),
        S::file("qor.exe"), S::file("un_qor.exe"), S::advance(11),
    });
    return rt::Next::Go;
  }

  // Reads: the folder's and the database's versions as they were before the
  // run, the database's marker. Writes: the mail logs erased, each step's
  // halves above their own record, the marker removed once they ran.
  rt::Next steps() {
    eraseMailLogs(cProgram_);
    markerDamaged_ = !runInstallationSteps(cOldProgram_, cOldDatabase_, cProgram_, cBaza_);
    return rt::Next::Go;
  }

  // Reads: the kit's wk.dbf and wb.dbf. Writes: the folder's wersja.dbf and
  // DllOk.txt, which certify every file above, last and only over a complete
  // copy; the database's qor raised and pub_dat.dbf stamped.
  rt::Next records() {
    fill_.run({S::certify("wersja.dbf"), S::certify("DllOk.txt"), S::advance(10)});
    recordNewVersion(kKit, cBaza_);
    return rt::Next::Go;
  }

  // The run's one way out: what arrived.
  Win2WinResult exit() {
    Win2WinResult result{fill_.failed(), fill_.kept(), fill_.certified(), markerDamaged_};
    return result;
  }

 private:
  gui::Window* oParent_;
  const std::string& cProgram_;
  const std::string& cBaza_;
  gui::Dialog*& oDlg_;
  gui::Window*& oProgress_;
  const std::string& cOldProgram_;
  const std::string& cOldDatabase_;
  ProgramFill fill_;
  bool markerDamaged_ = false;
};

using P = ProgramFolderInstall;
constexpr rt::Part<P> kProgramFolderInstall[] = {
    {"progress window", &P::progressWindow}, {"fill", &P::fill}, {"steps", &P::steps}, {"records", &P::records}};

}  // namespace

Win2WinResult WIN2WIN(gui::Window* oParent, const std::string& cProgram, const std::string& cBaza,
                      gui::Dialog*& oDlg, gui::Window*& oProgress, const std::string& cOldProgramVersion,
                      const std::string& cOldDatabaseVersion) {
  ProgramFolderInstall install(oParent, cProgram, cBaza, oDlg, oProgress, cOldProgramVersion, cOldDatabaseVersion);
  rt::runParts(install, kProgramFolderInstall);
  return install.exit();
}

}  // namespace engine
