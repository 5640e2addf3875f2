/*
 * Finds the test prefix's mapped drive and swaps the user's Shell Folders values for the length of
 * a scope. The private constructor takes a copy of the key, and the public constructor and
 * withoutKey both run it before they change anything. Values set in User Shell Folders are saved
 * one by one just before each is overwritten. The destructor writes both keys back, and a move
 * hands that duty to the new object, so it is done once.
 */
#include "testsupport/harness/prefix.h"

#include <windows.h>

#include "platform/rt/text.h"

namespace harness {

namespace {

// The static string keeps the returned pointer valid for later calls.
const wchar_t* keyName() {
  static const std::wstring k = rt::ansiToWide(ShellFoldersScope::kKey);
  return k.c_str();
}

const wchar_t* userKeyName() {
  static const std::wstring k = rt::ansiToWide(ShellFoldersScope::kUserKey);
  return k.c_str();
}

void setText(HKEY h, const wchar_t* name, const std::string& value) {
  std::wstring w = rt::ansiToWide(value);
  // The size is in bytes and counts the closing zero: a value of 3 characters is stored as (3 + 1)
  // * 2 = 8 bytes.
  RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

void setOrRemove(HKEY h, const wchar_t* name, const std::optional<std::string>& value) {
  if (!value) {
    RegDeleteValueW(h, name);
    return;
  }
  setText(h, name, *value);
}

}  // namespace

std::string mappedDrive() {
  wchar_t buf[512] = {};
  DWORD n = GetLogicalDriveStringsW(511, buf);
  // The buffer holds roots one after another, each ending in a zero, such as "C:\" then "X:\".
  // Each step skips the 3 characters and the zero.
  for (const wchar_t* p = buf; p < buf + n && *p; p += wcslen(p) + 1)
    if (p[0] == L'X' || p[0] == L'x') return "X:\\";
  return {};
}

ShellFoldersScope::ShellFoldersScope() {
  HKEY h = nullptr;
  // When the key does not open, existed_ stays false and the destructor leaves no key behind.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
  existed_ = true;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLen = 512, type = 0, size = 0;
    // The first call asks only for the type and the size of the data, so that the buffer can be
    // made to fit before the second call fills it.
    if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    Value v{name, type, std::vector<unsigned char>(size)};
    // The call above replaced nameLen with the length of the name it found; the full buffer size
    // must be given again.
    nameLen = 512;
    if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, v.data.data(), &size) == ERROR_SUCCESS) {
      v.data.resize(size);
      saved_.push_back(std::move(v));
    }
  }
  RegCloseKey(h);
}

ShellFoldersScope::ShellFoldersScope(std::optional<std::string> desktop, std::optional<std::string> programs)
    : ShellFoldersScope() {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  setOrRemove(h, L"Desktop", desktop);
  setOrRemove(h, L"Programs", programs);
  RegCloseKey(h);
  // The same folders where Wine's shell takes them from when it writes the
  // key anew.
  HKEY user = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, userKeyName(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &user, nullptr) !=
      ERROR_SUCCESS)
    return;
  for (const auto& [name, value] : {std::pair{L"Desktop", desktop}, std::pair{L"Programs", programs}}) {
    // A folder not given leaves its User Shell Folders value untouched, so there is nothing to
    // save for it.
    if (!value) continue;
    std::optional<Value> before;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(user, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      before = Value{name, type, std::vector<unsigned char>(size)};
      // A value that exists but cannot be read is not overwritten either, since it could not be
      // put back.
      if (RegQueryValueExW(user, name, nullptr, &type, before->data.data(), &size) != ERROR_SUCCESS) continue;
      before->data.resize(size);
    }
    // An empty before records that the value was absent, and the destructor then deletes it
    // instead of writing it.
    userSaved_.emplace_back(name, std::move(before));
    setText(user, name, *value);
  }
  RegCloseKey(user);
}

ShellFoldersScope ShellFoldersScope::withoutKey() {
  ShellFoldersScope s;
  RegDeleteTreeW(HKEY_CURRENT_USER, keyName());
  RegDeleteKeyW(HKEY_CURRENT_USER, keyName());
  return s;
}

ShellFoldersScope::ShellFoldersScope(ShellFoldersScope&& o) noexcept
    : existed_(o.existed_), active_(o.active_), saved_(std::move(o.saved_)), userSaved_(std::move(o.userSaved_)) {
  // The source's destructor must do nothing, or it would restore the keys while the new object's
  // scope still runs.
  o.active_ = false;
}

ShellFoldersScope::~ShellFoldersScope() {
  if (!active_) return;
  HKEY user = nullptr;
  if (!userSaved_.empty() &&
      RegOpenKeyExW(HKEY_CURRENT_USER, userKeyName(), 0, KEY_ALL_ACCESS, &user) == ERROR_SUCCESS) {
    for (const auto& [name, before] : userSaved_) {
      if (before)
        RegSetValueExW(user, name.c_str(), 0, before->type, before->data.data(), static_cast<DWORD>(before->data.size()));
      else
        RegDeleteValueW(user, name.c_str());
    }
    RegCloseKey(user);
  }
  // The key is removed first so that values added during the scope do not outlive it; the saved
  // ones are then written into a new key.
  RegDeleteTreeW(HKEY_CURRENT_USER, keyName());
  RegDeleteKeyW(HKEY_CURRENT_USER, keyName());
  if (!existed_) return;
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  // Data goes back as raw bytes with its own type, so values that are not plain strings also
  // survive.
  for (const Value& v : saved_)
    RegSetValueExW(h, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  RegCloseKey(h);
}

}  // namespace harness
