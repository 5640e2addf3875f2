// Engines and components by name, the list of work areas under their aliases,
// and table creation. One table engine serves every engine name: the files
// are always DBF with FPT memos and CDX compound indexes.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/area/work_area.h"
#include "platform/table/format/errors.h"
#include "platform/table/table.h"
#include "platform/table/testing.h"

namespace db {
namespace {

struct Engines {
  std::set<std::string> loaded;
  std::map<std::string, std::pair<std::string, std::string>> built;
  std::set<std::string> failing;
  std::string defaultEngine = "DBFNTX";
};

Engines& engines() {
  static Engines e;
  return e;
}

const std::set<std::string>& knownComponents() {
  static const std::set<std::string> k{"DBFDRV", "NTXDRV", "FOXDRV", "CDXDRV"};
  return k;
}

struct Areas {
  std::vector<std::unique_ptr<Area>> open;
  std::vector<std::unique_ptr<Area>> closed;  // kept so stale pointers stay harmless
  Area* selected = nullptr;
};

void closeAtExit() {
  try {
    closeAll();
  } catch (...) {
  }
}

// Never destroyed; a program that ends without closing its tables still gets
// their buffered appends written, before the runtime's own statics go.
Areas& areas() {
  static Areas* a = [] {
    std::atexit(closeAtExit);
    return new Areas;
  }();
  return *a;
}

void sweep() {
  auto& a = areas();
  for (auto it = a.open.begin(); it != a.open.end();) {
    if (!(*it)->isOpen()) {
      if (a.selected == it->get()) a.selected = nullptr;
      a.closed.push_back(std::move(*it));
      it = a.open.erase(it);
    } else {
      ++it;
    }
  }
}

// The default alias: the file name up to its first ".".
std::string baseName(std::string_view path) {
  const std::string name = rt::nameOf(path);
  return name.substr(0, name.find('.'));
}

}  // namespace

// --- engines --------------------------------------------------------------------------------

bool loadComponent(std::string_view name) {
  const std::string n = rt::upper(name);
  auto& e = engines();
  if (e.failing.count(n) || !knownComponents().count(n)) return false;
  e.loaded.insert(n);
  return true;
}

bool buildEngine(std::string_view engine, std::string_view dataComponent, std::string_view indexComponent) {
  auto& e = engines();
  const std::string n = rt::upper(engine), d = rt::upper(dataComponent), i = rt::upper(indexComponent);
  // Both components are built in: an engine fails to build only when neither
  // of them loaded, or when the test seam says so.
  if (e.failing.count(n) || (!e.loaded.count(d) && !e.loaded.count(i))) return false;
  e.built[n] = {d, i};
  return true;
}

bool setDefaultEngine(std::string_view engine) {
  auto& e = engines();
  const std::string n = rt::upper(engine);
  if (!e.built.count(n)) return false;
  e.defaultEngine = n;
  return true;
}

std::string defaultEngine() { return engines().defaultEngine; }

// The built-in components have no numbered options: nothing they do depends on one.
void setComponentOption(std::string_view, int, const rt::Value&) {}

void failForTests(std::string_view componentOrEngine, bool fail) {
  const std::string n = rt::upper(componentOrEngine);
  if (fail)
    engines().failing.insert(n);
  else
    engines().failing.erase(n);
}

void resetEnginesForTests() { engines() = Engines{}; }

bool gReadChecks = true;
void setReadChecksForBench(bool on) { gReadChecks = on; }

// --- tables -----------------------------------------------------------------------------------

void createTableWith(std::string_view pathView, const Structure& structure, std::uint8_t codePage) {
  const std::string path(pathView);
  const dbf::Header h = dbf::newHeader(structure, codePage);
  if (findOpenTable(path)) fail(rt::kErrCreate, "Table " + path + " is open and cannot be replaced", path, 32, "create");
  std::unique_ptr<rt::OsFile> f;
  while (true) {
    int err = 0;
    f = rt::createFile(path, rt::FileSharing::Exclusive, &err);
    if (f) break;
    if (!failRetry(rt::kErrCreate, "Cannot create table " + path, path, err, "create")) throw Abandoned{};
  }
  std::string bytes = h.raw;
  bytes.push_back(dbf::kEof);
  if (!f->writeAt(0, bytes.data(), bytes.size()))
    fail(rt::kErrWrite, "Cannot write table " + path, path, f->lastOsError(), "create");
  if (h.hasMemo()) {
    const std::string mp = rt::withExtension(path, ".fpt");
    int err = 0;
    auto mf = rt::createFile(mp, rt::FileSharing::Exclusive, &err);
    if (!mf) fail(rt::kErrCreate, "Cannot create memo file " + mp, mp, err, "create");
    fpt::MemoFile::create(std::move(mf));
  }
}

void createTable(std::string_view path, const Structure& structure) {
  guarded([&] { createTableWith(path, structure, dbf::kCodePage852); });
}

rt::Value foreignFieldValue(const std::string& alias, const std::string& field) {
  return guarded([&] {
    WorkArea* a = find(alias);
    if (!a) fail(rt::kErrNoAlias, "Alias " + alias + " is not in use", {}, 0, "field");
    const int pos = a->fieldPos(field);
    if (pos == 0) fail(rt::kErrNoVar, "Field " + alias + "->" + field + " does not exist", a->path(), 0, "field");
    return a->get(pos);
  }, rt::Value());
}

void forgetAreaInRelations(Area* child) {
  for (auto& a : areas().open)
    if (a.get() != child && a->isOpen()) a->forgetChild(child);
}

namespace {

// The structural index of path rebuilt by an exclusive open of one attempt;
// a table somebody else has open is the error that says it needs the rebuild.
void rebuildAlone(const std::string& path, const std::string& cdxPath) {
  std::shared_ptr<TableFile> alone;
  const rt::ErrorPtr err = rt::trapped([&] { alone = TableFile::open(path, false, false); });
  if (err) {
    const std::vector<std::string> stale = staleMarks(cdxPath);
    failNeedsRebuild(cdxPath, path, stale.empty() ? cdxPath + ".~wr*" : stale.front(),
                     "which waits for an open that has the table alone (" + err->description + ")", err->osCode);
  }
  alone->addIndexFile(cdxPath, true);
}

}  // namespace

bool use(std::string_view pathView, std::string_view aliasView, std::optional<bool> shared, bool readOnly) {
  sweep();
  const std::string path(pathView);
  std::string alias = rt::upper(rt::allTrim(aliasView));
  if (alias.empty()) alias = rt::upper(baseName(path));
  const bool sh = shared.value_or(!rt::settings().exclusive);
  return guarded([&] {
    if (find(alias)) fail(rt::kErrNoAlias, "Alias " + alias + " is already in use", path, 0, "use");
    std::shared_ptr<TableFile> t;
    while (true) {
      t = findOpenTable(path);
      if (!t) break;
      if (sh && t->shared() && (readOnly || !t->readOnly())) break;
      if (!failRetry(rt::kErrOpen, "Table " + path + " is already open in this program", path, 32, "use"))
        return false;
    }
    if (!t) {
      t = TableFile::open(path, sh, readOnly);
      const std::string cdxPath = t->structuralPath();
      // The flag without the file: the table opens without an index.
      const bool withIndex = t->header().hasCdx() && rt::fileExists(cdxPath);
      if (withIndex && sh && !readOnly && !staleMarks(cdxPath).empty()) {
        // A killed writer's index: rebuilt by an exclusive open of its own
        // when nobody else has the table open, then opened as asked.
        t.reset();
        rebuildAlone(path, cdxPath);
        t = TableFile::open(path, sh, readOnly);
      }
      registerTable(t);
      if (withIndex) t->addIndexFile(cdxPath, true);
    }
    auto a = std::make_unique<Area>(t, alias, readOnly);
    Area* raw = a.get();
    areas().open.push_back(std::move(a));
    areas().selected = raw;
    raw->goTop();
    return true;
  }, false);
}

bool select(std::string_view alias) {
  WorkArea* a = find(alias);
  if (!a) return false;
  areas().selected = static_cast<Area*>(a);
  return true;
}

void selectNone() { areas().selected = nullptr; }

WorkArea* current() {
  sweep();
  return areas().selected;
}

WorkArea& area() {
  WorkArea* a = current();
  // Nothing to hand back when the handler asks to go on: the caller is abandoned.
  if (!a) fail(rt::kErrNoAlias, "No work area is selected", {}, 0, "area");
  return *a;
}

WorkArea* find(std::string_view alias) {
  sweep();
  const std::string a = rt::upper(rt::allTrim(alias));
  for (auto& w : areas().open)
    if (w->alias() == a) return w.get();
  return nullptr;
}

std::vector<std::string> aliases() {
  sweep();
  std::vector<std::string> out;
  for (auto& w : areas().open) out.push_back(w->alias());
  return out;
}

void closeAll() {
  auto& a = areas();
  // Every area closes even when one of them fails; the first failure goes on.
  std::exception_ptr first;
  for (auto& w : a.open) {
    try {
      w->close();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  sweep();
  a.selected = nullptr;
  if (first) std::rethrow_exception(first);
}

// --- convenience overloads --------------------------------------------------------------------

rt::Value WorkArea::get(std::string_view name) {
  return guarded([&] {
    const int pos = fieldPos(name);
    if (pos == 0) fail(rt::kErrNoVar, "Field " + std::string(name) + " does not exist in " + alias(), path(), 0, "get");
    return get(pos);
  }, rt::Value());
}

void WorkArea::put(std::string_view name, const rt::Value& v) {
  guarded([&] {
    const int pos = fieldPos(name);
    if (pos == 0) fail(rt::kErrNoVar, "Field " + std::string(name) + " does not exist in " + alias(), path(), 0, "put");
    put(pos, v);
  });
}

}  // namespace db
