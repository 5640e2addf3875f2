// Work areas with compound indexes: another engine's tags read in its order
// and kept right through our changes, tags we build followed by every append,
// change, delete and pack, seeks (exact, soft, partial, last), descending,
// numeric and date keys, the Polish collation, relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/rt/date.h"
#include "platform/rt/num.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_check.h"
#include "platform/table/table_testing.h"

using namespace rt::literals;
using table_testing::raised;
using testing_support::copyFixture;

namespace {

using V = std::vector<int>;

class Indexes : public table_testing::TableTest {
 protected:
  void TearDown() override {
    rt::selectCollation(0);
    TableTest::TearDown();
  }
  V walk(db::WorkArea& a) {
    V out;
    for (a.goTop(); !a.eof(); a.skip()) out.push_back(static_cast<int>(a.recNo()));
    return out;
  }
  V walkBack(db::WorkArea& a) {
    V out;
    for (a.goBottom(); !a.bof(); a.skip(-1)) out.push_back(static_cast<int>(a.recNo()));
    return out;
  }
  // Tag name -> record numbers in tag order, from the peer engine's dump.
  std::map<std::string, V> dumpedTags() {
    std::ifstream in(testing_support::fixturePath("peer/small.dump").substr(2));
    std::map<std::string, V> tags;
    std::string line, tag;
    while (std::getline(in, line)) {
      if (line.rfind("TAG ", 0) == 0) {
        tag = line.substr(4, line.find(' ', 4) - 4);
      } else if (line.rfind("K ", 0) == 0) {
        tags[tag].push_back(std::stoi(line.substr(2)));
      }
    }
    return tags;
  }
  // The Polish collation of the start-up: digits and signs below 65 keep
  // their codes, the 70 letters follow, the remaining codes after them.
  static rt::Weights polish() {
    const std::string order(
        "AĄBCĆDEĘFGHIJKLŁMNŃOÓPQRSŚTUVWXYZŹŻaąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż"_852);
    rt::Weights w{};
    std::vector<bool> inOrder(256, false);
    for (std::size_t p = 0; p < order.size(); ++p) {
      const auto c = static_cast<unsigned char>(order[p]);
      w[c] = static_cast<std::uint8_t>(65 + p);
      inOrder[c] = true;
    }
    int next = 135;
    for (int c = 0; c < 256; ++c) {
      if (c < 65) w[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
      else if (!inOrder[static_cast<std::size_t>(c)]) w[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(next++);
    }
    return w;
  }
  std::string people(const char* name, const std::vector<std::string>& names) {
    const std::string path = file(name);
    db::createTable(path, {{"NAZWA", 'C', 12, 0}, {"NR", 'N', 6, 1}, {"DATA", 'D', 8, 0}});
    EXPECT_TRUE(db::use(path, "ludzie"));
    auto& a = db::area();
    int i = 0;
    for (const auto& n : names) {
      ++i;
      EXPECT_TRUE(a.append());
      a.put("NAZWA", rt::Value(n));
      a.put("NR", rt::Value((i * 37) % 11 - 5.5));
      a.put("DATA", rt::Value(rt::Date::fromYmd(2025, 1, 1) + (i * 53) % 17));
    }
    return path;
  }
  // A table as another engine leaves it, which reads a number's text to 15
  // significant digits: records 1 to 5 hold 1, 1e12, 1e12, 1e12, 2e12 in the
  // tag KWOTA, and records 2 and 4 hold the texts two and four in the table.
  std::string fifteenDigits(const std::string& two, const std::string& four) {
    const std::string path = file("n.dbf");
    db::createTable(path, {{"NR", 'N', 4, 0}, {"KWOTA", 'N', 18, 4}});
    EXPECT_TRUE(db::use(path, "n"));
    auto& a = db::area();
    for (const double v : {1.0, 1e12, 1e12, 1e12, 2e12}) {
      EXPECT_TRUE(a.append());
      a.put("NR", rt::Value(static_cast<double>(a.recNo())));
      a.put("KWOTA", rt::Value(v));
    }
    a.createOrder("", "KWOTA", "KWOTA");
    db::closeAll();
    std::string dbf;
    EXPECT_TRUE(rt::readWholeFile(path, dbf));
    const std::size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<std::size_t>(static_cast<unsigned char>(dbf[9])) << 8;
    const std::size_t record = static_cast<unsigned char>(dbf[10]) | static_cast<std::size_t>(static_cast<unsigned char>(dbf[11])) << 8;
    for (const auto& [rec, text] : {std::pair<std::size_t, std::string>{2, two}, {4, four}}) {
      EXPECT_EQ(text.size(), 18u) << text;
      dbf.replace(header + (rec - 1) * record + 1 + 4, 18, text);
    }
    EXPECT_TRUE(rt::writeWholeFile(path, dbf));
    return path;
  }
  // Every record once, in the order of the tag's keys as the area reads them.
  void expectOrdered(db::WorkArea& a, const std::string& field, bool descending = false) {
    std::vector<rt::Value> keys;
    V recs;
    rt::settings().deletedHidden = false;
    for (a.goTop(); !a.eof(); a.skip()) {
      keys.push_back(a.get(field));
      recs.push_back(static_cast<int>(a.recNo()));
    }
    EXPECT_EQ(keys.size(), a.recCount());
    for (std::size_t i = 1; i < keys.size(); ++i) {
      int c;
      if (keys[i].isText()) c = rt::collate(keys[i - 1].text(), keys[i].text());
      else if (keys[i].isDate()) c = keys[i - 1].date() < keys[i].date() ? -1 : (keys[i - 1].date() == keys[i].date() ? 0 : 1);
      else c = keys[i - 1].num() < keys[i].num() ? -1 : (keys[i - 1].num() == keys[i].num() ? 0 : 1);
      if (descending) c = -c;
      EXPECT_LE(c, 0) << "at " << i;
      if (c == 0 && !descending) {
        EXPECT_LT(recs[i - 1], recs[i]);  // equal keys keep record order
      }
    }
    std::sort(recs.begin(), recs.end());
    EXPECT_TRUE(std::adjacent_find(recs.begin(), recs.end()) == recs.end());
  }
};

TEST_F(Indexes, PeerTagsWalkInTheirWritersOrder) {
  for (const char* f : {"peer/small.dbf", "peer/small.fpt", "peer/small.cdx"}) copyFixture(f, dir);
  ASSERT_TRUE(db::use(file("small.dbf"), "small"));
  auto& a = db::area();
  EXPECT_EQ(a.tagNames(), (std::vector<std::string>{"NAME", "KWOTA", "DATA", "CMP", "ILEDESC"}));
  EXPECT_EQ(a.order(), "");
  for (const auto& [tag, recs] : dumpedTags()) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(a.setOrder(tag));
    EXPECT_EQ(walk(a), recs);
    V back = recs;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(walkBack(a), back);
  }
}

TEST_F(Indexes, SeeksFindExactPartialSoftAndLastKeys) {
  for (const char* f : {"peer/small.dbf", "peer/small.fpt", "peer/small.cdx"}) copyFixture(f, dir);
  ASSERT_TRUE(db::use(file("small.dbf"), "small"));
  auto& a = db::area();
  ASSERT_TRUE(a.setOrder("name"));
  struct Case {
    const char* key;
    std::optional<bool> soft;
    bool last;
    bool found;
    std::uint32_t recno;  // 13: end of file
  };
  const Case cases[] = {
      {"ADAMSKA", false, false, true, 3}, {"ADAMSKA", false, true, true, 6}, {"ADA", false, false, true, 3},
      {"KO", false, true, true, 1},       {"BB", true, false, false, 10},    {"BB", false, false, false, 13},
      {"zz", true, false, false, 13},     {"BAK", std::nullopt, false, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(a.seek(rt::Value(c.key), c.soft, c.last), c.found);
    EXPECT_EQ(a.found(), c.found);
    EXPECT_EQ(a.recNo(), c.recno);
    EXPECT_EQ(a.eof(), c.recno == 13);
  }
  // Hidden deleted records are passed over: record 5 is deleted.
  rt::settings().deletedHidden = true;
  EXPECT_FALSE(a.seek(rt::Value("BAK"), false));
  EXPECT_TRUE(a.eof());
  EXPECT_FALSE(a.seek(rt::Value("BAK"), true));
  EXPECT_EQ(a.recNo(), 10u);  // KOT
  ASSERT_TRUE(a.setOrder("KWOTA"));
  EXPECT_TRUE(a.seek(rt::Value(-3703.68)));
  EXPECT_EQ(a.recNo(), 3u);
  ASSERT_TRUE(a.setOrder("DATA"));
  EXPECT_TRUE(a.seek(rt::Value(rt::Date::fromYmd(2025, 8, 11))));
  EXPECT_EQ(a.recNo(), 6u);
  auto err = raised([&] { a.seek(rt::Value("20250811")); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrDataType);
}

TEST_F(Indexes, OurChangesKeepThePeerIndexRight) {
  for (const char* f : {"peer/small.dbf", "peer/small.fpt", "peer/small.cdx"}) copyFixture(f, dir);
  ASSERT_TRUE(db::use(file("small.dbf"), "small"));
  auto& a = db::area();
  ASSERT_TRUE(a.append());
  a.put("NAME", rt::Value("BABA"));
  a.put("KWOTA", rt::Value(12.5));
  a.put("ILE", rt::Value(3));
  a.put("DATA", rt::Value(rt::Date::fromYmd(2024, 1, 1)));
  a.go(1);
  a.put("NAME", rt::Value("AAA"));
  a.put("ILE", rt::Value(99));
  a.go(2);
  a.deleteRecord();
  a.go(4);
  a.put("DATA", rt::Value(rt::Date{}));
  db::closeAll();
  ASSERT_TRUE(db::use(file("small.dbf"), "small"));
  auto& b = db::area();
  const std::pair<const char*, const char*> tags[] = {{"NAME", "NAME"}, {"KWOTA", "KWOTA"}, {"DATA", "DATA"}};
  for (const auto& [tag, field] : tags) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(b.setOrder(tag));
    expectOrdered(b, field);
  }
  ASSERT_TRUE(b.setOrder("ILEDESC"));
  expectOrdered(b, "ILE", true);
  ASSERT_TRUE(b.setOrder("NAME"));
  EXPECT_TRUE(b.seek(rt::Value("AAA")));
  EXPECT_EQ(b.recNo(), 1u);
  EXPECT_TRUE(b.seek(rt::Value("BABA")));
  EXPECT_EQ(b.recNo(), 13u);
  EXPECT_FALSE(b.seek(rt::Value("KOWALSKI"), false));
  ASSERT_TRUE(b.setOrder("CMP"));
  EXPECT_TRUE(b.seek(rt::Value("BABA                20240101")));
  EXPECT_EQ(b.recNo(), 13u);
}

TEST_F(Indexes, TagsWeBuildFollowAppendsChangesAndPack) {
  const std::vector<std::string> names = {"Kowalski", "nowak", "Łuczak", "Lis", "Mazur", "Lis", "Żak", "adam", "Zając"};
  people("ludzie.dbf", {names.begin(), names.end()});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  a.createOrder("", "NRD", "NR", {}, true);
  a.createOrder("", "DAT", "DATA");
  a.createOrder("", "UP", "upper(NAZWA)+dtos(DATA)");
  EXPECT_EQ(a.order(), "UP");
  EXPECT_EQ(a.tagNames(), (std::vector<std::string>{"NAZ", "NRD", "DAT", "UP"}));
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(a.append());
    a.put("NAZWA", rt::Value("X" + std::to_string((i * 7919) % 300)));
    a.put("NR", rt::Value(i % 13 - 6.0));
    a.put("DATA", rt::Value(rt::Date::fromYmd(2020, 1, 1) + (i * 31) % 400));
  }
  a.go(3);
  a.put("NAZWA", rt::Value("Aaa"));
  a.go(5);
  a.deleteRecord();
  a.go(7);
  a.deleteRecord();
  a.pack();
  EXPECT_EQ(a.recCount(), 307u);
  db::closeAll();
  // The structural index opens with the table.
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  auto& b = db::area();
  ASSERT_EQ(b.tagNames().size(), 4u);
  const std::pair<const char*, const char*> tags[] = {{"NAZ", "NAZWA"}, {"DAT", "DATA"}};
  for (const auto& [tag, field] : tags) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(b.setOrder(tag));
    expectOrdered(b, field);
  }
  ASSERT_TRUE(b.setOrder("NRD"));
  expectOrdered(b, "NR", true);
  EXPECT_TRUE(b.seek(rt::Value(-4.5)));
  EXPECT_EQ(b.get("NR").num(), -4.5);
  EXPECT_EQ(b.recNo(), 3u);
  ASSERT_TRUE(b.setOrder("NAZ"));
  EXPECT_TRUE(b.seek(rt::Value("Aaa")));
  EXPECT_EQ(b.recNo(), 3u);
  EXPECT_FALSE(b.seek(rt::Value("Mazur"), false));  // record 5 was packed away
  // Rebuilding gives the same order.
  V before = walk(b);
  b.orderListRebuild();
  EXPECT_EQ(walk(b), before);
  // Clearing the order list closes the files; adding the structural one again twice changes nothing.
  b.orderListClear();
  EXPECT_TRUE(b.tagNames().empty());
  b.orderListAdd("");
  b.orderListAdd(file("ludzie.cdx"));
  EXPECT_EQ(b.tagNames().size(), 4u);
}

// A key that cannot be evaluated for the changed record names its tag, key
// and table, and no tag takes the change: the record keeps its old values.
TEST_F(Indexes, AKeyThatCannotBeMadeLeavesEveryTagAsItWas) {
  people("ludzie.dbf", {"Kowalski", "Nowak", "Lis"});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  a.createOrder("", "ODW", "STR(100/(NR+10),10,2)");
  a.createOrder("", "DAT", "DATA");
  a.setOrder("");
  a.go(2);
  const rt::Value name = a.get("NAZWA"), date = a.get("DATA");
  auto err = raised([&] {
    a.put("NAZWA", rt::Value(std::string("Abacki")));
    a.put("DATA", rt::Value(rt::Date::fromYmd(2001, 1, 1)));
    a.put("NR", rt::Value(-10));
    a.commit();
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrZeroDiv);
  for (const char* part : {"ODW", "100/(NR+10)", "ludzie.dbf"})
    EXPECT_NE(err->description.find(part), std::string::npos) << err->description;
  a.go(2);
  EXPECT_EQ(a.get("NAZWA"), name);
  db::closeAll();
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  auto& b = db::area();
  for (const char* tag : {"NAZ", "DAT"}) {
    ASSERT_TRUE(b.setOrder(tag));
    EXPECT_EQ(walk(b).size(), 3u) << tag;
  }
  ASSERT_TRUE(b.setOrder("NAZ"));
  EXPECT_FALSE(b.seek(rt::Value(std::string("Abacki")), false));
  EXPECT_TRUE(b.seek(name));
  EXPECT_EQ(b.recNo(), 2u);
  ASSERT_TRUE(b.setOrder("DAT"));
  EXPECT_TRUE(b.seek(date));
}

// Keys of exclusive appends wait and reach the tags in bulk: one by one
// before a read of the order, by a rebuild when they are many.
TEST_F(Indexes, ManyAppendsReachTheirTagsBeforeAnyReadAndAtTheCommit) {
  people("ludzie.dbf", {"Kowalski", "Nowak"});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  a.createOrder("", "NR", "NR", {}, true);
  for (int i = 0; i < 9000; ++i) {
    ASSERT_TRUE(a.append());
    a.put("NAZWA", rt::Value("X" + std::to_string((i * 7919) % 9000)));
    a.put("NR", rt::Value(static_cast<double>(i % 977)));
    if (i == 100) {  // a seek in between sees every record appended so far
      ASSERT_TRUE(a.setOrder("NAZ"));
      EXPECT_TRUE(a.seek(rt::Value("X" + std::to_string((50 * 7919) % 9000))));
      a.setOrder("");
      a.goBottom();
    }
  }
  a.commit();
  for (const char* tag : {"NAZ", "NR"}) {
    ASSERT_TRUE(a.setOrder(tag));
    EXPECT_EQ(walk(a).size(), 9002u) << tag;
  }
  ASSERT_TRUE(a.setOrder("NAZ"));
  expectOrdered(a, "NAZWA");
  ASSERT_TRUE(a.setOrder("NR"));
  expectOrdered(a, "NR", true);
}

// An append that meets another user's lock on the index adds nothing.
TEST_F(Indexes, ASharedAppendThatCannotLockTheIndexAddsNothing) {
  people("ludzie.dbf", {"Kowalski", "Nowak"});
  db::area().createOrder("", "NAZ", "NAZWA");
  db::closeAll();
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie", true));
  auto& a = db::area();
  int err = 0;
  auto other = rt::openFile(file("ludzie.cdx"), rt::FileAccess::ReadWrite, rt::FileSharing::Shared, &err);
  ASSERT_TRUE(other) << err;
  ASSERT_TRUE(other->lock(0x7FFFFFFEull, 1));  // another handle: another user as far as locks go
  EXPECT_FALSE(a.append());
  EXPECT_TRUE(a.netErr());
  EXPECT_EQ(a.recCount(), 2u);
  other->unlock(0x7FFFFFFEull, 1);
  EXPECT_TRUE(a.append());
  EXPECT_EQ(a.recCount(), 3u);
  a.setOrder("NAZ");
  EXPECT_EQ(walk(a).size(), 3u);
}

// Changes made while the structural index is closed do not reach it: an
// open that cannot rebuild it (read only) says it must be, naming it and its
// table; the next open that has the table alone rebuilds it from the tags it
// holds and goes on.
TEST_F(Indexes, ChangesWithTheIndexClosedAreMendedAtTheNextExclusiveOpen) {
  people("ludzie.dbf", {"Kowalski", "Nowak"});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  a.createOrder("", "NRD", "NR", {}, true);
  a.commit();
  a.orderListClear();
  ASSERT_TRUE(a.append());
  a.put("NAZWA", rt::Value(std::string("Aaron")));
  a.put("NR", rt::Value(9));
  db::closeAll();
  auto err = raised([&] { db::use(file("ludzie.dbf"), "ludzie", false, true); });
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrCorruption);
  EXPECT_NE(err->filename.find("ludzie.cdx"), std::string::npos);
  EXPECT_NE(err->description.find("ludzie.dbf"), std::string::npos) << err->description;
  EXPECT_NE(err->description.find("rebuilt"), std::string::npos) << err->description;
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  EXPECT_TRUE(rt::directory(file("ludzie.cdx.~wr*")).empty());
  auto& b = db::area();
  EXPECT_EQ(b.tagNames(), (std::vector<std::string>{"NAZ", "NRD"}));
  ASSERT_TRUE(b.setOrder("NAZ"));
  EXPECT_EQ(walk(b), (V{3, 1, 2}));
  ASSERT_TRUE(b.setOrder("NRD"));
  expectOrdered(b, "NR", true);
  // A new index file in place of one that is gone is not taken for the old one.
  b.orderListClear();
  ASSERT_TRUE(b.append());
  db::closeAll();
  rt::fileErase(file("ludzie.cdx"));
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  db::area().createOrder("", "NAZ", "NAZWA");
  db::closeAll();
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie", false, true));
  EXPECT_EQ(walk(db::area()).size(), 4u);
}

// A mark nobody holds (a killed writer's, or one left empty beside the
// index) makes the next exclusive open rebuild every tag the index defines,
// with its key, condition and order, and remove the mark.
TEST_F(Indexes, ALeftMarkMakesTheNextExclusiveOpenRebuildTheTagsTheIndexDefines) {
  people("ludzie.dbf", {"Kowalski", "Nowak", "Lis", "Mazur", "Adamska"});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA", "NR > 0");
  a.createOrder("", "DAT", "DTOS(DATA)+NAZWA", {}, true);
  db::closeAll();
  std::vector<V> before;
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  for (const char* tag : {"NAZ", "DAT"}) {
    db::area().setOrder(tag);
    before.push_back(walk(db::area()));
  }
  db::closeAll();
  ASSERT_TRUE(rt::writeWholeFile(file("ludzie.cdx.~wr999"), ""));
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie"));
  EXPECT_FALSE(rt::fileExists(file("ludzie.cdx.~wr999")));
  std::vector<V> after;
  for (const char* tag : {"NAZ", "DAT"}) {
    db::area().setOrder(tag);
    after.push_back(walk(db::area()));
  }
  EXPECT_EQ(after, before);
  db::closeAll();
  // A shared open with nobody else at the table does the same.
  ASSERT_TRUE(rt::writeWholeFile(file("ludzie.cdx.~wr998"), ""));
  ASSERT_TRUE(db::use(file("ludzie.dbf"), "ludzie", true));
  EXPECT_FALSE(rt::fileExists(file("ludzie.cdx.~wr998")));
  db::area().setOrder("DAT");
  EXPECT_EQ(walk(db::area()), before[1]);
}

TEST_F(Indexes, CharacterKeysFollowThePolishCollation) {
  rt::installCollation(16, polish());
  ASSERT_TRUE(rt::selectCollation(16));
  const std::vector<std::string> names = {"Mak", "Łąka", "Lis", "adam", "Żak", "Zając", "Ala", "Ćma", "Cyk"};
  std::vector<std::string> oem;
  for (const auto& n : names) oem.push_back(rt::utf8ToOem(n));
  people("pl.dbf", oem);
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  std::vector<std::string> got;
  for (a.goTop(); !a.eof(); a.skip()) got.push_back(rt::oemToUtf8(rt::trimRight(a.get("NAZWA").text())));
  EXPECT_EQ(got, (std::vector<std::string>{"Ala", "Cyk", "Ćma", "Lis", "Łąka", "Mak", "Zając", "Żak", "adam"}));
  EXPECT_TRUE(a.seek(rt::Value(rt::utf8ToOem("Ł"))));
  EXPECT_EQ(rt::oemToUtf8(rt::trimRight(a.get("NAZWA").text())), "Łąka");
}

TEST_F(Indexes, ATagInANamedCompoundFileAndARelationDuringItsBuild) {
  const std::string child = file("test.dbf");
  db::createTable(child, {{"A", 'C', 5, 0}, {"K", 'N', 3, 0}});
  ASSERT_TRUE(db::use(child, "test"));
  auto& c = db::area();
  const char* texts[] = {"zzz", "aaa", "mmm"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.append());
    c.put("A", rt::Value(texts[i]));
    c.put("K", rt::Value(i + 1));
  }
  c.createOrder(file("test.ntx"), "K", "K");
  EXPECT_TRUE(rt::fileExists(file("test.ntx")));
  EXPECT_EQ(c.order(), "K");
  const std::string parent = file("par.dbf");
  db::createTable(parent, {{"KOD", 'N', 3, 0}});
  ASSERT_TRUE(db::use(parent, "par"));
  auto& p = db::area();
  for (int k : {3, 1, 2, 3}) {
    ASSERT_TRUE(p.append());
    p.put("KOD", rt::Value(k));
  }
  p.setRelation(c, "KOD");
  EXPECT_EQ(p.relationText(1), "KOD");
  p.go(2);
  EXPECT_EQ(rt::trimRight(c.get("A").text()), "zzz");
  p.skip();
  EXPECT_EQ(rt::trimRight(c.get("A").text()), "aaa");
  // The child follows the parent through the build of a key over its field.
  p.createOrder(file("par0.ntx"), "PA", "test->a");
  std::vector<int> kody;
  for (p.goTop(); !p.eof(); p.skip()) kody.push_back(static_cast<int>(p.get("KOD").num()));
  EXPECT_EQ(kody, (std::vector<int>{2, 3, 3, 1}));
  EXPECT_TRUE(c.eof());  // the parent's blank record has no child
  p.clearRelations();
  p.setRelation(c, [&] { return rt::Value(p.get("KOD").num() + 1); }, "KOD+1");
  p.setOrder("");
  p.go(2);  // KOD 1: the child with K 2
  EXPECT_EQ(rt::trimRight(c.get("A").text()), "aaa");
  EXPECT_EQ(p.relationText(1), "KOD+1");
}

TEST_F(Indexes, AStringFilterAndAMissingStructuralIndex) {
  people("f.dbf", {"a", "b", "c", "d"});
  auto& a = db::area();
  a.createOrder("", "NAZ", "NAZWA");
  a.setFilter("NAZWA > \"b\"");
  EXPECT_EQ(walk(a), (V{3, 4}));
  a.clearFilter();
  db::closeAll();
  ASSERT_EQ(rt::fileErase(file("f.cdx")), 0);
  ASSERT_TRUE(db::use(file("f.dbf"), "f"));
  EXPECT_TRUE(db::area().tagNames().empty());
  EXPECT_EQ(db::area().recCount(), 4u);
  auto err = raised([&] { db::area().createOrder("", "ZLY", "NAZWA +"); });
  ASSERT_TRUE(err);
  err = raised([&] { db::area().createOrder("", "ZLY", "niema(NAZWA)"); });
  ASSERT_TRUE(err);
  EXPECT_TRUE(db::area().tagNames().empty());
}

TEST_F(Indexes, ABigPeerTableReadsEveryTagInOrder) {
  copyFixture("peer/big.dbf", dir);
  copyFixture("peer/big.cdx", dir);
  ASSERT_TRUE(db::use(file("big.dbf"), "big"));
  auto& a = db::area();
  EXPECT_EQ(a.recCount(), 30000u);
  ASSERT_TRUE(a.setOrder("KOD"));
  expectOrdered(a, "KOD");
  a.go(12345);
  const std::string kod = a.get("KOD").text();
  EXPECT_TRUE(a.seek(rt::Value(kod)));
  EXPECT_EQ(a.get("KOD").text(), kod);
  ASSERT_TRUE(a.setOrder("DNR"));
  std::string prev;
  int n = 0;
  for (a.goTop(); !a.eof(); a.skip(), ++n) {
    const std::string k = rt::dtos(a.get("DATA").date()) + rt::str(a.get("NR").num(), 8, 0);
    EXPECT_LE(prev, k);
    prev = k;
  }
  EXPECT_EQ(n, 30000);
  // Our appends keep the deep tags right.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(a.append());
    a.put("KOD", rt::Value("N" + std::to_string(i)));
    a.put("NR", rt::Value(i));
    a.put("DATA", rt::Value(rt::Date::fromYmd(2001, 1, 1)));
  }
  ASSERT_TRUE(a.setOrder("KOD"));
  expectOrdered(a, "KOD");
  EXPECT_TRUE(a.seek(rt::Value("N42")));
}

TEST_F(Indexes, ADamagedIndexFileIsARuntimeErrorNamingIt) {
  for (const char* f : {"peer/small.dbf", "peer/small.fpt", "peer/small.cdx"}) copyFixture(f, dir);
  std::string bytes;
  ASSERT_TRUE(rt::readWholeFile(file("small.cdx"), bytes));
  ASSERT_TRUE(rt::writeWholeFile(file("small.cdx"), bytes.substr(0, 700)));
  auto err = raised([&] { db::use(file("small.dbf"), "small"); });
  ASSERT_TRUE(err);
  EXPECT_NE(err->filename.find("small.cdx"), std::string::npos);
  EXPECT_EQ(db::find("small"), nullptr);
  // Pages of garbage behind a good directory: every walk fails cleanly or reads what it can.
  std::string broken = bytes;
  for (std::size_t i = 2048; i < broken.size(); ++i) broken[i] = static_cast<char>(0xA5);
  ASSERT_TRUE(rt::writeWholeFile(file("small.cdx"), broken));
  int errors = 0;
  err = raised([&] { db::use(file("small.dbf"), "small"); });
  if (err) {
    ++errors;
  } else {
    auto& a = db::area();
    for (const auto& tag : a.tagNames()) {
      a.setOrder(tag);
      if (raised([&] { walk(a); })) ++errors;
    }
  }
  EXPECT_GT(errors, 0);
}

// Another engine keys "999999999999.9999" as 1e12 (it reads 15 digits); this
// one reads the double nearest the text. That entry stands for its record:
// seeks find it, a walk goes on from it after go() or a change, and a change
// of the key replaces it instead of leaving a second entry for the record.
TEST_F(Indexes, ANumberKeyedFromItsFirst15DigitsStandsForItsRecord) {
  // The texts agree with 1e12 from below and from above.
  const std::string path = fifteenDigits(" 999999999999.9999", "1000000000000.0004");
  ASSERT_TRUE(db::use(path, "n"));
  auto& a = db::area();
  ASSERT_TRUE(a.setOrder("KWOTA"));
  EXPECT_EQ(walk(a), (V{1, 2, 3, 4, 5}));
  EXPECT_EQ(walkBack(a), (V{5, 4, 3, 2, 1}));
  EXPECT_TRUE(a.seek(rt::Value(1e12)));
  EXPECT_EQ(a.recNo(), 2u);
  EXPECT_TRUE(a.seek(rt::Value(1e12), false, true));
  EXPECT_EQ(a.recNo(), 4u);
  // Before: from record 2 a step on came back to record 2, from 4 a step back to 4.
  for (std::uint32_t r = 1; r <= 5; ++r) {
    SCOPED_TRACE(r);
    a.go(r);
    a.skip(1);
    EXPECT_EQ(a.recNo(), r + 1);
    a.go(r);
    a.put("NR", rt::Value(static_cast<double>(r + 10)));  // a change of another field, then a step back
    a.skip(-1);
    if (r == 1) EXPECT_TRUE(a.bof());
    else EXPECT_EQ(a.recNo(), r - 1);
  }
  // Before: the old entries stayed beside the new ones (a record met twice).
  a.go(2);
  a.put("KWOTA", rt::Value(3.0));
  a.go(4);
  a.put("KWOTA", rt::Value(2.0));
  a.commit();
  EXPECT_EQ(walk(a), (V{1, 4, 2, 3, 5}));
  EXPECT_EQ(walkBack(a), (V{5, 3, 2, 4, 1}));
  EXPECT_TRUE(a.seek(rt::Value(1e12)));
  EXPECT_EQ(a.recNo(), 3u);
  EXPECT_TRUE(a.seek(rt::Value(1e12), false, true));
  EXPECT_EQ(a.recNo(), 3u);
  db::closeAll();
  int err = 0;
  auto f = rt::openFile(file("n.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
  ASSERT_TRUE(f);
  const auto check = db::cdx::detail::checkIndex(*f, {db::cdx::KeyType::Numeric}, 5);
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_EQ(check.tags.at(0).keys, 5u);
}

// Only digits past the 15th may differ: a key that differs before is damage,
// in exclusive and in shared use.
TEST_F(Indexes, ASeekFindsARecordWhoseNumberDiffersFromItsKeyOnlyPast15Digits) {
  struct Case {
    const char* two;  // record 2's text; its key is 1e12
    bool stands;
  } cases[] = {
      {" 999999999999.9999", true},  {" 999999999999.9996", true},  {"1000000000000.0010", true},
      {"1000000000000.0049", true},  {" 999999999999.9990", false}, {" 999999999999.9940", false},
      {"1000000000000.0100", false}, {"1000000000000.0060", false}, {" 999999999990.0000", false},
  };
  for (const Case& c : cases) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.two) + (shared ? ", shared" : ""));
      const std::string path = fifteenDigits(c.two, "1000000000000.0000");
      ASSERT_TRUE(db::use(path, "n", shared));
      auto& a = db::area();
      ASSERT_TRUE(a.setOrder("KWOTA"));
      bool found = false;
      auto err = raised([&] { found = a.seek(rt::Value(1e12)); });
      if (c.stands) {
        EXPECT_FALSE(err) << err->description;
        EXPECT_TRUE(found);
        EXPECT_EQ(a.recNo(), 2u);
      } else {
        ASSERT_TRUE(err);
        EXPECT_EQ(err->genCode, rt::kErrCorruption);
        EXPECT_NE(err->description.find("whose key is another"), std::string::npos) << err->description;
        EXPECT_NE(err->description.find("n.cdx"), std::string::npos) << err->description;
        EXPECT_NE(err->description.find("n.dbf"), std::string::npos) << err->description;
      }
      db::closeAll();
    }
  }
}

TEST_F(Indexes, ADeepTagWeBuildStaysOrderedThroughChanges) {
  const std::string path = file("deep.dbf");
  db::createTable(path, {{"NAZWA", 'C', 12, 0}, {"NR", 'N', 6, 1}, {"DATA", 'D', 8, 0}});
  ASSERT_TRUE(db::use(path, "deep"));
  auto& a = db::area();
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(a.append());
    a.put("NAZWA", rt::Value("K" + std::to_string((i * 7919) % 5000)));  // four of each key
  }
  a.createOrder("", "NAZ", "NAZWA");
  for (int i = 1; i <= 20000; i += 37) {
    a.go(static_cast<std::uint32_t>(i));
    a.put("NAZWA", rt::Value("Z" + std::to_string(i)));
  }
  for (int i = 5; i <= 20000; i += 101) {
    a.go(static_cast<std::uint32_t>(i));
    a.deleteRecord();
  }
  a.commit();
  expectOrdered(a, "NAZWA");
  ASSERT_TRUE(a.seek(rt::Value("K4999"), false, true));
  const std::uint32_t last = a.recNo();
  ASSERT_TRUE(a.seek(rt::Value("K4999"), false, false));
  EXPECT_LT(a.recNo(), last);
  a.skip();
  int same = 1;
  for (; !a.eof() && rt::trimRight(a.get("NAZWA").text()) == "K4999"; a.skip()) ++same;
  EXPECT_GE(same, 2);
  EXPECT_TRUE(a.seek(rt::Value("Z19981")));
  EXPECT_EQ(a.recNo(), 19981u);
}

}  // namespace
