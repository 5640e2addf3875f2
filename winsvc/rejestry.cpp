// The installation record: the product key of the year, the Uninstall entry
// and the two shortcuts that start the installed program. Registry values
// are written as the program holds them; only the "/N" argument of the
// shortcuts is turned into 1250.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "domain/domain.h"
#include "platform/rt/clock.h"
#include "platform/rt/date.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/rt/vars.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"
#include "winsvc/winsvc_internal.h"

namespace winsvc {

namespace {


// COM for the length of one link operation; a thread that has it already keeps it.
class ComScope {
 public:
  // S_OK and S_FALSE both count as success and each needs its own CoUninitialize. If the thread
  // already runs COM in another mode, the call fails; COM stays usable, and the destructor must
  // not undo what this object did not start.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one start.
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// Holds one COM reference, filled through the address of p, and releases it on each way out of the
// function. Declare it after the ComScope: locals are destroyed in reverse order, and the
// interface has to go before COM does.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

// The shell interfaces used here take UTF-16, while the program's paths and texts are ANSI bytes.
std::wstring W(std::string_view s) { return rt::ansiToWide(s); }

// Paths are 1250 bytes; the case-blind comparison goes through 852, where
// the runtime knows the Polish letters' case.
std::string caseBlindPath(const std::string& ansi) { return rt::upper(rt::ansiToOem(ansi)); }

// Starts from Status, so a key that could not be opened makes the result false even if the list is
// empty.
bool writeValues(REGKEY& key, const std::vector<std::pair<std::string, rt::Value>>& values) {
  bool ok = key.Status();
  // SetValue stands left of &&, so one failed value does not keep the remaining ones from being
  // written.
  for (const auto& [name, value] : values) ok = key.SetValue(name, value) && ok;
  return ok;
}

}  // namespace

namespace detail {

// Fills the link object in memory first and saves last, so a failure in any setter leaves the file
// on disk as it was.
bool writeShellLink(const std::string& linkFile, const ShellLink& link) {
  ComScope com;
  ComPtr<IShellLinkW> shell;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell.p))))
    return false;
  if (FAILED(shell->SetPath(W(link.target).c_str())) ||
      FAILED(shell->SetWorkingDirectory(W(link.workingFolder).c_str())) ||
      FAILED(shell->SetArguments(W(link.arguments).c_str())) ||
      FAILED(shell->SetDescription(W(link.description).c_str())))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;
  return SUCCEEDED(file->Save(W(linkFile).c_str(), TRUE));
}

// False means that COM or the file itself failed, and link is then unchanged. Once the file is
// loaded the answer is true, and a field that can't be read is merely empty.
bool readShellLink(const std::string& linkFile, ShellLink& link) {
  ComScope com;
  ComPtr<IShellLinkW> shell;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell.p))))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;
  if (FAILED(file->Load(W(linkFile).c_str(), STGM_READ))) return false;
  // Shared by all fields, so it is sized for the longest, the INFOTIPSIZE texts; the paths need
  // only MAX_PATH.
  wchar_t buf[INFOTIPSIZE + 1] = {};
  // The item list names the target in UTF-16; the plain path may have been
  // kept in the machine's ANSI code page, which can lose Polish letters.
  PIDLIST_ABSOLUTE item = nullptr;
  // GetIDList can succeed without giving a list, hence the separate test for null. An emptied
  // buffer is the sign for the next step to fall back on the plain path.
  if (FAILED(shell->GetIDList(&item)) || !item || !SHGetPathFromIDListW(item, buf)) buf[0] = 0;
  // The list belongs to the caller; CoTaskMemFree accepts null, so no test is needed.
  CoTaskMemFree(item);
  if (buf[0] == 0 && FAILED(shell->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH))) buf[0] = 0;
  link.target = rt::wideToAnsi(buf);
  // Cleared before each call, so the text of the previous field can't pass for this one.
  buf[0] = 0;
  if (FAILED(shell->GetWorkingDirectory(buf, MAX_PATH))) buf[0] = 0;
  link.workingFolder = rt::wideToAnsi(buf);
  buf[0] = 0;
  if (FAILED(shell->GetArguments(buf, INFOTIPSIZE))) buf[0] = 0;
  link.arguments = rt::wideToAnsi(buf);
  buf[0] = 0;
  if (FAILED(shell->GetDescription(buf, INFOTIPSIZE))) buf[0] = 0;
  link.description = rt::wideToAnsi(buf);
  return true;
}

}  // namespace detail

// Works through the four parts without an early return; each reports for itself in the result, and
// a failed key does not prevent the links. File names are appended directly to cProgram, so it has
// to end with a backslash. For the year 2025 the keys are Qor\2025 and Uninstall\QOR2025.
RejestryResult REJESTRY(const std::string& cProgram, const std::string& cBaza, const std::string& cRok,
                        const KitVersions& versions) {
  RejestryResult result;
  const rt::ProgramVars& v = rt::vars();
  const std::string& wersjaProgramu = versions.program;
  const std::string& wersjaBazy = versions.database;
  // Read once, so both keys carry the same day even if midnight passes in between.
  rt::Date today = rt::clock().today();

  REGKEY product("HKEY_CURRENT_USER\\Software\\Tarvolex\\Qor\\" + cRok);
  if (!product.Status()) product.Create();
  // If the year's key has a sub key of the same name, the values go there; otherwise the object
  // stays where it is and they go into the year's key.
  product.MoveDown(cRok);
  const rt::Value title("Parametry instalacyjne QOR");
  // Standard returns the value after writing, so a title that did not arrive shows as a
  // difference.
  bool standardOk = product.Standard(title) == title;
  // The list is written before standardOk is looked at, so a failed title costs none of the
  // values. The date follows the runtime's date setting: 2025.01.15/14:03:27 under yyyy.mm.dd.
  result.productKey = writeValues(product, {
                                               {"Data_instalacji", rt::dtoc(today) + "/" + rt::clock().timeOfDay()},
                                               {"Rok", cRok},
                                               {"Program", cProgram},
                                               {"Baza", cBaza},
                                               {"Wersja_Programu", wersjaProgramu},
                                               {"Wersja_Bazy", wersjaBazy},
                                           }) &&
                      standardOk;

  REGKEY uninstall("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR" + cRok);
  if (!uninstall.Status()) uninstall.Create();
  uninstall.MoveDown("QOR" + cRok);
  // Quoted, so a folder with blanks still names one file.
  const std::string uninstaller = "\"" + cProgram + "un_qor.exe\"";
  // The date is in the fixed form 20250115, independent of the date setting. The two numbers are
  // stored as DWORDs, not as texts.
  result.uninstallEntry = writeValues(uninstall, {
                                                     {"DisplayName", "Qor wersja " + wersjaProgramu},
                                                     {"DisplayVersion", wersjaProgramu},
                                                     {"Publisher", "Tarvolex NB"},
                                                     {"InstallDate", rt::dtos(today)},
                                                     {"InstallLocation", cProgram},
                                                     {"NoModify", 1},
                                                     {"NoRepair", 1},
                                                     {"QuitUninstallString", uninstaller},
                                                     {"UninstallString", uninstaller},
                                                 });

  detail::ShellLink link;
  link.target = cProgram + "qor.exe";
  link.workingFolder = cProgram;
  // Only a configured name goes on the links; blanks configure none.
  if (!rt::isBlank(v.nazwa_sieciowa)) link.arguments = "/N" + rt::oemToAnsi(NERKA());
  link.description = " Program QOR na rok " + cRok;

  // A missing desktop folder is no failure: with nothing to do, the part counts as done.
  result.desktopLink = true;
  if (!rt::isBlank(v.cPulpit)) {
    const std::string file = v.cPulpit + "Qor " + cRok + ".lnk";
    detail::ShellLink present;
    // A file that is absent or can't be read as a link does not match. Only the target is
    // compared, so a link that is kept also keeps its old arguments and description.
    bool matches = rt::fileExists(file) && detail::readShellLink(file, present) &&
                   caseBlindPath(present.target) == caseBlindPath(link.target);
    if (!matches) {
      DEL_FILE(file);
      result.desktopLink = detail::writeShellLink(file, link);
    }
  }

  result.menuLink = true;
  if (!rt::isBlank(v.cMenu)) {
    const std::string folder = v.cMenu + "Tarvolex\\Qor-" + cRok;
    // The answer of MAKEDIR is not used; whether the folder exists afterwards decides, so one left
    // by an earlier run is fine. Without the folder no link is attempted.
    MAKEDIR(folder);
    result.menuLink = rt::folderExists(folder) && detail::writeShellLink(folder + "\\Qor-" + cRok + ".lnk", link);
  }
  return result;
}

// Both lines end in CR LF, the form of Windows ini files. The address goes in as given, and the
// result is that of the write.
bool MAKE_URL(const std::string& cFile, const std::string& cUrl) {
  return WRITEFILE(cFile, "[InternetShortcut]\r\nURL=" + cUrl + "\r\n");
}

}  // namespace winsvc
