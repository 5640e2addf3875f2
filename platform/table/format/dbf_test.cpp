// DBF and FPT files: tables written by other programs read exactly, every
// field type written and read back, values that do not fit refused, damaged
// files reported by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/rt/date.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/table_sample.h"
#include "platform/table/table_testing.h"

using namespace rt::literals;
using table_testing::jsonText;
using table_testing::raised;
using testing_support::copyFixture;

namespace {

// No set-up of its own: the name only groups the DBF and FPT tests, and what they share comes from
// TableTest.
class DbfFiles : public table_testing::TableTest {};

std::string bytesOf(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
}

// ASSERT_TRUE works only in a function returning void, so a failed write ends this helper while
// the calling test runs on.
void writeBytes(const std::string& path, const std::string& s) { ASSERT_TRUE(rt::writeWholeFile(path, s)); }

// The count is taken from the four bytes at offset 4 of the file itself, not from an open area, so
// the caller closes its tables first. memcpy keeps the byte order of the file, which is
// little-endian, and so expects a little-endian machine.
std::uint32_t headerCount(const std::string& path) {
  const std::string s = bytesOf(path);
  std::uint32_t n;
  std::memcpy(&n, s.data() + 4, 4);
  return n;
}

// The widths are filled to the last place by the test rows: 999999999.99 takes the 12 characters
// of KWOTA, -9999 the 5 of ILE and 99999.9999 the 10 of KURS. The M field gives the table a memo
// file as well.
const db::Structure kEveryType = {
    {"NAZWA", 'C', 20, 0}, {"KWOTA", 'N', 12, 2}, {"ILE", 'N', 5, 0}, {"KURS", 'F', 10, 4},
    {"DATA", 'D', 8, 0},   {"OK", 'L', 1, 0},     {"OPIS", 'M', 10, 0},
};

// A record of kEveryType.
struct TypedRow {
  std::string name;
  double kwota, ile, kurs;
  rt::Date data;
  bool ok;
  std::string opis;
  // Defaulted so that a row may leave it out, as the round trip rows do; the rows for the Linux
  // reader set it.
  bool deleted = false;
};

// Appends r to the current area, its deletion mark included.
void appendRow(db::WorkArea& a, const TypedRow& r) {
  // The append comes first because the puts fill the record it adds. A failure here ends only this
  // helper, not the test that called it.
  ASSERT_TRUE(a.append());
  a.put("NAZWA", rt::Value(r.name));
  a.put("KWOTA", rt::Value(r.kwota));
  a.put("ILE", rt::Value(r.ile));
  a.put("KURS", rt::Value(r.kurs));
  a.put("DATA", rt::Value(r.data));
  a.put("OK", rt::Value(r.ok));
  a.put("OPIS", rt::Value(r.opis));
  if (r.deleted) a.deleteRecord();
}

TEST_F(DbfFiles, FoxProTableWithMemoReadsEveryRecordAndMemo) {
  copyFixture("foxpro/dbase_f5.dbf", dir);
  copyFixture("foxpro/dbase_f5.fpt", dir);
  ASSERT_TRUE(db::use(file("dbase_f5.dbf"), "f5"));
  auto& a = db::area();
  EXPECT_EQ(a.recCount(), 975u);
  EXPECT_EQ(a.fieldCount(), 59);
  // Character fields come back with their trailing blanks, here 10 letters padded to 20 places.
  EXPECT_EQ(a.get("NOM").text(), "joan-ramon          ");
  EXPECT_EQ(a.get("NF").num(), 1);
  a.go(2);
  const std::string memo = a.get("OBSE").text();
  EXPECT_EQ(memo.size(), 2752u);
  EXPECT_EQ(memo.substr(0, 14), "El meu pare.\r\n");
  int n = 0;
  // Each memo is fetched though its text is not looked at: a pointer or block that cannot be read
  // would raise an error here. Counting the steps also checks that skip visits as many records as
  // recCount gives.
  for (a.goTop(); !a.eof(); a.skip()) {
    ++n;
    a.get("OBSE");
  }
  EXPECT_EQ(n, 975);
  a.go(975);
  // The byte 0x95 must come back as it stands in the file: text is read without a change of code
  // page.
  EXPECT_EQ(a.get("NOM").text(), std::string("ant\x95nia             "));
}

TEST_F(DbfFiles, VisualFoxProTablesReadBinaryMemoPointersAndTypes) {
  copyFixture("foxpro/dbase_30.dbf", dir);
  copyFixture("foxpro/dbase_30.fpt", dir);
  copyFixture("foxpro/dbase_31.dbf", dir);
  ASSERT_TRUE(db::use(file("dbase_30.dbf"), "v30"));
  auto& a = db::area();
  EXPECT_EQ(a.recCount(), 34u);
  // The memo text keeps its line ends, including the one that closes it.
  EXPECT_EQ(a.get("CLASSES").text(), "Domestic Life\r\nWeddings\r\n");
  EXPECT_EQ(a.get("ACCESSNO").text(), "1999.1         ");
  ASSERT_TRUE(db::use(file("dbase_31.dbf"), "v31"));
  // The area is asked for again because the second use has made another table the current one.
  auto& b = db::area();
  EXPECT_EQ(b.recCount(), 77u);
  EXPECT_EQ(b.get("PRODUCTID").num(), 1);
  EXPECT_EQ(b.get("UNITPRICE").num(), 18.0);
  EXPECT_EQ(b.get("UNITSINSTO").num(), 39);
  EXPECT_FALSE(b.get("DISCONTINU").logical());
  // A type this engine only carries is never written.
  auto err = raised([&] { b.put("PRODUCTID", rt::Value(5)); });
  ASSERT_TRUE(err);
  // The refused put must leave the old value in the record.
  EXPECT_EQ(b.get("PRODUCTID").num(), 1);
}

TEST_F(DbfFiles, DbaseTableNamesAreUpperCase) {
  copyFixture("foxpro/dbase_03.dbf", dir);
  ASSERT_TRUE(db::use(file("dbase_03.dbf"), "d3"));
  auto& a = db::area();
  EXPECT_EQ(a.recCount(), 14u);
  // The file's own spelling is Point_ID; names are raised to upper case on reading, and a lookup
  // ignores case too, as "type" shows below.
  EXPECT_EQ(a.fieldName(1), "POINT_ID");
  EXPECT_EQ(a.get(1).text(), "0507121     ");
  EXPECT_EQ(a.fieldPos("type"), 2);
  // Its writer gave two fields the name Point_ID: a lookup by it names the table.
  EXPECT_EQ(a.fieldName(31), "POINT_ID");
  // Fields 1 and 31 share this name, so a lookup by name is refused as an argument error instead
  // of quietly taking the first. By position both stay within reach.
  auto err = raised([&] { a.get("Point_ID"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrArg);
  EXPECT_NE(err->description.find("dbase_03.dbf"), std::string::npos) << err->description;
}

TEST_F(DbfFiles, EveryFieldTypeRoundTripsThroughTheFiles) {
  const std::string path = file("typy.dbf");
  db::createTable(path, kEveryType);
  ASSERT_TRUE(db::use(path, "typy"));
  auto& a = db::area();
  // Long enough to need many memo blocks: with the 8-byte block header it is 1508 bytes, which
  // fills 24 blocks of 64 bytes.
  const std::string longMemo(1500, 'x');
  const TypedRow rows[] = {
      {std::string("Łąka żółta"_852), -6172.8, 7, 4.1234, rt::Date::fromYmd(2025, 2, 7), true, std::string("Zażółć"_852)},
      {"", 0, 0, 0, rt::Date{}, false, ""},
      {"PELNE POLE 20 ZNAKOW", 999999999.99, -9999, 99999.9999, rt::Date::fromYmd(1999, 12, 31), false, longMemo},
  };
  for (const TypedRow& r : rows) appendRow(a, r);
  // Closing first brings the records and the header's count to the disk; the table is then opened
  // anew so that the values compared come from the files.
  db::closeAll();
  EXPECT_EQ(headerCount(path), 3u);
  ASSERT_TRUE(db::use(path, "typy"));
  auto& b = db::area();
  ASSERT_EQ(b.recCount(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    b.go(i + 1);
    const TypedRow& r = rows[i];
    // The field is padded to 20 places, so the blanks are cut before comparing. The memo below is
    // compared whole, since it is stored with its length.
    EXPECT_EQ(rt::trimRight(b.get("NAZWA").text()), r.name);
    EXPECT_DOUBLE_EQ(b.get("KWOTA").num(), r.kwota);
    EXPECT_DOUBLE_EQ(b.get("ILE").num(), r.ile);
    EXPECT_DOUBLE_EQ(b.get("KURS").num(), r.kurs);
    EXPECT_EQ(b.get("DATA").date(), r.data);
    EXPECT_EQ(b.get("OK").logical(), r.ok);
    EXPECT_EQ(b.get("OPIS").text(), r.opis);
  }
  // A longer memo and a shorter one, each in new blocks; both read back.
  b.go(1);
  // Record 1 goes from a memo of 6 letters to one of 1501, too long for its single old block of 64
  // bytes. MemoFile::write takes new blocks at the end, so the neighbouring memos are not
  // overwritten.
  b.put("OPIS", rt::Value(longMemo + "y"));
  b.go(3);
  b.put("OPIS", rt::Value(std::string("krótki"_852)));
  db::closeAll();
  ASSERT_TRUE(db::use(path, "typy"));
  db::area().go(1);
  EXPECT_EQ(db::area().get("OPIS").text(), longMemo + "y");
  db::area().go(3);
  EXPECT_EQ(db::area().get("OPIS").text(), std::string("krótki"_852));
  db::closeAll();

  const std::string s = bytesOf(path);
  // In a DBF file byte 0 tells the kind of table, byte 29 is the code page mark and 0x1A closes
  // the file. Other programs go by these bytes, so they are checked in the raw file.
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xF5);
  EXPECT_EQ(static_cast<unsigned char>(s[29]), 0x64);
  EXPECT_EQ(s.back(), '\x1A');
}

TEST_F(DbfFiles, ValuesThatDoNotFitAreRuntimeErrorsAndChangeNothing) {
  const std::string path = file("fit.dbf");
  db::createTable(path, kEveryType);
  ASSERT_TRUE(db::use(path, "fit"));
  auto& a = db::area();
  ASSERT_TRUE(a.append());
  // Known values to start from: the refused puts below aim at these two fields among others, and
  // both are read again after the loop.
  a.put("KWOTA", rt::Value(1.5));
  a.put("NAZWA", rt::Value("abc"));
  struct Case {
    const char* field;
    rt::Value value;
    int genCode;
  };
  const Case cases[] = {
      {"KWOTA", rt::Value(1e10), rt::kErrDataWidth},     // 13 characters in N(12,2)
      {"ILE", rt::Value(-10000), rt::kErrDataWidth},     // the sign needs a place too
      {"NAZWA", rt::Value(std::string(21, 'a')), rt::kErrDataWidth},
      {"KWOTA", rt::Value("12"), rt::kErrDataType},
      {"DATA", rt::Value(20250101), rt::kErrDataType},
      {"OK", rt::Value("T"), rt::kErrDataType},
      {"OPIS", rt::Value(5), rt::kErrDataType},
      {"NAZWA", rt::Value(), rt::kErrDataType},
  };
  // A value too wide and a value of the wrong type are told apart by the generic code. The number
  // -10000 needs 6 characters where ILE has 5, while the text "12" is refused for KWOTA although
  // it looks like a number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    auto err = raised([&] { a.put(c.field, c.value); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->genCode, c.genCode);
    EXPECT_NE(err->description.find(c.field), std::string::npos);
    EXPECT_EQ(err->filename, path);
  }
  EXPECT_EQ(a.get("KWOTA").num(), 1.5);
  EXPECT_EQ(a.get("NAZWA").text(), "abc" + std::string(17, ' '));
  // Trailing blanks beyond the width are no loss.
  EXPECT_FALSE(raised([&] { a.put("NAZWA", rt::Value(std::string("x") + std::string(30, ' '))); }));
}

TEST_F(DbfFiles, CreateRefusesImpossibleStructures) {
  // In order: a name repeated in another case, a C field of width 0 and one of 255, an N(5,4)
  // whose point and decimals leave no place for a digit before them, an unknown type, a name of 14
  // characters, and no fields at all.
  const db::Structure cases[] = {
      {{"NAZWA", 'C', 10, 0}, {"nazwa", 'N', 5, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 255, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'X', 5, 0}},
      {{"ZA_DLUGA_NAZWA", 'C', 5, 0}},
      {},
  };
  for (const auto& s : cases) {
    const std::string path = file("bad.dbf");
    auto err = raised([&] { db::createTable(path, s); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->genCode, rt::kErrArg);
    // The structure must be refused before the file is made. The cases share one path, so a file
    // left by one would also fail those after it.
    EXPECT_FALSE(rt::fileExists(path));
  }
}

TEST_F(DbfFiles, DamagedTablesRaiseErrorsNamingTheFile) {
  const std::string good = file("good.dbf");
  db::createTable(good, {{"A", 'C', 10, 0}, {"B", 'N', 5, 0}});
  ASSERT_TRUE(db::use(good, "g"));
  // Three records of 16 bytes, one for the deletion mark and 10 + 5 for the fields, give the
  // damaged copies something to contradict.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db::area().append());
  db::closeAll();
  const std::string bytes = bytesOf(good);
  struct Case {
    const char* name;
    std::string content;
  };
  std::string badLen = bytes;
  // The file header takes 32 bytes and each field descriptor another 32, with the field's width at
  // offset 16. Two fields therefore put the terminator changed below at 32 + 64.
  badLen[32 + 16] = 0;  // field A of length 0
  std::string noEnd = bytes;
  noEnd[32 + 64] = 'X';  // terminator overwritten
  std::string moreRecords = bytes;
  // Only the lowest byte of the count changes, so the header claims 9 records where the file holds
  // 3.
  moreRecords[4] = 9;
  std::string foreign = bytes;
  foreign[0] = 'P';
  std::string longName = bytes;
  // The name has 11 bytes in the descriptor, the last meant for the NUL, so at most 10 letters
  // fit. Reading on past them would run into the type byte.
  std::memcpy(longName.data() + 32, "ABCDEFGHIJK", 11);  // 11 bytes, no NUL
  // The copy "short" ends inside the 32-byte file header. The copy "cut" loses 20 bytes, more than
  // one 16-byte record and the end mark together, so the records counted are no longer there.
  const Case cases[] = {
      {"longname", longName},
      {"short", bytes.substr(0, 20)},
      {"len0", badLen},
      {"noend", noEnd},
      {"count", moreRecords},
      {"cut", bytes.substr(0, bytes.size() - 20)},
      {"foreign", foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name) + ".dbf";
    writeBytes(path, c.content);
    bool opened = true;
    auto err = raised([&] { opened = db::use(path, "bad"); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->genCode, rt::kErrCorruption);
    EXPECT_EQ(err->filename, path);
    EXPECT_NE(err->description.find(path), std::string::npos);
    EXPECT_EQ(bytesOf(path), c.content);  // nothing rewritten
    // A failed open must not leave an area behind under the alias.
    EXPECT_EQ(db::find("bad"), nullptr);
  }
}

// The header length is blamed when the records would fit behind the header
// the field list needs, not the record count.
TEST_F(DbfFiles, AnImpossibleHeaderLengthIsNamedAsSuch) {
  const std::string path = file("big.dbf");
  db::createTable(path, {{"A", 'C', 10, 0}});
  ASSERT_TRUE(db::use(path, "big"));
  // At 11 bytes each, 7000 records take 77000 bytes. The file is thus longer than the 65535 bytes
  // claimed below, and the false header length still points inside it; the records would fit
  // behind the 65 bytes that one field needs.
  for (int i = 0; i < 7000; ++i) ASSERT_TRUE(db::area().append());
  db::closeAll();
  std::string s = bytesOf(path);
  // Bytes 8 and 9 hold the header length, low byte first; 0xFF in both makes 65535.
  s[8] = '\xFF';
  s[9] = '\xFF';
  writeBytes(path, s);
  auto err = raised([&] { db::use(path, "big"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  EXPECT_NE(err->description.find("header length 65535"), std::string::npos) << err->description;
}

// A field holds the number's shortest text rounded once to its decimals:
// what it reads back is the same double whenever the field has room for it.
TEST_F(DbfFiles, NumbersKeepEveryDigitTheDoubleHolds) {
  struct Case {
    int len, dec;
    double value;
    // The text is compared with its leading blanks, as numbers stand at the right of the field.
    // 99999.5 has none because rounding to no decimals gives 100000, six characters for a width of
    // 5.
    const char* text;  // nullptr: does not fit
    // False where rounding changes the number, so that the comparison is skipped: 2.675 is stored
    // as 2.68, and 1.15 * 100, a little under 115 as a double, as 115.00.
    bool same;         // reads back as the same double
  } cases[] = {
      {17, 4, 123456789012.3456, "123456789012.3456", true},
      {20, 4, 98765432109876.5432, " 98765432109876.5500", true},  // the double's 16 digits, then zeros
      {20, 4, 999999999999.9999, "   999999999999.9999", true},
      {20, 4, -999999999999.9999, "  -999999999999.9999", true},
      {6, 2, 2.675, "  2.68", false},  // 2.675 as written, not the double just below it
      {8, 2, 1.15 * 100, "  115.00", false},
      {5, 0, 99999.5, nullptr, false},
      {20, 0, 12345678901234567890.0, "12345678901234567000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.len) + "," + std::to_string(c.dec) + " " + rt::numberText(c.value));
    const std::string path = file("n.dbf");
    db::createTable(path, {{"KWOTA", 'N', c.len, c.dec}});
    ASSERT_TRUE(db::use(path, "n"));
    ASSERT_TRUE(db::area().append());
    auto err = raised([&] { db::area().put("KWOTA", rt::Value(c.value)); });
    // Closed before the error is looked at: the refused case goes on to the next one, which
    // creates n.dbf again, and the others read the finished file.
    db::closeAll();
    if (!c.text) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->genCode, rt::kErrDataWidth);
      continue;
    }
    ASSERT_FALSE(err) << err->description;
    const std::string s = bytesOf(path);
    // The 1 steps over the deletion mark in front of the record's first field.
    EXPECT_EQ(s.substr(db::sample::headerLen(s) + 1, static_cast<std::size_t>(c.len)), c.text);
    ASSERT_TRUE(db::use(path, "n"));
    if (c.same) {
      EXPECT_EQ(db::area().get("KWOTA").num(), c.value);
    }
    db::closeAll();
  }
}

// A memo pointer of anything but blanks and digits is damage: read as a
// number it would show, and overwrite, another record's memo.
TEST_F(DbfFiles, AMemoPointerOfGarbageIsDamage) {
  const std::string path = file("g.dbf");
  db::createTable(path, {{"NR", 'N', 3, 0}, {"OPIS", 'M', 10, 0}});
  ASSERT_TRUE(db::use(path, "g"));
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(db::area().append());
    db::area().put("NR", rt::Value(i));
    db::area().put("OPIS", rt::Value("memo " + std::to_string(i)));
  }
  db::closeAll();
  std::string s = bytesOf(path);
  const std::size_t hl = db::sample::headerLen(s);
  const std::string first = s.substr(hl + 4, 10);  // record 1's pointer
  // Only record 2 is changed. Its pointer starts 4 bytes into the record, after the deletion mark
  // and the 3 places of NR, and gets 2 characters of record 1's pointer followed by 8 that are no
  // plain number.
  std::memcpy(s.data() + hl + db::sample::recordLen(s) + 4, (std::string(first).replace(2, 8, "ab!@#$%^")).data(), 10);
  writeBytes(path, s);
  // Kept for the comparison at the end: the refused memo must not add or change a single byte of
  // the memo file.
  const std::string fpt = bytesOf(file("g.fpt"));
  ASSERT_TRUE(db::use(path, "g"));
  auto& a = db::area();
  a.go(1);
  // Opening succeeds and record 1 stays readable: the damage is reported only when the bad pointer
  // itself is used.
  EXPECT_EQ(a.get("OPIS").text(), "memo 1");
  a.go(2);
  auto err = raised([&] { a.get("OPIS"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  EXPECT_NE(err->description.find("g.dbf"), std::string::npos) << err->description;
  EXPECT_NE(err->description.find("OPIS in record 2"), std::string::npos) << err->description;
  // A new memo for it is refused, and record 1's memo stays.
  err = raised([&] {
    // The commit belongs to the same trapped call, so the refusal counts whether it comes from
    // storing the value or from writing the record.
    a.put("OPIS", rt::Value(std::string("x")));
    a.commit();
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  db::closeAll();
  EXPECT_EQ(bytesOf(file("g.fpt")), fpt);
}

TEST_F(DbfFiles, MemoPointerPastTheEndIsAnError) {
  const std::string path = file("m.dbf");
  db::createTable(path, {{"OPIS", 'M', 10, 0}});
  ASSERT_TRUE(db::use(path, "m"));
  ASSERT_TRUE(db::area().append());
  db::area().put("OPIS", rt::Value("tekst"));
  db::closeAll();
  std::string s = bytesOf(path);
  // This pointer is made of blanks and digits, so it passes as a number, but block 99999 of 64
  // bytes would begin at byte 6399936, far past the end of the file.
  std::memcpy(s.data() + db::sample::headerLen(s) + 1, "     99999", 10);
  writeBytes(path, s);
  ASSERT_TRUE(db::use(path, "m"));
  auto err = raised([&] { db::area().get("OPIS"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  // The memo file is named here, not the table, because MemoFile finds the fault and reports its
  // own path. A pointer that is no number is reported against the DBF instead.
  EXPECT_NE(err->filename.find("m.fpt"), std::string::npos);
}

TEST_F(DbfFiles, MissingFilesFailWithTheirOsCode) {
  bool opened = true;
  auto err = raised([&] { opened = db::use(file("nic.dbf"), "nic"); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrOpen);
  // 2 is the system's code for a file that is not found.
  EXPECT_EQ(err->osCode, 2);
  EXPECT_TRUE(err->canRetry);
  // The default asked by the handler gives false.
  rt::ErrorHandlerScope def([](const rt::ErrorPtr&) { return rt::Recovery::Default; });
  // With Default as the answer failRetry returns false rather than throwing, so the open ends with
  // a plain false.
  EXPECT_FALSE(db::use(file("nic.dbf"), "nic"));
  // A memo table without its memo file.
  const std::string path = file("m.dbf");
  db::createTable(path, {{"OPIS", 'M', 10, 0}});
  // createTable has made the memo file together with the table; erasing it leaves a DBF whose M
  // field has nothing to point into. The handler above is still in force, so the open gives false
  // here too.
  rt::fileErase(file("m.fpt"));
  EXPECT_FALSE(db::use(path, "m"));
}



// Tables for the Linux reader (check_with_python_dbf.py runs after the tests).
TEST_F(DbfFiles, WritesTablesForPythonDbf) {
  const std::string folder = table_testing::dbfCheckFolder();
  const std::string path = folder + "typy.dbf";
  // The folder is not the test's own and its files are read after the run, so a table from an
  // earlier run may still be there.
  rt::fileErase(path);
  db::createTable(path, kEveryType);
  ASSERT_TRUE(db::use(path, "typy"));
  auto& a = db::area();
  // The second row is deleted and has an empty date and memo, so the reader meets those cases as
  // well.
  const TypedRow rows[] = {
      {std::string("Łąka żółta"_852), -6172.8, 7, 4.1234, rt::Date::fromYmd(2025, 2, 7), true,
       std::string("Zażółć gęślą jaźń\r\ndruga linia"_852), false},
      {"pusty", 0, 0, 0, rt::Date{}, false, "", true},
      {"DUZY", 999999999.99, -9999, 99999.9999, rt::Date::fromYmd(1999, 12, 31), false, std::string(3000, 'm'), false},
  };
  std::string json = "{\"table\": \"typy.dbf\", \"records\": [";
  bool first = true;
  for (const TypedRow& r : rows) {
    appendRow(a, r);
    char nums[200];
    // The decimals follow kEveryType, 2, 0 and 4, so the JSON shows each number as the field
    // stores it.
    std::snprintf(nums, sizeof nums, "\"KWOTA\": %.2f, \"ILE\": %.0f, \"KURS\": %.4f", r.kwota, r.ile, r.kurs);
    // An empty date becomes null, as it has no digits to show; the deleted row is listed like the
    // others, with its flag.
    json += std::string(first ? "" : ",") + "\n {\"deleted\": " + (r.deleted ? "true" : "false") +
            ", \"fields\": {\"NAZWA\": " + jsonText(r.name) + ", " + nums + ", \"DATA\": " +
            (r.data.empty() ? std::string("null") : "\"" + rt::dtos(r.data) + "\"") + ", \"OK\": " +
            (r.ok ? "true" : "false") + ", \"OPIS\": " + jsonText(r.opis) + "}}";
    first = false;
  }
  json += "]}\n";
  // An export with a field list carries the deletion flags and the memos.
  rt::fileErase(folder + "kopia.dbf");
  // The fields are asked for in another order than the table has them, and the copy is made while
  // the source is still open.
  a.copyTo(folder + "kopia.dbf", {"OPIS", "NAZWA"});
  std::string copy = "{\"table\": \"kopia.dbf\", \"records\": [";
  first = true;
  for (const TypedRow& r : rows) {
    copy += std::string(first ? "" : ",") + "\n {\"deleted\": " + (r.deleted ? "true" : "false") +
            ", \"fields\": {\"NAZWA\": " + jsonText(r.name) + ", \"OPIS\": " + jsonText(r.opis) + "}}";
    first = false;
  }
  copy += "]}\n";
  // The tables are closed before the JSON files are written, so that each description stands
  // beside a finished table.
  db::closeAll();
  ASSERT_TRUE(rt::writeWholeFile(folder + "typy.json", json));
  ASSERT_TRUE(rt::writeWholeFile(folder + "kopia.json", copy));
}

}  // namespace
