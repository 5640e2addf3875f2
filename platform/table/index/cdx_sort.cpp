// Key sorting for tag builds: chunks of records sorted where the processor's
// cache holds them (a radix sort on 8-byte pieces of the records), then a
// merge that reads every chunk, and every run spilled to the store, from
// front to back: no record is looked for all over memory.
#include "platform/table/index/cdx_sort.h"

#include "platform/table/index/cdx_format.h"

#include <algorithm>
#include <cstring>

namespace db::cdx::detail {

namespace {
// A million keys of 20 bytes sort in memory; the 32-bit programs keep less.
std::size_t gSortMemory = (sizeof(void*) >= 8 ? 32u : 16u) << 20;
constexpr std::size_t kRunRead = std::size_t(1) << 20;  // a run's read buffer in a merge
bool gScratchRuns = false;
// Records of a chunk with their sort items: as much as the processor's cache holds, about.
constexpr std::size_t kChunkBytes = std::size_t(3) << 20;

std::uint64_t loadPrefix(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  if (n >= 8) {
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);  // the first byte the most significant
  }
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? p[i] : 0);
  return v;
}

// Orders items by prefix: a radix sort on its bytes, the least significant
// first, through aux (as many items), passing over bytes every item shares.
// A chunk sits in the processor's cache, where each pass is a quick read and write.
void radixSort(KeySorter::Item* a, std::size_t n, std::vector<KeySorter::Item>& aux) {
  if (n < 64) {
    std::sort(a, a + n, [](const KeySorter::Item& x, const KeySorter::Item& y) { return x.prefix < y.prefix; });
    return;
  }
  aux.resize(n);
  KeySorter::Item* from = a;
  KeySorter::Item* to = aux.data();
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[(from[i].prefix >> shift) & 0xFF];
    if (count[(from[0].prefix >> shift) & 0xFF] == n) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) {
      const std::size_t k = c;
      c = at;
      at += k;
    }
    for (std::size_t i = 0; i < n; ++i) to[count[(from[i].prefix >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(KeySorter::Item));
}

}  // namespace

bool scratchFileRuns() { return gScratchRuns; }
void setScratchFileRuns(bool always) { gScratchRuns = always; }
std::size_t sortMemory() { return gSortMemory; }
void setSortMemory(std::size_t bytes) { gSortMemory = bytes; }

KeySorter::KeySorter(int keyLen, bool collated, const rt::Weights& weights, RunStore& store)
    : keyLen_(keyLen), collated_(collated), store_(store) {
  if (collated_) {
    weights_ = weights;
    std::array<bool, 256> seen{};
    for (int c = 0; c < 256; ++c) {
      if (seen[weights_[c]]) permutation_ = false;
      seen[weights_[c]] = true;
      inverse_[weights_[c]] = static_cast<std::uint8_t>(c);
    }
  }
  // Weights that are no permutation cannot be turned back: the raw key rides along.
  recSize_ = static_cast<std::size_t>(keyLen_) + 4 + (collated_ && !permutation_ ? keyLen_ : 0);
  capacity_ = std::max<std::size_t>(1024, gSortMemory / recSize_);
  chunk_ = std::clamp<std::size_t>(kChunkBytes / (recSize_ + sizeof(Item)), 256, capacity_);
}

void KeySorter::reserve(std::size_t records) {
  if (records <= room_) return;
  std::unique_ptr<unsigned char[]> more(new unsigned char[records * recSize_]);
  if (used_) std::memcpy(more.get(), buf_.get(), used_ * recSize_);
  buf_ = std::move(more);
  room_ = records;
}

void KeySorter::expect(std::size_t n) { reserve(std::min(capacity_, n)); }

void KeySorter::add(std::string_view key, std::uint32_t recno) {
  if (used_ == capacity_) spill();
  if (used_ == room_) reserve(std::min(capacity_, std::max<std::size_t>(4096, used_ * 2)));
  unsigned char* r = buf_.get() + used_ * recSize_;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t kl = static_cast<std::size_t>(keyLen_);
  if (collated_) {
    for (std::size_t i = 0; i < kl; ++i) r[i] = weights_[k[i]];
    if (!permutation_) std::memcpy(r + kl + 4, k, kl);
  } else {
    std::memcpy(r, k, kl);
  }
  r[kl] = static_cast<unsigned char>(recno >> 24);
  r[kl + 1] = static_cast<unsigned char>(recno >> 16);
  r[kl + 2] = static_cast<unsigned char>(recno >> 8);
  r[kl + 3] = static_cast<unsigned char>(recno);
  if (++used_ - chunkStart_ == chunk_) sortChunk();
}

// Sorts on 8 bytes at a time: a pass orders by one 8-byte piece, then each
// group that ties on it is ordered by the next piece. All comparisons are
// integer ones, whatever prefix the keys share. The chunk's records then
// stand in that order.
void KeySorter::sortChunk() {
  const std::size_t n = used_ - chunkStart_;
  if (n == 0) return;
  unsigned char* base = buf_.get() + chunkStart_ * recSize_;
  const std::size_t rs = recSize_;
  items_.resize(n);
  for (std::size_t i = 0; i < n; ++i) items_[i] = Item{0, static_cast<std::uint32_t>(i)};
  struct Range {
    std::size_t lo, hi, depth;
  };
  std::vector<Range> todo{{0, n, 0}};
  while (!todo.empty()) {
    Range r = todo.back();
    todo.pop_back();
    std::size_t left = rs - r.depth;
    for (std::size_t i = r.lo; i < r.hi; ++i)
      items_[i].prefix = loadPrefix(base + static_cast<std::size_t>(items_[i].pos) * rs + r.depth, left);
    radixSort(items_.data() + r.lo, r.hi - r.lo, aux_);
    if (left <= 8) continue;
    for (std::size_t a = r.lo; a < r.hi;) {
      std::size_t b = a + 1;
      while (b < r.hi && items_[b].prefix == items_[a].prefix) ++b;
      if (b - a > 1) todo.push_back({a, b, r.depth + 8});
      a = b;
    }
  }
  sorted_.resize(n * rs);
  for (std::size_t i = 0; i < n; ++i) copyShort(sorted_.data() + i * rs, base + static_cast<std::size_t>(items_[i].pos) * rs, rs);
  std::memcpy(base, sorted_.data(), n * rs);
  chunks_.push_back(chunkStart_);
  chunkStart_ = used_;
}

void KeySorter::refill(Source& s, std::size_t per) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(s.left, per / recSize_)) * recSize_;
  s.buf.resize(std::max(per, recSize_));
  if (n) store_.read(s.next, s.buf.data(), n);
  s.next += n;
  s.left -= n / recSize_;
  s.at = s.buf.data();
  s.end = s.at + n;
}

// A k-way merge through a tree of losers: each record out costs one
// comparison a level; each source's first 8 bytes decide most of them.
template <class Fn>
void KeySorter::merge(bool fromRuns, Fn&& fn) {
  std::vector<Source> src;
  for (std::size_t c = 0; c < chunks_.size(); ++c) {
    Source s;
    s.at = buf_.get() + chunks_[c] * recSize_;
    s.end = buf_.get() + (c + 1 < chunks_.size() ? chunks_[c + 1] : used_) * recSize_;
    src.push_back(std::move(s));
  }
  // One read buffer per run: a megabyte each at most, within half the memory budget.
  const std::size_t per =
      fromRuns && !runs_.empty()
          ? std::max<std::size_t>(recSize_ * 16, std::min<std::size_t>(kRunRead, gSortMemory / 2 / runs_.size())) /
                recSize_ * recSize_
          : 0;
  if (fromRuns)
    for (const Run& run : runs_) {
      Source s;
      s.next = run.offset;
      s.left = run.count;
      refill(s, per);
      src.push_back(std::move(s));
    }
  if (src.empty()) return;
  const std::size_t rs = recSize_;
  const std::size_t pl = std::min<std::size_t>(8, rs);
  for (Source& s : src)
    if (s.at < s.end) s.prefix = loadPrefix(s.at, pl);
  const std::size_t k = src.size();
  // Source i wins against j when it holds a record and j holds none or a greater one.
  auto wins = [&](std::size_t i, std::size_t j) {
    const Source& a = src[i];
    const Source& b = src[j];
    if (b.at >= b.end) return a.at < a.end;
    if (a.at >= a.end) return false;
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return std::memcmp(a.at, b.at, rs) < 0;
  };
  // tree[1..k-1]: the loser of each match; the winner of the whole goes up to tree[0].
  std::vector<std::size_t> tree(k);
  std::vector<std::size_t> winner(2 * k);
  for (std::size_t i = 0; i < k; ++i) winner[k + i] = i;
  for (std::size_t n = k - 1; n >= 1; --n) {
    const std::size_t l = winner[2 * n], r = winner[2 * n + 1];
    if (wins(l, r)) {
      winner[n] = l;
      tree[n] = r;
    } else {
      winner[n] = r;
      tree[n] = l;
    }
  }
  std::size_t top = k > 1 ? winner[1] : 0;
  while (src[top].at < src[top].end) {
    Source& s = src[top];
    fn(s.at);
    s.at += rs;
    if (s.at >= s.end && s.left > 0) refill(s, per);
    if (s.at < s.end) s.prefix = loadPrefix(s.at, pl);
    // Back up the source's path: at each match the winner goes on, the loser stays.
    std::size_t w = top;
    for (std::size_t n = (k + top) / 2; n >= 1; n /= 2)
      if (wins(tree[n], w)) std::swap(tree[n], w);
    top = w;
  }
}

void KeySorter::spill() {
  sortChunk();
  std::vector<unsigned char> out;
  out.reserve(1u << 20);
  const Run run{runEnd_, used_};
  std::uint64_t at = runEnd_;
  merge(false, [&](const unsigned char* r) {
    out.insert(out.end(), r, r + recSize_);
    if (out.size() >= (1u << 20)) {
      store_.write(at, out.data(), out.size());
      at += out.size();
      out.clear();
    }
  });
  if (!out.empty()) store_.write(at, out.data(), out.size());
  at += out.size();
  runEnd_ = at;
  runs_.push_back(run);
  used_ = chunkStart_ = 0;
  chunks_.clear();
}

void KeySorter::decode(const unsigned char* r, std::string& key, std::uint32_t& recno) const {
  std::size_t kl = static_cast<std::size_t>(keyLen_);
  key.resize(kl);
  if (!collated_) copyShort(key.data(), r, kl);
  else if (permutation_)
    for (std::size_t i = 0; i < kl; ++i) key[i] = static_cast<char>(inverse_[r[i]]);
  else
    copyShort(key.data(), r + kl + 4, kl);
  recno = (std::uint32_t(r[kl]) << 24) | (std::uint32_t(r[kl + 1]) << 16) | (std::uint32_t(r[kl + 2]) << 8) | r[kl + 3];
}

void KeySorter::drain(const std::function<void(std::string_view, std::uint32_t)>& fn) {
  sortChunk();
  std::string key;
  std::uint32_t recno = 0;
  const auto emit = [&](const unsigned char* r) {
    decode(r, key, recno);
    fn(key, recno);
  };
  if (runs_.empty()) {
    merge(false, emit);
    return;
  }
  if (used_ > 0) spill();
  buf_.reset();
  room_ = 0;
  std::vector<Item>().swap(items_);
  std::vector<unsigned char>().swap(sorted_);
  merge(true, emit);
}

}  // namespace db::cdx::detail
