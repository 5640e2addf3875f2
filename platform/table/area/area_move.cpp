// Positioning: the first, next and previous record in record or tag order,
// passing over what the run hides, the blank record past the last, seeks.
#include "platform/table/area/work_area.h"

#include <algorithm>
#include <cstring>

#include "platform/rt/clock.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/format/errors.h"

namespace db {

// --- positioning ---------------------------------------------------------------------------

void Area::load(std::uint32_t n) {
  posKeyValid_ = false;
  t_->readRecord(n, buf_.data());
  orig_ = buf_;
  recno_ = n;
  eof_ = false;
  memos_.clear();
  dirty_ = false;
  keysPending_ = false;
}

void Area::phantom() {
  posKeyValid_ = false;
  recno_ = t_->count() + 1;
  buf_ = orig_ = blank_;
  memos_.clear();
  dirty_ = false;
  eof_ = true;
}

bool Area::visible() {
  if (rt::settings().deletedHidden && buf_[0] == dbf::kDeleted) return false;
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

bool Area::firstPos(bool fromEnd, Pos& p) {
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    auto e = fromEnd ? tag->bag->last(tag->number) : tag->bag->first(tag->number);
    if (!e) return false;
    p = std::move(*e);
    return true;
  }
  const std::uint32_t n = t_->shared() ? t_->refreshCount() : t_->count();
  if (n == 0) return false;
  p.recno = fromEnd ? n : 1u;
  p.key.clear();
  return true;
}

bool Area::stepPos(Pos& p, bool back) {
  if (Tag* tag = orderTag()) {
    refreshIndexes();
    return tag->bag->step(tag->number, p, back);
  }
  if (back) {
    if (p.recno <= 1) return false;
    --p.recno;
    return true;
  }
  std::uint32_t n = t_->count();
  if (p.recno >= n && t_->shared()) n = t_->refreshCount();
  if (p.recno >= n) return false;
  ++p.recno;
  return true;
}

void Area::currentPos(Pos& p) {
  p.recno = recno_;
  p.key.clear();
  if (Tag* tag = orderTag()) {
    if (posKeyValid_ && posKeyOrder_ == order_)
      p.key.assign(posKey_);
    else
      t_->makeKey(*tag, buf_.data(), p.key);
  }
}

bool Area::settle(Pos& p, bool there, bool back) {
  while (there) {
    load(p.recno);
    if (orderTag()) {
      // The entry's key saves evaluating the expression for the next step.
      posKey_.assign(p.key);
      posKeyOrder_ = order_;
      posKeyValid_ = true;
    }
    if (!relations_.empty()) moved();
    if (visible()) return true;
    there = stepPos(p, back);
  }
  return false;
}

void Area::goTop() {
  guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    if (!settle(walk_, firstPos(false, walk_), false)) {
      phantom();
      bof_ = true;
    }
    moved();
  });
}

void Area::goBottom() {
  guarded([&] {
    flush();
    found_ = false;
    bof_ = false;
    if (!settle(walk_, firstPos(true, walk_), true)) {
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
        currentPos(walk_);
        if (!settle(walk_, stepPos(walk_, false), false)) {
          phantom();
          break;
        }
      } else if (eof_) {
        if (!settle(walk_, firstPos(true, walk_), true)) {
          phantom();
          bof_ = true;
          break;
        }
      } else {
        const std::uint32_t here = recno_;
        currentPos(walk_);
        if (!settle(walk_, stepPos(walk_, true), true)) {
          load(here);
          bof_ = true;
          break;
        }
      }
    }
    moved();
  });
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
    const auto r = tag->bag->seek(tag->number, k, last);
    bool at = false;
    if (r.entry) {
      const Pos& p = *r.entry;
      if (r.exact) {
        walk_ = p;
        at = settle(walk_, true, last);
        found_ = at && walk_.key.compare(0, k.size(), k) == 0;
        if (!found_ && last) {  // nothing equal is visible: the next in order
          walk_ = p;
          at = settle(walk_, true, false);
        }
      } else if (useSoft) {
        walk_ = p;
        at = settle(walk_, true, false);
      }
    }
    if (!at || (!found_ && !useSoft)) phantom();
    moved();
    return found_;
  }, false);
}


}  // namespace db
