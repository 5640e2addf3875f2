// The installation kit kept as one ZIP archive in the database folder's
// install\ folder, named after the kit's program version.
#include "dialogs/dialogs.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "setup/setup.h"
#include "storage/storage.h"

using namespace rt::literals;

namespace setup {

namespace {

// The add-cancel and extract-cancel answers: never stop.
int ZIPADDBREAK() { return 0; }
bool ZIPEXTBREAK() { return false; }

void setCallbacks(zip::ZIPLIBZIP& archive) {
  archive.checkevents = [] { return false; };
  archive.CancelAdd = [](const std::string&, std::int64_t, std::int64_t) { return ZIPADDBREAK(); };
  archive.CancelExtract = [](const std::string&, const std::string&, std::int64_t, std::int64_t) {
    return ZIPEXTBREAK();
  };
  archive.oncorruption = [](zip::ZIPLIBZIP& a) { return ZIPBLEDY(a); };
}

// The mask's folder part as spelled: up to and including its last "\".
std::string folderPart(const std::string& mask) {
  const auto slash = mask.find_last_of('\\');
  return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

}  // namespace

const std::vector<std::string>& kitMasks() {
  static const std::vector<std::string> masks{
      ".\\*.DBF",     ".\\czytaj.to\\*.*", ".\\VORLAMP\\*.*", ".\\MASK\\*.*",  ".\\*.DLL",     ".\\qor.exe",
      ".\\un_qor.exe", ".\\velmarch.exe",  ".\\7z.exe",       ".\\openssl.exe", ".\\msxsl.exe", ".\\PUBLIC\\*.*",
      ".\\STR\\*.*",  ".\\TXT\\*.*",       ".\\W001\\*.*",    ".\\XML\\*.*"};
  return masks;
}

std::string kitArchivePath(const std::string& cBaza) { return cBaza + "install\\" + rt::vars().wersja_p + ".zip"; }

bool ZIPBLEDY(zip::ZIPLIBZIP& archive) { return archive.fix(); }

void PAKUJ_DO_ZIPA(const std::string& cBaza) {
  const std::string archive = kitArchivePath(cBaza);
  if (rt::fileExists(archive)) return;
  MAKEDIR(cBaza + "install");
  // Older kits go only once this one is saved: a failed packing keeps them.
  if (!MAKEZIP(archive, kitMasks())) return;
  DEL_KAT(cBaza + "install\\", "*.*", "," + rt::upper(rt::ansiToOem(rt::nameOf(archive))) + ",");
}

bool MAKEZIP(const std::string& cArchive, const std::vector<std::string>& aMasks,
             const std::optional<std::string>& cTag) {
  const std::string tag = cTag.value_or("Tarvolex-NB");
  std::vector<std::string> files;
  for (const std::string& mask : aMasks) {
    const std::vector<rt::DirEntry> listed = rt::directory(mask);
    if (listed.empty()) continue;
    const std::string folder = folderPart(mask);
    for (const rt::DirEntry& e : listed) files.push_back(folder + e.name);
  }
  if (files.empty()) return false;

  zip::ZIPLIBZIP archive;
  setCallbacks(archive);
  if (!archive.open(cArchive, zip::kModeCreate)) {
    archive.close();
    return false;
  }
  LICZNIK_RESTART(static_cast<double>(files.size()), "Przygotowanie pliku ZIP..."_852);
  int result = 0;
  for (const std::string& file : files) {
    LICZNIK_STEP();
    result = archive.addfile(file);
    if (result != 0) break;
  }
  if (result != 0) {
    archive.close();
    return false;
  }
  // A save that fails keeps nothing under the archive's name (the layer
  // writes beside it), and the next installation tries again.
  const bool saved = archive.save("QOR" + tag);
  archive.close();
  return saved;
}

std::string ZIPMETRYKA(const std::string& cArchive) {
  if (!rt::fileExists(cArchive)) return "";
  zip::ZIPLIBZIP archive;
  setCallbacks(archive);
  if (!archive.open(cArchive, zip::kModeRead)) {
    archive.close();
    return "";
  }
  std::string comment = archive.fileComment();
  archive.close();
  return comment;
}

}  // namespace setup
