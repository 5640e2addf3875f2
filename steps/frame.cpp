#include "steps/frame.h"

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "steps/frame_journal.h"
#include "steps/steps.h"

namespace steps::frame {

namespace {

std::string baseName(std::string_view file) {
  const std::string s(file);
  return s.substr(0, s.find('.'));
}

void stamp(std::string_view number, const std::string& cFirm) {
  db::WorkArea& wer = open(cFirm, "wersja.dbf", "wer");
  wer.put("baza", rt::Value("025.01." + std::string(number)));
  wer.put("nr", rt::Value(25.01));
  wer.put("wariant", rt::Value(std::string(number)));
  ZAMKNIJ("wer");
}

}  // namespace

bool runStep(std::string_view number, const std::string& cFirm, const std::string& cVersion,
             const std::function<void()>& body) {
  const std::string version = "025.01." + std::string(number);
  if (cVersion >= version) return true;
  recoverFirm(cFirm);
  {
    frame_detail::StepJournal journal(cFirm, number);
    try {
      body();
    } catch (...) {
      journal.undo();
      throw;
    }
  }
  stamp(number, cFirm);
  frame_detail::discard(cFirm);
  return true;
}

void recoverFirm(const std::string& cFirm) { frame_detail::recover(cFirm); }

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
  const int len = pos ? a.structure()[pos - 1].len : 0;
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
  if (!ZMIEN_DL_POLA(dir, std::string(file), lengths, keepDeleted ? std::optional<bool>(true) : std::nullopt))
    fail(rt::kErrWrite, "Cannot change field lengths", dir + std::string(file));
}

void copyTemplate(const std::string& cBaza, const std::string& cFirm, std::string_view templateFile,
                  std::string_view targetFile) {
  const std::string from = cBaza + "str\\" + baseName(templateFile) + ".dbf";
  const std::string to = cFirm + baseName(targetFile.empty() ? templateFile : targetFile) + ".dbf";
  if (!COPY_TABLE(from, to)) fail(rt::kErrCreate, "Cannot copy template", from);
}

void rebuildTags(const std::string& cFirm, std::string_view table) { rebuildTags(cFirm, table, firmTags(table)); }

void rebuildTags(const std::string& cFirm, std::string_view table, const std::vector<TagDef>& tags) {
  const std::string path = cFirm + std::string(table);
  if (INDEXON(path, tags) != kIndexDone) fail(rt::kErrCreate, "Cannot rebuild the index", path + ".cdx");
}

}  // namespace steps::frame
