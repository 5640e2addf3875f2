// A table copied with its companion files, so a memo or index file never
// belongs to other rows than the data file beside it.
#include "platform/rt/files.h"
#include "storage/storage.h"

bool COPY_TABLE(const std::string& cFrom, const std::string& cTo) {
  const std::string from = rt::withoutExtension(cFrom), to = rt::withoutExtension(cTo);
  if (!FCOPY(from + ".dbf", to + ".dbf")) return false;
  const bool memo = rt::fileExists(from + ".fpt") ? FCOPY(from + ".fpt", to + ".fpt") : DEL_FILE(to + ".fpt");
  return memo && DEL_FILE(to + ".cdx");
}
