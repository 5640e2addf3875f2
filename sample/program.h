// The program side of generated installations: the installation kit's
// program files, and an installed program folder at an older program
// version, for tests, benches and the demo.
//
// Generated files are small texts that name who wrote them ("kit" or "old",
// the version and the file's relative path: programFileBytes), so a test can
// tell the kit's copy from the program folder's own; the fonts are copies of
// one of Debian's Liberation fonts (reached through Wine's Z: drive). Tables
// are written through our own engine, so the run's engines must be loaded
// (TABSYS). A file that cannot be written is a std::runtime_error naming it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sample/sample.h"

namespace sample {

// The bytes a generated file holds: "<who> <version> <relative path>\r\n".
std::string programFileBytes(std::string_view who, std::string_view version, std::string_view relative);

// The TrueType font the generator copies (a Debian Liberation font).
std::string liberationFont();

struct SpeedRow {
  std::string wersja;  // a program version, as the estimate compares them
  double speed = 1;    // the speed class of that version step
};

struct KitProgramSpec {
  std::string qor = "25.01.048";   // wk.dbf qor
  std::string baza = kNewestVersion; // wk.dbf baza
  std::string rok = "2025";        // wk.dbf rok
  std::vector<SpeedRow> speed = {{"25.01.001", 1}, {"25.01.021", 4}, {"25.01.045", 5}};
  // Relative paths the kit leaves out: a file ("msxsl.exe", "txt\faktura.txt")
  // or a whole folder ending in "\" ("mask\"); "str\speed.dbf" leaves out the speed table.
  std::vector<std::string> without;
};

// The kit's program files, relative to the kit folder, in writing order:
// txt\ (every template a program-folder step names, keep.txt and nowy.txt),
// mask\, vorlamp\, czytaj.to\ (with the font qorsans.ttf), the libraries,
// the tools, qor.exe, un_qor.exe. Names the kit writes in capitals are
// given as the kit writes them.
std::vector<std::string> kitProgramFiles(const KitProgramSpec& recipe = {});

// Writes the program side of a kit into cKit (ends in "\"): the files of
// kitProgramFiles, wk.dbf (rok C4, qor C9, baza C10) and str\speed.dbf
// (wersja C10, speed N2) with the recipe's rows.
void writeKitProgramSide(const std::string& cKit, const KitProgramSpec& recipe = {});

struct ProgramFolderSpec {
  std::string qor = "25.01.020";  // wersja.dbf qor
  std::string baza = "025.01.020";
  std::string rok = "2025";
  std::string cBaza;              // baza.dbf PATH (a 1250 path, stored in 852)
  std::string pathWord = "C:\\Dokumenty\\";  // setings\station.dbf path_word
  // The 148 files the first program-folder step erases (masks, templates, forms).
  bool firstStepFiles = true;
};

// The program folder's own files, relative to it: old libraries (natlib.dll
// among them), executables and tools, masks, forms, fonts (czytaj.to\old.ttf),
// czytaj.to\zmiany.chm, the templates every later step refreshes in an old
// copy, txt\keep.txt, the five mail logs and temp\inne.log.
std::vector<std::string> programFolderFiles(const ProgramFolderSpec& recipe = {});

// Writes a program folder at recipe.qor into cProgram (ends in "\"): the files
// of programFolderFiles, wersja.dbf (the kit's layout of wk.dbf), baza.dbf
// (PATH C60) and setings\station.dbf (stacja C20, path_word C80, drukarka
// C40; one row).
void writeProgramFolder(const std::string& cProgram, const ProgramFolderSpec& recipe = {});

}  // namespace sample
