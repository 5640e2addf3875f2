// Places known by value, and number keys another engine made from 15
// digits of a field: the entry that stands for a record under such a key,
// and a walk that goes on from where it stood. Apart from the walks' file,
// whose descents stay as the compiler inlines them there.
#include "platform/table/index/cdx_file.h"

namespace db::cdx::detail {

// One search for each key of the band that agrees with key (the tag holds
// few there: the band is a few dozen doubles wide), and one for the record
// under a key that agrees.
std::optional<Hit> CdxFile::agreeingEntry(const TagState& t, std::string_view key, std::uint32_t recno) {
  if (t.type != KeyType::Numeric || !t.typeKnown || t.keyLen != 8 || key.size() != 8) return std::nullopt;
  const auto [from, to] = agreeingKeys(keyNumber(key));
  std::string k = from;
  for (bool past = false;; past = true) {
    const std::optional<Hit> h = firstWhere(t, [&](std::string_view k2, std::uint32_t) {
      const int c = cmpKey(t, k2, k);
      return past ? c > 0 : c >= 0;
    });
    // Each look goes past the last (a damaged tree could send it back): the band ends it.
    if (!h || cmpKey(t, h->leaf->key(h->index), to) > 0 || (past && cmpKey(t, h->leaf->key(h->index), k) <= 0))
      return std::nullopt;
    k.assign(h->leaf->key(h->index));
    if (k == key || !numberKeysAgree(key, k)) continue;
    std::optional<Hit> e = firstWhere(t, [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, recno) >= 0; });
    if (e && e->leaf->recnos[e->index] == recno && e->leaf->key(e->index) == k) return e;
  }
}

// From a place known by its key and record: the next entry after it. In a
// number tag the record's own entry stands for the place, under its key or
// under one that agrees (another engine keyed the record's number from 15
// digits of its text, this one from the record's field as it reads it).
bool CdxFile::advanceFromValue(int tag, const TagState& t, WalkState& w, bool up) {
  if (t.type != KeyType::Numeric) {
    const Entry& from = w.entry();
    return begin(tag, t, w, up, up ? afterAsc(t, from) : beforeAsc(t, from));
  }
  const std::string k = fitKey(t, w.entry().key);
  const std::uint32_t r = w.entry().recno;
  auto atOrAbove = [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, r) >= 0; };
  auto above = [&](std::string_view k2, std::uint32_t r2) { return cmpEntry(t, k2, r2, k, r) > 0; };
  std::optional<Hit> h = up ? firstWhere(t, atOrAbove) : lastWhereNot(t, above);
  if (!h || h->leaf->recnos[h->index] != r || cmpKey(t, h->leaf->key(h->index), k) != 0) {
    std::optional<Hit> own = agreeingEntry(t, k, r);
    if (!own) return begin(tag, t, w, up, h);  // h is the next entry: the place is none
    h = std::move(own);
  }
  begin(tag, t, w, up, h);
  return advance(tag, t, w, up);
}

}  // namespace db::cdx::detail
