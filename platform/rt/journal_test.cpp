#include "platform/rt/journal.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/rt/files.h"
#include "platform/rt/layer_settings.h"
#include "platform/rt/text.h"
#include "testsupport/testsupport.h"

namespace {

const std::string kFirst = "step 001\nhad a.dbf\nhad b.dbf\n";
const std::string kSecond = "moved a.dbf|a.dbf|krok.~kp\\1\n";

TEST(JournalRecords, ASealHoldsTheLengthAndTheChecksumOfItsLines) {
  EXPECT_EQ(0xCBF43926u, rt::crc32("123456789"));
  EXPECT_EQ(0xCBF43926u, rt::crc32("6789", rt::crc32("12345")));  // read in pieces
  const std::string r = rt::sealedRecord(kFirst);
  char want[64];
  std::snprintf(want, sizeof want, "end %zu %08x\n", kFirst.size(), static_cast<unsigned>(rt::crc32(kFirst)));
  EXPECT_EQ(kFirst + want, r);
}

// Cut after any byte, the records before the cut count and the one cut
// counts for nothing; the cut is no damage.
TEST(JournalRecords, ARecordCutAnywhereCountsForNothing) {
  const std::string one = rt::sealedRecord(kFirst), text = one + rt::sealedRecord(kSecond);
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    const rt::JournalRecords r = rt::readRecords(std::string_view(text).substr(0, n));
    EXPECT_FALSE(r.damaged);
    const std::size_t whole = n == text.size() ? 2 : n >= one.size() ? 1 : 0;
    ASSERT_EQ(whole, r.records.size());
    if (whole >= 1) {
      EXPECT_EQ(kFirst, r.records[0]);
    }
    if (whole == 2) {
      EXPECT_EQ(kSecond, r.records[1]);
    }
    EXPECT_EQ(whole == 2 ? text.size() : whole == 1 ? one.size() : 0, r.wholeBytes);
    EXPECT_EQ(n > r.wholeBytes, r.cut);
  }
}

// A record one of whose bytes did not reach the disk is not whole, even
// when the page with its seal did; a whole record after bytes that are none
// is damage, not a cut.
TEST(JournalRecords, ABadByteUnsealsItsRecordAndAWholeOneAfterItIsDamage) {
  const std::string first = rt::sealedRecord(kFirst), second = rt::sealedRecord(kSecond);
  for (std::size_t at = 0; at < kFirst.size(); ++at) {
    std::string text = first;
    text[at] = '\0';
    EXPECT_TRUE(rt::readRecords(text).records.empty()) << at;
    EXPECT_FALSE(rt::readRecords(text).damaged) << at;
    EXPECT_TRUE(rt::readRecords(text + second).damaged) << at;
  }
  EXPECT_TRUE(rt::readRecords(first.substr(0, 20) + second).damaged);
  EXPECT_TRUE(rt::readRecords(second).records.size() == 1 && !rt::readRecords(second).damaged);
  // An unsealed line after the whole records is a cut, whatever it says.
  const rt::JournalRecords r = rt::readRecords(first + "end 3 00000000\n");
  EXPECT_EQ(1u, r.records.size());
  EXPECT_TRUE(r.cut);
  EXPECT_FALSE(r.damaged);
}

TEST(JournalNames, RelativeToTheJournalsFolderByWhateverPathItIsReached) {
  testing_support::TempDir dir;
  const std::string folder = dir.file("firma1\\");
  ASSERT_TRUE(rt::makeFolder(folder));
  EXPECT_EQ("ks_dok.dbf", rt::journalName(folder + "ks_dok.dbf", folder).value_or("?"));
  EXPECT_EQ("bak\\k\\x.dbf", rt::journalName(folder + "bak\\k\\x.dbf", folder).value_or("?"));
  EXPECT_EQ("KS_DOK.DBF", rt::journalName(rt::upper(folder) + "KS_DOK.DBF", folder).value_or("?"));
  EXPECT_EQ("x.dbf", rt::journalName(folder + "bak\\..\\x.dbf", folder).value_or("?"));
  for (const std::string& outside : {dir.file("firma2\\ks_dok.dbf"), dir.file("x.dbf"), std::string("C:\\x.dbf"),
                                     folder.substr(0, folder.size() - 1)})
    EXPECT_FALSE(rt::journalName(outside, folder)) << outside;

  const rt::JournalFile in = rt::journalFile("bak\\x.dbf", folder);
  EXPECT_EQ(rt::JournalFile::kInside, in.kind);
  EXPECT_EQ(rt::fullPath(folder) + "bak\\x.dbf", in.path);
  for (const char* bad : {"", "C:\\x.dbf", "\\x.dbf", "..\\x.dbf", "bak\\..\\..\\x.dbf", ".", "bak\\", "x:y",
                          "\\\\server\\share\\x.dbf", "a/b.dbf", "<temp>\\..\\x.dbf", "<other>\\x.dbf", "x\ty"})
    EXPECT_EQ(rt::JournalFile::kDamaged, rt::journalFile(bad, folder).kind) << bad;
}

// A work file of the program folder's temp\ is named from that folder, and
// stands for a file only in a run of the program folder the journal names
// for its writer: another program folder's temp\ may hold the same name.
TEST(JournalNames, AWorkFileOfTheProgramsTempIsNamedFromTheProgramFolder) {
  testing_support::TempDir dir;
  const std::string folder = dir.file("baza\\"), program = dir.file("qor\\"), second = dir.file("qor2\\");
  EXPECT_FALSE(rt::journalName(program + "temp\\wb.dbf", folder));
  EXPECT_EQ(rt::JournalFile::kProgramTemp, rt::journalFile("<temp>\\wb.dbf", folder, program).kind);
  EXPECT_EQ("", rt::journalFile("<temp>\\wb.dbf", folder, program).path);
  {
    rt::ProgramFolderScope run(program);
    EXPECT_EQ(rt::fullPath(program), rt::programFolder());
    EXPECT_EQ("<temp>\\wb.dbf", rt::journalName(program + "temp\\wb.dbf", folder).value_or("?"));
    EXPECT_FALSE(rt::journalName(program + "wb.dbf", folder));
    const std::string mine = rt::fullPath(program) + "temp\\wb.dbf";
    EXPECT_EQ(mine, rt::journalFile("<temp>\\wb.dbf", folder, program).path);
    // The key as that run saw its folder: case and a final "\\" aside.
    EXPECT_EQ(mine, rt::journalFile("<temp>\\wb.dbf", folder, rt::upper(program.substr(0, program.size() - 1))).path);
    for (const std::string& other : {second, std::string()})
      EXPECT_EQ("", rt::journalFile("<temp>\\wb.dbf", folder, other).path) << other;
  }
  EXPECT_EQ("", rt::programFolder());
  // velmarch runs in the program folder's install\.
  rt::PlaceSettingsScope velmarch(rt::PlaceSettings{true});
  ASSERT_TRUE(rt::makeFolder(program) && rt::makeFolder(program + "install"));
  const std::string cwd = rt::currentFolder();
  ASSERT_TRUE(rt::changeFolder(program + "install"));
  EXPECT_EQ(rt::fullPath(program), rt::programFolder());
  EXPECT_EQ("<temp>\\ks_kor.dbf", rt::journalName("..\\temp\\ks_kor.dbf", folder).value_or("?"));
  rt::changeFolder(cwd);
}

}  // namespace
