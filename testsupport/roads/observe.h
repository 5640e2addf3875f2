// What a user or QOR can see of an installation after a road, read from
// outside the programs: table records and structures, the registry (Win32
// itself), links (lnkinfo), the kit archive (unzip's listing and zipinfo's
// comment), files and folders. Paths are 1250; table texts 852.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/table/table.h"

namespace roads {

// A record's fields by lower-case name, texts without trailing blanks,
// numbers with the field's decimals, logicals "T"/"F", dates yyyymmdd. Empty when
// the table does not open or has no such record.
using Fields = std::map<std::string, std::string>;
Fields record(const std::string& dbf, int recno = 1);
// Every record, deleted ones included (field "*" is "*" for a deleted row).
std::vector<Fields> records(const std::string& dbf);
// The table's structure; empty when it does not open.
db::Structure structure(const std::string& dbf);
// The tags of the table's own index file (upper case, in order); empty when none.
std::vector<std::string> tags(const std::string& dbf);

// A registry value of HKEY_CURRENT_USER: its type (REG_SZ 1, REG_DWORD 4)
// and data (texts in 1250 without their final zero; a DWORD as its number).
struct RegValue {
  unsigned long type = 0;
  std::string data;
};
std::optional<RegValue> registryValue(const std::string& key, const std::string& name);  // "" the default value
bool registryKeyExists(const std::string& key);
// Removes the key with everything below it at construction and destruction.
class RegistryKeysScope {
 public:
  explicit RegistryKeysScope(std::vector<std::string> keys);
  ~RegistryKeysScope();
  RegistryKeysScope(const RegistryKeysScope&) = delete;
  RegistryKeysScope& operator=(const RegistryKeysScope&) = delete;

 private:
  void clear();
  std::vector<std::string> keys_;
};
std::string productKey(const std::string& year);    // Software\Tarvolex\Qor\<year>
std::string uninstallKey(const std::string& year);  // ...\Uninstall\QOR<year>

// lnkinfo's report of a link as "name : value" lines; fields by name
// ("Local path", "Working directory", "Command line arguments",
// "Description"), UTF-8 as lnkinfo prints them. Empty when it did not run.
std::map<std::string, std::string> linkInfo(const std::string& lnk);

// The archive as Debian's unzip lists it (entry names, "/" between
// folders) and its comment as zipinfo prints it. ran false when a tool did not run.
struct ArchiveListing {
  bool ran = false;
  std::vector<std::string> names;
  std::string comment;
};
ArchiveListing archiveListing(const std::string& zip);

// Files and folders directly in a folder (names as listed, 1250).
std::vector<std::string> filesIn(const std::string& folder);
std::vector<std::string> foldersIn(const std::string& folder);
// Every file below a folder, as relative paths.
std::vector<std::string> treeFiles(const std::string& folder);
std::string bytesOf(const std::string& path);  // "" when missing

}  // namespace roads
