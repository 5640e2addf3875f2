// Key maintenance one entry at a time: the path down to the leaf, then
// splits, emptied nodes and greatest entries carried up on the way back.
#include "platform/table/index/cdx_file.h"


namespace db::cdx::detail {

void CdxFile::insert(int tag, std::string_view key, std::uint32_t recno) {
  TagState& t = tagAt(tag);
  std::string k = fitKey(t, key);
  if (t.options & kOptUnique) {
    auto h = firstWhere(t, [&](std::string_view k2, std::uint32_t) { return cmpKey(t, k2, k) >= 0; });
    if (h && cmpKey(t, h->leaf->key(h->index), k) == 0) return;
  }
  insertEntry(t, k, recno);
}

void CdxFile::remove(int tag, std::string_view key, std::uint32_t recno) {
  TagState& t = tagAt(tag);
  const std::string k = fitKey(t, key);
  if (removeEntry(t, k, recno)) return;
  // The entry another engine made for the record, from 15 digits of its number.
  if (std::optional<Hit> h = agreeingEntry(t, k, recno)) {
    const std::string found(h->leaf->key(h->index));
    h.reset();
    removeEntry(t, found, recno);
  }
}

// The steps from the root to the leaf where (key, recno) stands or would come
// in, the leaf's last with the place as its index. A key past every entry of
// an interior node follows its last child when it comes in (that child grows);
// otherwise it is not in the tree: false.
bool CdxFile::pathTo(TagState& t, std::string_view key, std::uint32_t recno, bool comingIn, std::vector<Step>& path) {
  resetBudget();
  std::uint32_t off = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > 64) damaged("index tree too deep");
    NodePtr n = load(t, off);
    if (!path.empty()) checkChild(t, *path.back().orig, path.back().index, *n);
    std::size_t lo = partitionPoint(*n, [&](std::string_view k, std::uint32_t r) {
      return cmpEntry(t, k, r, key, recno) >= 0;
    });
    if (n->leaf()) {
      path.push_back({n, lo, nullptr});
      return true;
    }
    if (lo == n->count()) {
      if (!comingIn) return false;
      if (n->count() == 0) damaged("empty interior node at offset " + std::to_string(off));
      lo = n->count() - 1;
    }
    off = n->children[lo];
    path.push_back({n, lo, nullptr});
  }
}

void CdxFile::insertEntry(TagState& t, std::string_view key, std::uint32_t recno) {
  std::vector<Step> path;
  pathTo(t, key, recno, true, path);
  Step& leaf = path.back();
  const std::size_t at = leaf.index;
  if (at < leaf.orig->count() && cmpEntry(t, leaf.orig->key(at), leaf.orig->recnos[at], key, recno) == 0) return;
  leaf.grew = at;
  leaf.m().insertAt(at, key, recno);
  settle(t, path);
}

bool CdxFile::removeEntry(TagState& t, std::string_view key, std::uint32_t recno) {
  std::vector<Step> path;
  if (!pathTo(t, key, recno, false, path)) return false;
  Step& leaf = path.back();
  const std::size_t at = leaf.index;
  if (at == leaf.orig->count() || cmpEntry(t, leaf.orig->key(at), leaf.orig->recnos[at], key, recno) != 0) return false;
  leaf.m().eraseAt(at);
  settle(t, path);
  return true;
}

// A node one entry too full hands its first entry to its left sibling, or
// its last to its right one, when that sibling (under the same parent) has
// room: nodes of a few long keys then stay full instead of splitting in two
// half-empty ones. The parent's entry for the left sibling follows here;
// the one for the node itself on the way up.
bool CdxFile::lendToSibling(TagState& t, std::vector<Step>& path, std::size_t L) {
  Node& n = path[L].m();
  Node& p = path[L - 1].m();
  const std::size_t i = path[L - 1].index;
  const auto childOf = [&](const Node& m, std::size_t j) { return m.leaf() ? 0u : m.children[j]; };
  // Neighbours under one parent are siblings in the chain too.
  if ((i > 0 && p.children[i - 1] != n.left) || (i + 1 < p.count() && p.children[i + 1] != n.right))
    damagedTag(t, "the page at offset " + std::to_string(n.offset) + " and its parent at offset " +
                      std::to_string(p.offset) + " disagree on its neighbours");
  if (i > 0 && n.count() > 1) {
    auto left = copyOf(t, p.children[i - 1]);
    left->insertAt(left->count(), n.key(0), n.recnos[0], childOf(n, 0));
    if (fits(t, *left)) {
      n.eraseAt(0);
      if (fits(t, n)) {
        const std::size_t last = left->count() - 1;
        std::memcpy(&p.keys[(i - 1) * static_cast<std::size_t>(t.keyLen)], left->key(last).data(),
                    static_cast<std::size_t>(t.keyLen));
        p.recnos[i - 1] = left->recnos[last];
        store(t, left);
        return true;
      }
      const std::size_t last = left->count() - 1;
      n.insertAt(0, left->key(last), left->recnos[last], childOf(*left, last));
    }
  }
  if (i + 1 < p.count() && n.count() > 1) {
    auto right = copyOf(t, p.children[i + 1]);
    const std::size_t last = n.count() - 1;
    right->insertAt(0, n.key(last), n.recnos[last], childOf(n, last));
    if (fits(t, *right)) {
      n.eraseAt(last);
      if (fits(t, n)) {
        store(t, right);
        return true;
      }
      n.insertAt(n.count(), right->key(0), right->recnos[0], childOf(*right, 0));
    }
  }
  return false;
}

// Writes a changed path back from the leaf up: splits what overflows, drops
// what became empty, and carries each node's greatest entry into its parent.
void CdxFile::settle(TagState& t, std::vector<Step>& path) {
  for (std::size_t L = path.size(); L-- > 0;) {
    Node& n = path[L].m();
    bool isRoot = L == 0;
    if (n.count() == 0) {
      if (isRoot) {
        n.attr = kAttrRoot | kAttrLeaf;
        n.children.clear();
        store(t, n);
        return;
      }
      if (n.left != kNoPage) {
        auto l = siblingOf(t, n, true);
        l->right = n.right;
        store(t, *l);
      }
      if (n.right != kNoPage) {
        auto r = siblingOf(t, n, false);
        r->left = n.left;
        store(t, *r);
      }
      cacheErase(n.offset);
      pool_.push_back(n.offset);
      path[L - 1].m().eraseAt(path[L - 1].index);
      continue;
    }
    if (fits(t, n) || (!isRoot && lendToSibling(t, path, L))) {
      store(t, path[L].copy);
      if (isRoot) return;
      const Node& pc = path[L - 1].copy ? *path[L - 1].copy : *path[L - 1].orig;
      std::size_t lastI = n.count() - 1;
      if (pc.key(path[L - 1].index) == n.key(lastI) && pc.recnos[path[L - 1].index] == n.recnos[lastI]) {
        if (!path[L - 1].copy) return;
        continue;  // the parent changed for a sibling: it is written on the way up
      }
      Node& p = path[L - 1].m();
      std::size_t i = path[L - 1].index;
      std::memcpy(&p.keys[i * static_cast<std::size_t>(t.keyLen)], n.key(lastI).data(), static_cast<std::size_t>(t.keyLen));
      p.recnos[i] = n.recnos[lastI];
      continue;
    }
    // Split: the upper part moves to a new right sibling. An entry that came
    // in at the tree's end (keys in ascending or descending order) leaves the
    // other part full, so the nodes behind a run of such inserts stay full
    // instead of keeping one entry each.
    std::size_t count = n.count(), s = count / 2;
    const std::size_t grew = path[L].grew;
    if (grew + 1 == count && n.right == kNoPage) s = count - 1;
    else if (grew == 0 && n.left == kNoPage) s = 1;
    if (n.leaf()) {
      while (s > 1 && !leafFits(n, 0, s, t.pad)) --s;
      while (s + 1 < count && !leafFits(n, s, count, t.pad)) ++s;
      if (!leafFits(n, 0, s, t.pad) || !leafFits(n, s, count, t.pad)) damaged("key does not fit a node");
    } else if (static_cast<int>(s) > interiorCapacity(t.keyLen) || static_cast<int>(count - s) > interiorCapacity(t.keyLen)) {
      s = count / 2;
    }
    auto right = NodePool::make();
    right->keyLen = t.keyLen;
    right->attr = static_cast<std::uint16_t>(n.attr & ~kAttrRoot);
    right->offset = allocPage();
    right->keys = n.keys.substr(s * static_cast<std::size_t>(t.keyLen));
    right->recnos.assign(n.recnos.begin() + static_cast<std::ptrdiff_t>(s), n.recnos.end());
    if (!n.leaf()) right->children.assign(n.children.begin() + static_cast<std::ptrdiff_t>(s), n.children.end());
    n.keys.resize(s * static_cast<std::size_t>(t.keyLen));
    n.recnos.resize(s);
    if (!n.leaf()) n.children.resize(s);
    n.attr = static_cast<std::uint16_t>(n.attr & ~kAttrRoot);
    right->right = n.right;
    right->left = n.offset;
    if (n.right != kNoPage) {
      auto r = siblingOf(t, n, false);
      r->left = right->offset;
      store(t, *r);
    }
    n.right = right->offset;
    store(t, n);
    store(t, *right);
    if (!isRoot) {
      Node& p = path[L - 1].m();
      std::size_t i = path[L - 1].index;
      std::memcpy(&p.keys[i * static_cast<std::size_t>(t.keyLen)], n.key(s - 1).data(), static_cast<std::size_t>(t.keyLen));
      p.recnos[i] = n.recnos[s - 1];
      p.insertAt(i + 1, right->key(right->count() - 1), right->recnos.back(), right->offset);
      path[L - 1].grew = i + 1;
      continue;
    }
    Node root;
    root.keyLen = t.keyLen;
    root.attr = kAttrRoot;
    root.offset = allocPage();
    root.insertAt(0, n.key(s - 1), n.recnos[s - 1], n.offset);
    root.insertAt(1, right->key(right->count() - 1), right->recnos.back(), right->offset);
    store(t, root);
    t.root = root.offset;
    writeRoot(t);
    return;
  }
}


}  // namespace db::cdx::detail
