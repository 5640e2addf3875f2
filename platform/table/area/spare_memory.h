// Memory a closed table leaves for the next one. Memory this process has not
// touched before costs a page fault for every 4 KB when it is first written,
// which on the machines measured is dearer than reading the same bytes from
// the file (about 2.8 ms a megabyte against 0.05 ms); a table's record cache
// and buffers are what the next table opened needs, so they are kept instead
// of given back. What is kept never exceeds what was in use at once before,
// so the process's peak does not grow by it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace db::spare {

// One table's record cache at most, in both builds.
constexpr std::size_t kCacheBudget = std::size_t(16) << 20;

// Blocks of the record cache, kBlockBytes each.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
std::unique_ptr<char[]> takeBlock();
void giveBlock(std::unique_ptr<char[]> block);

// Byte buffers (append tail, read-ahead, bulk window): an empty string with
// room for at least kBufferBytes (and room), that of one given back earlier
// when there is one; the one size lets each buffer serve any of the three.
constexpr std::size_t kBufferBytes = (std::size_t(1) << 20) + (std::size_t(64) << 10);
std::string takeBuffer(std::size_t room = 0);
// Keeps s's room (s is left empty) unless enough is kept already.
void giveBuffer(std::string& s);

}  // namespace db::spare
