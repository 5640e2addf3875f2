/*
 * Runs one upgrade step on a firm's data so that it takes effect as a whole, and gives step bodies
 * table operations that raise an error where the toolkit returns a failure. runStep clears up
 * after an interrupted run, runs the body under a journal, stamps wersja.dbf and only then
 * discards the journal. The helpers report failure through fail, whose exception reaches runStep's
 * catch and starts the undo. Report lines travel through context().terr: widenings adds to it,
 * runStep saves the new part in the firm folder, and keptReportLines reads it back in a later run.
 */
#include "steps/frame.h"

#include <algorithm>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "steps/frame_journal.h"
#include "steps/steps.h"

namespace steps::frame {

namespace {

// Cuts at the first dot, so "abc" and "abc.dbf" both give "abc". Pass a bare file name: a dot in a
// folder name would cut the path there.
std::string baseName(std::string_view file) {
  const std::string s(file);
  return s.substr(0, s.find('.'));
}

constexpr const char* kKeptReportName = "raport.~kr";

// The lines the step added to the firm's report list, behind those kept by
// the steps before it; written under the step's journal, so a step put back
// takes its lines back too.
void keepReportLines(const std::string& cFirm, std::size_t from) {
  const std::vector<std::string>& lines = context().terr;
  // from is the length of the list before the body ran; a step that reported nothing leaves the
  // file alone.
  if (lines.size() <= from) return;
  const std::string path = cFirm + kKeptReportName;
  std::string text;
  if (rt::fileExists(path) && !rt::readWholeFile(path, text)) fail(rt::kErrRead, "Cannot read the kept report", path);
  // The closing "\n" matters: keptReportLines ignores a last line without one.
  for (std::size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
  if (!rt::writeWholeFile(path, text)) fail(rt::kErrWrite, "Cannot keep the report lines", path);
}

// The commit: on the disk (flushed) before the kept originals, the only way
// back, are removed.
void stamp(std::string_view number, const std::string& cFirm) {
  db::WorkArea& wer = open(cFirm, "wersja.dbf", "wer");
  wer.put("baza", rt::Value("025.01." + std::string(number)));
  wer.put("nr", rt::Value(25.01));
  wer.put("wariant", rt::Value(std::string(number)));
  // Closed before the sync, so that what the work area still holds is in the file when it is
  // flushed.
  ZAMKNIJ("wer");
  if (!rt::fileSync(cFirm + "wersja.dbf")) fail(rt::kErrWrite, "Cannot write the stamp to the disk", cFirm + "wersja.dbf");
}

}  // namespace

// Returns true whether the step ran or was skipped; failure comes out only as an exception.
bool runStep(std::string_view number, const std::string& cFirm, const std::string& cVersion,
             const std::function<void()>& body) {
  const std::string version = "025.01." + std::string(number);
  // Compared as text, which follows the step order only while numbers have three digits:
  // "025.01.099" sorts before "025.01.100", but "025.01.99" would sort after it.
  if (cVersion >= version) return true;
  // Must come before the new journal, whose first write creates the file anew and would wipe the
  // record needed to undo an earlier interrupted step.
  recoverFirm(cFirm);
  {
    // From here until the end of this block, file changes pass through the journal's file system,
    // which notes them and keeps originals.
    frame_detail::StepJournal journal(cFirm, number);
    try {
      // Tables the caller already had open are remembered, so that only those the body opened are
      // closed below.
      const std::vector<std::string> openBefore = db::aliases();
      const std::size_t reported = context().terr.size();
      body();
      // What the body left open closes under the journal: what its tables
      // still hold for the files is written before the stamp says the step is done.
      for (const std::string& alias : db::aliases())
        if (std::find(openBefore.begin(), openBefore.end(), alias) == openBefore.end()) ZAMKNIJ(alias);
      keepReportLines(cFirm, reported);
      // Records size and CRC of the files the step changed, by which a later recovery can tell
      // whether someone worked on them after a kill. A file still open for writing gets no such
      // record, hence the closing first.
      journal.seal();
    } catch (...) {
      // Runs while the journal is still active, and calls CLOSEALL before the originals go back.
      // If the undo cannot finish, the journal stays for recoverFirm.
      journal.undo();
      throw;
    }
  }
  // Outside the block, so the stamp is not journaled. A kill before it makes the next recovery
  // undo the step; a kill after it leaves only the journal to remove.
  stamp(number, cFirm);
  frame_detail::discard(cFirm);
  return true;
}

void recoverFirm(const std::string& cFirm) { frame_detail::recover(cFirm); }

std::vector<std::string> keptReportLines(const std::string& cFirm) {
  std::vector<std::string> lines;
  std::string text;
  // A file that is missing or cannot be read counts as no kept lines.
  if (!rt::readWholeFile(cFirm + kKeptReportName, text)) return lines;
  for (std::size_t at = 0; at < text.size();) {
    const auto eol = text.find('\n', at);
    if (eol == std::string::npos) break;
    lines.push_back(text.substr(at, eol - at));
    at = eol + 1;
  }
  return lines;
}

void dropKeptReport(const std::string& cFirm) {
  if (rt::fileExists(cFirm + kKeptReportName)) rt::fileErase(cFirm + kKeptReportName);
}

std::string untouchedFirmReport(const rt::Error& err) {
  using rt::literals::operator""_852;
  bool damaged = false;
  // The recovery's refusals carry exactly two arguments, the journal and then the file concerned,
  // already in 852 like the literals here.
  if (!frame_detail::isRecoveryRefusal(err, damaged) || !err.args.isArray() || err.args.array().size() != 2)
    return {};
  const std::string journal = err.args.array()[0].text(), file = err.args.array()[1].text();
  const std::string copy(";Co zrobić: odtwórz katalog firmy z kopii bazy danych zrobionej przed aktualizacją"_852);
  if (damaged)
    return std::string(";Firma nie została zaktualizowana: zapis przerwanego kroku aktualizacji"_852) + ";" + journal +
           std::string(" jest uszkodzony.;Żadnego pliku firmy nie zmieniono."_852) + copy +
           std::string(";i uruchom instalację jeszcze raz albo poproś o pomoc, podając ten plik."_852);
  return std::string(";Firma nie została zaktualizowana: po przerwaniu kroku aktualizacji ktoś pracował z firmą,"_852) +
         std::string(";plik "_852) + file + std::string(" nie jest już taki, jakim zostawił go przerwany krok"_852) +
         std::string(";(zapis kroku: "_852) + journal +
         std::string(").;Żadnego pliku firmy nie zmieniono: cofnięcie kroku usunęłoby tę pracę."_852) + copy +
         std::string(";(praca wykonana po niej przepadnie) i uruchom instalację jeszcze raz"_852) +
         std::string(";albo poproś o pomoc, podając te pliki."_852);
}

void fail(int genCode, const std::string& description, const std::string& filename) {
  auto err = std::make_shared<rt::Error>();
  err->genCode = genCode;
  err->description = description;
  err->filename = filename;
  err->subSystem = "QOR";
  rt::raise(err);
  // A handler that returns has no way to go on inside a half-done step.
  throw rt::Break{err};
}

db::WorkArea& open(const std::string& dir, std::string_view file, std::string_view alias,
                   const std::optional<std::string>& tag) {
  if (!OTWORZ(dir, std::string(file), std::string(alias), tag))
    fail(rt::kErrOpen, "Cannot open table", dir + baseName(file) + ".dbf");
  // Relies on OTWORZ leaving the opened table as the current area.
  return db::area();
}

int fieldCount(const std::string& dir, std::string_view file, std::string_view alias) {
  const int n = open(dir, file, alias).fieldCount();
  ZAMKNIJ(std::string(alias));
  return n;
}

int fieldLength(const std::string& dir, std::string_view file, std::string_view alias, std::string_view field) {
  db::WorkArea& a = open(dir, file, alias);
  const int pos = a.fieldPos(field);
  // fieldPos counts from 1 and gives 0 for a missing field, hence the test and the - 1.
  const int len = pos ? a.structure()[pos - 1].len : 0;
  // Closed before the check below, so a missing field does not leave the table open.
  ZAMKNIJ(std::string(alias));
  if (!pos) fail(rt::kErrNoVar, "No such field: " + std::string(field), dir + baseName(file) + ".dbf");
  return len;
}

void addFields(const std::string& dir, std::string_view file, const db::Structure& fields,
               const std::optional<rt::Array>& start, const LengthChanges& lengths) {
  // The toolkit fails on a missing table naming its work alias; name the table.
  if (!rt::fileExists(dir + baseName(file) + ".dbf"))
    fail(rt::kErrOpen, "No such table", dir + baseName(file) + ".dbf");
  if (!DODAJ_POLE(fields, start, dir, std::string(file), lengths))
    fail(rt::kErrWrite, "Cannot add fields", dir + std::string(file));
}

void widenFields(const std::string& dir, std::string_view file, const LengthChanges& lengths, bool keepDeleted) {
  // false is passed as "not given", leaving the choice to the toolkit's own default.
  if (!ZMIEN_DL_POLA(dir, std::string(file), lengths, keepDeleted ? std::optional<bool>(true) : std::nullopt))
    fail(rt::kErrWrite, "Cannot change field lengths", dir + std::string(file));
}

LengthChanges widenings(const std::string& dir, std::string_view file, std::string_view alias,
                        const std::vector<Widening>& fields) {
  using rt::literals::operator""_852;
  db::WorkArea& a = open(dir, file, alias);
  // A copy, since the layout is still read after the table is closed.
  const db::Structure layout = a.structure();
  std::vector<int> named;
  // Names become positions while the table is open; 0 marks a name it lacks, which the loop below
  // turns into an error.
  for (const Widening& w : fields) named.push_back(w.field.empty() ? w.position : a.fieldPos(w.field));
  ZAMKNIJ(std::string(alias));
  const std::string table(file);
  LengthChanges out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Widening& w = fields[i];
    const int pos = named[i];
    if (!w.field.empty() && !pos)
      fail(rt::kErrNoVar, "No such field: " + std::string(w.field), dir + baseName(file) + ".dbf");
    const std::string length = std::to_string(w.length);
    // Only entries given by position get here with a bad one; the check also guards the index into
    // layout.
    if (pos < 1 || pos > static_cast<int>(layout.size())) {
      context().terr.push_back("Tabela " + table + " nie ma pola " + std::to_string(pos) +
                               std::string(", które miało zostać poszerzone do "_852) + length +
                               std::string(" znaków."_852));
      continue;
    }
    const db::FieldDef& f = layout[static_cast<std::size_t>(pos - 1)];
    const std::string which = "Tabela " + table + ", pole " + std::to_string(pos) + " (" + f.name;
    // For a wanted length of 30: a character field of 20 gives a change, one of 30 nothing, one of
    // 40 a report line.
    if (f.type != 'C') {
      context().terr.push_back(which + ", typ " + std::string(1, f.type) +
                               std::string("): pole nie jest tekstowe, nie zostało poszerzone do "_852) + length +
                               std::string(" znaków."_852));
    } else if (f.len > w.length) {
      context().terr.push_back(which + "): pole ma " + std::to_string(f.len) +
                               std::string(" znaków, nie zostało skrócone do "_852) + length + ".");
    } else if (f.len < w.length) {
      // The first entry for a position wins, even if one came by name and the other by position:
      // 30 and then 40 for the same field gives 30.
      const bool twice = std::any_of(out.begin(), out.end(), [&](const auto& c) { return c.first == pos; });
      if (!twice) out.push_back({pos, w.length});
    }
  }
  return out;
}

void copyTemplate(const std::string& cBaza, const std::string& cFirm, std::string_view templateFile,
                  std::string_view targetFile) {
  // With "abc.dbf" and no targetFile, cBaza + "str\abc.dbf" replaces cFirm + "abc.dbf".
  const std::string from = cBaza + "str\\" + baseName(templateFile) + ".dbf";
  const std::string to = cFirm + baseName(targetFile.empty() ? templateFile : targetFile) + ".dbf";
  if (COPY_TABLE(from, to)) return;
  // The user looks for the file the report names: the template only when
  // it is what failed, else the firm's table that could not be replaced.
  int err = 0;
  // Opened only to see whether the template can be read; the handle is dropped at once.
  if (!rt::openFile(from, rt::FileAccess::Read, rt::FileSharing::Shared, &err))
    fail(rt::kErrOpen, "Cannot read template", from);
  fail(rt::kErrCreate, "Cannot replace the table by its template " + from, to);
}

void rebuildTags(const std::string& cFirm, std::string_view table) { rebuildTags(cFirm, table, firmTags(table)); }

void rebuildTags(const std::string& cFirm, std::string_view table, const std::vector<TagDef>& tags) {
  // The table name is joined as given, with no extension cut off as baseName would do.
  const std::string path = cFirm + std::string(table);
  if (INDEXON(path, tags) != kIndexDone) fail(rt::kErrCreate, "Cannot rebuild the index", path + ".cdx");
}

}  // namespace steps::frame
