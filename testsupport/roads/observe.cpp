/*
 * Reads back what a road left behind and turns it into plain strings, maps and lists that a test
 * can compare. The table readers all go through withTable, which opens a table, hands its work
 * area to a function and puts the deleted-rows setting back. Registry values are read with Win32
 * directly, while links and archives are read by Unix tools whose output is split into lines here.
 * What cannot be read mostly comes back as an empty result, not as an error.
 */
#include "testsupport/roads/observe.h"

#include <windows.h>

#include <regex>

#include "platform/rt/date.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "testsupport/harness/unix.h"

namespace roads {

namespace {

// Numbers are written 20 wide with dec decimals and then trimmed, so 150 with two decimals gives
// "150.00". A value of a kind not listed here gives an empty text.
std::string textOf(const rt::Value& v, int dec) {
  if (v.isText()) return rt::trimRight(v.text());
  if (v.isNumber()) return rt::allTrim(rt::str(v.num(), 20, dec));
  if (v.isLogical()) return v.logical() ? "T" : "F";
  if (v.isDate()) return rt::dtos(v.date());
  return "";
}

// Runs body on the table opened shared and read-only under an alias of its
// own, every deleted row visible; nothing when it does not open.
template <typename Body>
void withTable(const std::string& dbf, Body body) {
  // The alias is the same for each call, so a body must not open a second table through withTable.
  if (!rt::fileExists(dbf)) return;
  const bool hidden = rt::settings().deletedHidden;
  rt::settings().deletedHidden = false;
  // An error in the body is meant to end here, so that the clean-up below still runs and the
  // setting does not stay changed for the caller.
  rt::trapped([&] {
    if (!db::use(dbf, "roadsobs", true, true)) return;
    body(db::area());
    db::area().close();
  });
  // Reached with the table still open when the body failed before the close above. Afterwards no
  // work area is selected, whatever was selected before the call.
  if (db::select("roadsobs")) db::area().close();
  db::selectNone();
  rt::settings().deletedHidden = hidden;
}

Fields fieldsHere(db::WorkArea& a) {
  Fields f;
  const db::Structure s = a.structure();
  // Field numbers start at 1, the structure's entries at 0, hence i - 1 for the decimals.
  for (int i = 1; i <= a.fieldCount(); ++i)
    f[rt::lower(a.fieldName(i))] = textOf(a.get(i), s[static_cast<std::size_t>(i - 1)].dec);
  // "*" cannot be a field's name, so the mark never hides a field.
  if (a.deleted()) f["*"] = "*";
  return f;
}

// Registry paths are kept in 1250, but the W functions called here take UTF-16.
std::wstring wide(const std::string& s) { return rt::ansiToWide(s); }

// The folder must end in "\", since "*" is put right behind it. Asking for "D" adds folders to the
// files, so isFolder sorts out the kind wanted.
std::vector<std::string> entries(const std::string& folder, bool folders) {
  std::vector<std::string> out;
  for (const rt::DirEntry& e : rt::directory(folder + "*", folders ? "DHS" : "HS"))
    if (e.isFolder() == folders) out.push_back(e.name);
  return out;
}

}  // namespace

Fields record(const std::string& dbf, int recno) {
  Fields f;
  withTable(dbf, [&](db::WorkArea& a) {
    a.goTop();
    // Steps from the top, so recno 3 skips twice; a number past the end leaves the result empty.
    for (int i = 1; i < recno && !a.eof(); ++i) a.skip();
    if (!a.eof()) f = fieldsHere(a);
  });
  return f;
}

std::vector<Fields> records(const std::string& dbf) {
  std::vector<Fields> out;
  withTable(dbf, [&](db::WorkArea& a) {
    for (a.goTop(); !a.eof(); a.skip()) out.push_back(fieldsHere(a));
  });
  return out;
}

db::Structure structure(const std::string& dbf) {
  db::Structure s;
  withTable(dbf, [&](db::WorkArea& a) { s = a.structure(); });
  return s;
}

std::vector<std::string> tags(const std::string& dbf) {
  std::vector<std::string> out;
  const std::string cdx = rt::withExtension(dbf, ".cdx");
  if (!rt::fileExists(cdx)) return out;
  withTable(dbf, [&](db::WorkArea& a) {
    // Adds the index file by hand when opening the table did not already attach its tags.
    if (a.tagNames().empty()) a.orderListAdd(cdx);
    for (const std::string& t : a.tagNames()) out.push_back(rt::upper(t));
  });
  return out;
}

std::optional<RegValue> registryValue(const std::string& key, const std::string& name) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  const std::wstring n = wide(name);
  std::optional<RegValue> out;
  // The first call asks only for the size, the second fetches the data. If the value has outgrown
  // that size in between, the second fails and the result stays empty.
  if (RegQueryValueExW(h, n.empty() ? nullptr : n.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::vector<BYTE> data(size + 2, 0);
    if (RegQueryValueExW(h, n.empty() ? nullptr : n.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      RegValue v;
      v.type = type;
      if (type == REG_DWORD) {
        DWORD d = 0;
        memcpy(&d, data.data(), sizeof d);
        v.data = std::to_string(d);
      } else {
        // The size is in bytes and usually counts the final zero: "kit" is stored as 8 bytes, read
        // as 4 characters and cut to 3.
        std::wstring w(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        while (!w.empty() && w.back() == L'\0') w.pop_back();
        v.data = rt::wideToAnsi(w);
      }
      out = v;
    }
  }
  RegCloseKey(h);
  return out;
}

bool registryKeyExists(const std::string& key) {
  HKEY h = nullptr;
  // A key that cannot be opened for reading counts as missing, whatever the reason.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

RegistryKeysScope::RegistryKeysScope(std::vector<std::string> keys) : keys_(std::move(keys)) { clear(); }
RegistryKeysScope::~RegistryKeysScope() { clear(); }
// The result is ignored, because a key that is not there is the normal case. What the keys held
// before the scope is not brought back.
void RegistryKeysScope::clear() {
  for (const std::string& k : keys_) RegDeleteTreeW(HKEY_CURRENT_USER, wide(k).c_str());
}

std::string productKey(const std::string& year) { return "Software\\Tarvolex\\Qor\\" + year; }
std::string uninstallKey(const std::string& year) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QOR" + year;
}

std::map<std::string, std::string> linkInfo(const std::string& lnk) {
  std::map<std::string, std::string> out;
  const std::string path = harness::unixPath(lnk);
  if (path.empty() || !rt::fileExists(lnk)) return out;
  const harness::UnixResult r = harness::runUnix("lnkinfo " + harness::shellQuote(path));
  if (!r.ran || r.exitCode != 0) return out;
  // The name holds only letters and blanks, so it ends at the first colon and the value may hold
  // more: "Local path : X:\kit\qor.exe" gives "Local path" and "X:\kit\qor.exe". Lines of another
  // form are passed over.
  static const std::regex line("^\\s*([A-Za-z][A-Za-z ]*?)\\s*:\\s*(.*?)\\s*$");
  std::size_t i = 0;
  while (i < r.output.size()) {
    std::size_t j = r.output.find('\n', i);
    if (j == std::string::npos) j = r.output.size();
    std::smatch m;
    const std::string l = r.output.substr(i, j - i);
    // Of a name that is reported twice the first value is kept.
    if (std::regex_match(l, m, line) && !out.count(m[1].str())) out[m[1].str()] = m[2].str();
    i = j + 1;
  }
  return out;
}

ArchiveListing archiveListing(const std::string& zip) {
  ArchiveListing a;
  const std::string path = harness::unixPath(zip);
  if (path.empty() || !rt::fileExists(zip)) return a;
  // One name a line: zipinfo's short form; then the comment alone.
  const harness::UnixResult names = harness::runUnix("zipinfo -1 " + harness::shellQuote(path));
  // The second line of the output is taken as the comment, so of a longer comment only its first
  // line is seen. The exit code would be that of sed, which is why only ran is checked for it.
  const harness::UnixResult comment = harness::runUnix("zipinfo -z " + harness::shellQuote(path) + " | sed -n 2p");
  if (!names.ran || names.exitCode != 0 || !comment.ran) return a;
  // Set only after both tools have run, so a caller can tell an unread archive from one without a
  // comment.
  a.ran = true;
  std::size_t i = 0;
  while (i < names.output.size()) {
    std::size_t j = names.output.find('\n', i);
    if (j == std::string::npos) j = names.output.size();
    if (j > i) a.names.push_back(names.output.substr(i, j - i));
    i = j + 1;
  }
  a.comment = comment.output;
  while (!a.comment.empty() && (a.comment.back() == '\n' || a.comment.back() == '\r')) a.comment.pop_back();
  return a;
}

std::vector<std::string> filesIn(const std::string& folder) { return entries(folder, false); }
std::vector<std::string> foldersIn(const std::string& folder) { return entries(folder, true); }

// Lists a folder's own files before those of its subfolders, and puts each subfolder's name in
// front on the way back up, as in "w001\pit11.frm".
std::vector<std::string> treeFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& f : filesIn(folder)) out.push_back(f);
  for (const std::string& d : foldersIn(folder))
    for (const std::string& f : treeFiles(folder + d + "\\")) out.push_back(d + "\\" + f);
  return out;
}

// A missing file and an empty one give the same result; a test that must tell them apart has to
// ask for the file itself.
std::string bytesOf(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
}

}  // namespace roads
