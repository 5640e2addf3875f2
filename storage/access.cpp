// Opening and closing tables under aliases, record locks, record copies, the
// counter table and packing.
#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::need;
using storage_detail::pause;

namespace {

// A data file shorter than a header with one field cannot be a table.
constexpr std::int64_t kMinimumTableBytes = 67;

// Full paths of one table. An empty cdx means the caller asked for no tag, and then no index file
// is required.
struct TableFiles {
  std::string dbf, cdx;
};

// The checks OTWORZ and S_OTWORZ make before trying to open: false when the
// table or the asked-for index file is missing.
bool checkFiles(const std::string& cDir, const std::string& cName, const std::string& alias, bool withIndex,
                TableFiles& out) {
  // Cuts at the first point, so "wersja.dbf" and "wersja.old.dbf" both give "wersja". A name
  // without a point is taken whole, because find then returns npos.
  const std::string base = cName.substr(0, cName.find('.'));
  out.dbf = cDir + base + ".dbf";
  out.cdx = withIndex ? cDir + base + ".cdx" : std::string();
  // Has to precede the tests below, so that they judge the table as recovery leaves it.
  storage_detail::recoverTable(out.dbf);
  std::string why;
  // The order matters: the size is asked only of a file that exists, and the index is looked at
  // only once the table itself has passed. The first reason found is the one remembered.
  if (!rt::fileExists(out.dbf))
    why = " does not exist";
  else if (rt::fileSize(out.dbf) < kMinimumTableBytes)
    why = " is too short to be a table";
  else if (withIndex && !rt::fileExists(out.cdx))
    why = " has no index file " + rt::ansiToOem(out.cdx);
  if (why.empty()) return true;
  auto e = std::make_shared<rt::Error>();
  e->description = "Table " + rt::ansiToOem(out.dbf) + why;
  // The system's code for a file not found. It is set for all three reasons, so only the
  // description tells them apart.
  e->osCode = 2;
  storage_detail::noteOpen(alias, out.dbf, e);
  return false;
}

// The failure of an open to remember for the alias.
rt::ErrorPtr whyNot(rt::ErrorPtr err, const std::string& dbf) {
  // An open can fail without raising an error, by returning false. A general description then
  // stands in, so that a failed open is noted with an error in either case.
  if (err) return err;
  err = std::make_shared<rt::Error>();
  err->description = "Table " + rt::ansiToOem(dbf) + " could not be opened";
  return err;
}

// One exclusive open; what it met is remembered for the alias.
bool openExclusive(const std::string& cFile, const std::string& cAlias) {
  bool ok = false;
  // The last argument asks for exclusive use; S_OTWORZ passes true there to share the table.
  // Trapping the error lets the caller try again.
  rt::ErrorPtr err = rt::trapped([&] { ok = db::use(cFile, cAlias, false) && db::select(cAlias); });
  const bool opened = ok && !err;
  storage_detail::noteOpen(cAlias, cFile, opened ? nullptr : whyNot(err, cFile));
  return opened;
}

void setIndex(db::WorkArea& area, const std::string& cdx, const std::string& tag) {
  // The structural index may have opened with the table already.
  const auto tags = area.tagNames();
  // The tag is raised to upper case before the search, so "rok" finds "ROK". The index file is
  // added only when its tag is not yet available.
  if (std::find(tags.begin(), tags.end(), rt::upper(tag)) == tags.end()) area.orderListAdd(cdx);
  area.setOrder(tag);
}

}  // namespace

// Opens exclusively, in several attempts with no pause between them. An alias already in use is
// selected as it stands: neither its table nor its order is compared with what was asked, though
// the named files must still pass checkFiles.
bool OTWORZ(const std::string& cDir, const std::string& cName, const std::string& cAlias,
            const std::optional<std::string>& cTag) {
  TableFiles files;
  if (!checkFiles(cDir, cName, cAlias, cTag.has_value(), files)) return false;
  if (db::WorkArea* open = db::find(cAlias)) {
    db::select(cAlias);
    if (storage::settings().reopenGoesTop) open->goTop();
    return true;
  }
  bool opened = false;
  // checkFiles finished what an interrupted restructure left of the table.
  for (int attempt = 1; attempt <= storage::settings().openAttempts && !opened; ++attempt)
    opened = openExclusive(files.dbf, cAlias);
  if (!opened) return false;
  db::WorkArea& area = need(cAlias);
  if (cTag) setIndex(area, files.cdx, *cTag);
  // Comes after the order is set, so the first record is the first by the tag and not the first in
  // the file.
  area.goTop();
  return true;
}

// The shared counterpart of OTWORZ. It makes a single attempt, leaves an open alias on its current
// record whatever the settings say, and traps errors from the index as well, turning them into
// false.
bool S_OTWORZ(const std::string& cDir, const std::string& cName, const std::string& cAlias,
              const std::optional<std::string>& cTag) {
  TableFiles files;
  if (!checkFiles(cDir, cName, cAlias, cTag.has_value(), files)) return false;
  if (db::find(cAlias)) return db::select(cAlias);
  bool ok = false;
  rt::ErrorPtr err = rt::trapped([&] {
    if (!db::use(files.dbf, cAlias, true)) return;
    db::WorkArea& area = need(cAlias);
    if (cTag) setIndex(area, files.cdx, *cTag);
    area.goTop();
    ok = true;
  });
  storage_detail::noteOpen(cAlias, files.dbf, ok && !err ? nullptr : whyNot(err, files.dbf));
  return ok && !err;
}

// Takes a complete path, extension included, and makes one attempt. It sets no order and skips the
// size and index tests of checkFiles.
bool USEEX(const std::string& cFile, const std::string& cAlias) {
  storage_detail::recoverTable(cFile);
  return openExclusive(cFile, cAlias);
}

// Rests on finishTable's verdict, not on a plain look for the file; every state but kMissing
// counts as existing.
bool TABLE_EXISTS(const std::string& cFile) {
  return storage_detail::finishTable(cFile) != storage_detail::TableState::kMissing;
}

// Goes from the cheapest test to the dearest: presence, size, a plain open with the access and
// sharing asked for, and last the engine's own open.
TableFault TABLE_FAULT(const std::string& cFile, bool lWrite, bool lExclusive) {
  if (!rt::fileExists(cFile)) return TableFault::kMissing;
  const std::int64_t size = rt::fileSize(cFile);
  if (size == 0) return TableFault::kEmpty;
  {
    int err = 0;
    const rt::FileSharing sharing = lExclusive ? rt::FileSharing::Exclusive : rt::FileSharing::Shared;
    if (!rt::openFile(cFile, lWrite ? rt::FileAccess::ReadWrite : rt::FileAccess::Read, sharing, &err)) {
      // 32 is the system's sharing violation; 2 and 3 are file and path not found, possible here
      // if the file went away after the first test.
      if (err == 32) return TableFault::kHeld;
      if (err == 2 || err == 3) return TableFault::kMissing;
      int readErr = 0;
      // A second open, for reading only and shared, separates the causes: if it succeeds, only
      // writing was refused.
      if (lWrite && rt::openFile(cFile, rt::FileAccess::Read, rt::FileSharing::Shared, &readErr))
        return TableFault::kWriteDenied;
      return readErr == 32 ? TableFault::kHeld : TableFault::kOther;
    }
  }
  // Tested after the open, so a short file that another program holds is told as held, not as
  // damaged.
  if (size < kMinimumTableBytes) return TableFault::kDamaged;
  // The engine's own judgement of the header and the records.
  constexpr const char* kProbe = "TFPROBE";
  const db::WorkArea* selected = db::current();
  const std::string selectedAlias = selected ? selected->alias() : std::string();
  rt::ErrorPtr err = rt::trapped([&] { db::use(cFile, kProbe, true, true); });
  // Looked up by alias and closed whether or not the open raised an error, so the probe does not
  // stay among the open tables.
  if (db::WorkArea* probe = db::find(kProbe)) probe->close();
  if (selectedAlias.empty())
    db::selectNone();
  else
    db::select(selectedAlias);
  if (!err) return TableFault::kNone;
  if (err->genCode == rt::kErrCorruption) return TableFault::kDamaged;
  return err->osCode == 32 ? TableFault::kHeld : TableFault::kOther;
}

// An empty or unknown alias changes nothing. After a close no area is selected, even if a
// different one was selected before the call.
void ZAMKNIJ(const std::string& cAlias) {
  if (cAlias.empty()) return;
  db::WorkArea* area = db::find(cAlias);
  if (!area) return;
  db::select(cAlias);
  area->clearFilter();
  area->orderListClear();
  area->close();
  db::selectNone();
}

void CLOSEALL() {
  for (const std::string& alias : db::aliases()) {
    const std::string name = rt::upper(alias);
    // The commas on both sides make this a match of whole names: "IN" is contained in the list,
    // but ",IN," is not.
    if (!name.empty() && rt::at("," + name + ",", ",INS,SEM,") == 0) ZAMKNIJ(alias);
  }
  db::selectNone();
}

// A count given by the caller is held between 1 and 20, so 0 becomes 1 and 50 becomes 20. The
// count from the settings is used as it is.
bool REK_LOCK(std::optional<int> nTries) {
  const storage::Retries& patience = storage::settings().recordLock;
  const int tries = nTries ? std::clamp(*nTries, 1, 20) : patience.attempts;
  db::WorkArea& area = db::area();
  return storage_detail::retried(tries, patience, [&] { return area.lockRecord(); });
}

rt::Array WEZ_REK() {
  db::WorkArea& area = db::area();
  rt::Array values;
  const int n = area.fieldCount();
  values.reserve(n);
  for (int i = 1; i <= n; ++i) values.push_back(area.get(i));
  return values;
}

// Writes by position from field 1, the order WEZ_REK reads in. Fields beyond the last value keep
// what they hold: three values leave the fourth and fifth alone.
void PUT_REK(const rt::Array& aValues) {
  db::WorkArea& area = db::area();
  for (std::size_t i = 0; i < aValues.size(); ++i) area.put(static_cast<int>(i + 1), aValues[i]);
}

// Raises the counter in record nRec of the open table "lic" and returns the new value, 42 where 41
// stood. "lic" is left on that record, and the caller's selection is restored by alias.
double GET_LPP(int nRec) {
  const db::WorkArea* previous = db::current();
  const std::string callerAlias = previous ? previous->alias() : std::string();
  db::WorkArea& lic = need("lic");
  lic.go(static_cast<std::uint32_t>(nRec));
  const double next = lic.get("nr").num() + 1;
  lic.put("nr", next);
  if (callerAlias.empty())
    db::selectNone();
  else
    db::select(callerAlias);
  return next;
}

void PACKUJ() {
  for (int attempt = 1;; ++attempt) {
    rt::ErrorPtr err = rt::trapped([] {
      db::WorkArea& area = db::area();
      area.goTop();
      area.pack();
    });
    // Gives up silently, so a caller cannot tell from the return whether the pack ran. Testing
    // before the pause means six attempts wait five times.
    if (!err || attempt >= storage::settings().pack.attempts) return;
    pause(storage::settings().pack.pauseHundredths);
  }
}
