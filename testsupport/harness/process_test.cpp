// Starting a second process (folder, arguments, environment, a crash's end)
// and the Shell Folders key put back as it was.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <optional>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/testsupport.h"

using testing_support::TempDir;

namespace {

std::string readFile(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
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

// Wine's shell writes Shell Folders anew whenever a link is saved: the
// scope's folders hold through it, and User Shell Folders, where Wine takes
// them from, is as it was after the scope.
TEST(Prefix, ShellFoldersHoldThroughALinkSave) {
  auto read = [](const char* key, const wchar_t* value) -> std::optional<std::wstring> {
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;  // the text as stored
    if (RegGetValueW(HKEY_CURRENT_USER, rt::ansiToWide(key).c_str(), value, flags, nullptr, buf, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(buf);
  };
  using harness::ShellFoldersScope;
  const auto userDesktop = read(ShellFoldersScope::kUserKey, L"Desktop");
  const auto userPrograms = read(ShellFoldersScope::kUserKey, L"Programs");
  TempDir desktop, menu;
  {
    ShellFoldersScope s(desktop.path(), menu.path());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    link->SetPath(rt::ansiToWide(desktop.file("a.txt")).c_str());
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Save(rt::ansiToWide(desktop.file("a.lnk")).c_str(), TRUE)));
    file->Release();
    link->Release();
    CoUninitialize();
    ASSERT_TRUE(rt::fileExists(desktop.file("a.lnk")));
    EXPECT_EQ(read(ShellFoldersScope::kKey, L"Desktop"), rt::ansiToWide(desktop.path()));
    EXPECT_EQ(read(ShellFoldersScope::kKey, L"Programs"), rt::ansiToWide(menu.path()));
  }
  EXPECT_EQ(read(ShellFoldersScope::kUserKey, L"Desktop"), userDesktop);
  EXPECT_EQ(read(ShellFoldersScope::kUserKey, L"Programs"), userPrograms);
}

// The stand-in QOR records where and how it was started, beside itself.
TEST(Process, StartsInAFolderWithArgumentsAndEnvironment) {
  TempDir program, work;
  ASSERT_FALSE(harness::standInQor().empty());
  ASSERT_TRUE(rt::fileCopy(harness::standInQor(), program.file("qor.exe")));
  harness::StartOptions o;
  o.folder = work.path();
  harness::Process qor(program.file("qor.exe"), "/I \"/NKOMP1\"", o);
  EXPECT_EQ(qor.wait(), 0);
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
  EXPECT_EQ(cmd.wait(), 0);
  EXPECT_EQ(readFile(work.file("env.txt")), "Ala ma kota;%USERPROFILE%\r\n");
}

// The test prefix has no crash debugger: a crash ends the program at once with
// the exception's code, so a crashing test fails instead of waiting for CTest.
TEST(Process, ACrashEndsTheProgramAtOnceWithItsCode) {
  harness::Process p(testing_support::testProgram("harness_crash"), "");
  ASSERT_TRUE(p.started()) << p.startError();
  EXPECT_EQ(static_cast<unsigned>(p.wait()), 0xC0000005u);
}

}  // namespace
