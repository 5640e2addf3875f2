// Sorting the keys of a tag build in bounded memory: keys are turned into a
// form that sorts with a plain byte comparison (collation weights, then the
// record number big-endian), sorted in memory, and spilled as sorted runs
// into a scratch region of the index file when they do not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

 private:
  struct Item {
    std::uint64_t prefix;
    std::uint32_t pos;
  };
  struct Run {
    std::uint64_t offset;
    std::uint64_t count;
  };
  void sortBuffer();
  void spill();
  void decode(const unsigned char* rec, std::string& key, std::uint32_t& recno) const;

  int keyLen_;
  bool collated_;
  bool permutation_ = true;
  rt::Weights weights_{};
  std::array<std::uint8_t, 256> inverse_{};
  RunStore& store_;
  std::size_t recSize_;
  std::size_t capacity_;
  std::vector<unsigned char> buf_;
  std::size_t used_ = 0;  // records in buf_
  std::vector<Item> items_;
  std::vector<Run> runs_;
  std::uint64_t runEnd_ = 0;
};

}  // namespace db::cdx::detail
