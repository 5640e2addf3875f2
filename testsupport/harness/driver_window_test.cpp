// The driver against a program of our own with real windows: statics, an
// entry field, buttons, a system message box and the folder chooser's tree
// on the prefix's mapped drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/driver.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
using testing_support::TempDir;

namespace {

// Compares whole strings, so "Stan" would not match a shown "Stan: gotowe". The text looked for
// must be in 852, as the driver's texts are.
bool shows(const std::vector<std::string>& texts, std::string_view t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

std::string readFile(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
}

TEST(Driver, AnswersAWindowAndASystemBoxAsAUserWould) {
  TempDir dir;
  const std::string result = dir.file("result.txt");
  harness::Process p(testing_support::testProgram("harness_window"), "window \"" + result + "\"");
  ASSERT_TRUE(p.started());
  harness::Driver d(p.pid());
  // Filled by the driver's waits as they notice changed texts, and checked only at the end of the
  // test.
  std::vector<std::string> changes;
  d.onTextChange = [&](harness::Hwnd, const std::string& title, const std::vector<std::string>&) {
    changes.push_back(title);
  };

  // Process returns from its constructor without waiting for the program, so this wait also covers
  // the program's start.
  harness::Hwnd w = d.waitWindow("Okno próbne"_852);
  ASSERT_NE(w, nullptr);
  std::vector<std::string> texts = d.texts(w);
  EXPECT_TRUE(shows(texts, "Stan: gotowe")) << "a static's text";
  EXPECT_TRUE(shows(texts, "Dane próby"_852)) << "a group box's caption";
  EXPECT_TRUE(shows(texts, "Pytaj"));

  harness::Hwnd entry = d.nth(w, "Edit", 0);
  ASSERT_NE(entry, nullptr);
  // The field is filled before the press because the box quotes what was typed.
  ASSERT_TRUE(d.setText(entry, "Łódź 2025"_852));
  ASSERT_TRUE(d.press(w, "Pytaj"));

  harness::Hwnd box = d.waitWindow("Pytanie");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(shows(d.texts(box), "Wpisano: Łódź 2025"_852)) << "the system box's text";
  ASSERT_TRUE(d.pressId(box, IDYES));
  // The second question comes in a box with the same title, so the first one must be gone before
  // waitWindow looks for "Pytanie" again; otherwise it could return the old box.
  EXPECT_TRUE(d.waitGone(box));
  EXPECT_TRUE(d.waitUntil([&] { return shows(d.texts(w), "Odpowiedź: tak"_852); })) << "a static's new text";

  ASSERT_TRUE(d.press(w, "Pytaj"));
  box = d.waitWindow("Pytanie");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(d.pressId(box, IDNO));
  EXPECT_TRUE(d.waitUntil([&] { return shows(d.texts(w), "Odpowiedź: nie"_852); }));

  // Esc on a button: the program's own key handling closes its window.
  ASSERT_TRUE(d.key(d.find(w, "Koniec", "Button"), VK_ESCAPE));
  // A time-out gives -1, so 0 shows both that Esc ended the program and that it ended normally.
  EXPECT_EQ(p.wait(), 0);
  // The entry keeps its text through both questions, while the second answer, "nie", has taken the
  // place of "tak". The file is in 1250, hence the conversion of the expected text.
  EXPECT_EQ(readFile(result), rt::oemToAnsi("Łódź 2025"_852) + "|nie");
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Pytanie"), changes.end()) << "the box was seen appearing";
}

TEST(Driver, ChoosesAFolderInTheChoosersTreeOnTheMappedDrive) {
  const std::string drive = harness::mappedDrive();
  // Without the drive the root would be "", and the paths built below would be relative to the
  // working folder.
  ASSERT_EQ(drive, "X:\\") << "the test prefix maps X: (scripts/wine-prefix.sh)";
  const std::string base = "qorharness" + std::to_string(GetCurrentProcessId());
  const std::string target852 = drive + base + "\\Moje Dane\\" + std::string("Żółć"_852) + "\\";
  // The driver takes the folder in 852 and the file layer in 1250, so the path is kept in both.
  const std::string target = rt::oemToAnsi(target852);
  // Starts after "X:\" and makes a folder at each later backslash: first the base folder, then
  // "Moje Dane" in it, then "Żółć". The closing backslash is what brings in the last one.
  for (std::size_t i = 3; (i = target.find('\\', i)) != std::string::npos; ++i) rt::makeFolder(target.substr(0, i));
  ASSERT_TRUE(rt::folderExists(target.substr(0, target.size() - 1)));

  TempDir dir;
  const std::string result = dir.file("result.txt");
  {
    harness::Process p(testing_support::testProgram("harness_window"), "chooser \"" + result + "\"");
    harness::Driver d(p.pid());
    harness::Hwnd w = d.waitWindow("Wybierz katalog");
    ASSERT_NE(w, nullptr);
    harness::Hwnd tree = d.nth(w, "SysTreeView32", 0);
    ASSERT_NE(tree, nullptr);
    std::vector<std::string> drives = d.treeChildren(tree, {});
    EXPECT_TRUE(shows(drives, "X:\\")) << "the mapped drive is in the chooser's list";
    ASSERT_TRUE(d.chooseFolder(w, target852));
    // The program has to end before its result file is read below.
    EXPECT_EQ(p.wait(), 0);
  }
  EXPECT_EQ(rt::upper(readFile(result)), rt::upper(target));
  testing_support::removeTree(drive + base);
}

}  // namespace
