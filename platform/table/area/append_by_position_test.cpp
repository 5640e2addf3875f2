// The import by position stores every field as put(n, get(n)) would, byte
// for byte: compared with that loop on rows whose bytes the engine would not
// write itself (blank or zero-padded numbers, impossible dates, odd logicals),
// into wider, narrower and new fields, with memos, deleted rows and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/table/table_testing.h"

using table_testing::raised;

namespace {

// In the record these fields start at bytes 1, 7, 15, 19, 27, 28 and 38, after the deletion flag
// at byte 0. source() patches rows at those offsets, so a change of width or order here must be
// carried over there.
const db::Structure kSource = {{"NAZWA", 'C', 6, 0}, {"KWOTA", 'N', 8, 2}, {"ILE", 'N', 4, 0},
                               {"DATA", 'D', 8, 0},  {"FLAGA", 'L', 1, 0}, {"OPIS", 'M', 10, 0},
                               {"KOD", 'C', 3, 0}};

// Field bytes as another writer may have left them, one row each.
struct RawRow {
  // Each string of a row but the memo must be exactly as long as its field, since source() copies
  // the field's width without looking at the string's length.
  const char* nazwa;
  const char* kwota;
  const char* ile;
  const char* data;
  char flaga;
  const char* opis;  // memo text, "" for none
  const char* kod;
  bool deleted;
};
// The rows mix bytes that can be carried as they stand, such as "    1.50", with ones whose value
// is written differently: "   01.50", "1.5     " and "  -0" among numbers, 20240231 among dates,
// '?' among logicals. The third and seventh rows are deleted, so the row count tells whether
// deleted rows were hidden.
const RawRow kRows[] = {
    {"jeden ", "    1.50", "   7", "20240115", 'T', "memo jeden", "ab ", false},
    {"dwa   ", "        ", "  07", "        ", 'F', "", "c  ", false},
    {"trzy  ", "   -0.00", "-  1", "20240231", '?', "memo trzy", "   ", true},
    {"cztery", "   01.50", "   0", "2024 1 1", ' ', "", "de ", false},
    {"piec  ", "   +1.50", "  -0", "00000000", 'y', "memo piec", "f  ", false},
    {"szesc ", "1.5     ", "9999", "99991231", 't', "", "gh ", false},
    {"siedem", "12345.67", " 1.0", "20241231", 'N', "memo siedem", "ij ", true},
    {"osiem ", "  -12.05", "  -5", "19000101", 'F', "", "kl ", false},
};

class AppendByPosition : public table_testing::TableTest {
 protected:
  // The source table with the rows' bytes written as they stand.
  std::string source(const char* name, std::size_t rows = std::size(kRows)) {
    const std::string path = file(name);
    db::createTable(path, kSource);
    EXPECT_TRUE(db::use(path, "src"));
    db::WorkArea& a = db::area();
    for (std::size_t i = 0; i < rows; ++i) {
      EXPECT_TRUE(a.append());
      // Memo texts go in through put, because the record holds only a block number that the memo
      // file must agree with. The patching below leaves those ten bytes alone.
      if (*kRows[i].opis) a.put("OPIS", rt::Value(std::string(kRows[i].opis)));
    }
    a.close();
    std::string bytes;
    EXPECT_TRUE(rt::readWholeFile(path, bytes));
    // The header is 32 bytes, 32 for each of the seven fields and one closing byte, 257 in all; a
    // record takes 41. The third row (i = 2) therefore starts at 257 + 82 = 339.
    const std::size_t header = 32 + 32 * kSource.size() + 1, recordLen = 1 + 6 + 8 + 4 + 8 + 1 + 10 + 3;
    for (std::size_t i = 0; i < rows; ++i) {
      char* r = bytes.data() + header + i * recordLen;
      const RawRow& row = kRows[i];
      r[0] = row.deleted ? '*' : ' ';
      std::memcpy(r + 1, row.nazwa, 6);
      std::memcpy(r + 7, row.kwota, 8);
      std::memcpy(r + 15, row.ile, 4);
      std::memcpy(r + 19, row.data, 8);
      r[27] = row.flaga;
      // From the logical at byte 27 this jumps to byte 38, over the memo block number in bytes 28
      // to 37.
      std::memcpy(r + 38, row.kod, 3);
    }
    EXPECT_TRUE(rt::writeWholeFile(path, bytes));
    return path;
  }

  // What the import is measured against: the rows carried one value at a time.
  void byValues(const std::string& from, const std::string& to, const std::vector<std::pair<int, rt::Value>>& fill) {
    ASSERT_TRUE(db::use(from, "old"));
    ASSERT_TRUE(db::use(to, "new"));
    db::WorkArea& src = *db::find("old");
    db::WorkArea& dst = *db::find("new");
    const int n = std::min(src.fieldCount(), dst.fieldCount());
    // With deleted rows hidden the walk passes over them; with them shown they are copied, and
    // deleteRecord below carries the flag across.
    for (src.goTop(); !src.eof(); src.skip()) {
      rt::Array values;
      for (int i = 1; i <= n; ++i) values.push_back(src.get(i));
      ASSERT_TRUE(dst.append());
      for (int i = 1; i <= n; ++i) dst.put(i, values[i - 1]);
      // The fill is stored after the row's own fields, so it wins where a position is in both.
      for (const auto& [pos, v] : fill) dst.put(pos, v);
      if (src.deleted()) dst.deleteRecord();
    }
  }

  // Only the target is opened here: the import finds and opens the source by its path.
  void byPosition(const std::string& from, const std::string& to, const std::vector<std::pair<int, rt::Value>>& fill) {
    ASSERT_TRUE(db::use(to, "new"));
    db::area().appendByPosition(from, fill);
  }

  // Both ways into tables of one structure; the files must not differ.
  void expectSameFiles(const db::Structure& target, const std::vector<std::pair<int, rt::Value>>& fill) {
    const std::string from = source("zrodlo.dbf");
    const std::string a = file("a.dbf"), b = file("b.dbf");
    db::createTable(a, target);
    db::createTable(b, target);
    byValues(from, a, fill);
    db::closeAll();
    byPosition(from, b, fill);
    db::closeAll();
    // The memo file is compared too, since the block numbers in the table depend on the order in
    // which the texts were written.
    for (const char* ext : {".dbf", ".fpt"}) {
      std::string x, y;
      rt::readWholeFile(rt::withExtension(a, ext), x);
      rt::readWholeFile(rt::withExtension(b, ext), y);
      // Two failed reads would leave both strings empty and equal; this check keeps that from
      // passing as a match.
      EXPECT_FALSE(x.empty()) << ext;
      EXPECT_EQ(x, y) << ext;
    }
  }
};

// The first seven fields pair with the source's by position, the last three have no counterpart.
// KOD shrinks from 3 to 2 characters, which loses nothing because the third character is blank in
// each row.
const db::Structure kWider = {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 12, 2}, {"ILE", 'N', 4, 0},
                              {"DATA", 'D', 8, 0},   {"FLAGA", 'L', 1, 0},  {"OPIS", 'M', 10, 0},
                              {"KOD", 'C', 2, 0},    {"NOWE", 'C', 1, 0},   {"ILOSC", 'N', 5, 0},
                              {"UWAGI", 'M', 10, 0}};
// Positions count from 1 and name the three added fields: one text, one number and one memo, so
// that both ways of storing a fill are run.
const std::vector<std::pair<int, rt::Value>> kFill = {{8, rt::Value("-")}, {9, rt::Value(3)},
                                                      {10, rt::Value("nowa uwaga")}};

}  // namespace

TEST_F(AppendByPosition, StoresEveryFieldAsPutOfItsValueWouldWithDeletedRowsHidden) {
  // Six of the eight rows are expected to arrive, without the third and the seventh.
  rt::settings().deletedHidden = true;
  expectSameFiles(kWider, kFill);
}

TEST_F(AppendByPosition, StoresEveryFieldAsPutOfItsValueWouldWithDeletedRowsShown) {
  // Here all eight rows arrive, two of them still marked deleted.
  rt::settings().deletedHidden = false;
  expectSameFiles(kWider, kFill);
}

TEST_F(AppendByPosition, ConvertsBetweenTypesAsPutDoes) {
  // Other decimals, numbers from text and memo, fewer fields than the source.
  expectSameFiles({{"NAZWA", 'M', 10, 0}, {"KWOTA", 'N', 9, 3}, {"ILE", 'F', 6, 0}, {"DATA", 'D', 8, 0},
                   {"FLAGA", 'L', 1, 0}, {"OPIS", 'M', 10, 0}},
                  {});
}

// "jeden " loses its "n" in four characters, so the first row is refused. ILE of two characters
// takes 7, 7, 0 and -0 and stops at 9999; the deleted third row is passed over, which leaves 4
// rows. The setting below matters for that count.
TEST_F(AppendByPosition, RefusesWhatPutRefusesAtThatRowAfterTheRowsBefore) {
  rt::settings().deletedHidden = true;
  const std::string from = source("zrodlo.dbf");
  struct Case {
    const char* what;
    db::Structure target;
    std::vector<std::pair<int, rt::Value>> fill;
    int code;
    std::uint32_t rowsBefore;
  };
  const Case cases[] = {
      {"text cut", {{"NAZWA", 'C', 4, 0}}, {}, rt::kErrDataWidth, 0},
      {"number too wide", {{"NAZWA", 'C', 6, 0}, {"KWOTA", 'N', 8, 2}, {"ILE", 'N', 2, 0}}, {}, rt::kErrDataWidth, 4},
      {"fill of another type", {{"NAZWA", 'C', 6, 0}, {"NOWE", 'N', 3, 0}}, {{2, rt::Value("x")}}, rt::kErrDataType, 0},
      {"fill past the fields", {{"NAZWA", 'C', 6, 0}}, {{2, rt::Value("x")}}, rt::kErrBound, 0},
  };
  for (const Case& c : cases) {
    const std::string to = file("cel.dbf");
    db::createTable(to, c.target);
    ASSERT_TRUE(db::use(to, "new"));
    const rt::ErrorPtr err = raised([&] { db::area().appendByPosition(from, c.fill); });
    ASSERT_NE(nullptr, err) << c.what;
    EXPECT_EQ(c.code, err->genCode) << c.what;
    // Rows stored ahead of the refused one stay in the table; the import does not take them back.
    EXPECT_EQ(c.rowsBefore, db::area().recCount()) << c.what;
    db::closeAll();
  }
}

// A fill's type is looked at only when the first row is stored, so text for a number field raises
// nothing when the source has no rows.
TEST_F(AppendByPosition, AFillOfAnEmptySourceIsNeverStored) {
  const std::string from = source("pusta.dbf", 0);
  const std::string to = file("cel.dbf");
  db::createTable(to, {{"NAZWA", 'C', 6, 0}, {"NOWE", 'N', 3, 0}});
  ASSERT_TRUE(db::use(to, "new"));
  EXPECT_EQ(nullptr, raised([&] { db::area().appendByPosition(from, {{2, rt::Value("x")}}); }));
  EXPECT_EQ(0u, db::area().recCount());
}
