// The program side of a generated installation, read back as the installer reads it.
#include "sample/program.h"

#include <gtest/gtest.h>

#include "engine/program_folder.h"
#include "engine/program_steps.h"
#include "storage/tables_testing.h"

namespace {

using storage_testing::rowsOf;

// The marker cannot equal a text from programFileBytes, which ends in a line break, so a missing
// file fails the comparison and shows as such in the output.
std::string bytesOf(const std::string& path) {
  std::string b;
  return rt::readWholeFile(path, b) ? b : "<missing>";
}

class ProgramSample : public storage_testing::TablesTest {};

TEST_F(ProgramSample, KitHoldsEveryTemplateTheStepsNameAndItsVersionRecords) {
  sample::KitProgramSpec recipe;
  // Replaces the three default rows with two, which the size and the second row are checked
  // against below.
  recipe.speed = {{"25.01.021", 4}, {"25.01.045", 5}};
  sample::writeKitProgramSide(dir.path(), recipe);
  // The version is the default qor of KitProgramSpec; change both together.
  for (std::string_view t : engine::firstStepTemplates())
    EXPECT_EQ(bytesOf(dir.file("txt\\" + std::string(t))), sample::programFileBytes("kit", "25.01.048", "txt\\" + std::string(t)));
  for (const engine::ProgramStep& s : engine::programSteps())
    for (std::string_view t : engine::refreshedTemplates(s.version))
      EXPECT_TRUE(rt::fileExists(dir.file("txt\\" + std::string(t)))) << t;
  // Some names differ in case from the kit's, such as mask\ekran_a.scn for EKRAN_A.SCN: the lookup
  // is expected to ignore case.
  for (const char* f : {"qor.exe", "un_qor.exe", "7z.exe", "msxsl.exe", "openssl.exe", "natlib.dll", "mask\\ekran_a.scn",
                        "vorlamp\\form_b.txt", "czytaj.to\\zmiany.chm"})
    EXPECT_TRUE(rt::fileExists(dir.file(f))) << f;
  EXPECT_EQ(bytesOf(dir.file("czytaj.to\\QorSans.ttf")), bytesOf(sample::liberationFont()));
  EXPECT_EQ(rowsOf(dir.file("wk.dbf"))[0].values, (rt::Array{"2025", "25.01.048", sample::kNewestVersion}));
  const auto speed = rowsOf(dir.file("str\\speed.dbf"));
  ASSERT_EQ(speed.size(), 2u);
  EXPECT_EQ(speed[1].values, (rt::Array{"25.01.045", 5}));
}

TEST_F(ProgramSample, KitLeavesOutWhatItIsAskedTo) {
  sample::KitProgramSpec recipe;
  // One entry of each kind: a single file, a whole folder, one step template and the speed table,
  // which has its own check.
  recipe.without = {"msxsl.exe", "mask\\", "txt\\ks_dok.txt", "str\\speed.dbf"};
  sample::writeKitProgramSide(dir.path(), recipe);
  for (const char* f : {"msxsl.exe", "mask", "txt\\ks_dok.txt", "str\\speed.dbf"}) EXPECT_FALSE(rt::fileExists(dir.file(f))) << f;
  // Neighbours of the struck entries must stay: striking one template may not empty txt\.
  EXPECT_TRUE(rt::fileExists(dir.file("txt\\faktura.txt")));
  EXPECT_TRUE(rt::fileExists(dir.file("vorlamp\\form_a.txt")));
}

TEST_F(ProgramSample, ProgramFolderAtAnOlderVersion) {
  sample::ProgramFolderSpec recipe;
  recipe.qor = "25.01.010";
  recipe.cBaza = "C:\\Bazy\\QOR\\";
  sample::writeProgramFolder(dir.path(), recipe);
  // Fields come back in table order, rok, qor, baza, so index 1 is qor.
  EXPECT_EQ(rowsOf(dir.file("wersja.dbf"))[0].values[1].text(), "25.01.010");
  // Twelve plain ASCII characters, so neither the code page nor the cut at 60 alters the path.
  EXPECT_EQ(rowsOf(dir.file("baza.dbf"))[0].values, (rt::Array{"C:\\Bazy\\QOR\\"}));
  EXPECT_EQ(rowsOf(dir.file("setings\\station.dbf"))[0].values[1].text(), "C:\\Dokumenty\\");
  for (std::string_view f : engine::programSubfolders()) EXPECT_TRUE(rt::folderExists(dir.file(std::string(f)))) << f;
  for (std::string_view log : engine::mailLogs()) EXPECT_TRUE(rt::fileExists(dir.file(std::string(log)))) << log;
  // Relies on firstStepFiles being true by default.
  for (const std::string& f : engine::firstStepErasures()) EXPECT_TRUE(rt::fileExists(dir.file(f))) << f;
  EXPECT_EQ(bytesOf(dir.file("natlib.dll")), sample::programFileBytes("old", "25.01.010", "natlib.dll"));
  EXPECT_EQ(bytesOf(dir.file("czytaj.to\\old.ttf")), bytesOf(sample::liberationFont()));

  // A second, empty folder is needed, as the erasure files written above would still be in the
  // first.
  testing_support::TempDir bare;
  recipe.firstStepFiles = false;
  sample::writeProgramFolder(bare.path(), recipe);
  EXPECT_FALSE(rt::fileExists(bare.file("mask\\01_01_01.scn")));
  EXPECT_TRUE(rt::fileExists(bare.file("mask\\old.scn")));
}

}  // namespace
