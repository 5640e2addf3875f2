/*
 * Runs the template steps on a generated kit and a small database folder, then compares file bytes
 * to tell which templates arrived. Each file named by an action starts in the database as the text
 * "old" plus its name, so a file equal to the kit's must have been copied. The expected names come
 * from the action tables themselves, so these tests check how the actions are carried out, while
 * the last one pins the tables' size and order. The steps read from the current folder, so the
 * fixture makes the kit current for each test and goes back afterwards.
 */
#include "engine/structure_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"

namespace {

// A kit (the current folder while a test runs) and a database whose str
// holds an old copy of every file the members copy or erase.
class StructureSteps : public storage_testing::TablesTest {
 protected:
  // The old copies are made from qorsetup's actions, which also cover each name in velmarch's. The
  // previous folder is noted before the change, as TearDown has to return to it.
  void SetUp() override {
    TablesTest::SetUp();
    kit = dir.file("kit\\");
    baza = dir.file("baza\\");
    sample::writeKitDatabaseSide(kit);
    ASSERT_TRUE(rt::writeWholeFile(kit + "str\\cpn.cdx", "an index the members never copy"));
    ASSERT_TRUE(rt::makeFolder(baza) && rt::makeFolder(baza + "str") && rt::makeFolder(baza + "str\\xml"));
    for (const engine::StructureStep& s : engine::structureSteps())
      for (const engine::TemplateAction& a : engine::templateActions(s.version, false)) old(std::string(a.name));
    // No action names this file, so it must survive the erasing of the other xml files.
    old("xml\\jpk_v7m_2.xml");
    cwd = rt::currentFolder();
    ASSERT_TRUE(rt::changeFolder(kit));
  }
  // Leaves the kit before the base class tears down, since Windows does not delete a folder that
  // is a process's current one.
  void TearDown() override {
    rt::changeFolder(cwd);
    TablesTest::TearDown();
  }
  void old(const std::string& name) { ASSERT_TRUE(rt::writeWholeFile(baza + "str\\" + name, "old " + name)); }

  // Every file of the database's str\ (xml\ included) with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const char* sub : {"", "xml\\"})
      for (const rt::DirEntry& e : rt::directory(baza + "str\\" + sub + "*.*")) {
        std::string bytes;
        rt::readWholeFile(baza + "str\\" + sub + e.name, bytes);
        // Names are stored in lower case, so the way the file system spells them can't break the
        // comparison with the tables.
        out[std::string(sub) + rt::lower(e.name)] = bytes;
      }
    return out;
  }
  // The names in str\ that now hold the kit's bytes.
  std::set<std::string> fromKit() const {
    std::set<std::string> out;
    for (const auto& [name, bytes] : files()) {
      std::string k;
      // A name the kit lacks fails to read and is left out, and so is a file that still holds its
      // old text.
      if (rt::readWholeFile(kit + "str\\" + name, k) && k == bytes) out.insert(name);
    }
    return out;
  }
  static std::set<std::string> copiedBy(std::initializer_list<const char*> versions, bool velmarch = false) {
    std::set<std::string> out;
    // Both kinds of copy count, though a copy when missing leaves an existing file alone; callers
    // have to allow for that. A name copied by two members, such as ods_tab.dbf in 046 and 048,
    // appears once.
    for (const char* v : versions)
      for (const engine::TemplateAction& a : engine::templateActions(v, velmarch))
        if (a.kind != engine::TemplateAction::Erase) out.emplace(a.name);
    return out;
  }
  // The members above cOld, as the drivers gate them.
  void runAbove(const std::string& cOld, bool velmarch = false) {
    for (const engine::StructureStep& s : engine::structureSteps()) {
      // The database's own version is skipped too: from "025.01.044" the first member to run is
      // 045.
      if (cOld >= s.version) continue;
      if (velmarch)
        s.velmarch(baza);
      else
        s.qorsetup(baza, dir.file("qor\\"));
    }
  }

  std::string kit, baza, cwd;
};

}  // namespace

TEST_F(StructureSteps, DatabaseAt044ReceivesTheFilesOfTheLaterMembersOnly) {
  runAbove("025.01.044");
  EXPECT_EQ(copiedBy({"025.01.045", "025.01.046", "025.01.048"}), fromKit());
  // The kit has this index, but no action names it, so copying a table must not bring it along.
  EXPECT_FALSE(rt::fileExists(baza + "str\\cpn.cdx"));
  EXPECT_TRUE(rt::fileExists(baza + "str\\ksef_bz.fpt"));
}

TEST_F(StructureSteps, EveryMemberAgainGivesTheSameFiles) {
  // This version sorts below "025.01.001", so every member runs.
  runAbove("024.12.999");
  const auto once = files();
  // The four members without actions are left out, and so is 017, whose two files already exist
  // and therefore keep their old text.
  EXPECT_EQ(copiedBy({"025.01.001", "025.01.002", "025.01.011", "025.01.013", "025.01.019", "025.01.023", "025.01.024",
                      "025.01.027", "025.01.030", "025.01.031", "025.01.032", "025.01.036", "025.01.038", "025.01.040",
                      "025.01.042", "025.01.043", "025.01.044", "025.01.045", "025.01.046", "025.01.048"}),
            [&] {
              auto got = fromKit();
              got.erase("afaktury.cfg");  // old copies when missing only: see below
              got.erase("baselinker.cfg");
              return got;
            }());
  // The first member erased the twelve old xml files and nothing else there.
  EXPECT_FALSE(once.contains("xml\\p28_26.xml"));
  EXPECT_EQ(1u, std::count_if(once.begin(), once.end(), [](const auto& f) { return f.first.starts_with("xml\\"); }));
  // The second run meets files already copied and xml files already gone, and must change nothing.
  runAbove("024.12.999");
  EXPECT_EQ(once, files());
}

TEST_F(StructureSteps, CopiesWhenMissingKeepAnExistingFile) {
  // Only one of the member's two files is removed, so a single call shows both outcomes: the
  // missing one arrives and the other keeps its old text.
  rt::fileErase(baza + "str\\baselinker.cfg");
  engine::STR_25_01_017(baza, "");
  EXPECT_EQ((std::set<std::string>{"baselinker.cfg"}), fromKit());
  std::string afaktury;
  ASSERT_TRUE(rt::readWholeFile(baza + "str\\afaktury.cfg", afaktury));
  EXPECT_EQ("old afaktury.cfg", afaktury);
}

TEST_F(StructureSteps, MembersWithoutActionsTouchNothing) {
  // Whole contents are compared, so a rewritten file would show as well as an added or erased one.
  const auto before = files();
  for (const char* v : {"025.01.005", "025.01.010", "025.01.021", "025.01.037"})
    for (const engine::StructureStep& s : engine::structureSteps())
      if (s.version == v) {
        s.qorsetup(baza, "");
        s.velmarch(baza);
      }
  EXPECT_EQ(before, files());
}

TEST_F(StructureSteps, VelmarchsCopiesDifferInTwoMembers) {
  // 046 runs alone first, so the exact set shows that velmarch's form leaves out ods_tab.dbf.
  // After 011 the expected set holds seven names, one plus six.
  engine::velmarch::STR_25_01_046(baza);
  EXPECT_EQ((std::set<std::string>{"p_dat.dbf"}), fromKit());
  engine::velmarch::STR_25_01_011(baza);
  EXPECT_EQ(copiedBy({"025.01.011", "025.01.046"}, true), fromKit());
  // 011 copies the same six files, in its own order.
  std::multiset<std::string_view> q, v;
  // A multiset ignores order but keeps repeats, so equality here means the same files the same
  // number of times; the check on the first name then shows that the order does differ.
  for (const auto& a : engine::templateActions("025.01.011", false)) q.insert(a.name);
  for (const auto& a : engine::templateActions("025.01.011", true)) v.insert(a.name);
  EXPECT_EQ(q, v);
  EXPECT_EQ("p_kals.dbf", engine::templateActions("025.01.011", true).front().name);
}

TEST_F(StructureSteps, TemplateTheKitLacksLeavesTheOldFileAndTheNextCopyFollows) {
  // fileErase returns 0 on success. The file is the first of the member's two copies, so v_oss.dbf
  // arriving proves that the failed copy did not stop the run.
  ASSERT_EQ(0, rt::fileErase(kit + "str\\ksef_p.dbf"));
  engine::STR_25_01_043(baza, "");
  EXPECT_EQ((std::set<std::string>{"v_oss.dbf"}), fromKit());
  std::string ksefP;
  ASSERT_TRUE(rt::readWholeFile(baza + "str\\ksef_p.dbf", ksefP));
  EXPECT_EQ("old ksef_p.dbf", ksefP);
}

TEST(StructureStepTable, TwentyFiveMembersInAscendingVersion) {
  const auto& steps = engine::structureSteps();
  ASSERT_EQ(25u, steps.size());
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i - 1].version, steps[i].version);
  EXPECT_EQ("025.01.001", steps.front().version);
  EXPECT_EQ("025.01.048", steps.back().version);
  // These are 22 copies and 12 erasures. A changed row has to change its count here, as the tests
  // above take their expectations from the same table.
  EXPECT_EQ(34u, engine::templateActions("025.01.001", false).size());
  EXPECT_EQ(17u, engine::templateActions("025.01.048", false).size());
  // 003 falls in the gap between 002 and 005, so it has no member and gives an empty list.
  EXPECT_TRUE(engine::templateActions("025.01.003", false).empty());
}
