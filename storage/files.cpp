// File and folder operations that bridge short holds by other processes with
// bounded retries. Paths go to the platform exactly as the caller gives them.
#include <cctype>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::pause;

namespace {

// FCOPY's own work names beside the target: the new copy, and the old target
// while it is being swapped out.
std::string copyWorkName(const std::string& target) { return target + ".~cp"; }
std::string oldWorkName(const std::string& target) { return target + ".~old"; }

bool eraseIfThere(const std::string& path) {
  if (!rt::fileExists(path)) return true;
  rt::clearAttributes(path);
  return rt::fileErase(path) == 0 || !rt::fileExists(path);
}

// Moves a target aside that another workstation may hold for a moment, with
// the patience DEL_FILE gives the deletion it replaces.
bool moveAside(const std::string& target, const std::string& old) {
  if (rt::fileRename(target, old) == 0) return true;
  const storage::Settings& p = storage::settings();
  for (int pass = 1; pass <= p.deletePasses; ++pass) {
    if (pass == 1 || p.deleteClearsMarksEveryPass) pause(p.deletePauseHundredths);
    pause(p.deletePauseHundredths);
    if (rt::fileRename(target, old) == 0) return true;
  }
  return false;
}

// One copy attempt: the complete copy is made beside the target and only then
// swapped in, so a failed attempt leaves the old target as it was.
bool copyOnce(const std::string& src, const std::string& target) {
  if (!rt::fileExists(src) || rt::folderExists(src) || rt::folderExists(target)) return false;
  const std::string work = copyWorkName(target);
  const std::string old = oldWorkName(target);
  // A copy cut short after the old target went aside: it comes back first.
  if (!rt::fileExists(target) && rt::fileExists(old) && rt::fileRename(old, target) != 0) return false;
  if (!eraseIfThere(work)) return false;
  if (!rt::fileCopy(src, work)) {
    eraseIfThere(work);
    return false;
  }
  rt::clearAttributes(work);
  // On the disk before its rename: a crash of the machine never leaves a copy
  // cut short under the target's name.
  if (!rt::fileSync(work)) {
    eraseIfThere(work);
    return false;
  }
  const bool hadTarget = rt::fileExists(target);
  if (hadTarget && (!eraseIfThere(old) || !moveAside(target, old))) {
    eraseIfThere(work);
    return false;
  }
  if (rt::fileRename(work, target) != 0) {
    if (hadTarget) rt::fileRename(old, target);
    eraseIfThere(work);
    return false;
  }
  if (hadTarget) eraseIfThere(old);
  return true;
}

// A table's data file, whose journal may stand beside it.
bool isDataFile(const std::string& path) {
  const std::string name = rt::nameOf(path);
  return name.size() > 4 && rt::lower(name.substr(name.size() - 4)) == ".dbf";
}

std::string upperOem(const std::string& ansiName) { return rt::upper(rt::ansiToOem(ansiName)); }

bool containsAny(const std::string& name, const std::vector<std::string>& pieces) {
  for (const auto& p : pieces)
    if (rt::at(rt::upper(p), name) > 0) return true;
  return false;
}

void deleteTree(const std::string& dir) {
  // A junction or other link: unlink it, never empty what it points to.
  if (rt::isReparsePoint(dir)) {
    rt::removeFolder(dir);
    return;
  }
  for (const auto& e : rt::directory(rt::joinPath(dir, "*.*"), "DHS")) {
    const std::string path = rt::joinPath(dir, e.name);
    rt::clearAttributes(path);
    if (e.isFolder())
      deleteTree(path);
    else
      DEL_FILE(path);
  }
  rt::removeFolder(dir);
}

}  // namespace

bool DEL_FILE(const std::string& cFile) {
  if (!rt::fileExists(cFile)) return true;
  rt::fileErase(cFile);
  const storage::Settings& p = storage::settings();
  for (int pass = 1; pass <= p.deletePasses; ++pass) {
    if (!rt::fileExists(cFile)) return true;
    if (pass == 1 || p.deleteClearsMarksEveryPass) {
      pause(p.deletePauseHundredths);
      if (rt::fileExists(cFile)) rt::clearAttributes(cFile);
    }
    pause(p.deletePauseHundredths);
    rt::fileErase(cFile);
  }
  return !rt::fileExists(cFile);
}

bool FCOPY(const std::string& cSrc, const std::string& cDst) {
  std::string target = cDst;
  if (!target.empty() && target.back() == '\\') target += rt::nameOf(cSrc);
  // A table read half-swapped, or replaced under a journal whose next
  // recovery would put its own swap over the copy, is lost: both are
  // finished first.
  for (const std::string& table : {cSrc, target})
    if (isDataFile(table)) storage_detail::recoverTable(table);
  return storage_detail::copyFile(cSrc, target);
}

namespace storage_detail {

bool copyFile(const std::string& src, const std::string& target) {
  return retried(storage::settings().copy, [&] { return copyOnce(src, target); });
}

}  // namespace storage_detail

bool WRITEFILE(const std::string& cFile, const std::string& cText) {
  const int h = rt::fileCreate(cFile);
  if (h < 0) return false;  // also for an empty text: nothing was created
  const std::int64_t written = cText.empty() ? 0 : rt::fileWrite(h, cText.data(), cText.size());
  const bool closed = rt::fileClose(h);
  return closed && written == static_cast<std::int64_t>(cText.size());
}

bool WRITE_FILE(const std::string& cFile, std::string cText, const std::vector<std::string>& aStrip) {
  if (!DEL_FILE(cFile)) return false;
  const int h = rt::fileCreate(cFile);
  if (h < 0) return false;
  for (const auto& piece : aStrip)
    if (!piece.empty()) cText = rt::strTran(cText, piece, "");
  const std::int64_t written = cText.empty() ? 0 : rt::fileWrite(h, cText.data(), cText.size());
  const bool closed = rt::fileClose(h);
  return closed && written == static_cast<std::int64_t>(cText.size());
}

std::optional<std::string> READ_FILE(const std::string& cFile, bool lKeepEof) {
  if (!rt::fileExists(cFile)) return std::nullopt;
  const int h = rt::fileOpen(cFile, rt::kOpenRead);
  if (h < 0) return std::nullopt;
  const std::int64_t size = rt::fileHandleSize(h);
  if (size < 0) {
    rt::fileClose(h);
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  const std::int64_t got = size == 0 ? 0 : rt::fileRead(h, text.data(), text.size());
  rt::fileClose(h);
  if (got != size) return std::nullopt;
  if (!lKeepEof) std::erase(text, '\x1A');
  return text;
}

bool MKDIR(const std::string& cDir) {
  std::string dir = cDir;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (dir.empty()) return false;
  return rt::makeFolder(dir);
}

bool MAKEDIR(const std::string& cPath) {
  std::string path = rt::allTrim(cPath);
  if (path.empty()) return false;
  if (path.back() == '\\') path = rt::allTrim(path.substr(0, path.size() - 1));
  if (path.empty()) return false;
  std::string root, rest;
  if (path.rfind("\\\\", 0) == 0) {
    root = "\\\\";
    rest = path.substr(2);
  } else if (path.size() >= 3 && path.compare(1, 2, ":\\") == 0) {
    root = path.substr(0, 3);
    rest = path.substr(3);
  } else {
    rest = path;
  }
  for (auto slash = rest.find('\\'); slash != std::string::npos; slash = rest.find('\\')) {
    root += rest.substr(0, slash);
    rt::makeFolder(root);
    root += '\\';
    rest = rest.substr(slash + 1);
  }
  return rt::makeFolder(root + rest);
}

bool COPY_KAT(const std::optional<std::string>& cSrc, const std::optional<std::string>& cDst,
              const std::string& cMask, const std::string& cSkip, const std::vector<std::string>& filters) {
  if (!cSrc) return true;
  const std::string skip = rt::upper(cSkip);
  bool all = true;
  for (const auto& e : rt::directory(*cSrc + cMask)) {
    const std::string name = upperOem(e.name);
    if (rt::at("," + name + ",", skip) > 0 || e.isFolder()) continue;
    if (!filters.empty() && !containsAny(name, filters)) continue;
    if (cDst && !FCOPY(*cSrc + e.name, *cDst + storage_detail::lowerFileName(e.name))) all = false;
  }
  return all;
}

void DEL_KAT(const std::string& cDir, const std::string& cMask, const std::string& cSkip,
             const std::vector<std::string>& keep) {
  const std::string dir = rt::withBackslash(cDir);
  if (dir.empty()) return;  // no folder; "\" would be the drive's root
  for (const auto& e : rt::directory(dir + cMask)) {
    const std::string name = upperOem(e.name);
    if (rt::at(name, cSkip) > 0 || containsAny(name, keep)) continue;
    storage_detail::retried(storage::settings().folderFileDelete, [&] { return DEL_FILE(dir + e.name); });
  }
}

void DEL_ALL_DIR(const std::string& cDir) {
  if (cDir.empty() || storage_detail::isRootFolder(cDir)) return;
  std::string dir = rt::trimRight(cDir);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  if (!rt::folderExists(dir)) return;
  deleteTree(dir);
}
