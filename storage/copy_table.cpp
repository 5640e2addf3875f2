// A table copied with its companion files, so a memo or index file never
// belongs to other rows than the data file beside it.
#include "platform/rt/files.h"
#include "storage/detail.h"
#include "storage/storage.h"

bool COPY_TABLE(const std::string& cFrom, const std::string& cTo) {
  const std::string from = rt::withoutExtension(cFrom), to = rt::withoutExtension(cTo);
  if (!rt::fileExists(from + ".dbf")) return false;
  // The new pair is staged beside the target and swapped in whole, so a
  // failed memo copy can never leave new rows over an old memo file.
  const std::string staged = rt::folderOf(to) + "c~" + rt::nameOf(to) + ".dbf";
  const std::string stagedMemo = storage_detail::memoPathOf(staged);
  const bool memo = rt::fileExists(from + ".fpt");
  const bool placed = DEL_FILE(staged) && DEL_FILE(stagedMemo) && FCOPY(from + ".dbf", staged) &&
                      (!memo || FCOPY(from + ".fpt", stagedMemo)) &&
                      storage_detail::replaceTable(staged, to + ".dbf");
  if (!placed) {
    DEL_FILE(staged);
    DEL_FILE(stagedMemo);
    return false;
  }
  return DEL_FILE(to + ".cdx");
}
