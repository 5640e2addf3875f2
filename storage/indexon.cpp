// Rebuilding one table's compound index file from a list of tags. The table
// is held exclusively before its old index file goes, so a table that
// somebody else has open keeps its index.
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::need;
using storage_detail::pause;
using storage_detail::retried;

namespace {

constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;

// The work alias: "roboczy", or the first free of "roboczy0".."roboczy8";
// areas an earlier failed rebuild left open are closed on the way.
std::string workAlias() {
  std::string alias = "roboczy";
  for (int n = 1; n <= 9; ++n) {
    if (!db::find(alias)) return alias;
    ZAMKNIJ(alias);
    alias = std::string("roboczy") + static_cast<char>('0' + n - 1);
  }
  return alias;
}

bool heldElsewhere(const rt::ErrorPtr& err) {
  return err && (err->osCode == kSharingViolation || err->osCode == kLockViolation ||
                 err->genCode == rt::kErrShared);
}

bool isIndexFile(const std::string& path) {
  return path.size() >= 4 && rt::upper(path.substr(path.size() - 4)) == ".CDX";
}

// Exclusive opens with its settings' patience; the error of the last one.
bool openExclusive(const std::string& dbf, const std::string& alias, rt::ErrorPtr& lastError) {
  const storage::Retries& tries = storage::settings().indexOpen;
  for (int attempt = 1;; ++attempt) {
    bool opened = false;
    lastError = rt::trapped([&] { opened = db::use(dbf, alias, false); });
    if (lastError) opened = false;
    if (opened || attempt >= tries.attempts) return opened;
    pause(tries.pauseHundredths);
  }
}

// true when the old index file is gone.
bool deleteOldIndex(const std::string& cdx) {
  return retried(storage::settings().oldIndexDelete, [&] { return DEL_FILE(cdx); }) || !rt::fileExists(cdx);
}

}  // namespace

int INDEXON(const std::string& cPath, const std::vector<TagDef>& aTags, const rt::Value& /*ignored*/) {
  const std::string dbf = cPath + ".dbf";
  const std::string cdx = cPath + ".cdx";
  storage_detail::recoverTable(dbf);
  if (!rt::fileExists(dbf)) return kIndexFailed;
  const std::string alias = workAlias();

  rt::ErrorPtr openError;
  if (openExclusive(dbf, alias, openError)) {
    // Our own handle on the old index file goes first, then the file.
    rt::trapped([] { db::area().orderListClear(); });
    if (!deleteOldIndex(cdx)) {
      rt::trapped([&] { ZAMKNIJ(alias); });
      return kIndexNotDeletable;
    }
  } else {
    // Somebody holds the table or its index file: the index stays as it is.
    if (!openError) return kIndexFailed;
    if (heldElsewhere(openError)) return isIndexFile(openError->filename) ? kIndexNotDeletable : kIndexFailed;
    // The index file the table opens with is damaged: without it the table can
    // be opened. Any other failure (a damaged data file) leaves the index alone.
    if (!isIndexFile(openError->filename) || !rt::fileExists(cdx)) return kIndexFailed;
    if (!deleteOldIndex(cdx)) return kIndexNotDeletable;
    if (!openExclusive(dbf, alias, openError)) return kIndexFailed;
  }

  db::WorkArea& area = need(alias);
  for (const TagDef& tag : aTags) {
    auto create = [&] { return !rt::trapped([&] { area.createOrder("", tag.name, tag.key); }); };
    // A failure leaves the table open under the work alias.
    if (!retried(storage::settings().tagCreate, create)) return kIndexFailed;
  }
  ZAMKNIJ(alias);
  return kIndexDone;
}
