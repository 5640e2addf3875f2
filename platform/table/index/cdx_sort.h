// Sorting the keys of a tag build in bounded memory: keys are turned into a
// form that sorts with a plain byte comparison (collation weights, then the
// record number big-endian), sorted in chunks small enough for the
// processor's cache, and merged; when they do not fit the memory, merged
// chunks go as sorted runs into a scratch region of the index file and are
// merged from there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rt/text.h"

namespace db::cdx::detail {

// Where runs go: a region past everything the build will write.
class RunStore {
 public:
  virtual ~RunStore() = default;
  virtual void write(std::uint64_t offset, const void* data, std::size_t n) = 0;
  virtual void read(std::uint64_t offset, void* data, std::size_t n) = 0;
};

// Memory for the keys of one build; past it the keys go to runs.
std::size_t sortMemory();
void setSortMemory(std::size_t bytes);  // tests use a small figure to force runs
// Runs go to a scratch file beside the index when the index itself has no room
// below its lock region; tests force that way.
bool scratchFileRuns();
void setScratchFileRuns(bool always);

class KeySorter {
 public:
  // collated: character keys ordered by weights (the run's collation).
  KeySorter(int keyLen, bool collated, const rt::Weights& weights, RunStore& store);
  // Room for about n keys at once (the table's record count), so the buffer is not regrown.
  void expect(std::size_t n);
  void add(std::string_view key, std::uint32_t recno);
  // Every key in order: by key, then record number.
  void drain(const std::function<void(std::string_view, std::uint32_t)>& fn);
  std::size_t runCount() const { return runs_.size(); }

  // A record of a chunk by its position, with 8 of its bytes to sort on.
  struct Item {
    std::uint64_t prefix;
    std::uint32_t pos;
  };

 private:
  struct Run {
    std::uint64_t offset;
    std::uint64_t count;
  };
  // A sorted stretch of records being merged: in memory, or a run read in pieces.
  struct Source {
    const unsigned char* at = nullptr;
    const unsigned char* end = nullptr;
    std::uint64_t prefix = 0;  // the first 8 bytes at at, to compare by first
    // A run of the store: what is not read yet.
    std::vector<unsigned char> buf;
    std::uint64_t next = 0, left = 0;
  };
  void reserve(std::size_t records);  // room for that many in buf_, what it holds kept
  void sortChunk();                   // the records since chunkStart_, in order in place
  void spill();                       // every chunk in memory, merged into one run of the store
  // The records of every chunk in memory (and of every run with fromRuns), in order, to fn.
  template <class Fn>
  void merge(bool fromRuns, Fn&& fn);
  void refill(Source& s, std::size_t per);
  void decode(const unsigned char* rec, std::string& key, std::uint32_t& recno) const;

  int keyLen_;
  bool collated_;
  bool permutation_ = true;
  rt::Weights weights_{};
  std::array<std::uint8_t, 256> inverse_{};
  RunStore& store_;
  std::size_t recSize_;
  std::size_t capacity_;  // records in memory at most
  std::size_t chunk_;     // records a chunk holds
  // Not zeroed: every byte is written before it is read.
  std::unique_ptr<unsigned char[]> buf_;
  std::size_t room_ = 0;  // records buf_ has room for
  std::size_t used_ = 0;  // records in buf_
  std::size_t chunkStart_ = 0;
  std::vector<std::size_t> chunks_;  // where each sorted chunk of buf_ begins
  std::vector<Item> items_, aux_;     // one chunk's
  std::vector<unsigned char> sorted_;  // one chunk's records in order, before they go back
  std::vector<Run> runs_;
  std::uint64_t runEnd_ = 0;
};

}  // namespace db::cdx::detail
