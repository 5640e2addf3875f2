// What velmarch's tests share: an installed program folder with the kit in
// its install\ folder (the current folder while an in-process test runs), a
// database folder beside it, the version records in the generator's
// layouts, the registry entries of the year 2025 removed afterwards, and
// the tones played.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "dialogs/dialogs.h"
#include "engine/program_data_testing.h"
#include "engine/program_settings_testing.h"
#include "platform/gui/gui.h"
#include "platform/rt/files.h"
#include "platform/rt/system.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "stage2/stage2.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/process.h"

namespace stage2_testing {

using engine_testing::readFile;
using storage_testing::makeTable;
using storage_testing::rowsOf;

// The kit's or the program folder's version record: rok, qor, baza.
inline void writeProgramRecord(const std::string& dbf, const std::string& qor, const std::string& baza = "025.01.048") {
  makeTable(dbf, {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}}, {{"2025", qor, baza}});
}

// The database's version record: rok, qor, baza, ok.
inline void writeDatabaseRecord(const std::string& cBaza, const std::string& baza, const std::string& ok = "T",
                                const std::string& qor = "25.01.020") {
  makeTable(cBaza + "wersja.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
            {{"2025", qor, baza, ok}});
}

// The kit's database record wb.dbf, in the database record's layout.
inline void writeKitDatabaseRecord(const std::string& kit, const std::string& baza = "025.01.048",
                                   const std::string& qor = "25.01.048") {
  makeTable(kit + "wb.dbf", {{"ROK", 'C', 4, 0}, {"QOR", 'C', 9, 0}, {"BAZA", 'C', 10, 0}, {"OK", 'C', 1, 0}},
            {{"2025", qor, baza, "T"}});
}

// A handle of this process that lets others read but neither write, delete
// nor rename: no second process to wait for.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : h_(CreateFileW(rt::ansiToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool holding() const { return h_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (holding()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

// The product key and the uninstall entry of 2025 as they were before are
// not kept: tests that write them run alone (the qor_process lock) and
// remove them at the end.
class RegistryOf2025Scope {
 public:
  RegistryOf2025Scope() { remove(); }
  ~RegistryOf2025Scope() { remove(); }
  RegistryOf2025Scope(const RegistryOf2025Scope&) = delete;
  RegistryOf2025Scope& operator=(const RegistryOf2025Scope&) = delete;
  static constexpr const wchar_t* kProduct = L"Software\\Tarvolex\\Qor\\2025";
  static constexpr const wchar_t* kUninstall = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR2025";

 private:
  static void remove() {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProduct);
    RegDeleteKeyW(HKEY_CURRENT_USER, kProduct);
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstall);
    RegDeleteKeyW(HKEY_CURRENT_USER, kUninstall);
  }
};

// velmarch's window with its progress counter, as its start builds them,
// for the parts that restart and advance the counter; every window goes at the end.
class ProgressCounter {
 public:
  ProgressCounter() {
    gui::DialogOptions o;
    o.size = {500, 110};
    window_ = gui::createDialog(o);
    LICZNIK_OPEN({6, 6}, 488, 11, "Przygotowanie do instalacji (1)...", window_->drawingArea());
  }
  ~ProgressCounter() {
    LICZNIK_CLOSE();
    for (gui::Dialog* d : gui::dialogs()) d->destroy();
    gui::clearEvents();
  }
  ProgressCounter(const ProgressCounter&) = delete;
  ProgressCounter& operator=(const ProgressCounter&) = delete;

 private:
  gui::Dialog* window_ = nullptr;
};

// The kit's and the installed qor.exe, both the stand-in QOR (so a restart
// is recorded), told apart by bytes past its image.
struct StandInPrograms {
  std::string kitProgram, oldProgram;
  // Writes kit + "qor.exe" and program + "qor.exe"; false when either failed.
  bool write(const std::string& kit, const std::string& program) {
    std::string standIn;
    if (!rt::readWholeFile(harness::standInQor(), standIn)) return false;
    kitProgram = standIn + "kit's program";
    oldProgram = standIn + "old program";
    return rt::writeWholeFile(kit + "qor.exe", kitProgram) && rt::writeWholeFile(program + "qor.exe", oldProgram);
  }
};

// The starts the stand-in QOR in program recorded, once one is complete:
// it is started without waiting, creates its record and then writes it.
inline std::vector<harness::QorStart> recordedStarts(const std::string& program,
                                                     int timeoutMs = harness::startWaitMs()) {
  return harness::awaitQorStarts(program, timeoutMs);
}

// The tones played, each of one second.
struct RecordingTones : rt::Tones {
  std::vector<int> played;
  void tone(int frequency, double duration) override {
    EXPECT_EQ(duration, 1);
    played.push_back(frequency);
  }
};

// A run of velmarch's parts in process: program folder prog\, the kit in
// prog\install\ as the current folder, the database in baza\; velmarch's
// settings of every layer, the test clock, the workstation KOMP1.
class InstallTest : public engine_testing::ProgramTest {
 protected:
  void SetUp() override {
    engine_testing::ProgramTest::SetUp();
    asVelmarch();
    program = dir.file("prog\\");
    kit = program + "install\\";
    baza = dir.file("baza\\");
    for (const std::string& f : {program, kit, baza}) rt::makeFolder(rt::left(f, f.size() - 1));
    before_ = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(kit));
    engine_testing::nameWorkstation("KOMP1");
  }
  void TearDown() override {
    rt::changeFolder(before_);
    rt::vars().nazwa_sieciowa.clear();
    winsvc::NERKA(std::nullopt, true);
    engine_testing::ProgramTest::TearDown();
  }

  // What velmarch's own path is when it runs from the kit folder.
  std::string ownPath() const { return kit + "velmarch.exe"; }

  std::string program, kit, baza;

 private:
  std::string before_;
};

}  // namespace stage2_testing
