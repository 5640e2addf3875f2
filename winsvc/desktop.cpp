// Where the installation's links go: the user's desktop and Start-menu
// folders, and whether the desktop takes a file.
#include <string>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "storage/storage.h"
#include "winsvc/winsvc.h"

namespace winsvc {

namespace {

constexpr const char* kShellFolders = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string textValue(REGKEY& key, std::string_view name) {
  const rt::Value v = key.GetValue(name);
  return v.isText() ? v.text() : std::string();
}

}  // namespace

ShellFolders SHELL_FOLDERS() {
  ShellFolders f;
  REGKEY shell(kShellFolders);
  if (shell.Status()) {
    f.desktop = textValue(shell, "Desktop");
    f.programs = textValue(shell, "Programs");
    return f;
  }
  const std::string profile = rt::getEnv("USERPROFILE");
  if (profile.empty()) return f;
  if (rt::folderExists(profile + "\\Desktop")) f.desktop = profile + "\\Desktop";
  const std::string programs = profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
  if (rt::folderExists(programs)) f.programs = programs;
  return f;
}

bool DESKTOP_WRITABLE(const std::string& cPulpit) {
  std::string name = "z.txt";
  for (int n = 1; rt::fileExists(cPulpit + name) && n <= 1000; ++n) name = "z" + std::to_string(n) + ".txt";
  const std::string file = cPulpit + name;
  if (rt::fileExists(file)) return false;  // a thousand names taken: nothing of the user's is touched
  rt::trapped([&] {
    if (!rt::writeWholeFile(file, "Ala ma kota")) rt::raiseError(rt::kErrCreate, "create failed", "memowrit", file);
  });
  if (!rt::fileExists(file)) return false;
  DEL_FILE(file);
  return true;
}

}  // namespace winsvc
