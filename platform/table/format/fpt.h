// FPT memo files: a 512-byte header (next free block and block size, both
// big-endian), then memos in whole blocks, each with an 8-byte block header
// (type 1 = text, data length) and the text without terminator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rt/osfile.h"

namespace db::fpt {

inline constexpr int kNextFree = 0;    // uint32 BE
inline constexpr int kBlockSize = 6;   // uint16 BE
inline constexpr int kHeaderSize = 512;
inline constexpr int kDefaultBlockSize = 64;
inline constexpr std::uint32_t kPictureBlock = 0;
inline constexpr std::uint32_t kTextBlock = 1;

class MemoFile {
 public:
  // A damaged header is a runtime error naming the file.
  static std::unique_ptr<MemoFile> open(std::unique_ptr<rt::OsFile> file, bool shared);
  static std::unique_ptr<MemoFile> create(std::unique_ptr<rt::OsFile> file, int blockSize = kDefaultBlockSize);

  const std::string& path() const { return file_->path(); }
  int blockSize() const { return blockSize_; }
  // The text at block (0: no memo). A block that is no memo (inside the
  // header, past the blocks in use, of a type neither text nor picture) is damage.
  std::string read(std::uint32_t block);
  // Stores text in new blocks (never over an old text, which its record may
  // still point at); returns its block (0 for ""). A refused write is a
  // runtime error naming the file; the blocks in use stay as they were.
  std::uint32_t write(std::string_view text);
  void zap();
  // The file to the disk; a refused flush is a runtime error naming it.
  void flush();

 private:
  MemoFile(std::unique_ptr<rt::OsFile> f, bool shared) : file_(std::move(f)), shared_(shared) {}
  void readHeader();
  void writeNextFree();
  std::uint32_t checkedLength(std::uint32_t block);

  std::unique_ptr<rt::OsFile> file_;
  bool shared_;
  int blockSize_ = kDefaultBlockSize;
  std::uint32_t nextFree_ = 0;
};

}  // namespace db::fpt
