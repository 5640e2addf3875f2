// Helpers of the toolkit: file names, the root-folder test, work areas by alias.
#include "storage/detail.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

namespace storage_detail {

std::string lowerFileName(std::string_view ansiName) {
  std::string out;
  out.reserve(ansiName.size());
  for (const char c : ansiName) {
    const std::string one(1, c);
    const std::string oem = rt::ansiToOem(one);
    out += rt::oemToAnsi(oem) == one ? rt::oemToAnsi(rt::lower(oem)) : one;
  }
  return out;
}

namespace {

struct OpenNote {
  std::string dbf;
  rt::ErrorPtr failure;
};

std::map<std::string, OpenNote>& openNotes() {
  static std::map<std::string, OpenNote> notes;
  return notes;
}

}  // namespace

void noteOpen(const std::string& alias, const std::string& dbf, const rt::ErrorPtr& failure) {
  const std::string key = rt::upper(rt::allTrim(alias));
  if (failure)
    openNotes()[key] = OpenNote{dbf, failure};
  else
    openNotes().erase(key);
}

db::WorkArea& need(std::string_view alias) {
  while (!db::select(alias)) {
    // "Alias does not exist" alone would hide the reason: the table the open could not have.
    const auto it = openNotes().find(rt::upper(rt::allTrim(alias)));
    if (it == openNotes().end()) {
      rt::raiseError(rt::kErrNoAlias, "Alias does not exist", "SELECT", std::string(alias), 0, true);
      continue;
    }
    const rt::Error& why = *it->second.failure;
    rt::raiseError(rt::kErrNoAlias, "Alias " + std::string(alias) + " does not exist: " + why.description, "SELECT",
                   rt::ansiToOem(it->second.dbf), why.osCode, true);
  }
  return db::area();
}

bool isRootFolder(const std::string& path) {
  std::string p = rt::trimRight(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  if (p.empty()) return true;
  // How many leading names still belong to the root: a share's server and share name.
  std::size_t rootNames = 0;
  std::string rest;
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    rootNames = 2;
    rest = p.substr(2);
  } else if (p.size() >= 2 && p[1] == ':') {
    rest = p.substr(2);
    if (rest.empty()) return true;       // the drive as a whole
    if (rest[0] != '\\') return false;  // relative to that drive's current folder
  } else {
    rest = p;
    if (rest[0] != '\\') return false;  // relative to the current folder
  }
  // "." and ".." are read as the platform reads them, so C:\Dane\.. is the
  // drive again; a name of dots and blanks only ("...", ". ") is the folder itself.
  std::vector<std::string> names;
  for (std::size_t start = 0; start < rest.size();) {
    const std::size_t slash = std::min(rest.find('\\', start), rest.size());
    const std::string name = rest.substr(start, slash - start);
    start = slash + 1;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name.find_first_not_of(". ") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names.size() <= rootNames;
}

void deleteTableFiles(const std::string& dbf) {
  for (const std::string& f : {dbf, memoPathOf(dbf)}) {
    DEL_FILE(f);
    DEL_FILE(f + ".~cp");
  }
}

}  // namespace storage_detail
