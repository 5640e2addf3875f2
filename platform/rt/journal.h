// What the journals of the table toolkit and of the firm data steps share:
// how a record is sealed, so that a reader tells a whole record from one a
// crash cut short, and how a journal names the files it speaks of, relative
// to the folder it lies in, so that it means the same files by whatever path
// (drive letter, network name, a copy elsewhere) that folder is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// --- records ----------------------------------------------------------------

// CRC-32 (the ZIP polynomial) of the bytes; given the CRC of what came
// before them, the CRC of the whole: crc32(b, crc32(a)) == crc32(a + b).
std::uint32_t crc32(std::string_view bytes, std::uint32_t before = 0);

// The lines (each ending in "\n", none starting with "end ") followed by the
// seal "end <bytes> <crc>\n": the lines' length in decimal and their CRC-32
// in eight lower-case hex digits.
std::string sealedRecord(std::string_view lines);

// A journal's text read record by record from its start.
struct JournalRecords {
  std::vector<std::string> records;  // the whole ones, in order, each its lines without the seal
  std::size_t wholeBytes = 0;        // where the whole records end
  // Bytes after the whole records: the last write, cut short (its record never counts).
  bool cut = false;
  // A whole record among those bytes: they are not one write cut short, the
  // journal is damaged and may be trusted in no part.
  bool damaged = false;
};
JournalRecords readRecords(std::string_view text);

// --- names ------------------------------------------------------------------

// The program folder of this run (ends in "\"), whose temp\ holds the run's
// work files: the one the innermost ProgramFolderScope declares; else, when
// the program runs in a folder of the program folder (velmarch in install\;
// rt::placeSettings), the folder above the current one; else none ("").
std::string programFolder();

class ProgramFolderScope {
 public:
  explicit ProgramFolderScope(std::string folder);
  ~ProgramFolderScope();
  ProgramFolderScope(const ProgramFolderScope&) = delete;
  ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

 private:
  std::string previous_;
};

// The prefix of a name of a work file in the program folder's temp\.
inline constexpr std::string_view kProgramTempPrefix = "<temp>\\";

// How a journal that lies in folder names path: relative to folder when path
// lies in it or below it; kProgramTempPrefix + the rest when it lies in this
// run's program folder's temp\; nullopt for any other path, which a journal
// never names.
std::optional<std::string> journalName(std::string_view path, std::string_view folder);

// Whether the program folder a journal recorded for the run that wrote it
// (the path as that run saw it) is this run's: compared case-blind, a final
// "\" aside. "" (a run without one, or nothing recorded) never is.
bool isThisProgramFolder(std::string_view recorded);

// What a name read from a journal lying in folder stands for. writtenBy is
// the program folder the journal recorded for its writer: a work file of
// temp\ belongs to that folder alone.
struct JournalFile {
  enum Kind {
    kInside,       // path: folder + name
    kProgramTemp,  // path: in this run's program folder's temp\; "" unless writtenBy is that folder
    kDamaged,      // a name no journal writes (absolute, "..", another drive, bad characters)
  };
  Kind kind = kDamaged;
  std::string path;
};
JournalFile journalFile(std::string_view name, std::string_view folder, std::string_view writtenBy = {});

}  // namespace rt
