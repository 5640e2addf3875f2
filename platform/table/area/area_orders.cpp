// Orders: index files added to and cleared from the order list, tags built
// and rebuilt from the records, the controlling tag.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

namespace {

std::string indexPathOf(std::string_view bagPath, const TableFile& t) {
  if (bagPath.empty()) return t.structuralPath();
  // A name without an extension is the compound file of that name.
  std::string p(bagPath);
  if (rt::withoutExtension(p) == p) p += ".cdx";
  return p;
}


}  // namespace
// --- orders ----------------------------------------------------------------------------------

Bag* Area::findBag(const std::string& path) {
  const std::string key = tableKey(path);
  for (auto& b : t_->bags)
    if (tableKey(b.path) == key) return &b;
  return nullptr;
}

void Area::reloadTags() {
  const std::string current = order();
  std::vector<Bag> bags = std::move(t_->bags);
  t_->bags.clear();
  t_->tags.clear();
  for (auto& b : bags) t_->addBag(std::move(b.file), b.path, b.structural);
  setOrder(current);
}

void Area::orderListAdd(std::string_view bagPath) {
  guarded([&] {
    flush();
    const std::string path = indexPathOf(bagPath, *t_);
    if (findBag(path)) return;
    if (!rt::fileExists(path)) fail(rt::kErrOpen, "Index file " + path + " does not exist", path, 2, "open");
    const std::size_t before = t_->tags.size();
    t_->addIndexFile(path, tableKey(path) == tableKey(t_->structuralPath()));
    t_->markAddedBag(path);
    if (order_ < 0 && t_->tags.size() > before) order_ = static_cast<int>(before);
  });
}

void Area::orderListClear() {
  guarded([&] {
    flush();
    // The files close matching the table: their marks go with them.
    t_->endChange();
  });
  t_->closeBags();
  order_ = -1;
  walkOnCurrent_ = false;
}

void Area::orderListRebuild() {
  guarded([&] {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "reindex");
    if (t_->shared() && !fileLocked_)
      fail(rt::kErrShared, "Rebuilding the indexes needs exclusive use of " + t_->path(), t_->path(), 0, "reindex");
    t_->beginChange();
    t_->dropPending();
    rebuildAll();
    goTop();
  });
}

// The keys of every record for a build of tag; with relations, the area
// stands on each record and its children follow, as a key may read them.
RecordKeys Area::keysOf(Tag& tag) {
  if (relations_.empty()) return RecordKeys(*t_, tag, false);
  return RecordKeys(*t_, tag, false, [this](std::uint32_t n) {
    load(n);
    moved();
  });
}

void Area::rebuildAll() {
  const std::uint32_t here = recno_;
  for (auto& tag : t_->tags) {
    RecordKeys keys = keysOf(tag);
    tag.bag->rebuildTag(tag.number, keys);
  }
  if (!relations_.empty()) go(here);
}

bool Area::setOrder(std::string_view tag) {
  walkOnCurrent_ = false;
  const std::string name = rt::upper(rt::allTrim(tag));
  order_ = -1;
  if (name.empty()) return true;
  for (std::size_t i = 0; i < t_->tags.size(); ++i)
    if (t_->tags[i].info.name == name) {
      order_ = static_cast<int>(i);
      return true;
    }
  return false;
}

std::string Area::order() const {
  if (order_ < 0 || order_ >= static_cast<int>(t_->tags.size())) return {};
  return t_->tags[static_cast<std::size_t>(order_)].info.name;
}

std::vector<std::string> Area::tagNames() {
  std::vector<std::string> out;
  for (const auto& t : t_->tags) out.push_back(t.info.name);
  return out;
}

void Area::createOrder(std::string_view bagPath, std::string_view tagName, std::string_view keyExpr,
                       std::string_view forExpr, bool descending) {
  guarded([&] {
    flush();
    if (readOnly_) fail(rt::kErrUnsupported, "Table " + t_->path() + " is open read only", t_->path(), 0, "index");
    t_->applyPending();  // the tags are read anew after the build
    const std::string path = indexPathOf(bagPath, *t_);
    const bool structural = tableKey(path) == tableKey(t_->structuralPath());
    const std::string name = rt::upper(rt::allTrim(tagName));
    if (name.empty() || name.size() > 10)
      fail(rt::kErrArg, "Impossible tag name \"" + std::string(tagName) + "\"", path, 0, "index");

    Tag tag;
    tag.info.name = name;
    tag.info.keyExpr = std::string(keyExpr);
    tag.info.forExpr = std::string(forExpr);
    tag.info.descending = descending;
    tag.key = Expr::compile(keyExpr, t_->scope);
    if (!tag.key) throw Abandoned{};
    if (!forExpr.empty()) {
      tag.forCond = Expr::compile(forExpr, t_->scope);
      if (!tag.forCond) throw Abandoned{};
    }
    // The key's type and width come from the blank record.
    const rt::Value sample = t_->evalKey(tag, blank_.data());
    switch (sample.type()) {
      case 'C':
        tag.info.type = cdx::KeyType::Character;
        tag.info.keyLen = static_cast<int>(sample.text().size());
        break;
      case 'N': tag.info.type = cdx::KeyType::Numeric; tag.info.keyLen = 8; break;
      case 'D': tag.info.type = cdx::KeyType::Date; tag.info.keyLen = 8; break;
      case 'L': tag.info.type = cdx::KeyType::Logical; tag.info.keyLen = 1; break;
      default:
        fail(rt::kErrDataType, "Key \"" + tag.info.keyExpr + "\" gives no text, number, date or logical", path, 0,
             "index");
    }
    if (tag.info.keyLen < 1 || tag.info.keyLen > 240)
      fail(rt::kErrLimit, "Key \"" + tag.info.keyExpr + "\" is " + std::to_string(tag.info.keyLen) +
                               " characters long (1 to 240 allowed)", path, 0, "index");

    tag.plan = t_->planKey(tag.info.keyExpr, tag.info.type);
    Bag* bag = findBag(path);
    if (!bag) {
      std::unique_ptr<cdx::IndexFile> made;
      if (!rt::fileExists(path)) {
        clearWriteMark(path);  // left beside an index file that is gone: it said nothing of the new one
        int err = 0;
        auto f = rt::createFile(path, rt::FileSharing::Exclusive, &err);
        if (!f) fail(rt::kErrCreate, "Cannot create index file " + path, path, err, "index");
        made = cdx::IndexFile::create(std::move(f), t_->path());
        made->writePending();
      }
      // A file just made for an exclusive table stays open as it was made
      // (the sharing an exclusive open would give it); no mark can be beside it.
      if (made && !t_->shared()) {
        t_->addBag(std::move(made), path, structural);
      } else {
        made.reset();
        auto f = openIndexFile(path, t_->path(), t_->shared(), t_->readOnly());
        const std::vector<std::string> stale = staleMarks(path);
        if (!stale.empty()) failNeedsRebuild(path, t_->path(), stale.front(), {}, 0);
        t_->addBag(std::move(f), path, structural);
      }
      t_->markAddedBag(path);
      bag = findBag(path);
    }
    t_->beginChange();
    if (structural) t_->setCdxFlag(true);
    tag.bag = bag->file.get();
    {
      RecordKeys keys = keysOf(tag);
      bag->file->buildTag(tag.info, keys);
    }
    // The table is marked: the disk gets the tag when the change ends.
    bag->file->writePending();
    reloadTags();
    setOrder(name);
    goTop();
  });
}


}  // namespace db
