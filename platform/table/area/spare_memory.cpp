#include "platform/table/area/spare_memory.h"

#include <algorithm>
#include <vector>

namespace db::spare {

namespace {

// As much as one table's record cache may hold.
constexpr std::size_t kKeptBlocks = kCacheBudget / kBlockBytes;
// A few tables' buffers; ones grown far past the usual megabyte go back.
constexpr std::size_t kKeptBuffers = 8;
constexpr std::size_t kBiggestBuffer = std::size_t(4) << 20;
constexpr std::size_t kSmallestBuffer = std::size_t(64) << 10;  // smaller ones cost nothing new

// Never destroyed: tables may close during the program's exit.
std::vector<std::unique_ptr<char[]>>& blocks() {
  static auto* b = new std::vector<std::unique_ptr<char[]>>;
  return *b;
}
std::vector<std::string>& buffers() {
  static auto* b = new std::vector<std::string>;
  return *b;
}

}  // namespace

std::unique_ptr<char[]> takeBlock() {
  auto& kept = blocks();
  if (kept.empty()) return std::unique_ptr<char[]>(new char[kBlockBytes]);
  std::unique_ptr<char[]> b = std::move(kept.back());
  kept.pop_back();
  return b;
}

void giveBlock(std::unique_ptr<char[]> block) {
  if (block && blocks().size() < kKeptBlocks) blocks().push_back(std::move(block));
}

std::string takeBuffer(std::size_t room) {
  auto& kept = buffers();
  std::string s;
  if (!kept.empty()) {
    s = std::move(kept.back());
    kept.pop_back();
  }
  s.reserve(std::max(room, kBufferBytes));
  return s;
}

void giveBuffer(std::string& s) {
  std::string room;
  room.swap(s);
  if (room.capacity() < kSmallestBuffer || room.capacity() > kBiggestBuffer || buffers().size() >= kKeptBuffers)
    return;
  room.clear();
  buffers().push_back(std::move(room));
}

}  // namespace db::spare
