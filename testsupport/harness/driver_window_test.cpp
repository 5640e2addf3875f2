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
  std::vector<std::string> changes;
  d.onTextChange = [&](harness::Hwnd, const std::string& title, const std::vector<std::string>&) {
    changes.push_back(title);
  };

  harness::Hwnd w = d.waitWindow("Okno próbne"_852);
  ASSERT_NE(w, nullptr);
  std::vector<std::string> texts = d.texts(w);
  EXPECT_TRUE(shows(texts, "Stan: gotowe")) << "a static's text";
  EXPECT_TRUE(shows(texts, "Dane próby"_852)) << "a group box's caption";
  EXPECT_TRUE(shows(texts, "Pytaj"));

  harness::Hwnd entry = d.nth(w, "Edit", 0);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(d.setText(entry, "Łódź 2025"_852));
  ASSERT_TRUE(d.press(w, "Pytaj"));

  harness::Hwnd box = d.waitWindow("Pytanie");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(shows(d.texts(box), "Wpisano: Łódź 2025"_852)) << "the system box's text";
  ASSERT_TRUE(d.pressId(box, IDYES));
  EXPECT_TRUE(d.waitGone(box));
  EXPECT_TRUE(d.waitUntil([&] { return shows(d.texts(w), "Odpowiedź: tak"_852); })) << "a static's new text";

  ASSERT_TRUE(d.press(w, "Pytaj"));
  box = d.waitWindow("Pytanie");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(d.pressId(box, IDNO));
  EXPECT_TRUE(d.waitUntil([&] { return shows(d.texts(w), "Odpowiedź: nie"_852); }));

  // Esc on a button: the program's own key handling closes its window.
  ASSERT_TRUE(d.key(d.find(w, "Koniec", "Button"), VK_ESCAPE));
  EXPECT_EQ(p.wait(20000), 0);
  EXPECT_EQ(readFile(result), rt::oemToAnsi("Łódź 2025"_852) + "|nie");
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Pytanie"), changes.end()) << "the box was seen appearing";
}

TEST(Driver, ChoosesAFolderInTheChoosersTreeOnTheMappedDrive) {
  const std::string drive = harness::mappedDrive();
  ASSERT_EQ(drive, "X:\\") << "the test prefix maps X: (scripts/wine-prefix.sh)";
  const std::string base = "qorharness" + std::to_string(GetCurrentProcessId());
  const std::string target852 = drive + base + "\\Moje Dane\\" + std::string("Żółć"_852) + "\\";
  const std::string target = rt::oemToAnsi(target852);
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
    EXPECT_EQ(p.wait(20000), 0);
  }
  EXPECT_EQ(rt::upper(readFile(result)), rt::upper(target));
  testing_support::removeTree(drive + base);
}

TEST(Prefix, ShellFoldersComeBackAsTheyWere) {
  auto read = [](const wchar_t* value) -> std::optional<std::wstring> {
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, rt::ansiToWide(harness::ShellFoldersScope::kKey).c_str(), value,
                     RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(buf);
  };
  const auto desktop = read(L"Desktop"), programs = read(L"Programs");
  {
    harness::ShellFoldersScope s("C:\\qortest\\pulpit\\", std::nullopt);
    EXPECT_EQ(read(L"Desktop"), L"C:\\qortest\\pulpit\\");
    EXPECT_EQ(read(L"Programs"), std::nullopt);
  }
  EXPECT_EQ(read(L"Desktop"), desktop);
  EXPECT_EQ(read(L"Programs"), programs);
  {
    auto s = harness::ShellFoldersScope::withoutKey();
    HKEY h = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, rt::ansiToWide(harness::ShellFoldersScope::kKey).c_str(), 0,
                            KEY_READ, &h),
              ERROR_SUCCESS);
  }
  EXPECT_EQ(read(L"Desktop"), desktop);
}

// The stand-in QOR records where and how it was started, beside itself.
TEST(Process, StartsInAFolderWithArgumentsAndEnvironment) {
  TempDir program, work;
  ASSERT_FALSE(harness::standInQor().empty());
  ASSERT_TRUE(rt::fileCopy(harness::standInQor(), program.file("qor.exe")));
  harness::StartOptions o;
  o.folder = work.path();
  harness::Process qor(program.file("qor.exe"), "/I \"/NKOMP1\"", o);
  EXPECT_EQ(qor.wait(20000), 0);
  std::vector<harness::QorStart> starts = harness::readQorStarts(program.path());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(rt::upper(starts[0].folder), rt::upper(work.path()));
  EXPECT_EQ(starts[0].commandLine, "/I \"/NKOMP1\"");
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"/I", "/NKOMP1"}));

  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  harness::StartOptions env;
  env.folder = work.path();
  env.environment = {{"QOR_HARNESS_VAR", "Ala ma kota"}, {"USERPROFILE", std::nullopt}};
  harness::Process cmd(rt::wideToAnsi(system) + "\\cmd.exe", "/c echo %QOR_HARNESS_VAR%;%USERPROFILE%>env.txt", env);
  EXPECT_EQ(cmd.wait(20000), 0);
  EXPECT_EQ(readFile(work.file("env.txt")), "Ala ma kota;%USERPROFILE%\r\n");
}

// The test prefix has no crash debugger: a crash ends the program at once with
// the exception's code, so a crashing test fails instead of waiting for CTest.
TEST(Process, ACrashEndsTheProgramAtOnceWithItsCode) {
  harness::Process p(testing_support::testProgram("harness_crash"), "");
  ASSERT_TRUE(p.started()) << p.startError();
  EXPECT_EQ(static_cast<unsigned>(p.wait(20000)), 0xC0000005u);
}

}  // namespace
