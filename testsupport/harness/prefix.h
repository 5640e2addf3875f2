// What the test prefix offers the program tests (scripts/wine-prefix.sh
// makes it): a drive letter mapped to a folder, and the user's Shell Folders
// pointed at folders of the test's own for a while.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harness {

// The mapped drive's root ("X:\"), or "" when the prefix has none, or has
// it without the system's drive list knowing it.
std::string mappedDrive();

// Shell Folders (HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell
// Folders) as they were at construction come back at destruction, every value
// and the key's presence. Tests take the qor_process lock while one lives: the
// key is the prefix's, shared by every process in it.
//
// Wine's shell writes a Shell Folders value anew from the same value of User
// Shell Folders whenever a program asks for that folder, as saving a link
// does. So a folder the scope gives is also given there, for the scope: the
// scope holds through every link any program of the test saves, and no link
// of a later run lands on the prefix's own desktop (the host's home folder).
class ShellFoldersScope {
 public:
  // Points the values "Desktop" and "Programs" at the folders (1250); nullopt
  // removes the value, so the key opens but lacks it (until a program asks
  // Wine's shell for that folder: then it is the prefix's own again).
  ShellFoldersScope(std::optional<std::string> desktop, std::optional<std::string> programs);
  // The key removed altogether for the scope.
  static ShellFoldersScope withoutKey();
  ~ShellFoldersScope();
  ShellFoldersScope(ShellFoldersScope&& other) noexcept;
  ShellFoldersScope(const ShellFoldersScope&) = delete;
  ShellFoldersScope& operator=(const ShellFoldersScope&) = delete;
  ShellFoldersScope& operator=(ShellFoldersScope&&) = delete;

  static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  static constexpr const char* kUserKey =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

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
  // The values of User Shell Folders the scope set, as they were before it
  // (nullopt: there was none).
  std::vector<std::pair<std::wstring, std::optional<Value>>> userSaved_;
};

}  // namespace harness
