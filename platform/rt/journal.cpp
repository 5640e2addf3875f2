/*
 * Seals journal records and reads them back, and turns paths into the names a journal holds and
 * back again. sealedRecord() ends a record with its length and CRC-32; readRecords() takes records
 * from the start of a text for as long as such seals agree, then examines what is left over.
 * journalFile() undoes journalName(), and both pass only names that plainRelative() accepts. The
 * declared program folder is shared state, which ProgramFolderScope sets and programFolder()
 * reads.
 */
#include "platform/rt/journal.h"

#include <array>
#include <cstdio>

#include "platform/rt/files.h"
#include "platform/rt/layer_settings.h"
#include "platform/rt/text.h"

namespace rt {

namespace {

constexpr std::string_view kSeal = "end ";

std::string& declaredProgramFolder() {
  static std::string folder;
  return folder;
}

std::string keyOf(std::string_view fullPath) { return upper(ansiToOem(fullPath)); }

// The seal line line ("end <bytes> <crc>", without its "\n") read: false
// when it is not one.
bool readSeal(std::string_view line, std::size_t& bytes, std::uint32_t& crc) {
  if (line.substr(0, kSeal.size()) != kSeal) return false;
  const std::string_view rest = line.substr(kSeal.size());
  const auto space = rest.find(' ');
  // One to nine digits keep the length within a 32-bit size_t, and exactly eight hex digits fill
  // the checksum. For "28 0a1b2c3d" the blank is at 2, and 11 - 2 - 1 = 8.
  if (space == std::string_view::npos || space == 0 || space > 9 || rest.size() - space - 1 != 8) return false;
  bytes = 0;
  for (const char c : rest.substr(0, space)) {
    if (c < '0' || c > '9') return false;
    bytes = bytes * 10 + static_cast<std::size_t>(c - '0');
  }
  crc = 0;
  for (const char c : rest.substr(space + 1)) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    crc = crc << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A relative name a journal may write: parts separated by "\", none empty,
// none of dots and blanks only, no drive, no character a file name cannot hold.
bool plainRelative(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  // The <= gives one more round after a final "\": in "bak\" start becomes 4, the part is empty
  // and the name is refused. Without a final "\", start ends past the size.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('\\', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part.find_first_not_of(". ") == std::string_view::npos) return false;
    for (const char c : part)
      if (static_cast<unsigned char>(c) < 32 || std::string_view("<>:\"/|?*").find(c) != std::string_view::npos)
        return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t before) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Undoes the final inversion of the CRC handed in, so the sum goes on as if never interrupted; a
  // before of 0 gives the usual start of all ones.
  std::uint32_t c = before ^ 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string sealedRecord(std::string_view lines) {
  char seal[32];
  std::snprintf(seal, sizeof seal, "%zu %08lx\n", lines.size(), static_cast<unsigned long>(crc32(lines)));
  std::string out;
  out.reserve(lines.size() + kSeal.size() + 20);
  out.append(lines).append(kSeal).append(seal);
  return out;
}

JournalRecords readRecords(std::string_view text) {
  JournalRecords r;
  // A record runs from where the last one ended to the first seal line after
  // it; that seal must hold its length and checksum.
  auto wholeAt = [&](std::size_t from, std::size_t sealAt, std::size_t sealEnd) {
    std::size_t bytes = 0;
    std::uint32_t crc = 0;
    return readSeal(text.substr(sealAt, sealEnd - sealAt), bytes, crc) && bytes == sealAt - from &&
           crc32(text.substr(from, bytes)) == crc;
  };
  std::size_t at = 0;
  for (;;) {
    std::size_t line = at, sealAt = std::string_view::npos, sealEnd = 0;
    while (line < text.size()) {
      const std::size_t eol = text.find('\n', line);
      // A line without its "\n" is unfinished, so a seal cut just before it does not count.
      if (eol == std::string_view::npos) break;
      if (text.substr(line, kSeal.size()) == kSeal) {
        sealAt = line;
        sealEnd = eol;
        break;
      }
      line = eol + 1;
    }
    if (sealAt == std::string_view::npos || !wholeAt(at, sealAt, sealEnd)) break;
    r.records.emplace_back(text.substr(at, sealAt - at));
    at = sealEnd + 1;
  }
  r.wholeBytes = at;
  r.cut = at < text.size();
  // Whatever follows must hold no whole record: one write cut short seals nothing.
  for (std::size_t line = at; line < text.size();) {
    const std::size_t eol = text.find('\n', line);
    if (eol == std::string_view::npos) break;
    std::size_t bytes = 0;
    std::uint32_t crc = 0;
    // The length is compared first, which keeps line - bytes from falling before at. With 20 bytes
    // of a torn record and then a sealed one of 29, the seal line starts at 49 and the checksum of
    // bytes 20 to 48 agrees, so the text is damaged.
    if (readSeal(text.substr(line, eol - line), bytes, crc) && bytes <= line - at &&
        crc32(text.substr(line - bytes, bytes)) == crc) {
      r.damaged = true;
      break;
    }
    line = eol + 1;
  }
  return r;
}

std::string programFolder() {
  if (!declaredProgramFolder().empty()) return declaredProgramFolder();
  if (placeSettings().runsInProgramSubfolder) return withBackslash(fullPath(currentFolder() + "..\\"));
  return {};
}

ProgramFolderScope::ProgramFolderScope(std::string folder) : previous_(declaredProgramFolder()) {
  // Made a full path now, so a later change of the current folder does not move it. Declaring ""
  // hides an outer declaration, and programFolder() falls back on the place settings.
  declaredProgramFolder() = folder.empty() ? std::string() : withBackslash(fullPath(folder));
}
ProgramFolderScope::~ProgramFolderScope() { declaredProgramFolder() = previous_; }

std::optional<std::string> journalName(std::string_view path, std::string_view folder) {
  const std::string full = fullPath(path);
  const std::string key = keyOf(full);
  auto below = [&](const std::string& home) -> std::optional<std::string> {
    const std::string homeKey = keyOf(home);
    // Both homes end in "\", so "firma10\x" is not taken for a file of "firma1\"; the folder
    // itself, with nothing after its key, gets no name.
    if (key.size() <= homeKey.size() || key.compare(0, homeKey.size(), homeKey) != 0) return std::nullopt;
    std::string rest = full.substr(home.size());
    if (!plainRelative(rest)) return std::nullopt;
    return rest;
  };
  if (auto inside = below(withBackslash(fullPath(folder)))) return inside;
  const std::string program = programFolder();
  if (!program.empty())
    if (auto temp = below(program + "temp\\")) return std::string(kProgramTempPrefix) + *temp;
  return std::nullopt;
}

bool isThisProgramFolder(std::string_view recorded) {
  const std::string program = programFolder();
  if (recorded.empty() || program.empty()) return false;
  return keyOf(withBackslash(fullPath(recorded))) == keyOf(program);
}

JournalFile journalFile(std::string_view name, std::string_view folder, std::string_view writtenBy) {
  JournalFile f;
  if (name.substr(0, kProgramTempPrefix.size()) == kProgramTempPrefix) {
    const std::string_view rest = name.substr(kProgramTempPrefix.size());
    if (!plainRelative(rest)) return f;
    // Set before the path is decided: a work file of another program folder stays kProgramTemp
    // with an empty path, which tells it from a damaged name.
    f.kind = JournalFile::kProgramTemp;
    // Another program folder's temp\ may hold a file of the same name: only
    // the writer's own is meant.
    if (isThisProgramFolder(writtenBy)) f.path = programFolder() + "temp\\" + std::string(rest);
    return f;
  }
  if (!plainRelative(name)) return f;
  f.kind = JournalFile::kInside;
  f.path = withBackslash(fullPath(folder)) + std::string(name);
  return f;
}

}  // namespace rt
