// Walks and seeks: a walk steps within its leaf and along the sibling chain,
// and checks on the way what a damaged file would break: every page of a
// pass is new to it, each step along the chain is answered by the link back,
// keys keep their order across pages, the chain ends where the tree does,
// and no record comes twice.
#include "platform/table/index/cdx_file.h"

#include "platform/table/format/checks.h"

namespace db::cdx {

Walk::Walk() : s_(std::make_unique<detail::WalkState>()) {}
Walk::~Walk() = default;
Walk::Walk(Walk&&) noexcept = default;
Walk& Walk::operator=(Walk&&) noexcept = default;

const Entry& Walk::at() const { return s_->entry(); }

void Walk::placeAt(std::string_view key, std::uint32_t recno) { s_->placeAt(key, recno); }

void Walk::clear() { s_->clear(); }

}  // namespace db::cdx

namespace db::cdx::detail {

void CdxFile::damagedTag(const TagState& t, const std::string& what) {
  damaged((t.machine ? std::string("tag directory") : "tag " + t.name) + ": " + what);
}

std::optional<Hit> CdxFile::firstAsc(const TagState& t) {
  return firstWhere(t, [](std::string_view, std::uint32_t) { return true; });
}

std::optional<Hit> CdxFile::lastAsc(const TagState& t) {
  return lastWhereNot(t, [](std::string_view, std::uint32_t) { return false; });
}

std::optional<Hit> CdxFile::afterAsc(const TagState& t, const Entry& from) {
  std::string k = fitKey(t, from.key);
  return firstWhere(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) > 0; });
}

std::optional<Hit> CdxFile::beforeAsc(const TagState& t, const Entry& from) {
  std::string k = fitKey(t, from.key);
  return lastWhereNot(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, from.recno) >= 0; });
}

// --- the walk's steps ------------------------------------------------------------

void CdxFile::standOn(const TagState& t, WalkState& w, const Hit& h) {
  w.leaf = h.leaf;
  w.gen = t.gen;
  w.placed = true;
  stepTo(t, w, h.index);
}

// Within w's leaf: nothing but the place and the record change.
void CdxFile::stepTo(const TagState& t, WalkState& w, std::size_t index) {
  w.index = index;
  w.at.recno = w.leaf->recnos[index];
  w.keyStale = true;
  if (readChecks() && !w.records.add(w.at.recno))
    damagedTag(t, "record " + std::to_string(w.at.recno) + " has two entries");
}

// A new pass in direction up, standing on h when there is one (w unchanged otherwise).
bool CdxFile::begin(int tag, const TagState& t, WalkState& w, bool up, const std::optional<Hit>& h) {
  if (!h) return false;
  w.tag = tag;
  w.newPass(up, h->leaf->offset);
  standOn(t, w, *h);
  return true;
}

// From the end of w's leaf to the next leaf of the chain that holds entries;
// false at the chain's end, which must be the tree's end too.
bool CdxFile::toSibling(const TagState& t, WalkState& w, bool up) {
  std::uint32_t from = w.leaf->offset;
  std::uint32_t off = up ? w.leaf->right : w.leaf->left;
  const NodePtr last = w.leaf;  // kept while the next one is read
  const std::string_view lastKey = last->key(w.index);
  const std::uint32_t lastRec = last->recnos[w.index];
  NodePtr next;
  while (true) {
    if (off == kNoPage) {
      if (!readChecks()) return false;
      const std::optional<Hit> end = up ? lastAsc(t) : firstAsc(t);
      if (!end || end->leaf->offset != w.leaf->offset)
        damagedTag(t, "the chain of pages ends at offset " + std::to_string(from) + " before the tree does");
      return false;
    }
    if (!pageInFile(off, fileSize_))
      damagedTag(t, "page " + std::to_string(from) + " links to offset " + std::to_string(off) + " outside the file");
    if (readChecks() && !w.pages.add(off / kPageSize))
      damagedTag(t, "the chain of pages comes back to offset " + std::to_string(off));
    resetBudget();  // a walk is bounded by its pages, not by one search's budget
    next = loadForWalk(t, off, w);
    if (!next->leaf()) damagedTag(t, "page " + std::to_string(from) + " links to offset " + std::to_string(off) + ", which is no leaf");
    if (readChecks() && (up ? next->left : next->right) != from)
      damagedTag(t, "page " + std::to_string(from) + " links to offset " + std::to_string(off) + ", which does not link back");
    if (next->count() > 0) break;
    // Only a root leaf may be empty: a change that empties a leaf takes it out of the chain.
    if (readChecks())
      damagedTag(t, "page " + std::to_string(from) + " links to offset " + std::to_string(off) + ", a leaf without entries");
    from = off;
    off = up ? next->right : next->left;
  }
  const std::size_t at = up ? 0 : next->count() - 1;
  if (readChecks() && ordered(t)) {
    const int c = cmpEntry(t, lastKey, lastRec, next->key(at), next->recnos[at]);
    if (up ? c >= 0 : c <= 0) damagedTag(t, "keys out of order at offset " + std::to_string(off));
  }
  standOn(t, w, Hit{std::move(next), at});
  // A leaf nobody else holds (not in the cache) takes the next one's decoding.
  if (last.use_count() == 1) w.spare = last;
  return true;
}

bool CdxFile::advance(int tag, const TagState& t, WalkState& w, bool up) {
  if (!w.placed) return false;
  // The place went with a change of the tag (or was given by value): look
  // for it anew, and begin a new pass there.
  if (!stands(tag, t, w)) return advanceFromValue(tag, t, w, up);
  if (w.up != up) {
    w.newPass(up, w.leaf->offset);
    w.records.add(w.at.recno);
  }
  if (up ? w.index + 1 < w.leaf->count() : w.index > 0) {
    stepTo(t, w, up ? w.index + 1 : w.index - 1);
    return true;
  }
  return toSibling(t, w, up);
}

// --- checks of what is read -------------------------------------------------------

void CdxFile::checkOrder(const TagState& t, const Node& n) {
  for (std::size_t i = 1; i < n.count(); ++i)
    if (cmpEntry(t, n.key(i - 1), n.recnos[i - 1], n.key(i), n.recnos[i]) >= 0)
      damagedTag(t, "keys out of order in the page at offset " + std::to_string(n.offset));
}

// Child i of an interior node holds what lies between the parent's entries
// i - 1 and i (a child pointer sent anywhere else shows here), and is not
// empty: only a root may be, a change that empties a node takes it out of
// its parent.
void CdxFile::checkChild(const TagState& t, const Node& parent, std::size_t i, const Node& child) {
  if (!readChecks()) return;
  if (child.count() == 0) childFault(t, parent, child);
  if (!ordered(t)) return;
  const std::size_t last = child.count() - 1;
  if (cmpEntry(t, child.key(last), child.recnos[last], parent.key(i), parent.recnos[i]) > 0 ||
      (i > 0 && cmpEntry(t, child.key(0), child.recnos[0], parent.key(i - 1), parent.recnos[i - 1]) <= 0))
    childFault(t, parent, child);
}

// What checkChild found wrong, said out of the descents' way.
void CdxFile::childFault(const TagState& t, const Node& parent, const Node& child) {
  const std::string at = "the page at offset " + std::to_string(child.offset);
  const std::string from = "its parent at offset " + std::to_string(parent.offset);
  if (child.count() == 0) damagedTag(t, at + ", which " + from + " points to, has no entries");
  damagedTag(t, at + " does not hold what " + from + " says");
}

std::shared_ptr<Node> CdxFile::siblingOf(const TagState& t, const Node& n, bool left) {
  const std::uint32_t off = left ? n.left : n.right;
  auto s = copyOf(t, off);
  if (s->leaf() != n.leaf() || (left ? s->right : s->left) != n.offset)
    damagedTag(t, "page " + std::to_string(n.offset) + " links to offset " + std::to_string(off) +
                      ", which does not link back");
  return s;
}

// --- the public operations --------------------------------------------------------

bool CdxFile::firstIn(int tag, WalkState& w) {
  TagState& t = tagAt(tag);
  return begin(tag, t, w, !t.descending, t.descending ? lastAsc(t) : firstAsc(t));
}

bool CdxFile::lastIn(int tag, WalkState& w) {
  TagState& t = tagAt(tag);
  return begin(tag, t, w, t.descending, t.descending ? firstAsc(t) : lastAsc(t));
}

bool CdxFile::first(int tag, Walk& w) { return firstIn(tag, *w.s_); }
bool CdxFile::last(int tag, Walk& w) { return lastIn(tag, *w.s_); }

bool CdxFile::step(int tag, Walk& w, bool back) {
  TagState& t = tagAt(tag);
  // A descending tag is the tree read backwards.
  return advance(tag, t, *w.s_, back == t.descending);
}

std::optional<Entry> CdxFile::first(int tag) {
  if (!firstIn(tag, own_)) return std::nullopt;
  return own_.entry();
}

std::optional<Entry> CdxFile::last(int tag) {
  if (!lastIn(tag, own_)) return std::nullopt;
  return own_.entry();
}

// From an entry: the file's own walk goes on when it stands there; otherwise
// the entry is looked for anew (it may be gone, or never have been there).
std::optional<Entry> CdxFile::stepFrom(int tag, const Entry& from, bool back) {
  TagState& t = tagAt(tag);
  if (!(stands(tag, t, own_) && own_.at.recno == from.recno && own_.entry().key == from.key))
    own_.placeAt(from.key, from.recno);
  if (!advance(tag, t, own_, back == t.descending)) return std::nullopt;
  return own_.entry();
}

std::optional<Entry> CdxFile::next(int tag, const Entry& from) { return stepFrom(tag, from, false); }
std::optional<Entry> CdxFile::prev(int tag, const Entry& from) { return stepFrom(tag, from, true); }

IndexFile::SeekResult CdxFile::seek(int tag, std::string_view key, bool lastOne) {
  return seekIn(tag, key, lastOne, own_);
}

IndexFile::SeekResult CdxFile::seek(int tag, std::string_view key, bool lastOne, Walk& w) {
  return seekIn(tag, key, lastOne, *w.s_);
}

IndexFile::SeekResult CdxFile::seekIn(int tag, std::string_view key, bool lastOne, WalkState& s) {
  TagState& t = tagAt(tag);
  std::string_view k = key.substr(0, std::min(key.size(), static_cast<std::size_t>(t.keyLen)));
  auto cmp = [&](std::string_view ek) { return cmpKey(t, ek.substr(0, k.size()), k); };
  auto atOrAbove = [&](std::string_view ek, std::uint32_t) { return cmp(ek) >= 0; };
  auto above = [&](std::string_view ek, std::uint32_t) { return cmp(ek) > 0; };
  // Ascending: the first match, or the last with lastOne. A descending tag
  // reads the tree backwards, so its first match is the tree's last one.
  bool fromTop = t.descending ? lastOne : !lastOne;
  SeekResult r;
  std::optional<Hit> h = fromTop ? firstWhere(t, atOrAbove) : lastWhereNot(t, above);
  if (h && cmp(h->leaf->key(h->index)) == 0) {
    r.exact = true;
  } else if (!t.descending) {
    h = firstWhere(t, above);
  } else {
    h = lastWhereNot(t, atOrAbove);
  }
  if (!begin(tag, t, s, !t.descending, h)) {
    s.clear();
    return r;
  }
  r.entry = s.entry();
  return r;
}

}  // namespace db::cdx::detail
