// The Windows services: the registry key class and plain registry readers,
// the workstation name, the running-program check, the installation record
// with its shortcuts, and the buffered text-file class.
//
// Everything lives in namespace winsvc. Windows' own names (RegOpenKeyEx,
// PROCESSENTRY32, HKEY_CURRENT_USER) are macros once <windows.h> is in, so
// this header never includes it, the hidden registry methods are spelled
// with a lower-case first letter and the process record is ProcessEntry32.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/value.h"

namespace winsvc {

// --- registry ---------------------------------------------------------------------

// Handle values of the predefined roots, as the registry numbers them.
inline constexpr std::uintptr_t kHkeyClassesRoot = 0x80000000u;
inline constexpr std::uintptr_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uintptr_t kHkeyLocalMachine = 0x80000002u;
inline constexpr std::uintptr_t kHkeyUsers = 0x80000003u;
inline constexpr std::uintptr_t kHkeyCurrentConfig = 0x80000005u;
inline constexpr std::uintptr_t kHkeyDynData = 0x80000006u;

// Access masks.
inline constexpr std::uint32_t kKeyQueryValue = 0x1;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x4;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWriteQuery = 0x20007;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// Value types read and written.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// One registry key named by text ("HKEY_CURRENT_USER\Software\Tarvolex").
// The key is opened only for the length of each call, so an object holds no
// handle between calls. Names and texts pass through as the caller's bytes
// (a Polish Windows' ANSI bytes); nothing is shown and nothing is raised:
// every failure is a result. No value is a NIL rt::Value.
class REGKEY : public rt::Object {
 public:
  explicit REGKEY(std::string_view cPath = "", bool lCreate = false, bool lKeepTypes = false);
  ~REGKEY() override;
  REGKEY(const REGKEY&) = delete;
  REGKEY& operator=(const REGKEY&) = delete;
  std::string className() const override { return "RegKey"; }

  REGKEY& Init(std::string_view cPath = "", bool lCreate = false, bool lKeepTypes = false);
  REGKEY& Create();
  bool NewKey(std::string_view cSubKey = "", bool lBack = true);
  bool DelKey(std::string_view cSubKey);
  rt::Value GetValue(std::string_view cName);
  // Text as REG_SZ (or REG_BINARY after SaveStringType("B")), a number as
  // REG_DWORD, an array as REG_BINARY in the serialised form, anything else
  // as an empty REG_NONE value.
  bool SetValue(std::string_view cName, const rt::Value& xData);
  bool DelValue(std::string_view cName);
  std::vector<std::string> KeyList();
  bool MoveUp();
  bool MoveDown(std::string_view cSubKey = "");
  // {name, value} pairs; values stay NIL when lValues is false.
  std::vector<rt::Array> ValueList(bool lValues = true);

  rt::Value Standard();
  rt::Value Standard(const rt::Value& xValue);
  std::string ReadBinType() const { return cReadBinaryTypeAs_; }
  std::string ReadBinType(const rt::Value& xLetter);
  std::string SaveStringType() const { return cSaveStringTypeAs_; }
  std::string SaveStringType(const rt::Value& xLetter);
  bool Status() const { return lStatus_; }
  std::string KeyName() const;

 private:
  long regOpenKeyEx(std::string_view cSubKey, std::uint32_t nAccess = kKeyAllAccess);
  long regCreateKeyEx(std::string_view cSubKey);
  long regQueryInfoKey();
  long regCloseKey();
  // Opens the key with nAccess, makes the change (a Windows result) on its
  // handle and closes it again; true when both the opening and the change
  // succeeded.
  bool change(std::uint32_t nAccess, const std::function<long(std::uintptr_t handle)>& call);
  std::string regEnumKeyEx(std::uint32_t nIndex);
  rt::Array regEnumValue(std::uint32_t nIndex, bool lValues = true);
  rt::Value decode(std::uint32_t type, const std::string& data) const;

  std::uintptr_t nHKey_ = 0;
  std::string cKey_;
  std::uintptr_t nKeyHandle_ = 0;
  bool lStatus_ = false;
  long nCallSuccess_ = 1;
  rt::Value xValue_;
  std::uint32_t nSubKeys_ = 0;
  std::uint32_t nMaxSubKeyLen_ = 0;
  std::uint32_t nValues_ = 0;
  std::uint32_t nMaxValueNameLen_ = 0;
  std::uint32_t nMaxValueLen_ = 0;
  std::string cReadBinaryTypeAs_ = "A";
  std::string cSaveStringTypeAs_ = "C";
};

// Position (from 1) where the nNth occurrence of cSearch begins in cString;
// occurrences may overlap. 0 when there are fewer (or nNth is 0), -1 when
// nNth is negative.
int ATNUM(std::string_view cSearch, std::string_view cString, int nNth);

// Single registry calls with the ANSI functions' contract: names and text
// data are single-byte 1250 strings. Each returns the Windows result code.
long REGOPENKEYEXA(std::uintptr_t nHandle, std::string_view cSubKey, std::uint32_t nOptions,
                   std::uint32_t nAccess, std::uintptr_t& nResult);
// cData is the buffer: at most min(nSize, cData.size()) bytes are written.
// nSize receives the size the data needs; a buffer too small gives
// ERROR_MORE_DATA (234) and leaves cData as it was.
long REGQUERYVALUEEXA(std::uintptr_t nHandle, std::string_view cName, std::uint32_t nReserved,
                      std::uint32_t& nType, std::string& cData, std::uint32_t& nSize);
long REGCLOSEKEY(std::uintptr_t nHandle);

// The value's bytes (text without its terminating NUL); "" when the key or
// the value cannot be read.
std::string QUERYREGISTRY(std::uintptr_t nRoot, std::string_view cKeyPath,
                          std::string_view cValueName);

// --- workstation name ---------------------------------------------------------------

// The workstation's name (852), worked out once per run from nazwa_sieciowa,
// NRV_NAME, the computer name or "BEZ_NAZWY" and cleaned to upper-case ASCII.
// Any xPad (even NIL) pads or cuts it to 20 characters; an xReset other than
// NIL empties the cache and gives "".
std::string NERKA(const std::optional<rt::Value>& xPad = std::nullopt, const rt::Value& xReset = {});
// The computer name as the registry holds it; "" when it cannot be read.
std::string NETNAME();

// Where NETNAME reads the computer name. Tests point it at a key of their
// own; setting it also empties NETNAME's cache.
struct RegistryValueRef {
  std::uintptr_t root = kHkeyLocalMachine;
  std::string key = "System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
  std::string name = "ComputerName";
};
void setComputerNameSource(const RegistryValueRef& source);

// --- running-program check ------------------------------------------------------------

// The process-list record in the ANSI layout of the system's own record;
// szExeFile holds the executable's name in 1250 bytes.
struct ProcessEntry32 {
  std::uint32_t dwSize = sizeof(ProcessEntry32);
  std::uint32_t cntUsage = 0;
  std::uint32_t th32ProcessID = 0;
  std::uintptr_t th32DefaultHeapID = 0;
  std::uint32_t th32ModuleID = 0;
  std::uint32_t cntThreads = 0;
  std::uint32_t th32ParentProcessID = 0;
  std::int32_t pcPriClassBase = 0;
  std::uint32_t dwFlags = 0;
  char szExeFile[260] = {};
};

// True when a process whose executable name is "QOR.EXE" (any letter case)
// runs; false otherwise and on any failure. Takes half a second.
bool IS_QOR_RUN();

// Ends the process nPid with exit code 1; false for a number of no process
// (0 or below included) or one this user may not end.
bool endProcess(long nPid);

// --- installation record -------------------------------------------------------------

// Which parts of the installation record were made. A link that was not
// due (no desktop or Start-menu folder given) counts as made.
struct RejestryResult {
  bool productKey = false;
  bool uninstallEntry = false;
  bool desktopLink = false;
  bool menuLink = false;
  bool ok() const { return productKey && uninstallEntry && desktopLink && menuLink; }
};

// The desktop and Start-menu Programs folders the installation's links go
// to (1250, as stored, no "\" added): the values "Desktop" and "Programs" of
// HKEY_CURRENT_USER\...\Explorer\Shell Folders when that key opens (a
// missing value gives ""); only when it does not, USERPROFILE + "\Desktop"
// and + "\AppData\Roaming\Microsoft\Windows\Start Menu\Programs", each
// when that folder exists.
struct ShellFolders {
  std::string desktop, programs;
};
ShellFolders SHELL_FOLDERS();

// The desktop write test on cPulpit (ends in "\"): a file of its own is
// written and deleted again; false when it could not be written. A file the
// user keeps there is never touched: the name is z.txt when that is free,
// else the first free z<n>.txt.
bool DESKTOP_WRITABLE(const std::string& cPulpit);

// The versions an installation records: the kit's program and database.
struct KitVersions {
  std::string program;
  std::string database;
};

// Records the installation for the current user: the product key of the
// year, the Uninstall entry and the desktop and Start-menu shortcuts.
// cProgram ends in "\"; the texts are used unchanged.
RejestryResult REJESTRY(const std::string& cProgram, const std::string& cBaza, const std::string& cRok,
                        const KitVersions& versions);
// Writes an Internet-shortcut file; false when the file could not be written.
bool MAKE_URL(const std::string& cFile, const std::string& cUrl);

// --- text file ----------------------------------------------------------------------

// One text file read by lines or pieces through a 5000-byte window, with
// key=value and delimited-line helpers; writes append at the end. Errors go
// to err as text, nothing is shown.
class TXT_FILE : public rt::Object {
 public:
  explicit TXT_FILE(const std::string& cFile, const std::optional<std::string>& cMode = std::nullopt);
  ~TXT_FILE() override;
  TXT_FILE(const TXT_FILE&) = delete;
  TXT_FILE& operator=(const TXT_FILE&) = delete;
  std::string className() const override { return "TXT_FILE"; }

  std::string err;
  std::string name;
  bool chr9 = true;
  std::string kod_pl = "OEM";
  std::string separator = ",";
  std::optional<int> fl;  // no value when init found no file

  TXT_FILE& init(const std::string& cFile, const std::optional<std::string>& cMode = std::nullopt);
  // Next line, right-trimmed; keepComments leaves "//" comments in.
  std::string readln(bool keepComments = false);
  std::string read(std::string_view cDelim);
  bool write(const std::optional<std::string>& cText);
  bool writeln(const std::optional<std::string>& cText);
  void close();
  void gotop();
  bool eof() const { return eof_; }
  bool eof(bool lFlag) { eof_ = lFlag; return eof_; }
  std::string wez_c(const std::optional<std::string>& cKey = std::nullopt, bool xUtf8 = false) const;
  double wez_n() const;
  rt::Date wez_d() const;
  bool wez_l() const;
  std::int64_t size() const;
  std::optional<std::vector<std::string>> csv_to_tab(const std::optional<std::string>& cLine = std::nullopt) const;

 private:
  std::string nextPiece(std::string_view delim, bool lineMode);
  std::string afterFirstEquals() const;

  std::string buff_;
  std::size_t buf_len_ = 5000;
  std::int64_t pos_ = 0;
  std::string nl_ = "\r\n";
  bool eof_ = true;
  std::string last_st_;
  bool open_ = false;
};

}  // namespace winsvc
