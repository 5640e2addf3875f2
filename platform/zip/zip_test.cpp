// The archive layer against independent tools: Debian's unzip and Python's
// zipfile read what we write, we read what zip and zipfile write, and
// damaged archives are salvaged.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "platform/zip/zip.h"
#include "testsupport/harness/unix.h"
#include "testsupport/testsupport.h"

using namespace rt::literals;
using testing_support::TempDir;
using zip::ZIPLIBZIP;

namespace {

// Text that deflates well, with a little noise so it is not trivial.
std::string sampleData(std::size_t n, unsigned seed) {
  std::string s;
  s.reserve(n);
  unsigned x = seed;
  while (s.size() < n) {
    // A fixed generator, so the same seed gives the same bytes in every run; unsigned arithmetic
    // wraps by definition.
    x = x * 1103515245u + 12345u;
    // Roughly one byte in seven is noise of any value; the rest repeat a 22-character line, picked
    // by position.
    s += (x >> 16) % 7 == 0 ? static_cast<char>(x >> 8) : "KONTRAHENT;NIP;KWOTA\r\n"[s.size() % 22];
  }
  return s;
}

harness::UnixResult unixRun(const std::string& command) {
  harness::UnixResult r = harness::runUnix(command);
  // EXPECT rather than ASSERT, because a function returning a value can't use ASSERT; callers go
  // on to check the exit code.
  EXPECT_TRUE(r.ran) << "the Linux side did not answer: " << command;
  return r;
}

// Each test runs inside kit_, which holds the files to pack, so that relative paths work as entry
// names. Archives mostly go to work_, keeping them apart from their input.
class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = rt::currentFolder();
    rt::changeFolder(kit_.path());
  }
  // Runs before kit_ is destroyed; Windows won't remove a folder that is still the current one.
  void TearDown() override { rt::changeFolder(previous_); }

  // A file of the kit folder (relative path, 1250), made with its folders.
  std::string put(const std::string& relative, const std::string& data) {
    std::string path = kit_.path() + relative;
    // Starts past the kit folder and makes each parent in turn, outermost first: "STR\a.dbf" makes
    // only "STR".
    for (std::size_t i = kit_.path().size(); (i = path.find('\\', i)) != std::string::npos; ++i)
      rt::makeFolder(path.substr(0, i));
    rt::writeWholeFile(path, data);
    return path;
  }

  // Writes an archive of the relative paths with the comment; asserts every add.
  void pack(const std::string& archive, const std::vector<std::string>& files, const std::string& comment) {
    // A failed ASSERT here leaves only this helper, not the test that called it; the test then
    // notices when it opens the archive.
    ZIPLIBZIP z;
    ASSERT_TRUE(z.open(archive, zip::kModeCreate));
    for (const std::string& f : files) ASSERT_EQ(z.addfile(f), zip::kAdded) << f;
    ASSERT_TRUE(z.save(comment));
    z.close();
  }

  std::string python(const std::string& script) {
    std::string file = work_.file("check.py");
    rt::writeWholeFile(file, script);
    harness::UnixResult r = unixRun("python3 " + harness::shellQuote(harness::unixPath(file)));
    // A failed assert in the script makes Python exit with a non-zero code, so it shows up here
    // together with its output.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  }

  TempDir kit_, work_;
  std::string previous_;
};

TEST_F(ZipTest, OurArchivePassesUnzipAndPythonWithNamesAndComment) {
  // Given in code page 852 and converted to 1250, the encoding addfile takes. Its letters lie
  // outside ASCII, so the name has to be stored as UTF-8.
  const std::string polish = "STR\\" + rt::oemToAnsi("Śląsk źródło.dbf"_852);
  put("wk.dbf", sampleData(200000, 1));
  put(polish, sampleData(5000, 2));
  put("STR\\pusty.txt", "");
  put("XML\\a.xml", "<a/>");
  std::string archive = work_.file("25.01.048.zip");
  // Three paths start with ".\" and one does not, yet the names expected below carry no trace of
  // it.
  pack(archive, {".\\wk.dbf", ".\\" + polish, ".\\STR\\pusty.txt", "XML\\a.xml"}, "QORTarvolex-NB");

  harness::UnixResult t = unixRun("unzip -t " + harness::shellQuote(harness::unixPath(archive)));
  EXPECT_EQ(t.exitCode, 0) << t.output;
  EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;

  // testzip returns None when every entry's CRC holds. The mask 0x800 is flag bit 11, printed as
  // 2048 when set.
  std::string out = python(
      "import zipfile\n"
      "z = zipfile.ZipFile(" + harness::shellQuote(harness::unixPath(archive)) + ")\n"
      "assert z.testzip() is None\n"
      "print(repr(z.comment))\n"
      "for i in z.infolist():\n"
      "    print(i.filename, i.flag_bits & 0x800, i.compress_type, i.file_size)\n");
  // Entries come in the order they were added. Only the Polish name carries the UTF-8 flag, and
  // only the empty file has method 0.
  const std::string expected = "b'QORTarvolex-NB'\n"
                               "wk.dbf 0 8 200000\n"
                               "STR/Śląsk źródło.dbf 2048 8 5000\n"
                               "STR/pusty.txt 0 0 0\n"
                               "XML/a.xml 0 8 4\n";
  EXPECT_EQ(out, expected);

  ZIPLIBZIP z;
  ASSERT_TRUE(z.open(archive, zip::kModeRead));
  EXPECT_EQ(z.fileComment(), "QORTarvolex-NB");
  ASSERT_EQ(z.entries().size(), 4u);
  // Takes the name full circle: 1250 to UTF-8 on writing, then back to 1250 here.
  EXPECT_EQ(z.entries()[1].path1250(), polish);
  for (const zip::Entry& e : z.entries()) {
    // An unreadable file gives nullopt, which equals no CRC, so a wrong path fails the test as
    // well.
    EXPECT_EQ(zip::fileCrc32(kit_.path() + e.path1250()), e.crc32) << e.name;
    EXPECT_EQ(static_cast<std::int64_t>(e.size), rt::fileSize(kit_.path() + e.path1250())) << e.name;
  }
}

// The end record is found behind a comment that holds its signature, even a
// whole false record at the very end of the comment.
TEST_F(ZipTest, ReadsTheCommentsOtherToolsWrote) {
  put("a.txt", sampleData(3000, 3));
  const std::string uKit = harness::unixPath(kit_.path());
  struct Case {
    const char* what;
    std::string command;  // run in the kit folder, writes c.zip
    std::string comment;
  } cases[] = {
      {"zip -z", "printf 'QORTarvolex-NB' | zip -q -z c.zip a.txt", "QORTarvolex-NB"},
      {"zip -z with PK56", "printf 'QOR\\120\\113\\005\\006 i dalej' | zip -q -z c.zip a.txt",
       std::string("QORPK\5\6 i dalej", 15)},
      {"zipfile, a false end record closing the comment",
       "python3 -c \"import zipfile\nz = zipfile.ZipFile('c.zip', 'w')\nz.write('a.txt')\n"
       "z.comment = b'QOR' + b'PK\\x05\\x06' + bytes(18)\nz.close()\"",
       std::string("QORPK\5\6", 7) + std::string(18, '\0')},
  };
  for (const Case& c : cases) {
    // zip updates an archive that already exists, so the one from the previous case has to go
    // first.
    rt::fileErase(kit_.file("c.zip"));
    harness::UnixResult r = unixRun("cd " + harness::shellQuote(uKit) + " && " + c.command);
    ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.output;
    ZIPLIBZIP z;
    ASSERT_TRUE(z.open(kit_.file("c.zip"), zip::kModeRead)) << c.what;
    // In the last case the comment ends in a signature and 18 zero bytes, a false record whose
    // comment length of 0 does reach the end of the file. Its offset and size add up to 0, not to
    // its own position, so the reader moves on to the true one.
    EXPECT_EQ(z.fileComment(), c.comment) << c.what;
    ASSERT_EQ(z.entries().size(), 1u) << c.what;
    EXPECT_EQ(z.entries()[0].name, "a.txt");
    EXPECT_EQ(z.entries()[0].crc32, zip::fileCrc32(kit_.file("a.txt")));
  }
}

// Damage, and what fix keeps: every entry whose data checks out.
TEST_F(ZipTest, FixSalvagesTheIntactEntries) {
  put("a.dbf", sampleData(40000, 4));
  put("b.dbf", sampleData(40000, 5));
  put("c.dbf", sampleData(40000, 6));
  const std::string archive = work_.file("k.zip");
  pack(archive, {"a.dbf", "b.dbf", "c.dbf"}, "QORTarvolex-NB");
  std::string good;
  ASSERT_TRUE(rt::readWholeFile(archive, good));
  std::size_t bData = 0, dir = 0;  // inside b's data; where the directory starts
  {
    ZIPLIBZIP z;
    ASSERT_TRUE(z.open(archive, zip::kModeRead));
    // 30 bytes of fixed header, 5 of the name "b.dbf", then 100 bytes into the compressed data.
    bData = z.entries()[1].localHeaderOffset + 30 + 5 + 100;
    // The directory starts where the last entry's data ends.
    dir = z.entries()[2].localHeaderOffset + 30 + 5 + z.entries()[2].compressedSize;
  }
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> kept;  // nothing: fix fails
    std::string comment;
  } cases[] = {
      {"directory cut off", good.substr(0, dir + 10), {"a.dbf", "b.dbf", "c.dbf"}, ""},
      {"end record's offset wrong",
       [&] {
         std::string s = good;
         // The comment takes the last 14 bytes, and the offset field begins 6 bytes before the
         // record's end, so this flips a bit in its lowest byte. The record itself stays findable,
         // which is why the comment survives the repair.
         s[s.size() - 14 - 6] ^= 0x40;  // directory offset
         return s;
       }(),
       {"a.dbf", "b.dbf", "c.dbf"}, "QORTarvolex-NB"},
      {"b's data damaged, directory cut off",
       [&] {
         // Keeps 10 bytes of the first central header, so the directory is torn and the end
         // record, with its comment, is gone.
         std::string s = good.substr(0, dir + 10);
         // XOR with a non-zero value is sure to change the byte, so b can't be taken for intact.
         s[bData] ^= 0x5A;
         return s;
       }(),
       {"a.dbf", "c.dbf"}, ""},
      {"no archive at all", sampleData(5000, 7), {}, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rt::writeWholeFile(archive, c.bytes));
    ZIPLIBZIP plain;
    // Without a handler a damaged archive simply fails to open; the file stays as it is for the
    // second object.
    EXPECT_FALSE(plain.open(archive, zip::kModeRead)) << c.what;
    ZIPLIBZIP z;
    int handed = 0;
    z.oncorruption = [&](ZIPLIBZIP& a) {
      ++handed;
      return a.fix();
    };
    bool opened = z.open(archive, zip::kModeRead);
    // Exactly once, whether or not the repair succeeds.
    EXPECT_EQ(handed, 1) << c.what;
    std::string after;
    rt::readWholeFile(archive, after);
    if (c.kept.empty()) {
      EXPECT_FALSE(opened) << c.what;
      EXPECT_EQ(after, c.bytes) << c.what << ": a failed fix leaves the file as it was";
      continue;
    }
    ASSERT_TRUE(opened) << c.what;
    std::vector<std::string> names;
    for (const zip::Entry& e : z.entries()) names.push_back(e.name);
    // The salvaged entries also keep their original order.
    EXPECT_EQ(names, c.kept) << c.what;
    EXPECT_EQ(z.fileComment(), c.comment) << c.what;
    z.close();
    harness::UnixResult t = unixRun("unzip -tq " + harness::shellQuote(harness::unixPath(archive)));
    EXPECT_EQ(t.exitCode, 0) << c.what << ": " << t.output;
  }
}

// Info-ZIP writing to a pipe puts sizes in data descriptors: with the
// directory gone, the sizes come from the deflate stream and the descriptor.
TEST_F(ZipTest, FixReadsEntriesWithDataDescriptors) {
  put("a.txt", sampleData(30000, 8));
  put("b.txt", sampleData(20000, 9));
  harness::UnixResult r = unixRun("cd " + harness::shellQuote(harness::unixPath(kit_.path())) +
                                  " && zip -q - a.txt b.txt | cat > s.zip");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string bytes;
  ASSERT_TRUE(rt::readWholeFile(kit_.file("s.zip"), bytes));
  // Byte 6 is the low half of the first local header's flags, where 8 is bit 3. Without it the
  // test would not exercise descriptors at all.
  ASSERT_NE(bytes[6] & 8, 0) << "zip wrote no data descriptor";
  // Cuts at the first central header signature, so the directory and the end record both go.
  bytes.resize(bytes.find(std::string("PK\1\2", 4)));
  rt::writeWholeFile(kit_.file("s.zip"), bytes);
  ZIPLIBZIP z;
  z.oncorruption = [](ZIPLIBZIP& a) { return a.fix(); };
  ASSERT_TRUE(z.open(kit_.file("s.zip"), zip::kModeRead));
  ASSERT_EQ(z.entries().size(), 2u);
  // Finding the second entry shows that the repair stepped over the first one's descriptor
  // correctly.
  EXPECT_EQ(z.entries()[1].name, "b.txt");
  EXPECT_EQ(z.entries()[1].crc32, zip::fileCrc32(kit_.file("b.txt")));
}

TEST_F(ZipTest, FixStoppedByCancelExtractLeavesTheFileAlone) {
  // Large enough for the reading to ask more than once, which the count below relies on.
  put("a.dbf", sampleData(200000, 14));
  const std::string archive = work_.file("k.zip");
  pack(archive, {"a.dbf"}, "QORTarvolex-NB");
  std::string bytes;
  ASSERT_TRUE(rt::readWholeFile(archive, bytes));
  // The end record with its comment is 22 + 14 = 36 bytes, so only its first 6 remain.
  bytes.resize(bytes.size() - 30);  // the end record gone
  rt::writeWholeFile(archive, bytes);
  ZIPLIBZIP z;
  int asked = 0;
  z.CancelExtract = [&](const std::string& name, const std::string&, std::int64_t, std::int64_t) {
    EXPECT_EQ(name, "a.dbf");
    // Lets the first question pass and stops at the second, so the repair is interrupted after it
    // has begun.
    return ++asked > 1;
  };
  z.oncorruption = [](ZIPLIBZIP& a) { return a.fix(); };
  EXPECT_FALSE(z.open(archive, zip::kModeRead));
  // Exactly two questions: the repair asks nothing more once it has been told to stop.
  EXPECT_EQ(asked, 2);
  std::string after;
  rt::readWholeFile(archive, after);
  EXPECT_EQ(after, bytes);
}

TEST_F(ZipTest, FailedAddsLeaveNothingAndTheRestIsSaved) {
  put("a.dbf", sampleData(1000, 10));
  std::string held = put("held.dbf", sampleData(1000, 11));
  put("big.dbf", sampleData(300000, 12));
  // Share mode 0 shuts out every other open, so addfile can't read the file while h is held.
  HANDLE h = CreateFileW(rt::ansiToWide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  ZIPLIBZIP z;
  EXPECT_EQ(z.addfile("a.dbf"), zip::kNotWriting);
  const std::string archive = work_.file("k.zip");
  ASSERT_TRUE(z.open(archive, zip::kModeCreate));
  EXPECT_EQ(z.addfile("a.dbf"), zip::kAdded);
  struct Case {
    const char* path;
    int result;
  } cases[] = {{"missing.dbf", zip::kCannotRead}, {"held.dbf", zip::kCannotRead}, {"..\\a.dbf", zip::kBadName},
               {"A.DBF", zip::kBadName}};
  // The last two fail by name alone: one climbs out of the current folder, the other differs from
  // the added "a.dbf" only in case.
  for (const Case& c : cases) EXPECT_EQ(z.addfile(c.path), c.result) << c.path;
  z.compressionFactor = 12;
  EXPECT_EQ(z.addfile("big.dbf"), zip::kBadLevel);
  z.compressionFactor = 6;
  int asked = 0;
  // The first question comes at 0 bytes and the third after two blocks, so the add is cancelled
  // with part of it already written. The save below must leave no trace of that part.
  z.CancelAdd = [&](const std::string&, std::int64_t done, std::int64_t) { return ++asked > 2 && done > 0 ? 1 : 0; };
  EXPECT_EQ(z.addfile("big.dbf"), zip::kCancelled);
  CloseHandle(h);
  ASSERT_TRUE(z.save("QORTarvolex-NB"));
  z.close();

  ASSERT_TRUE(z.open(archive, zip::kModeRead));
  // Only the one successful add is listed, and unzip confirms that the abandoned bytes did not
  // spoil the file.
  ASSERT_EQ(z.entries().size(), 1u);
  EXPECT_EQ(z.entries()[0].name, "a.dbf");
  harness::UnixResult t = unixRun("unzip -tq " + harness::shellQuote(harness::unixPath(archive)));
  EXPECT_EQ(t.exitCode, 0) << t.output;
}

// The archive takes its name only with a successful save: a close without it
// leaves the file of that name as it was, and no scratch file behind.
TEST_F(ZipTest, NothingTakesTheNameUntilSave) {
  put("a.dbf", sampleData(1000, 13));
  const std::string archive = work_.file("k.zip");
  rt::writeWholeFile(archive, "earlier");
  {
    ZIPLIBZIP z;
    ASSERT_TRUE(z.open(archive, zip::kModeCreate));
    ASSERT_EQ(z.addfile("a.dbf"), zip::kAdded);
    // 70000 bytes exceed the 65535 that the 16-bit length can express. The end of the block then
    // destroys the object without a successful save.
    EXPECT_FALSE(z.save(std::string(70000, 'x')));  // a comment too long for the end record
  }
  std::string now;
  rt::readWholeFile(archive, now);
  EXPECT_EQ(now, "earlier");
  // The listing holds just k.zip, so the scratch file beside it was erased.
  EXPECT_EQ(rt::directory(work_.file("*")).size(), 1u);

  pack(archive, {"a.dbf"}, "QORTarvolex-NB");
  ZIPLIBZIP z;
  ASSERT_TRUE(z.open(archive, zip::kModeRead));
  EXPECT_EQ(z.fileComment(), "QORTarvolex-NB");
  // Still one file after a successful save: the scratch file was renamed, not copied.
  EXPECT_EQ(rt::directory(work_.file("*")).size(), 1u);
}

TEST_F(ZipTest, EntryNamesAreRelativeToTheCurrentFolder) {
  put("STR\\a.dbf", "x");
  TempDir elsewhere;
  rt::writeWholeFile(elsewhere.file("b.dbf"), "y");
  ZIPLIBZIP z;
  ASSERT_TRUE(z.open(work_.file("k.zip"), zip::kModeCreate));
  // An absolute path below the current folder loses that folder, giving the same name as the
  // relative form.
  ASSERT_EQ(z.addfile(kit_.path() + "STR\\a.dbf"), zip::kAdded);
  EXPECT_EQ(z.addfile(".\\STR\\a.dbf"), zip::kBadName);  // the same name again
  // This one lies outside the current folder, so only its drive is dropped and the remaining
  // folders stay in the name.
  ASSERT_EQ(z.addfile(elsewhere.file("b.dbf")), zip::kAdded);
  ASSERT_EQ(z.entries().size(), 2u);
  EXPECT_EQ(z.entries()[0].name, "STR/a.dbf");
  std::string outside = z.entries()[1].name;  // the path without its drive
  EXPECT_NE(outside.substr(0, 2), "C:");
  EXPECT_EQ(outside.find('\\'), std::string::npos);
  EXPECT_EQ(outside.substr(outside.size() - 6), "/b.dbf");
  // Dropping the drive leaves a leading backslash, which must not turn into a leading slash in the
  // stored name.
  EXPECT_NE(outside[0], '/');
}

}  // namespace
