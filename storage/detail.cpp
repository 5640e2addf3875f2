// Path helpers and the crash-safe swap of a rebuilt table into place.
#include "storage/detail.h"

#include <algorithm>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/storage.h"

namespace storage_detail {

namespace {

// Renames with the same bounded patience as FCOPY: another workstation may
// hold the file for a moment.
bool renameRetrying(const std::string& from, const std::string& to) {
  for (int attempt = 1; attempt <= 10; ++attempt) {
    if (rt::fileRename(from, to) == 0) return true;
    pause(5);
  }
  return false;
}

// Where the old files wait until the new ones are in place.
std::string asideName(const std::string& path) { return path + ".old"; }

bool sameFolder(const std::string& a, const std::string& b) {
  return rt::upper(rt::ansiToOem(rt::folderOf(a))) == rt::upper(rt::ansiToOem(rt::folderOf(b)));
}

}  // namespace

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

db::WorkArea& need(std::string_view alias) {
  while (!db::select(alias))
    rt::raiseError(rt::kErrNoAlias, "Alias does not exist", "SELECT", std::string(alias), 0, true);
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
  DEL_FILE(dbf);
  DEL_FILE(memoPathOf(dbf));
}

bool replaceTable(const std::string& newDbf, const std::string& targetDbf) {
  std::string srcDbf = newDbf;
  std::string srcFpt = memoPathOf(newDbf);
  const std::string dstDbf = targetDbf;
  const std::string dstFpt = memoPathOf(targetDbf);
  if (!rt::fileExists(srcDbf)) return false;
  const bool newHasMemo = rt::fileExists(srcFpt);

  if (!sameFolder(newDbf, targetDbf)) {
    // Renames stay within one folder (and one volume): stage the copies beside the target.
    const std::string stagedDbf = rt::folderOf(dstDbf) + "n~" + rt::nameOf(dstDbf);
    const std::string stagedFpt = memoPathOf(stagedDbf);
    if (!FCOPY(srcDbf, stagedDbf) || (newHasMemo && !FCOPY(srcFpt, stagedFpt))) {
      DEL_FILE(stagedDbf);
      DEL_FILE(stagedFpt);
      return false;
    }
    if (!replaceTable(stagedDbf, targetDbf)) {
      DEL_FILE(stagedDbf);
      DEL_FILE(stagedFpt);
      return false;
    }
    DEL_FILE(srcDbf);
    if (newHasMemo) DEL_FILE(srcFpt);
    return true;
  }

  const std::string oldDbf = asideName(dstDbf);
  const std::string oldFpt = asideName(dstFpt);
  const bool hadDbf = rt::fileExists(dstDbf);
  const bool hadFpt = rt::fileExists(dstFpt);
  // An aside file beside a live table is left from an earlier swap; without
  // the live table it may be the only copy of the data, and it stays.
  if ((hadDbf && !DEL_FILE(oldDbf)) || (hadFpt && !DEL_FILE(oldFpt))) return false;
  bool movedDbf = false, movedFpt = false, placedDbf = false;
  auto undo = [&] {
    if (placedDbf) renameRetrying(dstDbf, srcDbf);
    if (movedFpt) {
      if (rt::fileExists(dstFpt)) renameRetrying(dstFpt, srcFpt);
      renameRetrying(oldFpt, dstFpt);
    }
    if (movedDbf) renameRetrying(oldDbf, dstDbf);
    return false;
  };

  if (hadDbf && !(movedDbf = renameRetrying(dstDbf, oldDbf))) return undo();
  if (hadFpt && !(movedFpt = renameRetrying(dstFpt, oldFpt))) return undo();
  if (!(placedDbf = renameRetrying(srcDbf, dstDbf))) return undo();
  if (newHasMemo && !renameRetrying(srcFpt, dstFpt)) return undo();

  // The new table is complete in place; only now does the old one go.
  if (movedDbf) DEL_FILE(oldDbf);
  if (movedFpt) DEL_FILE(oldFpt);
  return true;
}

}  // namespace storage_detail
