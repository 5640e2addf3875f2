// velmarch's wait for the product's libraries to go, on the test clock.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/rt/files.h"
#include "platform/rt/system.h"
#include "stage2/install_testing.h"
#include "stage2/stage2.h"
#include "storage/tables_testing.h"

namespace {

using stage2_testing::RecordingTones;
using storage_testing::countPauses;

bool readOnly(const std::string& path) {
  // A missing file gives INVALID_FILE_ATTRIBUTES, which has every bit set; without the test for it
  // such a file would count as read-only.
  const DWORD a = GetFileAttributesW(rt::ansiToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

void makeReadOnly(const std::string& path) {
  SetFileAttributesW(rt::ansiToWide(path).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
}

class LibraryWait : public stage2_testing::InstallTest {
 protected:
  RecordingTones tones;
  rt::TonesScope tonesScope{tones};
};

TEST_F(LibraryWait, EndsAtOnceWithoutTheProductsLibraries) {
  // natlib.dll matches neither Qor_*.dll nor qor*.dll, so the first listing is empty and the wait
  // ends before its first pause.
  rt::writeWholeFile(program + "natlib.dll", "old");
  stage2::libraryWait();
  EXPECT_TRUE(clock.pauses().empty());
  EXPECT_TRUE(tones.played.empty());
  EXPECT_TRUE(rt::fileExists(program + "natlib.dll"));
}

TEST_F(LibraryWait, DeletesWhatItCanAndGivesUpOnTheRestWithEightLowTonesAndOneHigh) {
  // Only Qor_Gui.dll fits the deleted pattern Qor_*.dll; qorx.dll has no underscore, is merely
  // listed, and so keeps the wait going to its end.
  rt::writeWholeFile(program + "Qor_Gui.dll", "old");
  rt::writeWholeFile(program + "qorx.dll", "old");
  makeReadOnly(program + "qorx.dll");
  stage2::libraryWait();
  EXPECT_FALSE(rt::fileExists(program + "Qor_Gui.dll"));
  EXPECT_TRUE(rt::fileExists(program + "qorx.dll"));
  EXPECT_FALSE(readOnly(program + "qorx.dll"));
  // One pause a pass, eleven passes: the third to the tenth sound 200 Hz, which makes eight, and
  // the eleventh 5000 Hz.
  EXPECT_EQ(countPauses(clock, 20), 11);
  std::vector<int> expected(8, 200);
  expected.push_back(5000);
  EXPECT_EQ(tones.played, expected);
}

TEST_F(LibraryWait, ClearsTheAttributesOfTheFirstTwentyListed) {
  // qor10.dll to qor34.dll are 25 names and a listing holds at most 20, so 5 keep their read-only
  // mark.
  for (int i = 10; i < 35; ++i) {
    const std::string lib = program + "qor" + std::to_string(i) + ".dll";
    rt::writeWholeFile(lib, "old");
    makeReadOnly(lib);
  }
  stage2::libraryWait();
  int stillReadOnly = 0;
  for (const rt::DirEntry& e : rt::directory(program + "qor*.dll")) stillReadOnly += readOnly(program + e.name);
  EXPECT_EQ(stillReadOnly, 5);
  EXPECT_EQ(tones.played.size(), 9u);
}

}  // namespace
