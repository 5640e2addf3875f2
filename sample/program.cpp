/*
 * Writes the two program sides of a generated installation: the kit and an older installed folder.
 * Each side first builds a list of relative paths, partly from the template, log and erasure lists
 * of the engine's steps, so the files follow the steps when those change. writeFiles then puts a
 * text or a copy of the font at each path, and the version and settings tables come last. The
 * kit's recipe can strike files from its list before anything is written.
 */
#include "sample/program.h"

#include <algorithm>

#include "engine/program_folder.h"
#include "engine/program_steps.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "sample/internal.h"
#include "sample/sample.h"
#include "storage/storage.h"

namespace sample {

namespace {

// Must be spelled exactly as in kitProgramFiles, since writeFiles compares with case; otherwise
// the font would be written as a text. kOldFont is tied to programFolderFiles in the same way.
constexpr std::string_view kFont = "czytaj.to\\QorSans.ttf";
constexpr std::string_view kOldFont = "czytaj.to\\old.ttf";

// A file in its folder, the folders made first.
void writeFile(const std::string& path, std::string_view bytes) {
  // Keeps the folder with its closing backslash. With no backslash in the path, npos + 1 wraps to
  // 0 and the folder is empty.
  detail::makeFolders(path.substr(0, path.find_last_of('\\') + 1));
  detail::writeFile(path, bytes);
}

void copyFont(const std::string& path) {
  detail::makeFolders(path.substr(0, path.find_last_of('\\') + 1));
  if (!rt::fileCopy(liberationFont(), path)) detail::fail("cannot copy the font " + liberationFont() + " to " + path);
}

// Every file a copy of the font when it is the font, else its own text.
void writeFiles(const std::string& folder, const std::vector<std::string>& files, std::string_view font,
                std::string_view who, std::string_view version) {
  for (const std::string& f : files) {
    if (f == font)
      copyFont(folder + f);
    else
      writeFile(folder + f, programFileBytes(who, version, f));
  }
}

bool leftOut(const std::vector<std::string>& without, const std::string& relative) {
  for (const std::string& w : without) {
    if (rt::upper(w) == rt::upper(relative)) return true;
    if (!w.empty() && w.back() == '\\' && rt::upper(relative).rfind(rt::upper(w), 0) == 0) return true;
  }
  return false;
}

// Every template a program-folder step names, each once, in step order.
std::vector<std::string> stepTemplates() {
  // Steps may name the same template again; the first mention fixes its place.
  std::vector<std::string> names;
  auto add = [&](std::string_view n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
  };
  for (std::string_view t : engine::firstStepTemplates()) add(t);
  for (const engine::ProgramStep& s : engine::programSteps())
    for (std::string_view t : engine::refreshedTemplates(s.version)) add(t);
  return names;
}

void writeProgramVersion(const std::string& dbf, const std::string& rok, const std::string& qor,
                         const std::string& baza) {
  writeTable(dbf, {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}},
             {Row{{{"rok", rok}, {"qor", qor}, {"baza", baza}}}});
}

}  // namespace

std::string programFileBytes(std::string_view who, std::string_view version, std::string_view relative) {
  return std::string(who) + " " + std::string(version) + " " + std::string(relative) + "\r\n";
}

std::string liberationFont() { return "Z:\\usr\\share\\fonts\\truetype\\liberation\\LiberationSans-Regular.ttf"; }

std::vector<std::string> kitProgramFiles(const KitProgramSpec& recipe) {
  std::vector<std::string> files;
  for (const std::string& t : stepTemplates()) files.push_back("txt\\" + t);
  for (const char* f : {"txt\\keep.txt", "txt\\nowy.txt", "mask\\EKRAN_A.SCN", "mask\\ekran_b.scn",
                        "vorlamp\\FORM_A.TXT", "vorlamp\\form_b.txt", "czytaj.to\\QorSans.ttf",
                        "czytaj.to\\czytaj.txt", "czytaj.to\\ZMIANY.CHM", "natlib.dll", "ziplib.dll",
                        "Qor_gui.dll", "fce32.dll", "7z.exe", "msxsl.exe", "openssl.exe", "qor.exe", "un_qor.exe"})
    files.emplace_back(f);
  // Filtering comes last, so a recipe can strike step templates as well as the fixed names.
  std::erase_if(files, [&](const std::string& f) { return leftOut(recipe.without, f); });
  return files;
}

void writeKitProgramSide(const std::string& cKit, const KitProgramSpec& recipe) {
  writeFiles(cKit, kitProgramFiles(recipe), kFont, "kit", recipe.qor);
  writeProgramVersion(cKit + "wk.dbf", recipe.rok, recipe.qor, recipe.baza);
  if (!leftOut(recipe.without, "str\\speed.dbf")) {
    std::vector<Row> rows;
    for (const SpeedRow& r : recipe.speed) rows.push_back({{{"wersja", r.wersja}, {"speed", r.speed}}});
    detail::makeFolders(cKit + "str\\");
    writeTable(cKit + "str\\speed.dbf", {{"WERSJA", 'C', 10, 0}, {"SPEED", 'N', 2, 0}}, rows);
  }
}

std::vector<std::string> programFolderFiles(const ProgramFolderSpec& recipe) {
  std::vector<std::string> files = {
      "natlib.dll", "socmapi.dll", "fce64.dll", "qor_old.dll", "custom.dll", "qor.exe", "un_qor.exe",
      "openssl.exe", "7z.exe", "msxsl.exe", "mask\\old.scn", "vorlamp\\stary.txt", "czytaj.to\\old.ttf",
      "czytaj.to\\zmiany.chm", "czytaj.to\\czytaj.txt", "txt\\keep.txt", "temp\\inne.log",
  };
  // Repeats are not dropped here: a template refreshed by two steps is listed twice, with the same
  // bytes each time.
  for (const engine::ProgramStep& s : engine::programSteps())
    for (std::string_view t : engine::refreshedTemplates(s.version)) files.push_back("txt\\" + std::string(t));
  for (std::string_view log : engine::mailLogs()) files.emplace_back(log);
  if (recipe.firstStepFiles)
    for (const std::string& f : engine::firstStepErasures()) files.push_back(f);
  return files;
}

void writeProgramFolder(const std::string& cProgram, const ProgramFolderSpec& recipe) {
  writeFiles(cProgram, programFolderFiles(recipe), kOldFont, "old", recipe.qor);
  // Covers the subfolders that received no file above.
  for (std::string_view folder : engine::programSubfolders()) MKDIR(cProgram + std::string(folder));
  writeProgramVersion(cProgram + "wersja.dbf", recipe.rok, recipe.qor, recipe.baza);
  // Converted before it is cut, so the 60 places of PATH are counted in the stored code page; a
  // longer path loses its end.
  writeTable(cProgram + "baza.dbf", {{"PATH", 'C', 60, 0}}, {Row{{{"path", rt::left(rt::ansiToOem(recipe.cBaza), 60)}}}});
  // Lies in a subfolder that this function does not make by name, so keep it after the files and
  // the MKDIR loop.
  writeTable(cProgram + "setings\\station.dbf",
             {{"STACJA", 'C', 20, 0}, {"PATH_WORD", 'C', 80, 0}, {"DRUKARKA", 'C', 40, 0}},
             {Row{{{"stacja", "STACJA_1"}, {"path_word", recipe.pathWord}, {"drukarka", "HP"}}}});
}

}  // namespace sample
