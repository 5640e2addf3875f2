// Repair of a damaged archive: the file is scanned for local headers, each
// entry's data is read back and checked against its CRC-32 and sizes, and the
// entries that pass are copied, data untouched, into a new archive that then
// replaces the damaged file. Nothing is replaced when nothing passes.
#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "platform/rt/files.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_internal.h"

namespace zip {

namespace f = format;
using detail::get16;
using detail::get32;

namespace {

constexpr std::size_t kChunk = 1 << 16;

// What the old directory still tells, by local header offset.
struct Known {
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0, size = 0;
  std::uint32_t externalAttributes = f::kDosArchive;
};

struct Found {
  Entry entry;
  std::uint64_t dataStart = 0;
};

// The next local header signature at or after pos, -1 when none.
std::int64_t nextLocal(rt::OsFile& file, std::uint64_t pos, std::int64_t size) {
  std::vector<unsigned char> buf(kChunk);
  while (static_cast<std::int64_t>(pos) + 4 <= size) {
    std::int64_t got = file.readAt(pos, buf.data(), buf.size());
    if (got < 4) return -1;
    for (std::int64_t i = 0; i + 4 <= got; ++i)
      if (get32(&buf[static_cast<std::size_t>(i)]) == f::kLocalSig) return static_cast<std::int64_t>(pos) + i;
    pos += static_cast<std::uint64_t>(got - 3);
  }
  return -1;
}

// The comment of the end record whose comment reaches the end of the file,
// and what the directory it names still holds (as far as it parses).
void readRemains(rt::OsFile& file, std::int64_t size, std::string& comment, std::map<std::uint64_t, Known>& known) {
  const std::int64_t tailSize = std::min<std::int64_t>(size, f::kEndSize + f::kMaxComment);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  if (tailSize < f::kEndSize || !detail::readExact(file, static_cast<std::uint64_t>(size - tailSize), tail.data(), tail.size()))
    return;
  for (std::int64_t i = tailSize - f::kEndSize; i >= 0; --i) {
    const unsigned char* r = tail.data() + i;
    if (get32(r) != f::kEndSig || i + f::kEndSize + get16(r + 20) != tailSize) continue;
    comment.assign(reinterpret_cast<const char*>(r + f::kEndSize), get16(r + 20));
    const std::uint64_t dirOffset = get32(r + 16);
    const std::uint64_t dirSize = std::min<std::uint64_t>(get32(r + 12), static_cast<std::uint64_t>(size));
    if (dirOffset >= static_cast<std::uint64_t>(size)) return;
    std::vector<unsigned char> dir(static_cast<std::size_t>(std::min(dirSize, size - dirOffset)));
    std::int64_t got = file.readAt(dirOffset, dir.data(), dir.size());
    std::size_t p = 0;
    while (got > 0 && p + f::kCentralSize <= static_cast<std::size_t>(got) && get32(&dir[p]) == f::kCentralSig) {
      const unsigned char* c = &dir[p];
      Known k;
      k.crc = get32(c + 16);
      k.compressedSize = get32(c + 20);
      k.size = get32(c + 24);
      k.externalAttributes = get32(c + 38);
      known[get32(c + 42)] = k;
      p += f::kCentralSize + get16(c + 28) + get16(c + 30) + get16(c + 32);
    }
    return;
  }
}

}  // namespace

bool ZIPLIBZIP::fix() {
  if (mode_ == kModeCreate || path_.empty()) return false;
  auto file = detail::openRead(path_);
  if (!file) return false;
  const std::int64_t size = file->size();
  std::string comment;
  std::map<std::uint64_t, Known> known;
  readRemains(*file, size, comment, known);

  bool stopped = false;
  // Reads an entry's data back: true when it inflates (or, stored, runs) to
  // exactly its size and CRC-32. With the sizes unknown (a data descriptor
  // and no directory), the compressed size is where the deflate stream ends.
  auto check = [&](Entry& e, std::uint64_t dataStart, bool sizesKnown) -> bool {
    std::vector<unsigned char> in(kChunk), out(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t produced = 0, consumed = 0;
    const std::uint64_t limit = sizesKnown ? e.compressedSize : static_cast<std::uint64_t>(size) - dataStart;
    if (dataStart + limit > static_cast<std::uint64_t>(size)) return false;
    auto goOn = [&] {
      if ((CancelExtract && CancelExtract(e.name, "", static_cast<std::int64_t>(produced),
                                          static_cast<std::int64_t>(e.size))) ||
          !keepGoing())
        stopped = true;
      return !stopped;
    };
    if (e.method == f::kMethodStored) {
      if (!sizesKnown || e.compressedSize != e.size) return false;
      while (consumed < limit) {
        if (!goOn()) return false;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - consumed, in.size()));
        if (!detail::readExact(*file, dataStart + consumed, in.data(), want)) return false;
        crc = crc32(crc, in.data(), static_cast<uInt>(want));
        consumed += want;
      }
      return crc == e.crc32;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      if (!goOn() || consumed >= limit) break;
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(limit - consumed, in.size()));
      if (!detail::readExact(*file, dataStart + consumed, in.data(), want)) break;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(want);
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        std::size_t have = out.size() - z.avail_out;
        crc = crc32(crc, out.data(), static_cast<uInt>(have));
        produced += have;
      } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
      consumed += want - z.avail_in;
      if (rc != Z_OK && rc != Z_STREAM_END) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return false;
    if (!sizesKnown) {
      // The descriptor, with or without its signature, must agree.
      unsigned char d[16];
      std::uint64_t at = dataStart + consumed;
      if (!detail::readExact(*file, at, d, sizeof d)) return false;
      const unsigned char* v = get32(d) == f::kDescriptorSig ? d + 4 : d;
      e.crc32 = get32(v);
      e.compressedSize = get32(v + 4);
      e.size = get32(v + 8);
    }
    return consumed == e.compressedSize && produced == e.size && crc == e.crc32;
  };

  std::vector<Found> kept;
  std::set<std::string> names;
  std::uint64_t pos = 0;
  for (std::int64_t at; !stopped && (at = nextLocal(*file, pos, size)) >= 0;) {
    const auto o = static_cast<std::uint64_t>(at);
    pos = o + 1;
    unsigned char h[f::kLocalSize];
    if (!detail::readExact(*file, o, h, sizeof h)) break;
    Entry e;
    detail::readShared(h + 6, e);
    const std::size_t n = get16(h + 26), m = get16(h + 28);
    if (n == 0 || (e.flags & f::kFlagEncrypted) ||
        (e.method != f::kMethodStored && e.method != f::kMethodDeflate))
      continue;
    e.name.assign(n, '\0');
    if (!detail::readExact(*file, o + f::kLocalSize, e.name.data(), n)) continue;
    const std::uint64_t dataStart = o + f::kLocalSize + n + m;
    bool sizesKnown = !(e.flags & f::kFlagDescriptor);
    auto k = known.find(o);
    if (k != known.end()) e.externalAttributes = k->second.externalAttributes;
    else e.externalAttributes = f::kDosArchive;
    if (!sizesKnown && k != known.end()) {
      e.crc32 = k->second.crc;
      e.compressedSize = k->second.compressedSize;
      e.size = k->second.size;
      sizesKnown = true;
    }
    if (!check(e, dataStart, sizesKnown)) continue;
    pos = dataStart + e.compressedSize;
    if (!names.insert(e.name).second) continue;  // a later copy of a name already kept
    e.flags = static_cast<std::uint16_t>(e.flags & ~f::kFlagDescriptor);
    kept.push_back({std::move(e), dataStart});
  }
  if (stopped || kept.empty() || kept.size() > f::kMaxEntries) return false;

  // The new archive: the kept entries' data copied as it is.
  const std::string scratch = detail::scratchName(path_);
  bool written = [&] {
    auto out = detail::create(scratch);
    if (!out) return false;
    std::uint64_t at = 0;
    std::vector<unsigned char> buf(kChunk);
    for (Found& k : kept) {
      k.entry.localHeaderOffset = at;
      std::string header = detail::localHeader(k.entry);
      if (!out->writeAt(at, header.data(), header.size())) return false;
      at += header.size();
      for (std::uint64_t done = 0; done < k.entry.compressedSize;) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(k.entry.compressedSize - done, buf.size()));
        if (!detail::readExact(*file, k.dataStart + done, buf.data(), want) || !out->writeAt(at, buf.data(), want))
          return false;
        done += want;
        at += want;
      }
      if (at > f::kMax32) return false;
    }
    std::string tail;
    for (const Found& k : kept) tail += detail::centralHeader(k.entry);
    tail += detail::endRecord(static_cast<std::uint32_t>(kept.size()), tail.size(), at, comment);
    return out->writeAt(at, tail.data(), tail.size()) && out->truncate(at + tail.size()) && out->flush();
  }();
  file.reset();
  if (!written || !detail::replaceFile(scratch, path_)) {
    rt::fileErase(scratch);
    return false;
  }
  if (!readDirectory()) return false;
  mode_ = kModeRead;
  return true;
}

}  // namespace zip
