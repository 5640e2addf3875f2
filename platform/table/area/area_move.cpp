// Positioning: the first, next and previous record in record or tag order,
// passing over what the run hides, the blank record past the last, seeks.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/checks.h"
#include "platform/table/format/errors.h"

namespace db {

// --- positioning ---------------------------------------------------------------------------

// A walk or a go() does not read the record it passes: the first look at
// its fields, flag or key does.
void Area::load(std::uint32_t n) {
  walkOnCurrent_ = false;
  loaded_ = false;
  recno_ = n;
  eof_ = false;
  memos_.clear();
  dirty_ = false;
  keysPending_ = false;
}

void Area::readIn() {
  t_->readRecord(recno_, buf_.data());
  orig_ = buf_;
  loaded_ = true;
}

void Area::phantom() {
  walkOnCurrent_ = false;
  recno_ = t_->count() + 1;
  buf_ = orig_ = blank_;
  loaded_ = true;
  memos_.clear();
  dirty_ = false;
  eof_ = true;
}

bool Area::visible() {
  if (rt::settings().deletedHidden) {
    fetch();
    if (buf_[0] == dbf::kDeleted) return false;
  }
  if (filter_) return filter_();
  return true;
}

void Area::moved() {
  if (relations_.empty() || inRelation_) return;
  inRelation_ = true;
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{inRelation_};
  for (auto& r : relations_) {
    const rt::Value v = r.key();
    Area& c = *r.child;
    if (!c.isOpen()) continue;
    c.flush();
    if (c.order_ >= 0) {
      c.seek(v, false);
    } else if (v.isNumber()) {
      c.go(static_cast<std::uint32_t>(std::max(0.0, v.num())));
    } else {
      c.phantom();
      c.moved();
    }
  }
}

Tag* Area::orderTag() {
  if (order_ < 0 || order_ >= static_cast<int>(t_->tags.size())) return nullptr;
  return &t_->tags[static_cast<std::size_t>(order_)];
}

void Area::refreshIndexes() {
  t_->applyPending();
  if (t_->shared())
    for (auto& b : t_->bags) b.file->refresh();
}

bool Area::firstPos(bool fromEnd) {
  walkOnCurrent_ = false;
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    return fromEnd ? tag->bag->last(tag->number, walk_) : tag->bag->first(tag->number, walk_);
  }
  const std::uint32_t n = t_->shared() ? t_->refreshCount() : t_->count();
  if (n == 0) return false;
  recPos_ = fromEnd ? n : 1u;
  return true;
}

bool Area::stepPos(bool back) {
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    return tag->bag->step(tag->number, walk_, back);
  }
  if (back) {
    if (recPos_ <= 1) return false;
    --recPos_;
    return true;
  }
  std::uint32_t n = t_->count();
  if (recPos_ >= n && t_->shared()) n = t_->refreshCount();
  if (recPos_ >= n) return false;
  ++recPos_;
  return true;
}

void Area::currentPos() {
  recPos_ = recno_;
  Tag* tag = orderTag();
  if (!tag || (walkOnCurrent_ && walkOrder_ == order_ && walk_.at().recno == recno_)) return;
  std::string key;
  fetch();
  t_->makeKey(*tag, buf_.data(), key);
  walk_.placeAt(key, recno_);
}

bool Area::settle(bool there, bool back) {
  Tag* tag = orderTag();
  while (there) {
    const std::uint32_t n = tag ? walk_.at().recno : recPos_;
    if (tag && n > t_->count() && readChecks() && !countHolds(*tag, n)) {
      // A blank record a killed shared append left past the count is no record.
      there = stepPos(back);
      continue;
    }
    load(n);
    if (tag) {
      walkOnCurrent_ = true;
      walkOrder_ = order_;
    }
    if (!relations_.empty()) moved();
    if (visible()) return true;
    there = stepPos(back);
  }
  return false;
}

// An entry for record n past the count: the count re-read first (another
// user may have appended since); still past it, the one blank record a
// shared append killed in flight leaves is passed over (false), anything
// else is damage.
bool Area::countHolds(const Tag& tag, std::uint32_t n) {
  if (t_->shared() && n <= t_->refreshCount()) return true;
  const std::uint32_t count = t_->count();
  if (n == count + 1 && t_->blankPastCount()) return false;
  damaged("index file", tag.bag->path(),
          "tag " + tag.info.name + " holds record " + std::to_string(n) + ", past the table's " +
              std::to_string(count) + " records",
          {}, t_->path());
}

void Area::goTop() { goEnd(false); }

void Area::goBottom() { goEnd(true); }

void Area::goEnd(bool bottom) {
  guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    if (!settle(firstPos(bottom), bottom)) {
      phantom();
      bof_ = true;
    }
    moved();
  });
}

void Area::go(std::uint32_t n) {
  guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    std::uint32_t count = t_->count();
    if (n > count) count = t_->refreshCount();
    if (n >= 1 && n <= count)
      load(n);
    else
      phantom();
    moved();
  });
}

void Area::skip(long n) {
  guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    if (n == 0) {
      if (!eof_) load(recno_);
      moved();
      return;
    }
    const bool back = n < 0;
    for (long i = 0; i < (back ? -n : n); ++i) {
      if (!back) {
        if (eof_) break;
        currentPos();
        if (!settle(stepPos(false), false)) {
          phantom();
          break;
        }
      } else if (eof_) {
        if (!settle(firstPos(true), true)) {
          phantom();
          bof_ = true;
          break;
        }
      } else {
        const std::uint32_t here = recno_;
        currentPos();
        if (!settle(stepPos(true), true)) {
          load(here);
          bof_ = true;
          break;
        }
      }
    }
    moved();
  });
}

// The seek itself: the area on the entry found (or after it), found_ set.
bool Area::lookup(Tag& tag, const std::string& k, bool useSoft, bool last) {
  found_ = false;
  const auto r = tag.bag->seek(tag.number, k, last, walk_);
  if (!r.entry) return false;
  if (!r.exact) return useSoft && settle(true, false);
  bool at = settle(true, last);
  found_ = at && walk_.at().key.compare(0, k.size(), k) == 0;
  if (!found_ && last) {  // nothing equal is visible: the next in order
    walk_.placeAt(r.entry->key, r.entry->recno);
    at = settle(true, false);
  }
  return at;
}

// Whether the current record's key in tag begins with k, as the seek
// compared; true when the key cannot tell (an expression beyond this engine,
// or one that reads other areas). A number key matches one that agrees with
// it to 15 digits: another engine reads a field's text that far.
bool Area::keyMatches(Tag& tag, const std::string& k) {
  if (!tag.fromRecord) return true;
  std::string key;
  bool passes = false;
  if (rt::trapped([&] {
        fetch();
        passes = t_->makeKey(tag, buf_.data(), key);
      }))
    return true;
  if (!passes) return false;
  return key.compare(0, k.size(), k) == 0 || (tag.info.type == cdx::KeyType::Numeric && cdx::numberKeysAgree(key, k));
}

std::uint32_t Area::recCount() { return t_->shared() ? t_->refreshCount() : t_->count(); }

bool Area::seek(const rt::Value& key, std::optional<bool> soft, bool last) {
  return guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    Tag* tag = orderTag();
    if (!tag) fail(rt::kErrUnsupported, "Seek in " + alias_ + " needs a controlling order", t_->path(), 0, "seek");
    std::string k;
    switch (tag->info.type) {
      case cdx::KeyType::Character:
        if (!key.isText()) fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a text key", t_->path(), 0, "seek");
        k = key.text().substr(0, static_cast<std::size_t>(tag->info.keyLen));
        break;
      case cdx::KeyType::Numeric:
      case cdx::KeyType::Date:
        if (key.isDate()) k = cdx::dateKey(key.date());
        else if (key.isNumber()) k = cdx::numberKey(key.num());
        else fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a number or a date", t_->path(), 0, "seek");
        break;
      case cdx::KeyType::Logical:
        if (!key.isLogical()) fail(rt::kErrDataType, "Tag " + tag->info.name + " takes a logical", t_->path(), 0, "seek");
        k = cdx::logicalKey(key.logical());
        break;
    }
    refreshIndexes();
    const bool useSoft = soft.value_or(rt::settings().softSeek);
    bool at = lookup(*tag, k, useSoft, last);
    if (found_ && readChecks() && !keyMatches(*tag, k)) {
      // In shared use another user may have changed the record after the
      // index was read: under the index's lock, where nobody changes either,
      // the seek is made once more before the mismatch counts as damage.
      bool matches = false;
      if (t_->shared()) {
        const IndexWriteLock lock = lockIndexForWrite(*tag->bag, true, "seek");
        at = lookup(*tag, k, useSoft, last);
        matches = !found_ || keyMatches(*tag, k);
      }
      if (!matches)
        damaged("index file", tag->bag->path(),
                "tag " + tag->info.name + ": the entry found for the sought key stands for record " +
                    std::to_string(recno_) + ", whose key is another",
                {}, t_->path());
    }
    if (!at || (!found_ && !useSoft)) phantom();
    moved();
    return found_;
  }, false);
}


}  // namespace db
