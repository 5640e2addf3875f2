// The text-file class on small files: every line-end case, comments, the
// key=value helpers, delimited lines, the open modes and appends.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "testsupport/testsupport.h"
#include "winsvc/winsvc.h"

using namespace rt::literals;
using testing_support::TempDir;
using winsvc::TXT_FILE;

namespace {

// Puts content under dir and returns the full path. Tests that need several files in one directory
// pass different names.
std::string fileWith(const TempDir& dir, const std::string& content, const std::string& name = "t.txt") {
  std::string path = dir.file(name);
  rt::writeWholeFile(path, content);
  return path;
}

// One readln result with the eof state right after that call, because the last line and the end
// flag can arrive together.
struct Line {
  std::string text;
  bool eof;
};

// Calls readln until eof. The limit of 10 makes a reader that never reports the end fail on the
// line count instead of hanging; no case here has that many lines.
std::vector<Line> readAll(TXT_FILE& f) {
  std::vector<Line> out;
  for (int i = 0; i < 10 && !f.eof(); ++i) {
    std::string s = f.readln();
    out.push_back({s, f.eof()});
  }
  return out;
}

// Text for failure messages. Each line is cut to 20 characters so that the 6000-character case
// stays readable.
std::string describe(const std::vector<Line>& lines) {
  std::string s;
  for (const auto& l : lines) s += "[" + l.text.substr(0, 20) + (l.eof ? "|eof" : "") + "] ";
  return s;
}

}  // namespace

// A short read sets eof together with the last text, so "a\r\nb" ends on "b". After a final line
// end one more call is needed: it reads nothing and gives "" with eof. A line feed is looked for
// before the end mark, so a mark ahead of a line end stays in the text, while one with no line end
// after it cuts the piece and ends the file.
TEST(TxtFileRead, EveryLineEnd) {
  const std::string longLine(6000, 'x');
  // With a 5000-byte window the first read ends on the CR and the LF opens the second. The CR can
  // be dropped only because the search runs over the gathered text: LF at offset 5000, next line
  // from 5001.
  const std::string edge(4999, 'y');  // its CR is the window's last byte
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
    std::vector<bool> eofs;
  } cases[] = {
      {"CR LF at the end", "a\r\nb\r\n", {"a", "b", ""}, {false, false, true}},
      {"last line without CR LF", "a\r\nb", {"a", "b"}, {false, true}},
      {"LF only", "a\nb\nc", {"a", "b", "c"}, {false, false, true}},
      {"mixed", "a\nb\r\nc\n", {"a", "b", "c", ""}, {false, false, false, true}},
      {"end mark after the last line", "a\r\n\x1a", {"a", ""}, {false, true}},
      {"end mark inside a line", "ab\x1a" "cd\r\nef", {"ab\x1a" "cd", "ef"}, {false, true}},
      {"end mark without a line end", "ab\x1a" "cd", {"ab"}, {true}},
      {"line longer than the window", longLine + "\r\nz", {longLine, "z"}, {false, true}},
      {"CR LF across two windows", edge + "\r\nq", {edge, "q"}, {false, true}},
      {"trailing blanks trimmed", "a  \r\n", {"a", ""}, {false, true}},
      {"empty file", "", {""}, {true}},
  };
  for (const auto& c : cases) {
    // Declared before the reader, so it is destroyed after it, once the file handle is closed.
    TempDir dir;
    TXT_FILE f(fileWith(dir, c.content));
    ASSERT_EQ(f.err, "") << c.what;
    auto got = readAll(f);
    // Must stop the test on a mismatch, as the loop below indexes c.lines and c.eofs by got's
    // size.
    ASSERT_EQ(got.size(), c.lines.size()) << c.what << ": " << describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.lines[i]) << c.what << " line " << i;
      EXPECT_EQ(got[i].eof, c.eofs[i]) << c.what << " line " << i;
    }
  }
}

TEST(TxtFileRead, CommentsAndTabs) {
  TempDir dir;
  TXT_FILE f(fileWith(dir, "x=1 // note\r\nurl=http://a.b//c\r\ny=2 // kept\r\nt\ta\t\r\n"));
  EXPECT_EQ(f.readln(), "x=1");
  // A "://" anywhere in the line switches comment cutting off for the whole line, so the later
  // "//c" stays too.
  EXPECT_EQ(f.readln(), "url=http://a.b//c");
  EXPECT_EQ(f.readln(true), "y=2 // kept");
  f.chr9 = false;
  // Tabs become blanks before the right trim, so the trailing tab goes as well.
  EXPECT_EQ(f.readln(), "t a");
  f.gotop();
  f.chr9 = true;
  EXPECT_EQ(f.readln(), "x=1");
}

// Unlike readln, read trims only when chr9 is false: "a " keeps its blank, "b\t" loses its tab.
// The last piece takes two windows, 5000 and 200 bytes, and the short second read sets eof.
TEST(TxtFileRead, PiecesByAnyDelimiter) {
  TempDir dir;
  TXT_FILE f(fileWith(dir, "a ;;b\t;;" + std::string(5200, 'c')));
  EXPECT_EQ(f.read(";;"), "a ");
  EXPECT_FALSE(f.eof());
  f.chr9 = false;
  EXPECT_EQ(f.read(";;"), "b");
  EXPECT_EQ(f.read(";;"), std::string(5200, 'c'));
  EXPECT_TRUE(f.eof());
  EXPECT_EQ(f.read(";;"), "");
}

// The helpers work on the line of the latest readln, so each readln moves on to the next sample. A
// keyed search looks for a blank followed by the key, in any letter case.
TEST(TxtFileValues, KeyedAndFirstEqualsValues) {
  TempDir dir;
  TXT_FILE f(fileWith(dir, "  name = \"  Jan  Kowalski \" rest\r\n"
                           "name=first\r\n"
                           " naming=x\r\n"
                           " open=\"no end \r\n"
                           "x = 12.5\r\n"
                           "x =\r\n"
                           "d = 2025.01.15\r\n"
                           "l = TRUE \r\n"
                           "l = yes\r\n"
                           " tag=\"Za&#380;&#243;&#322;&#263; &amp; " + rt::oemToUtf8("gęść"_852) + "\"\r\n"));
  f.readln();
  EXPECT_EQ(f.wez_c("NAME"), "Jan  Kowalski");
  // Without a key the value is everything after the first "=", trimmed on the right only, quotes
  // included.
  EXPECT_EQ(f.wez_c(), " \"  Jan  Kowalski \" rest");
  f.readln();
  EXPECT_EQ(f.wez_c("name"), "");  // a key at the very start is not found
  EXPECT_EQ(f.wez_c(), "first");
  f.readln();
  EXPECT_EQ(f.wez_c("nam"), "x");  // the key's end is not tested
  f.readln();
  // The opening quote is turned into a blank, and that blank is trimmed away only when a closing
  // quote is found.
  EXPECT_EQ(f.wez_c("open"), " no end");
  f.readln();
  EXPECT_DOUBLE_EQ(f.wez_n(), 12.5);
  f.readln();
  EXPECT_DOUBLE_EQ(f.wez_n(), 0.0);
  EXPECT_EQ(f.wez_c("x"), "");
  f.readln();
  EXPECT_EQ(f.wez_d(), rt::Date::fromYmd(2025, 1, 15));
  f.readln();
  EXPECT_TRUE(f.wez_l());
  f.readln();
  EXPECT_FALSE(f.wez_l());
  f.readln();
  EXPECT_EQ(f.wez_c("tag", true), "Zażółć & gęść"_852);
}

// In the first case the line becomes a,b,"c,d",, once blanks and the empty quoted field are gone.
// The comma between c and d is then marked, the quotes are dropped, and the mark turns back into a
// comma after the split.
TEST(TxtFileCsv, SplitsAsQorReadsItsLines) {
  struct Case {
    std::string separator, line;
    std::vector<std::string> fields;
  } cases[] = {
      {",", "a, b ,\"c,d\",\"\"", {"a", "b", "c,d", ""}},
      {",", "x|y,z", {"x|y", "z"}},                    // a "|" inside a field survives
      {",", "\"a,b\",c", {"a", "b", "c"}},              // the first field's quote is dropped: it splits
      {",", "x,\"a\"\",b\",c", {"x", "a", "b", "c"}},  // a doubled quote before "," ends the field
      {",", "\"\",x", {"", "x"}},                       // an empty quoted first field
      {",", "a,,", {"a", ""}},
      {",", "a,\"open", {"a", "open"}},
      {";", "1; \"a ; b\" ;3", {"1", "a;b", "3"}},      // blanks beside separators go, inside quotes too
      {" ", "a  b", {"a", "b"}},                        // a run of blank separators is one
      {" ", "a  \"p  q\" r", {"a", "p q", "r"}},
  };
  // The file's content plays no part here; the object only carries separator and kod_pl, and each
  // line is passed in.
  TempDir dir;
  TXT_FILE f(fileWith(dir, ""));
  for (const auto& c : cases) {
    f.separator = c.separator;
    auto got = f.csv_to_tab(c.line);
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_EQ(*got, c.fields) << "[" << c.separator << "] " << c.line;
  }
  // A blank line gives no value at all, not a list with one empty field.
  EXPECT_FALSE(f.csv_to_tab("   ").has_value());
  f.separator = ";";
  f.kod_pl = "ANSI";
  EXPECT_EQ(*f.csv_to_tab(rt::oemToAnsi("Łąka;ż"_852)), (std::vector<std::string>{std::string("Łąka"_852), std::string("ż"_852)}));
}

// The remembered line already has its comment cut off, so "// c" does not reach the fields.
TEST(TxtFileCsv, DefaultLineIsTheLastRead) {
  TempDir dir;
  TXT_FILE f(fileWith(dir, "1,2 // c\r\n"));
  f.readln();
  EXPECT_EQ(*f.csv_to_tab(), (std::vector<std::string>{"1", "2"}));
}

TEST(TxtFileOpen, ModesAndMessages) {
  TempDir dir;
  const std::string missing = dir.file("none.txt");
  // Only "C" may name a missing file; even an unknown letter is refused before any open, which
  // leaves fl without a value.
  for (const char* mode : {"R", "W", "RW", "x"}) {
    TXT_FILE f(missing, std::string(mode));
    EXPECT_EQ(f.err, "Brak pliku " + missing) << mode;
    EXPECT_FALSE(f.fl.has_value()) << mode;
    EXPECT_TRUE(f.eof());
    f.close();
    EXPECT_EQ(f.err, "Błąd zamknięcia pliku"_852);
  }
  const std::string existing = fileWith(dir, "old\r\n", "e.txt");
  {
    // Mode "C" deletes the old file first, hence size 0. The block ends the object's life and so
    // closes its handle.
    TXT_FILE f(existing, std::string("C"));
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.size(), 0);
  }
  TXT_FILE created(missing, std::string("C"));
  EXPECT_EQ(created.err, "");
  EXPECT_TRUE(rt::fileExists(missing));
  created.close();

  const std::string locked = fileWith(dir, "x", "ro.txt");
  // Held without sharing by another opener.
  HANDLE holder = CreateFileW(rt::ansiToWide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  TXT_FILE ro(locked, std::string("W"));
  EXPECT_EQ(ro.err, std::string("Brak możliwości otwarcia pliku (err=-1);"_852) + rt::ansiToOem(locked));
  // A failed open keeps the negative result in fl, which sets it apart from a missing file, where
  // fl is empty.
  ASSERT_TRUE(ro.fl.has_value());
  EXPECT_LT(*ro.fl, 0);
  CloseHandle(holder);
  ro.close();  // nothing to close: fl reads 0 as after any close
  EXPECT_EQ(ro.fl, 0);
  EXPECT_EQ(ro.err, std::string("Brak możliwości otwarcia pliku (err=-1);"_852) + rt::ansiToOem(locked));
}

// Trailing blanks of the mode are ignored, but letter case counts: "r", "w", "" and other unlisted
// modes fall through to read and write. "RW" and "WR" open for writing only, so readln gives ""
// there.
TEST(TxtFileOpen, ModeGivesTheAccess) {
  struct Case {
    std::optional<std::string> mode;
    bool reads, writes;
  } cases[] = {
      {std::nullopt, true, false}, {"R", true, false},  {"W", false, true}, {"WR", false, true},
      {"RW", false, true},         {"W ", false, true}, {"R ", true, false}, {"", true, true},
      {"r", true, true},           {"w", true, true},   {"X", true, true},
  };
  for (const auto& c : cases) {
    const std::string what = c.mode ? "[" + *c.mode + "]" : "none";
    TempDir dir;
    TXT_FILE f(fileWith(dir, "a\r\n"), c.mode);
    ASSERT_EQ(f.err, "") << what;
    EXPECT_EQ(f.readln() == "a", c.reads) << what;
    EXPECT_EQ(f.write(std::string("b")), c.writes) << what;
  }
}

TEST(TxtFileWrite, AppendsAtTheEndWhereverReadingStands) {
  TempDir dir;
  const std::string path = fileWith(dir, "a\r\nb\r\n");
  TXT_FILE f(path, std::string("RW2"));  // any other mode: read and write
  ASSERT_EQ(f.err, "");
  EXPECT_EQ(f.readln(), "a");
  // No text writes nothing and still succeeds, whereas writeln without text adds a bare line end.
  EXPECT_TRUE(f.write(std::nullopt));
  EXPECT_TRUE(f.writeln(std::nullopt));
  EXPECT_TRUE(f.write(std::string("c")));
  EXPECT_TRUE(f.writeln(std::string("d")));
  // 6 bytes at the start, 2 for the empty line, 1 for "c" and 3 for "d" with its line end.
  EXPECT_EQ(f.size(), 12);
  EXPECT_EQ(f.readln(), "");  // the handle stands at the end after a write
  EXPECT_TRUE(f.eof());
  f.gotop();
  auto lines = readAll(f);
  // "a", "b", "", "cd" and the empty read after the final line end.
  ASSERT_EQ(lines.size(), 5u) << describe(lines);
  EXPECT_EQ(lines[2].text, "");
  EXPECT_EQ(lines[3].text, "cd");
  f.close();
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.fl, 0);
  f.close();  // a second close touches no other file
  EXPECT_EQ(f.err, "");

  TXT_FILE readOnly(path);
  EXPECT_FALSE(readOnly.write(std::string("x")));
  EXPECT_EQ(readOnly.err, std::string("Błąd zapisu danych do pliku;"_852) + path);
}

// A closed object's fl reads 0, which is also a valid handle number that the second file may hold.
// The repeated close must therefore go by the open flag and not by fl.
TEST(TxtFileWrite, SecondCloseLeavesOtherFilesOpen) {
  TempDir dir;
  TXT_FILE first(fileWith(dir, "1\r\n", "1.txt"));
  first.close();
  TXT_FILE second(fileWith(dir, "2\r\n", "2.txt"));
  first.close();
  EXPECT_EQ(second.readln(), "2");
}
