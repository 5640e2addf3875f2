// The checks a run passes before it changes anything of the installation:
// the three version records, the order of the versions, the kit's program
// files against its own archive, and the program folder velmarch runs in.
#include <cstdint>

#include "engine/database.h"
#include "engine/program_folder.h"
#include "engine/refusals.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "platform/table/table.h"
#include "platform/zip/zip.h"
#include "stage2/internal.h"
#include "stage2/stage2.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace stage2 {

namespace {

std::string stopped(std::string_view first852) { return stage2_detail::lines({first852, "Instalacja przerwana!"}); }

std::string openFailed(std::string_view file852) {
  return stopped(std::string("Błąd otwarcia pliku "_852) + std::string(file852));
}

// A character field of the selected table's first record, trailing blanks off.
std::string field(std::string_view name) { return rt::trimRight(db::area().get(name).text()); }

// The kit's files velmarch installs into the program folder's root.
bool isProgramFile(const std::string& name1250) {
  const std::string n = rt::lower(rt::ansiToOem(name1250));
  for (std::string_view exe : {"qor.exe", "un_qor.exe", "7z.exe", "msxsl.exe", "openssl.exe"})
    if (n == exe) return true;
  return n.size() > 4 && n.compare(n.size() - 4, 4, ".dll") == 0;
}

// The folder a path ending in "\" lies in, ending in "\"; "" for a root.
std::string parentOf(std::string_view folder) {
  std::string_view f = folder;
  if (!f.empty() && f.back() == '\\') f.remove_suffix(1);
  const std::size_t slash = f.find_last_of('\\');
  return slash == std::string_view::npos ? std::string() : std::string(f.substr(0, slash + 1));
}

}  // namespace

bool Versions::databaseNeedsWork() const { return cDbOld < cDbNew || (cDbOld == cDbNew && !dbFinished); }

namespace {

// A record that did not open: its cause when it shows one, else the
// refusal "Błąd otwarcia pliku " + file.
std::string recordFailed(const std::string& path1250, const std::string& file852, bool exclusive) {
  const TableFault fault = TABLE_FAULT(path1250, true, exclusive);
  const std::string cause = fault == TableFault::kMissing ? std::string() : engine::tableFaultText(fault, file852);
  return cause.empty() ? openFailed(file852) : stopped(cause);
}

// What the database's upgrade takes before its first change: a folder that
// may be written, its firm list and its lock table. "" when they are there.
std::string upgradeProblem(const std::string& cBase) {
  const std::string base852 = rt::ansiToOem(cBase);
  if (!rt::folderWritable(cBase))
    return stopped(std::string("Brak uprawnień do zapisu w katalogu bazy danych "_852) + base852);
  const TableFault firms = TABLE_FAULT(cBase + "install.dbf", true);
  if (firms == TableFault::kMissing || firms == TableFault::kEmpty || firms == TableFault::kDamaged)
    return stopped(rt::strTran(engine::noFirmListText(), ";", stage2_detail::kCrLf));
  if (firms != TableFault::kNone) return stopped(engine::tableFaultText(firms, base852 + "install.dbf"));
  // Held elsewhere is somebody working with the database: the lock asks.
  const TableFault lock = TABLE_FAULT(cBase + "str\\nazwy.dbf", true);
  if (lock == TableFault::kMissing || lock == TableFault::kEmpty || lock == TableFault::kDamaged ||
      lock == TableFault::kWriteDenied)
    return stopped(engine::tableFaultText(lock, base852 + "str\\nazwy.dbf"));
  return {};
}

}  // namespace

std::string versionChecks(const std::string& cBase, Versions& v) {
  engine::KitRecords kit;
  if (const std::optional<engine::KitRecordProblem> p = engine::readKitRecords(".\\", kit)) {
    // A kit record that is there but does not open keeps its own text.
    if (p->file == "wk.dbf" && (p->fault == TableFault::kMissing || p->fault == TableFault::kOther))
      return stopped("Błąd otwarcia pliku .\\wk.dbf."_852);
    return stopped(p->text);
  }
  v.cPrgNew = kit.wk.qor;
  v.cDbNew = kit.wk.baza;
  rt::vars().wersja_qor = v.cPrgNew;
  rt::vars().wersja_bazy = v.cDbNew;
  // The database is stamped with wb.dbf after an upgrade to wk.dbf's version.
  if (kit.wb.baza != kit.wk.baza)
    return stopped(std::string("Wersja bazy w pliku wb.dbf ("_852) + kit.wb.baza + std::string(") różni się od wersji w pliku wk.dbf ("_852) +
                   kit.wk.baza + ") zestawu instalacyjnego");

  const std::string base852 = rt::ansiToOem(cBase);
  if (!S_OTWORZ(cBase, "wersja.dbf", "wer")) return recordFailed(cBase + "wersja.dbf", base852 + "wersja.dbf", false);
  // A program folder's record has no ok: the switch names no database.
  if (db::area().fieldPos("ok") == 0) {
    ZAMKNIJ("wer");
    return stage2_detail::lines({"Przełącznik /B wskazuje katalog " + base852 + std::string(", w którym nie ma bazy danych QOR."_852),
                                 stage2_detail::kBaseSwitchForm, "Instalacja przerwana!"});
  }
  v.cDbOld = field("baza");
  v.dbFinished = db::area().get("ok").text() == "T";
  if (db::area().fieldPos("qor") > 0) v.cDbQor = field("qor");
  ZAMKNIJ("wer");

  if (!OTWORZ("..\\", "wersja.dbf", "wer")) return recordFailed("..\\wersja.dbf", "..\\wersja.dbf", true);
  v.cPrgOld = field("qor");
  ZAMKNIJ("wer");

  if (v.cPrgNew < v.cPrgOld)
    return stage2_detail::lines({std::string("Masz już zainstalowaną wersję "_852) + v.cPrgOld,
                                 std::string("Próba zainstalowania starszej wersji "_852) + v.cPrgNew});
  // The kit's program would run on a database it does not know.
  if (v.cDbOld > v.cDbNew)
    return stage2_detail::lines({"Bieżąca wersja Bazy jest większa od wymaganej przez program"_852,
                                 "Zainstaluj nowszą wersję programu!"_852, "minimum " + v.cDbQor});
  // The installer deletes the folder's program and library before it copies
  // the kit's: a kit without one would leave the folder without it.
  if (const std::vector<std::string> missing = engine::missingKitFiles(".\\"); !missing.empty())
    return stopped(engine::kitLacksText(missing));
  if (std::optional<std::string> problem = kitArchiveProblem(v.cPrgNew)) return *problem;
  if (v.databaseNeedsWork()) return upgradeProblem(cBase);
  return {};
}

std::optional<std::string> kitArchiveProblem(const std::string& cPrgNew) {
  const std::string archive = ".\\" + cPrgNew + ".zip";
  if (!rt::fileExists(archive)) return std::nullopt;
  const std::string archive852 = rt::ansiToOem(cPrgNew) + ".zip";
  zip::ZIPLIBZIP z;
  // The kit's archive is read as it came, never repaired.
  z.oncorruption = [](zip::ZIPLIBZIP&) { return false; };
  if (!z.open(archive, zip::kModeRead))
    return stopped(std::string("Nie można odczytać archiwum "_852) + archive852 + " zestawu instalacyjnego.");
  for (const zip::Entry& e : z.entries()) {
    const std::string name = e.path1250();
    if (e.isFolder() || name.find('\\') != std::string::npos || !isProgramFile(name)) continue;
    const std::string file = ".\\" + name;
    const std::string name852 = rt::ansiToOem(name);
    if (!rt::fileExists(file))
      return stopped("Brak pliku " + name852 + " zestawu instalacyjnego (jest w archiwum " + archive852 + ").");
    const std::optional<std::uint32_t> crc = zip::fileCrc32(file);
    if (rt::fileSize(file) != static_cast<std::int64_t>(e.size) || !crc || *crc != e.crc32)
      return stopped("Plik " + name852 + std::string(" zestawu instalacyjnego różni się od zapisanego w archiwum "_852) +
                     archive852 + ".");
  }
  z.close();
  return std::nullopt;
}

std::optional<std::string> programFolderOf(std::string_view exePath, std::string_view kitFolder) {
  const std::size_t slash = exePath.find_last_of('\\');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string own = parentOf(exePath.substr(0, slash + 1));
  // Short and long names, letter case and a mapped drive for its share all
  // name the same folder.
  if (own.empty() || !rt::sameFolder(own, parentOf(kitFolder))) return std::nullopt;
  std::string folder = rt::longPath(own);
  folder = rt::withBackslash(folder);
  return rt::oemToAnsi(rt::lower(rt::ansiToOem(folder)));
}

}  // namespace stage2
