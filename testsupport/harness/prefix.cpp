#include "testsupport/harness/prefix.h"

#include <windows.h>

#include "platform/rt/text.h"

namespace harness {

namespace {

const wchar_t* keyName() {
  static const std::wstring k = rt::ansiToWide(ShellFoldersScope::kKey);
  return k.c_str();
}

void setOrRemove(HKEY h, const wchar_t* name, const std::optional<std::string>& value) {
  if (!value) {
    RegDeleteValueW(h, name);
    return;
  }
  std::wstring w = rt::ansiToWide(*value);
  RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

std::string mappedDrive() {
  wchar_t buf[512] = {};
  DWORD n = GetLogicalDriveStringsW(511, buf);
  for (const wchar_t* p = buf; p < buf + n && *p; p += wcslen(p) + 1)
    if (p[0] == L'X' || p[0] == L'x') return "X:\\";
  return {};
}

ShellFoldersScope::ShellFoldersScope() {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
  existed_ = true;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    DWORD nameLen = 512, type = 0, size = 0;
    if (RegEnumValueW(h, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    Value v{name, type, std::vector<unsigned char>(size)};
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
}

ShellFoldersScope ShellFoldersScope::withoutKey() {
  ShellFoldersScope s;
  RegDeleteTreeW(HKEY_CURRENT_USER, keyName());
  RegDeleteKeyW(HKEY_CURRENT_USER, keyName());
  return s;
}

ShellFoldersScope::ShellFoldersScope(ShellFoldersScope&& o) noexcept
    : existed_(o.existed_), active_(o.active_), saved_(std::move(o.saved_)) {
  o.active_ = false;
}

ShellFoldersScope::~ShellFoldersScope() {
  if (!active_) return;
  RegDeleteTreeW(HKEY_CURRENT_USER, keyName());
  RegDeleteKeyW(HKEY_CURRENT_USER, keyName());
  if (!existed_) return;
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return;
  for (const Value& v : saved_)
    RegSetValueExW(h, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
  RegCloseKey(h);
}

}  // namespace harness
