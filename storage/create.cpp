// Table creation, export and import wrapped in bounded retries, so that a
// file that cannot be removed or written at once does not end the work.
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "storage/detail.h"
#include "storage/settings.h"
#include "storage/storage.h"

using storage_detail::memoPathOf;
using storage_detail::pause;
using storage_detail::retried;

namespace {

constexpr char kRecordEnd = '\x04';

// Deletes an old file and waits, with its settings' patience, for it to be gone.
bool clearOldFile(const std::string& path) {
  if (!rt::fileExists(path)) return true;
  DEL_FILE(path);
  auto gone = [&] { return !rt::fileExists(path); };
  return retried(storage::settings().oldFileClear, gone) || gone();
}

}  // namespace

bool LBCREATE(const std::string& cFile, const db::Structure& aStruct) {
  DEL_FILE(cFile);
  const storage::Settings& p = storage::settings();
  for (int pass = 1; pass <= p.oldFileClear.attempts; ++pass) {
    if (!rt::fileExists(cFile)) break;
    pause(p.oldFileClear.pauseHundredths);
    rt::clearAttributes(cFile);
    pause(p.oldFileClear.pauseHundredths);
    DEL_FILE(cFile);
  }
  const bool created = retried(p.tableCreate, [&] { return !rt::trapped([&] { db::createTable(cFile, aStruct); }); });
  return created && rt::fileExists(cFile);
}

void DBF_CREATE(const std::string& cFile, const std::string& cDesc) {
  // The memo belongs to this table only: its name comes from the file's own
  // extension, never from a "." in a folder name.
  DEL_FILE(memoPathOf(cFile));
  DEL_FILE(cFile);
  db::Structure structure;
  std::string rest = cDesc;
  for (auto end = rest.find(kRecordEnd); end != std::string::npos; end = rest.find(kRecordEnd)) {
    std::string record = rt::allTrim(rest.substr(0, end));
    rest = rt::allTrim(rest.substr(end + 1));
    std::string parts[4];
    for (int i = 0; i < 3; ++i) {
      const auto bar = record.find('|');
      parts[i] = record.substr(0, bar);
      record = bar == std::string::npos ? std::string() : record.substr(bar + 1);
    }
    parts[3] = record;
    db::FieldDef field;
    field.name = rt::allTrim(parts[0]);
    const std::string type = rt::allTrim(parts[1]);
    field.type = type.empty() ? ' ' : rt::upperChar(type[0]);
    field.len = static_cast<int>(rt::val(rt::allTrim(parts[2])));
    field.dec = static_cast<int>(rt::val(rt::allTrim(parts[3])));
    structure.push_back(field);
  }
  db::createTable(cFile, structure);
}

bool EXPORTUJ(const std::string& cFile, const std::vector<std::string>& fields) {
  if (!clearOldFile(cFile)) return false;
  if (!clearOldFile(memoPathOf(cFile))) return false;
  const bool exported =
      retried(storage::settings().tableExport, [&] { return !rt::trapped([&] { db::area().copyTo(cFile, fields); }); });
  return exported && rt::fileExists(cFile);
}

bool APPENDALL(const std::string& cFile, const std::vector<std::string>& fields) {
  db::WorkArea* target = db::current();
  if (!target || target->alias().empty()) return false;
  const std::string callerAlias = target->alias();
  // Half of a swap would be read as a table: the source is finished first.
  if (storage_detail::finishTable(cFile) != storage_detail::TableState::kThere) return false;
  rt::trapped([] { ZAMKNIJ("apendix"); });

  bool opened = false;
  for (int attempt = 1; attempt <= storage::settings().importOpenAttempts && !opened; ++attempt) {
    rt::ErrorPtr err = rt::trapped([&] { opened = db::use(cFile, "apendix", true, true); });
    if (err) opened = false;
  }
  db::select(callerAlias);
  if (!opened) return false;

  bool imported = false;
  for (int attempt = 1; attempt <= storage::settings().importAttempts && !imported; ++attempt) {
    std::uint32_t before = 0;
    rt::ErrorPtr err = rt::trapped([&] {
      db::WorkArea& area = db::area();
      before = area.recCount();
      area.appendFrom(cFile, fields);
    });
    imported = !err;
    // An attempt that already brought records in is not repeated: a second
    // import would add them twice.
    if (!imported) {
      std::uint32_t after = before;
      rt::trapped([&] { after = db::area().recCount(); });
      if (after != before) break;
    }
  }
  rt::trapped([] { ZAMKNIJ("apendix"); });
  db::select(callerAlias);
  return imported;
}
