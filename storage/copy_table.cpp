// A table copied with its companion files, so a memo or index file never
// belongs to other rows than the data file beside it.
#include "platform/rt/files.h"
#include "storage/storage.h"

namespace {

std::string withoutExtension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of('\\');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

}  // namespace

bool COPY_TABLE(const std::string& cFrom, const std::string& cTo) {
  const std::string from = withoutExtension(cFrom), to = withoutExtension(cTo);
  if (!FCOPY(from + ".dbf", to + ".dbf")) return false;
  const bool memo = rt::fileExists(from + ".fpt") ? FCOPY(from + ".fpt", to + ".fpt") : DEL_FILE(to + ".fpt");
  return memo && DEL_FILE(to + ".cdx");
}
