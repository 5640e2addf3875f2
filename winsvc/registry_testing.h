// For the services' tests: a registry key of the test's own below
// HKEY_CURRENT_USER\Software, removed with everything under it at the end.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/rt/text.h"

namespace winsvc_testing {

class TestRegistryKey {
 public:
  TestRegistryKey() {
    static std::atomic<int> counter{0};
    sub_ = "Software\\QorTest" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, rt::ansiToWide(sub_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                    nullptr);
    if (h) RegCloseKey(h);
  }
  ~TestRegistryKey() { RegDeleteTreeW(HKEY_CURRENT_USER, rt::ansiToWide(sub_).c_str()); }
  TestRegistryKey(const TestRegistryKey&) = delete;
  TestRegistryKey& operator=(const TestRegistryKey&) = delete;

  // "Software\QorTest..." below the root, and the full key text.
  const std::string& sub() const { return sub_; }
  std::string path() const { return "HKEY_CURRENT_USER\\" + sub_; }

 private:
  std::string sub_;
};

// Writes raw data of any type under HKCU, the way another program might.
inline bool writeRaw(const std::string& sub, const std::wstring& name, DWORD type, const void* data, DWORD size) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, rt::ansiToWide(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                      nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  RegCloseKey(h);
  return ok;
}

inline bool writeRawText(const std::string& sub, const std::wstring& name, DWORD type, const std::wstring& text) {
  return writeRaw(sub, name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline bool keyExists(const std::string& sub) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, rt::ansiToWide(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

}  // namespace winsvc_testing
