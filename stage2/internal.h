// What velmarch's parts share inside the module: how far the run came (the
// top-level guard puts back what fits it) and the texts of its boxes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rt/text.h"

namespace stage2_detail {

using namespace rt::literals;

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kTitleError = "Błąd!"_852;

// A box's text: the lines joined by CR LF.
inline std::string lines(std::initializer_list<std::string_view> parts) {
  std::string text;
  bool first = true;
  for (std::string_view p : parts) {
    if (!first) text += kCrLf;
    text += p;
    first = false;
  }
  return text;
}

// The old program can no longer run: the database work has reached what the
// old program relies on (the first structure step that runs, a firm's
// upgrade, the shared tables' indexes), or the program-file installer has
// begun removing the old libraries. From then on a failure keeps the kit's
// qor.exe in place of setting the old one back.
bool& pastPointOfNoReturn();
inline void passPointOfNoReturn() { pastPointOfNoReturn() = true; }

// velmarch's own path (rt::exeName(), or a test's RunScope).
std::string ownPath();

// Deletes "..\qor.bak" at the end of a run: rounds of clearing its
// attributes, DEL_FILE and a pause (their counts in program_file.cpp).
// false when it stays.
bool deleteBackupAtEnd();

// What the database switch must be, the line of every refusal of it.
inline constexpr std::string_view kBaseSwitchForm =
    "Przełącznik /B musi podawać katalog bazy danych QOR zakończony znakiem \\ (spacje jako #$), np. /BC:\\Dane#$QOR\\"_852;

// The kit's program version record, the program folder's and its completion copy.
inline constexpr const char* kKitRecord = ".\\wk.dbf";
inline constexpr const char* kProgramFolder = "..\\";

}  // namespace stage2_detail
