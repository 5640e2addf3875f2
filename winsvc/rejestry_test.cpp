// The installation record: the registry read back, the links resolved
// through the shell and, under Wine, checked once more by Debian's lnkinfo.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "testsupport/harness/unix.h"
#include "testsupport/testsupport.h"
#include "winsvc/registry_testing.h"
#include "winsvc/winsvc.h"
#include "winsvc/winsvc_internal.h"

using namespace rt::literals;
using testing_support::TempDir;
using winsvc::REGKEY;

namespace {

// lnkinfo's report on a link file; "" when that is not possible (not under
// Wine, lnkinfo missing).
std::string lnkinfoReport(const std::string& linkFile) {
  // An empty path means that there is no Unix side to ask, and the caller then skips its extra
  // checks.
  std::string link = harness::unixPath(linkFile);
  if (link.empty()) return {};
  // The script leaves with 1 when the tool is missing, which ends in the same empty report as a
  // failed run. Quoting keeps the blank in the link's name from splitting it into two arguments.
  harness::UnixResult r = harness::runUnix("command -v lnkinfo >/dev/null || exit 1; lnkinfo " + harness::shellQuote(link));
  return r.ran && r.exitCode == 0 ? r.output : "";
}

// The value of one "name : value" line of lnkinfo's report.
std::string reportField(const std::string& report, const std::string& field) {
  // The field name becomes part of the pattern, so it must not contain characters special to
  // regular expressions. Blanks on both sides of the value are cut off, and the line has to end
  // with a newline to be found.
  std::regex line("\\s*" + field + "\\s*:\\s*(.*?)\\s*\r?\n");
  std::smatch m;
  // A visible marker rather than "", so a field that is absent can't be taken for an empty one.
  return std::regex_search(report, m, line) ? m[1].str() : "<missing>";
}

// A year of the test's own, so the product and Uninstall keys are its own too.
class RejestryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process 1234 gives 1234 % 90 = 64 and so the year 2964. The range ends at 2989, and the next
    // year used by one test at 2990, far from the years of a real installation.
    year_ = std::to_string(2900 + static_cast<int>(GetCurrentProcessId() % 90));
    // The blank in the folder name puts the quoting of the uninstall command and the paths in the
    // links to the test.
    program_ = dir_.path() + "Qor Prog\\";
    rt::makeFolder(program_);
    rt::writeWholeFile(program_ + "qor.exe", "MZ");
    rt::makeFolder(dir_.file("pulpit"));
    rt::makeFolder(dir_.file("menu"));
    auto& v = rt::vars();
    // Both folders end with a backslash because REJESTRY appends its file names directly to them.
    v.cPulpit = dir_.file("pulpit\\");
    v.cMenu = dir_.file("menu\\");
    v.nazwa_sieciowa.clear();
    winsvc::NERKA(std::nullopt, true);
    // The installation date is written through the date setting, so the expected 2025.01.15 holds
    // only with this format and a four-digit year.
    rt::settings().dateFormat = "yyyy.mm.dd";
    rt::settings().century = true;
  }
  // Clears the following year as well, which only one test writes; the calls do no harm where
  // nothing exists.
  void TearDown() override {
    removeYear(year_);
    removeYear(std::to_string(std::stoi(year_) + 1));
    // RegDeleteKeyW refuses a key that still has sub keys, so the years of a real installation on
    // this machine survive. The inner key has to go first, or the outer one would not be empty.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tarvolex\\Qor");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tarvolex");
    rt::resetVars();
    rt::resetSettings();
    winsvc::NERKA(std::nullopt, true);
  }
  // Deletes with all sub keys, since one test puts a second year key inside the first. The root is
  // passed as a handle, so the paths start below it.
  static void removeYear(const std::string& year) {
    RegDeleteTreeW(HKEY_CURRENT_USER, rt::ansiToWide("Software\\Tarvolex\\Qor\\" + year).c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER,
                   rt::ansiToWide("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR" + year).c_str());
  }
  std::string productKey() const { return "HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + year_; }
  std::string uninstallKey() const {
    return "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR" + year_;
  }
  // These two paths repeat how REJESTRY builds its names and must change together with it.
  std::string desktopLink() const { return dir_.file("pulpit\\Qor " + year_ + ".lnk"); }
  std::string menuLink() const { return dir_.file("menu\\Tarvolex\\Qor-" + year_ + "\\Qor-" + year_ + ".lnk"); }

  winsvc::detail::ShellLink read(const std::string& file) {
    winsvc::detail::ShellLink l;
    // EXPECT lets the test run on after an unreadable link; the caller then compares empty fields.
    EXPECT_TRUE(winsvc::detail::readShellLink(file, l)) << file;
    return l;
  }

  TempDir dir_;
  std::string year_;
  winsvc::KitVersions versions_{"25.01.001", "025.01.048"};
  std::string program_;
  // Seconds since midnight: 50400 + 180 + 27 = 50607, which is 14:03:27.
  rt::TestClock clock_{rt::Date::fromYmd(2025, 1, 15), 14 * 3600 + 3 * 60 + 27};
  // Has to follow clock_: members are built in order and destroyed in reverse, so the scope ends
  // while its clock still exists.
  rt::ClockScope clockScope_{clock_};
};

}  // namespace

TEST_F(RejestryTest, WritesBothKeysAndBothLinks) {
  auto result = winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
  EXPECT_TRUE(result.ok());

  REGKEY product(productKey());
  ASSERT_TRUE(product.Status());
  EXPECT_EQ(product.Standard(), rt::Value("Parametry instalacyjne QOR"));
  EXPECT_EQ(product.GetValue("Data_instalacji"), rt::Value("2025.01.15/14:03:27"));
  EXPECT_EQ(product.GetValue("Rok"), rt::Value(year_));
  EXPECT_EQ(product.GetValue("Program"), rt::Value(program_));
  EXPECT_EQ(product.GetValue("Baza"), rt::Value("D:\\Baza\\"));
  EXPECT_EQ(product.GetValue("Wersja_Programu"), rt::Value("25.01.001"));
  EXPECT_EQ(product.GetValue("Wersja_Bazy"), rt::Value("025.01.048"));

  REGKEY uninstall(uninstallKey());
  ASSERT_TRUE(uninstall.Status());
  // The quotes are part of the stored value.
  const std::string command = "\"" + program_ + "un_qor.exe\"";
  EXPECT_EQ(uninstall.GetValue("DisplayName"), rt::Value("Qor wersja 25.01.001"));
  EXPECT_EQ(uninstall.GetValue("DisplayVersion"), rt::Value("25.01.001"));
  EXPECT_EQ(uninstall.GetValue("Publisher"), rt::Value("Tarvolex NB"));
  EXPECT_EQ(uninstall.GetValue("InstallDate"), rt::Value("20250115"));
  EXPECT_EQ(uninstall.GetValue("InstallLocation"), rt::Value(program_));
  EXPECT_EQ(uninstall.GetValue("UninstallString"), rt::Value(command));
  EXPECT_EQ(uninstall.GetValue("QuitUninstallString"), rt::Value(command));
  EXPECT_TRUE(uninstall.GetValue("QuietUninstallString").isNil());
  // Read past REGKEY, because GetValue would show the number 1 but not the type it is stored as.
  for (const char* dword : {"NoModify", "NoRepair"}) {
    std::uintptr_t h = 0;
    // The root is given as a handle, so its name is cut off: HKEY_CURRENT_USER has 17 characters,
    // and the backslash makes 18.
    ASSERT_EQ(winsvc::REGOPENKEYEXA(winsvc::kHkeyCurrentUser, uninstallKey().substr(18), 0, winsvc::kKeyQueryValue, h),
              0);
    std::uint32_t type = 0, size = 4;
    std::string data(4, ' ');
    EXPECT_EQ(winsvc::REGQUERYVALUEEXA(h, dword, 0, type, data, size), 0);
    winsvc::REGCLOSEKEY(h);
    EXPECT_EQ(type, winsvc::kRegDword) << dword;
    // The lowest byte comes first. The length is spelled out because a plain C string would end at
    // the first zero byte.
    EXPECT_EQ(data, std::string("\1\0\0\0", 4)) << dword;
  }

  for (const auto& file : {desktopLink(), menuLink()}) {
    auto link = read(file);
    EXPECT_EQ(rt::upper(link.target), rt::upper(program_ + "qor.exe")) << file;
    EXPECT_EQ(rt::upper(link.workingFolder), rt::upper(program_)) << file;
    EXPECT_EQ(link.arguments, "") << file;
    EXPECT_EQ(link.description, " Program QOR na rok " + year_) << file;
  }
}

// The configured name reaches the link in capitals, with an underscore for the blank and /N in
// front. It is held in 852 but has to arrive in 1250, where the last letter is a different byte.
TEST_F(RejestryTest, LinksCarryTheWorkstationNameInAnsi) {
  rt::vars().nazwa_sieciowa = std::string("Stacja Ô"_852);
  ASSERT_TRUE(winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_).ok());
  const std::string expected = rt::oemToAnsi("/NSTACJA_Ô"_852);
  EXPECT_EQ(read(desktopLink()).arguments, expected);
  EXPECT_EQ(read(menuLink()).arguments, expected);

  std::string report = lnkinfoReport(desktopLink());
  // Skipping comes after the checks through the shell, so those count on each machine and only the
  // second opinion is lost.
  if (report.empty()) GTEST_SKIP() << "lnkinfo cannot be run here; the links were checked through the shell";
  EXPECT_EQ(rt::upper(reportField(report, "Local path")), rt::upper(program_ + "qor.exe")) << report;
  // The tool prints UTF-8, so the same name is expected in a third encoding.
  EXPECT_EQ(reportField(report, "Command line arguments"), rt::oemToUtf8("/NSTACJA_Ô"_852)) << report;
  // The description is stored with a leading blank; reportField trims it, which is why it is
  // missing here but not in the comparison through the shell.
  EXPECT_EQ(reportField(report, "Description"), "Program QOR na rok " + year_) << report;
}

TEST_F(RejestryTest, ArgumentsOnlyForAnExplicitName) {
  // NRV_NAME would name the station, but only a configured name goes on the links.
  const std::string savedEnv = rt::getEnv("NRV_NAME");
  // Set for all cases, so a link that took its name from the environment would show /NZDALNA or
  // the like where nothing is expected.
  rt::setEnv("NRV_NAME", "zdalna");
  // A tab counts as blank just as spaces do, and none of the three blank forms may leave even a
  // bare /N.
  struct Case {
    std::string configured;
    std::string arguments;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"\t", ""},
      {"biuro 2", "/NBIURO_2"},
  };
  for (const auto& c : cases) {
    rt::vars().nazwa_sieciowa = c.configured;
    winsvc::NERKA(std::nullopt, true);
    winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
    EXPECT_EQ(read(menuLink()).arguments, c.arguments) << "[" << c.configured << "]";
    EXPECT_EQ(read(desktopLink()).arguments, c.arguments) << "[" << c.configured << "]";
    rt::fileErase(desktopLink());  // else the next call keeps it
  }
  // An empty saved text is taken as a variable that was not set, so it is removed instead of being
  // set to nothing.
  if (savedEnv.empty()) SetEnvironmentVariableW(L"NRV_NAME", nullptr);
  else rt::setEnv("NRV_NAME", savedEnv);
}

TEST_F(RejestryTest, BlankFoldersGetNoLinks) {
  rt::vars().cPulpit = "  ";
  rt::vars().cMenu = "  ";
  const std::string before = rt::currentFolder();
  // Joined to blank folders, the link names would be relative. From inside the temporary folder
  // such stray files would land where the checks below look for them, and not in the folder of the
  // test run.
  ASSERT_TRUE(rt::changeFolder(dir_.path()));
  EXPECT_TRUE(winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_).ok());
  // Windows does not delete a folder that is a process's current one, so the test leaves before
  // TempDir cleans up.
  rt::changeFolder(before);
  EXPECT_FALSE(rt::fileExists(dir_.path() + "  Qor " + year_ + ".lnk"));
  EXPECT_FALSE(rt::folderExists(dir_.path() + "  Tarvolex"));
}

// Capitals of ę, ś and ć lie outside ASCII, so a comparison that folds only A to Z would call
// these two paths different and remake the link. The folder is made with small letters, and
// REJESTRY is given the capitals.
TEST_F(RejestryTest, LetterCaseOfPolishLettersKeepsTheDesktopLink) {
  const std::string onDisk = dir_.path() + rt::oemToAnsi("Księgowość\\"_852);
  ASSERT_TRUE(rt::makeFolder(onDisk));
  rt::writeWholeFile(onDisk + "qor.exe", "MZ");
  // The odd arguments and working folder are a mark: REJESTRY would write neither, so finding /old
  // later proves that the file was left alone.
  ASSERT_TRUE(winsvc::detail::writeShellLink(desktopLink(), {onDisk + "qor.exe", "C:\\", "/old", "kept"}));
  ASSERT_EQ(read(desktopLink()).target, onDisk + "qor.exe");  // Polish letters survive the link file
  // The same folder, named in capitals by the caller.
  winsvc::REJESTRY(dir_.path() + rt::oemToAnsi("KSIĘGOWOŚĆ\\"_852), "D:\\Baza\\", year_, versions_);
  EXPECT_EQ(read(desktopLink()).arguments, "/old");
}

TEST_F(RejestryTest, MatchingDesktopLinkIsKeptAndOthersAreRemade) {
  // Both links start with the right target in small letters and with marked arguments, so the two
  // rules can be told apart after one call.
  winsvc::detail::ShellLink own{rt::lower(program_ + "QOR.EXE"), "C:\\", "/old", "kept"};
  ASSERT_TRUE(winsvc::detail::writeShellLink(desktopLink(), own));
  // Saving a link does not make folders, so both levels are prepared by hand before the menu link
  // is written.
  rt::makeFolder(dir_.file("menu\\Tarvolex"));
  rt::makeFolder(dir_.file("menu\\Tarvolex\\Qor-" + year_));
  ASSERT_TRUE(winsvc::detail::writeShellLink(menuLink(), own));
  winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
  EXPECT_EQ(read(desktopLink()).arguments, "/old");  // same target, other case: untouched
  EXPECT_EQ(read(menuLink()).arguments, "");          // the menu link is always made anew

  // This target lies in another folder, so the link counts as foreign and is replaced, arguments
  // included.
  winsvc::detail::ShellLink elsewhere{"C:\\Inny\\qor.exe", "C:\\Inny\\", "/old", "other"};
  ASSERT_TRUE(winsvc::detail::writeShellLink(desktopLink(), elsewhere));
  winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
  auto remade = read(desktopLink());
  EXPECT_EQ(rt::upper(remade.target), rt::upper(program_ + "qor.exe"));
  EXPECT_EQ(remade.arguments, "");

  // A file that is no link at all is replaced too.
  rt::writeWholeFile(desktopLink(), "not a link");
  winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
  EXPECT_EQ(rt::upper(read(desktopLink()).target), rt::upper(program_ + "qor.exe"));
}

// Cleared variables behave like blank ones: both links count as done, and the registry part is
// still written.
TEST_F(RejestryTest, NoFoldersNoLinks) {
  rt::vars().cPulpit.clear();
  rt::vars().cMenu.clear();
  EXPECT_TRUE(winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_).ok());
  EXPECT_FALSE(rt::fileExists(desktopLink()));
  EXPECT_FALSE(rt::folderExists(dir_.file("menu\\Tarvolex")));
  EXPECT_TRUE(REGKEY(productKey()).Status());
}

TEST_F(RejestryTest, FailedLinkIsReported) {
  // A file already holds the name Tarvolex, so no folder can be made under it. The folder test
  // then fails and no link is attempted, which spoils the menu result and with it ok(), while the
  // other three parts stand.
  rt::writeWholeFile(dir_.file("menu\\Tarvolex"), "a file where the folder should be");
  auto result = winsvc::REJESTRY(program_, "D:\\Baza\\", year_, versions_);
  EXPECT_TRUE(result.productKey);
  EXPECT_TRUE(result.uninstallEntry);
  EXPECT_TRUE(result.desktopLink);
  EXPECT_FALSE(result.menuLink);
  EXPECT_FALSE(result.ok());
}

TEST_F(RejestryTest, YearsStandSideBySideAndAYearSubKeyTakesTheValues) {
  const std::string next = std::to_string(std::stoi(year_) + 1);
  winsvc::REJESTRY(program_, "D:\\A\\", year_, versions_);
  winsvc::REJESTRY(program_, "D:\\B\\", next, versions_);
  EXPECT_EQ(REGKEY(productKey()).GetValue("Baza"), rt::Value("D:\\A\\"));
  EXPECT_EQ(REGKEY("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + next).GetValue("Baza"), rt::Value("D:\\B\\"));
  EXPECT_TRUE(REGKEY(uninstallKey()).Status());

  REGKEY(productKey() + "\\" + year_, true);
  winsvc::REJESTRY(program_, "D:\\C\\", year_, versions_);
  EXPECT_EQ(REGKEY(productKey() + "\\" + year_).GetValue("Baza"), rt::Value("D:\\C\\"));
  EXPECT_EQ(REGKEY(productKey()).GetValue("Baza"), rt::Value("D:\\A\\"));
}

// The program's version comes first in the braces and the database's second. Both differ from the
// fixture's, so values taken from anywhere but the argument would be noticed.
TEST_F(RejestryTest, RecordsTheVersionsItIsGiven) {
  winsvc::REJESTRY(program_, "D:\\Baza\\", year_, {"25.01.002", "025.01.049"});
  EXPECT_EQ(REGKEY(productKey()).GetValue("Wersja_Programu"), rt::Value("25.01.002"));
  EXPECT_EQ(REGKEY(productKey()).GetValue("Wersja_Bazy"), rt::Value("025.01.049"));
  EXPECT_EQ(REGKEY(uninstallKey()).GetValue("DisplayName"), rt::Value("Qor wersja 25.01.002"));
}

TEST(MakeUrl, WritesTwoLinesAndReplacesTheFile) {
  TempDir dir;
  std::string file = dir.file("a.url");
  // Longer than the 47 bytes written afterwards, so a write that did not shorten the file would
  // leave x's at its end.
  rt::writeWholeFile(file, std::string(100, 'x'));
  EXPECT_TRUE(winsvc::MAKE_URL(file, "https://example.com/q"));
  std::string text;
  ASSERT_TRUE(rt::readWholeFile(file, text));
  EXPECT_EQ(text, "[InternetShortcut]\r\nURL=https://example.com/q\r\n");
  // MAKE_URL does not make the folder; a missing one is reported as false.
  EXPECT_FALSE(winsvc::MAKE_URL(dir.file("missing\\a.url"), "x"));
}
