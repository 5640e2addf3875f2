// Key sorting for tag builds: an in-memory sort on 8-byte chunks of the
// records, and a k-way merge of spilled runs.
#include "platform/table/index/cdx_sort.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace db::cdx::detail {

namespace {
std::size_t gSortMemory = 16u << 20;
bool gScratchRuns = false;

std::uint64_t loadPrefix(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? p[i] : 0);
  return v;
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
  capacity_ = std::max<std::size_t>(1024, gSortMemory / (recSize_ + sizeof(Item)));
}

void KeySorter::expect(std::size_t n) {
  std::size_t want = std::min(capacity_, n);
  if (buf_.size() < want * recSize_) buf_.resize(want * recSize_);
}

void KeySorter::add(std::string_view key, std::uint32_t recno) {
  if (used_ == capacity_) spill();
  if (buf_.size() < (used_ + 1) * recSize_) {
    std::size_t want = std::min(capacity_, std::max<std::size_t>(4096, used_ * 2));
    buf_.resize(want * recSize_);
  }
  unsigned char* r = buf_.data() + used_ * recSize_;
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
  ++used_;
}

// Sorts on 8 bytes at a time: a pass orders by one 8-byte chunk, then each
// group that ties on it is ordered by the next chunk. All comparisons are
// integer ones, whatever prefix the keys share.
void KeySorter::sortBuffer() {
  items_.resize(used_);
  for (std::size_t i = 0; i < used_; ++i) items_[i] = Item{0, static_cast<std::uint32_t>(i)};
  struct Range {
    std::size_t lo, hi, depth;
  };
  std::vector<Range> todo{{0, used_, 0}};
  const unsigned char* base = buf_.data();
  const std::size_t rs = recSize_;
  while (!todo.empty()) {
    Range r = todo.back();
    todo.pop_back();
    std::size_t left = rs - r.depth;
    for (std::size_t i = r.lo; i < r.hi; ++i)
      items_[i].prefix = loadPrefix(base + static_cast<std::size_t>(items_[i].pos) * rs + r.depth, left);
    std::sort(items_.begin() + static_cast<std::ptrdiff_t>(r.lo), items_.begin() + static_cast<std::ptrdiff_t>(r.hi),
              [](const Item& a, const Item& b) { return a.prefix < b.prefix; });
    if (left <= 8) continue;
    for (std::size_t a = r.lo; a < r.hi;) {
      std::size_t b = a + 1;
      while (b < r.hi && items_[b].prefix == items_[a].prefix) ++b;
      if (b - a > 1) todo.push_back({a, b, r.depth + 8});
      a = b;
    }
  }
}

void KeySorter::spill() {
  sortBuffer();
  Run run{runEnd_, used_};
  std::vector<unsigned char> out;
  out.reserve(1u << 20);
  std::uint64_t at = runEnd_;
  for (const Item& it : items_) {
    const unsigned char* r = buf_.data() + static_cast<std::size_t>(it.pos) * recSize_;
    out.insert(out.end(), r, r + recSize_);
    if (out.size() >= (1u << 20)) {
      store_.write(at, out.data(), out.size());
      at += out.size();
      out.clear();
    }
  }
  if (!out.empty()) store_.write(at, out.data(), out.size());
  at += out.size();
  runEnd_ = at;
  runs_.push_back(run);
  used_ = 0;
  items_.clear();
}

void KeySorter::decode(const unsigned char* r, std::string& key, std::uint32_t& recno) const {
  std::size_t kl = static_cast<std::size_t>(keyLen_);
  key.resize(kl);
  if (!collated_) std::memcpy(key.data(), r, kl);
  else if (permutation_)
    for (std::size_t i = 0; i < kl; ++i) key[i] = static_cast<char>(inverse_[r[i]]);
  else
    std::memcpy(key.data(), r + kl + 4, kl);
  recno = (std::uint32_t(r[kl]) << 24) | (std::uint32_t(r[kl + 1]) << 16) | (std::uint32_t(r[kl + 2]) << 8) | r[kl + 3];
}

void KeySorter::drain(const std::function<void(std::string_view, std::uint32_t)>& fn) {
  std::string key;
  std::uint32_t recno = 0;
  if (runs_.empty()) {
    sortBuffer();
    // The records are visited in key order, all over the buffer: asking for
    // a few ahead hides most of the cache misses.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (i + kAhead < items_.size())
        __builtin_prefetch(buf_.data() + static_cast<std::size_t>(items_[i + kAhead].pos) * recSize_);
      decode(buf_.data() + static_cast<std::size_t>(items_[i].pos) * recSize_, key, recno);
      fn(key, recno);
    }
    return;
  }
  if (used_ > 0) spill();
  std::vector<unsigned char>().swap(buf_);
  std::vector<Item>().swap(items_);
  // One read buffer per run, together within the memory budget.
  std::size_t per = std::max<std::size_t>(recSize_ * 16, gSortMemory / 2 / runs_.size());
  per = per / recSize_ * recSize_;
  struct Reader {
    std::vector<unsigned char> buf;
    std::size_t pos = 0, len = 0;
    std::uint64_t next = 0, left = 0;  // file offset and records not yet read
  };
  std::vector<Reader> rd(runs_.size());
  auto refill = [&](Reader& r) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(r.left, per / recSize_)) * recSize_;
    r.buf.resize(per);
    if (n) store_.read(r.next, r.buf.data(), n);
    r.next += n;
    r.left -= n / recSize_;
    r.pos = 0;
    r.len = n;
  };
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    rd[i].next = runs_[i].offset;
    rd[i].left = runs_[i].count;
    refill(rd[i]);
  }
  std::size_t rs = recSize_;
  auto cur = [&](std::size_t i) { return rd[i].buf.data() + rd[i].pos; };
  auto greater = [&](std::size_t a, std::size_t b) { return std::memcmp(cur(a), cur(b), rs) > 0; };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(greater)> heap(greater);
  for (std::size_t i = 0; i < rd.size(); ++i)
    if (rd[i].len) heap.push(i);
  while (!heap.empty()) {
    std::size_t i = heap.top();
    heap.pop();
    decode(cur(i), key, recno);
    fn(key, recno);
    rd[i].pos += rs;
    if (rd[i].pos >= rd[i].len) refill(rd[i]);
    if (rd[i].len) heap.push(i);
  }
}

}  // namespace db::cdx::detail
