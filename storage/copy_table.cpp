// A table copied with its companion files, so a memo or index file never
// belongs to other rows than the data file beside it.
#include "platform/rt/files.h"
#include "storage/detail.h"
#include "storage/storage.h"

bool COPY_TABLE(const std::string& cFrom, const std::string& cTo) {
  const std::string from = rt::withoutExtension(cFrom), to = rt::withoutExtension(cTo);
  // The source as its next open would find it, never half of a swap.
  if (storage_detail::finishTable(from + ".dbf") != storage_detail::TableState::kThere) return false;
  // The new pair is staged beside the target and swapped in whole, so a
  // failed memo copy can never leave new rows over an old memo file.
  const std::string staged = rt::folderOf(to) + "c~" + rt::nameOf(to) + ".dbf";
  const std::string stagedMemo = storage_detail::memoPathOf(staged);
  const bool memo = rt::fileExists(from + ".fpt");
  // The journal names the staged pair before it is made, so a copy cut short
  // anywhere is finished or undone by the table's next open or copy, and the
  // old index goes in the swap itself.
  storage_detail::Restructure copy(to + ".dbf", {staged});
  if (!copy.ok()) return false;
  const bool placed = DEL_FILE(staged) && DEL_FILE(stagedMemo) && storage_detail::copyFile(from + ".dbf", staged) &&
                      (!memo || storage_detail::copyFile(from + ".fpt", stagedMemo)) &&
                      copy.replaceWith(staged, {to + ".cdx"});
  // A swap cut short may still need the staged pair: its journal stays, and so do they.
  if (!placed && !copy.unfinished()) storage_detail::deleteTableFiles(staged);
  return placed;
}

bool MOVE_TABLE(const std::string& cFrom, const std::string& cTo) {
  const std::string from = rt::withoutExtension(cFrom) + ".dbf", to = rt::withoutExtension(cTo) + ".dbf";
  if (storage_detail::finishTable(from) != storage_detail::TableState::kThere) return false;
  // The work table is the journal's own: a recovery before the swap removes it.
  storage_detail::Restructure move(to, {from});
  return move.ok() && move.replaceWith(from, {rt::withExtension(to, ".cdx")});
}
