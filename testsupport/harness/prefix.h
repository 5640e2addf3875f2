// What the test prefix offers the program tests (scripts/wine-prefix.sh
// makes it): a drive letter mapped to a folder, and the user's Shell Folders
// pointed at folders of the test's own for a while.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harness {

// The mapped drive's root ("X:\"), or "" when the prefix has none, or has
// it without the system's drive list knowing it.
std::string mappedDrive();

// Shell Folders (HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders) as they were at construction come back at destruction, every value
// and the key's presence. Tests take the qor_process lock while one lives: the
// key is the prefix's, shared by every process in it.
class ShellFoldersScope {
 public:
  // Points the values "Desktop" and "Programs" at the folders (1250); nullopt
  // removes the value, so the key opens but lacks it.
  ShellFoldersScope(std::optional<std::string> desktop, std::optional<std::string> programs);
  // The key removed altogether for the scope.
  static ShellFoldersScope withoutKey();
  ~ShellFoldersScope();
  ShellFoldersScope(ShellFoldersScope&& other) noexcept;
  ShellFoldersScope(const ShellFoldersScope&) = delete;
  ShellFoldersScope& operator=(const ShellFoldersScope&) = delete;
  ShellFoldersScope& operator=(ShellFoldersScope&&) = delete;

  static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

 private:
  ShellFoldersScope();
  struct Value {
    std::wstring name;
    unsigned long type = 0;
    std::vector<unsigned char> data;
  };
  bool existed_ = false;
  bool active_ = true;
  std::vector<Value> saved_;
};

}  // namespace harness
