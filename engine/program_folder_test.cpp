// The font removal and the installation stamp, on their own.
#include "engine/program_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/program_data_testing.h"
#include "platform/rt/system.h"

namespace {

using engine_testing::namesIn;
using engine_testing::RecordingFonts;
using engine_testing::rowsOf;

// --- USUN_FONTY ------------------------------------------------------------------------

class Fonts : public storage_testing::TablesTest {
 protected:
  std::string folder() {
    const std::string f = dir.file("czytaj.to\\");
    // The path ends in "\" because USUN_FONTY appends file names straight to it; makeFolder gets
    // it without that last character.
    rt::makeFolder(rt::left(f, f.size() - 1));
    return f;
  }
  RecordingFonts fonts;
  // Declared after the recorder it refers to, so it is built after it and destroyed before it.
  rt::FontsScope scope{fonts};
};

TEST_F(Fonts, EachFontIsUnregisteredBeforeItsDeletionAndSurvivorsOnceMore) {
  const std::string f = folder();
  for (const char* n : {"a.ttf", "HELD.TTF", "czytaj.txt"}) rt::writeWholeFile(f + n, n);
  // The holder keeps this file open for the whole test, so both DEL_KAT and the later DEL_FILE
  // leave it on disk.
  storage_testing::Holder holder(dir, "file", f + "HELD.TTF");
  ASSERT_TRUE(holder.holding());
  engine::USUN_FONTY(f);
  // The first pass unregisters both fonts, the second listing finds only the held one: 2 + 1 = 3
  // calls. The path is lowered for the font table only.
  EXPECT_EQ(fonts.calls, (std::vector<RecordingFonts::Call>{
                             {f + "a.ttf", true}, {f + "held.ttf", true}, {f + "held.ttf", true}}));
  // czytaj.txt is gone as well: once one font is found, the whole folder is emptied, not just its
  // fonts.
  EXPECT_EQ(namesIn(f), std::vector<std::string>{"HELD.TTF"});
}

TEST_F(Fonts, FolderWithoutFontsKeepsItsFiles) {
  const std::string f = folder();
  for (const char* n : {"zmiany.chm", "czytaj.txt"}) rt::writeWholeFile(f + n, n);
  engine::USUN_FONTY(f);
  EXPECT_TRUE(fonts.calls.empty());
  EXPECT_EQ(namesIn(f), (std::vector<std::string>{"czytaj.txt", "zmiany.chm"}));
  // A missing folder lists no fonts, so it takes the same early return as a folder without any.
  engine::USUN_FONTY(dir.file("missing\\"));
  EXPECT_TRUE(fonts.calls.empty());
}

TEST_F(Fonts, EveryFontIsHandledBeyondThirty) {
  const std::string f = folder();
  for (int i = 1; i <= 31; ++i) rt::writeWholeFile(f + "f" + std::to_string(i) + ".ttf", "x");
  engine::USUN_FONTY(f);
  // 31 calls, not 62: the first deletion removes every file, so the second listing is empty and
  // adds none.
  EXPECT_EQ(fonts.calls.size(), 31u);
  EXPECT_TRUE(namesIn(f).empty());
}

// Through GDI itself: a registered font goes with its folder.
TEST(SystemFonts, RegisteredFontIsDeleted) {
  // No FontsScope here, so the removal goes to the real font table.
  testing_support::TempDir dir;
  const std::string font = dir.file("qorsans.ttf");
  ASSERT_TRUE(rt::fileCopy(sample::liberationFont(), font));
  // The call returns the number of fonts added, 0 meaning failure; without a registration the
  // deletion below would prove nothing.
  ASSERT_GT(AddFontResourceW(rt::ansiToWide(font).c_str()), 0);
  rt::TestClock clock;
  rt::ClockScope cs(clock);
  engine::USUN_FONTY(dir.path());
  EXPECT_FALSE(rt::fileExists(font));
}

// --- DATA_AKTUALIZACJI -------------------------------------------------------------------

class Stamp : public storage_testing::TablesTest {
 protected:
  std::string baza() { return dir.path(); }
  std::string table() { return dir.file("public\\pub_dat.dbf"); }
};

TEST_F(Stamp, WritesItsSevenFieldsOfTheFirstRecordOnly) {
  engine_testing::writePubDat(baza(), 2);
  const auto before = rowsOf(table());
  engine::DATA_AKTUALIZACJI(baza(), "25.01.048");
  const auto after = rowsOf(table());
  ASSERT_EQ(after.size(), 2u);
  // Starting from the old values makes the comparison also require that field 0, which the stamp
  // does not name, is unchanged.
  rt::Array want = before[0].values;
  want[1] = rt::Date::fromYmd(2025, 3, 31);
  want[2] = "10:00:00";
  want[3] = "Zainstalowano: 25.01.048";
  want[4] = rt::Date{};
  want[5] = "";
  want[6] = rt::Date{};
  want[7] = "";
  EXPECT_EQ(after[0].values, want);
  EXPECT_EQ(after[1].values, before[1].values);
}

TEST_F(Stamp, NarrowMissingAndForeignFieldsAreNoError) {
  rt::makeFolder(dir.file("public"));
  engine_testing::makeTable(table(), {{"NV_R_CHECK", 'C', 10, 0}, {"NV_D_CHECK", 'C', 8, 0}, {"NV_T_CHECK", 'C', 8, 0}},
                         {{"x", "y", "z"}});
  engine::DATA_AKTUALIZACJI(baza(), "25.01.048");
  // The 24-character text is cut to the field's 10. NV_D_CHECK is a character field here, so the
  // date is skipped and "y" stays; the absent fields are skipped too.
  EXPECT_EQ(rowsOf(table())[0].values, (rt::Array{"Zainstalow", "y", "10:00:00"}));
}

TEST_F(Stamp, EmptyLockedOrMissingTableGetsNothing) {
  engine::DATA_AKTUALIZACJI(baza(), "25.01.048");  // no table
  EXPECT_FALSE(rt::fileExists(table()));
  // With no records the table is at eof, so no lock is tried and no record appended.
  engine_testing::writePubDat(baza(), 0);
  engine::DATA_AKTUALIZACJI(baza(), "25.01.048");
  EXPECT_TRUE(rowsOf(table()).empty());
  engine_testing::writePubDat(baza(), 1);
  {
    storage_testing::Holder holder(dir, "lock", table(), 1);
    ASSERT_TRUE(holder.holding());
    engine::DATA_AKTUALIZACJI(baza(), "25.01.048");
    // Each of REK_LOCK's ten attempts on the held record costs one pause of 5, after which the
    // stamp gives up without writing.
    EXPECT_EQ(storage_testing::countPauses(clock, 5), 10);
  }
  EXPECT_EQ(rowsOf(table())[0].values[3].text(), "stare");
}

}  // namespace
