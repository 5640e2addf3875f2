// The compound index: fixture files written by other programs read exactly,
// trees we write stay sound through builds, inserts and removals, seeks,
// damaged files, and two handles sharing one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/text.h"
#include "platform/table/cdx.h"
#include "platform/table/index/cdx_check.h"
#include "platform/table/index/cdx_sort.h"
#include "testsupport/testsupport.h"

using namespace db;
using namespace db::cdx;
using testing_support::TempDir;
using testing_support::copyFixture;
using testing_support::fixturePath;

namespace {

// A failed open is recorded as a test failure but doesn't stop the caller, which then gets a null
// pointer. Callers that go on to use the handle therefore need an ASSERT_TRUE of their own.
// Fixtures are opened with FileAccess::Read, so a test can't change them.
std::unique_ptr<rt::OsFile> openShared(const std::string& path, rt::FileAccess a = rt::FileAccess::ReadWrite) {
  int err = 0;
  auto f = rt::openFile(path, a, rt::FileSharing::Shared, &err);
  EXPECT_TRUE(f) << path << " error " << err;
  return f;
}

// The result of createFile is not kept: it is gone when the EXPECT_TRUE statement ends, so nothing
// of the exclusive creation is still held when openShared opens the same path. With the two steps
// in one expression, the shared open could be refused.
std::unique_ptr<IndexFile> newIndex(const std::string& path) {
  int err = 0;
  EXPECT_TRUE(rt::createFile(path, rt::FileSharing::Exclusive, &err)) << path << " error " << err;
  // Shared, so a test can look at the file beside it.
  return IndexFile::create(openShared(path));
}

std::string hex(std::string_view s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  // The loop variable is unsigned because a plain char may be signed: byte C0 would then be
  // negative, and c >> 4 would index before the start of the digits. As unsigned it gives 12 and
  // 0, so "C0".
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Takes two digits at a time. The bound i + 1 < h.size() drops an odd last digit, so "BFF" gives
// the single byte BF. A pair that doesn't start with a hex digit makes std::stoi throw.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

// Each step passes the last entry back as a plain key and record, with no Walk carried along, so
// the index has to find its place from those values every time.
std::vector<Entry> walk(IndexFile& ix, int tag) {
  std::vector<Entry> out;
  for (auto e = ix.first(tag); e; e = ix.next(tag, *e)) {
    out.push_back(*e);
    // Ends the loop when the links of a damaged tree lead round in a circle, as they could in the
    // tests that break pages. A sound fixture is far smaller than this limit.
    if (out.size() > 10'000'000) break;
  }
  return out;
}

std::vector<Entry> walkBack(IndexFile& ix, int tag) {
  std::vector<Entry> out;
  for (auto e = ix.last(tag); e; e = ix.prev(tag, *e)) out.push_back(*e);
  return out;
}

// A missing file gives an empty string and no failure, so callers check the size, or the number of
// tags read, before they index into the result. Binary mode keeps the bytes as they are on disk,
// which the offsets used in the tests depend on.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keys from a vector, record numbers from 1.
class VectorKeys : public KeySource {
 public:
  explicit VectorKeys(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::uint32_t recordCount() override { return static_cast<std::uint32_t>(keys_.size()); }
  // recno must lie between 1 and recordCount(). The vector counts from 0, so record 1 is keys_[0],
  // and record 0 would wrap round to an index far past the end.
  bool key(std::uint32_t recno, std::string& out) override {
    out = keys_[recno - 1];
    return true;
  }

 private:
  std::vector<std::string> keys_;
};

// One type per tag, in the order tags() lists them, which is also the order of the lists that
// other tests write out by hand for expectSound.
std::vector<KeyType> typesOf(IndexFile& ix) {
  std::vector<KeyType> t;
  for (auto& i : ix.tags()) t.push_back(i.type);
  return t;
}

// Reads the file through a handle of its own, so it sees just what has reached the file: a test
// that has written must flush its index first. Each problem becomes a separate failure. The
// ASSERT_TRUE leaves this function, not the test that called it.
void expectSound(const std::string& path, const std::vector<KeyType>& types) {
  auto f = openShared(path, rt::FileAccess::Read);
  ASSERT_TRUE(f) << path;
  auto r = detail::checkIndex(*f, types);
  for (auto& p : r.problems) ADD_FAILURE() << p;
}

// The dump of the peer engine: each tag's records in order with their keys.
struct DumpTag {
  std::string name, expr;
  bool descending = false;
  std::vector<std::pair<std::uint32_t, std::string>> keys;  // record, key text
};

std::vector<DumpTag> readDump() {
  std::istringstream in(readAll(fixturePath("peer/small.dump")));
  std::vector<DumpTag> tags;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TAG ", 0) == 0) {
      DumpTag t;
      // Reading the name stops at the blank after it, so rest starts with that blank. For "TAG
      // KWOTA kwota desc=N", rest is " kwota desc=N" and d is 6: substr(1, 5) gives "kwota", and
      // the character at 12 is the flag N. The expression may hold blanks itself, which is why it
      // is cut at " desc=" and not read as a word.
      std::istringstream l(line.substr(4));
      l >> t.name;
      std::string rest;
      std::getline(l, rest);
      auto d = rest.find(" desc=");
      t.expr = rest.substr(1, d - 1);
      t.descending = rest.substr(d + 6, 1) == "Y";
      tags.push_back(t);
    } else if (line.rfind("K ", 0) == 0 && !tags.empty()) {
      // A key line belongs to the last TAG line read; one that came before any tag is passed over.
      // The record number is decimal and the key text is in hex, so blanks inside a key survive
      // the reading by words.
      std::istringstream l(line.substr(2));
      std::uint32_t rec;
      std::string h;
      l >> rec >> h;
      tags.back().keys.emplace_back(rec, unhex(h));
    }
  }
  return tags;
}

// Turns the text form of a key in the dump into the bytes the index stores. Character text goes
// through as it stands, with no padding, so the dump has to hold such keys at their full length.
std::string encodedKey(KeyType type, const std::string& text) {
  if (type == KeyType::Numeric) return numberKey(rt::val(text));
  if (type == KeyType::Date) return dateKey(rt::stod(text));
  return text;
}

}  // namespace

TEST(CdxKeys, NumbersAndDatesSortAsBytes) {
  // A number that isn't negative has its sign bit flipped: 1 is 3FF0000000000000 as a double and
  // becomes BFF0000000000000. A negative one has all its bits turned: -1 is BFF0000000000000 and
  // becomes 400FFFFFFFFFFFFF, below zero and in the right order among negatives. -0.0 must give
  // the key of 0, or one value would stand under two keys.
  struct Case {
    double n;
    const char* hex;
  } cases[] = {{0, "8000000000000000"}, {-0.0, "8000000000000000"}, {1, "BFF0000000000000"},
               {-1, "400FFFFFFFFFFFFF"}, {100.5, "C059200000000000"}};
  for (auto& c : cases) EXPECT_EQ(hex(numberKey(c.n)), c.hex) << c.n;
  // A date is keyed as the number of its Julian day: 1 January 2000 is day 2451545, the double
  // 4142B42C80000000, and the flipped sign bit makes the first byte C1.
  EXPECT_EQ(hex(dateKey(rt::Date::fromYmd(2000, 1, 1))), "C142B42C80000000");
  std::vector<double> ns{-1e9, -2.5, -1, -0.001, 0, 0.001, 1, 2.5, 1e9};
  for (std::size_t i = 1; i < ns.size(); ++i)
    EXPECT_LT(compareKeys(KeyType::Numeric, numberKey(ns[i - 1]), numberKey(ns[i])), 0) << ns[i];
  EXPECT_EQ(charKey("AB", 4), "AB  ");
  EXPECT_EQ(charKey("ABCDEF", 4), "ABCD");
}

// Number keys agree when the numbers differ only past their 15th significant
// digit, as another engine's reading of 15 digits and ours of the nearest
// double make them differ.
TEST(CdxKeys, NumbersAgreeWhenTheyDifferOnlyPast15Digits) {
  // At 1e12 the 15th digit is worth 0.01, so 1000000000000.0049 rounds back to 1e12 and .006 goes
  // up to .01. Just below 1e12 there is one digit fewer before the point, and the 15th is worth
  // 0.001: 999999999999.9999 rounds up to 1e12, while 999999999999.999 has exactly 15 digits and
  // stays apart.
  struct Case {
    double a, b;
    bool agree;
  } cases[] = {
      {1e12, 999999999999.9999, true},
      {1e12, 1000000000000.0049, true},
      {1e12, 1000000000000.006, false},
      {1e12, 999999999999.999, false},       // 15 nines: the 15th digit differs
      {-1e12, -999999999999.9999, true},
      {1e12, -1e12, false},
      {1, 1.000000000000001, true},
      {1, 0.999999999999999, false},         // a 15-digit number next to 1
      {0.999999999999999, 0.9999999999999994, true},
      {123456789012345, 123456789012346, false},
      {1234567890123456, 1234567890123457, true},
      {1e-5, 1.000000000000001e-5, true},
      {1e-5, 1.00000000000001e-5, false},
      {0, 1e-300, false},
      {0, 0, true},
      {2.5, 2.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rt::numberText(c.a) + " " + rt::numberText(c.b));
    // Asked both ways round, since the two numbers can lie on either side of a power of ten, where
    // the worth of the 15th digit changes. The answer must not depend on which key comes first.
    EXPECT_EQ(numberKeysAgree(numberKey(c.a), numberKey(c.b)), c.agree);
    EXPECT_EQ(numberKeysAgree(numberKey(c.b), numberKey(c.a)), c.agree);
    // The key loses nothing of the double: turning it back must give exactly the same number, with
    // no tolerance.
    EXPECT_EQ(keyNumber(numberKey(c.a)), c.a);
  }
}

TEST(CdxFixtures, PeerSmallEveryTagInTheEngineOrder) {
  auto file = openShared(fixturePath("peer/small.cdx"), rt::FileAccess::Read);
  ASSERT_TRUE(file) << fixturePath("peer/small.cdx");
  auto ix = IndexFile::open(std::move(file));
  auto dump = readDump();
  ASSERT_EQ(dump.size(), 5u);
  // Names just the tags that aren't character ones; a name not found here counts as
  // KeyType::Character below.
  std::map<std::string, KeyType> types{{"KWOTA", KeyType::Numeric}, {"DATA", KeyType::Date}};
  for (auto& d : dump) {
    int tag = ix->findTag(rt::lower(d.name));
    ASSERT_GE(tag, 0) << d.name;
    TagInfo info = ix->tags()[static_cast<std::size_t>(tag)];
    EXPECT_EQ(info.keyExpr, d.expr);
    EXPECT_EQ(info.descending, d.descending) << d.name;
    KeyType type = types.count(d.name) ? types[d.name] : KeyType::Character;
    // The guess from the keys alone already gets the type right.
    EXPECT_EQ(info.type == KeyType::Character, type == KeyType::Character) << d.name;
    // A date key is the key of a day number, so its bytes can't be told from those of a number.
    // That is why the guess is compared only as character or not, and why the exact type is set
    // here before the keys are walked and compared.
    ix->setKeyType(tag, type);
    auto got = walk(*ix, tag);
    ASSERT_EQ(got.size(), d.keys.size()) << d.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].recno, d.keys[i].first) << d.name << " #" << i;
      std::string want = d.keys[i].second;
      // A blank date has a key of its own, that of an empty rt::Date, so blank text is keyed
      // directly and is not handed to rt::stod.
      if (type == KeyType::Date && rt::isBlank(want)) want = dateKey(rt::Date{});
      else want = encodedKey(type, want);
      EXPECT_EQ(hex(got[i].key), hex(want)) << d.name << " #" << i;
    }
    // The backward walk must be the exact reverse of the forward one, also among equal keys, where
    // the record numbers alone show a wrong order.
    auto back = walkBack(*ix, tag);
    std::reverse(back.begin(), back.end());
    ASSERT_EQ(back.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(back[i].recno, got[i].recno);
    // Every key seeks to its first record.
    for (auto& [rec, text] : d.keys) {
      std::string k = type == KeyType::Character ? text : got[0].key;
      // Number and date tags leave the loop at their first key, so the seeks below run for
      // character tags. got[0] exists here: the sizes matched, and d.keys holds at least the key
      // of this pass.
      if (type != KeyType::Character) break;
      auto r = ix->seek(tag, k, false);
      ASSERT_TRUE(r.exact && r.entry) << d.name;
      EXPECT_EQ(r.entry->key, k);
    }
  }
  expectSound(fixturePath("peer/small.cdx"), typesOf(*ix));
}

TEST(CdxFixtures, PeerBigSeveralLevelsPointAtTheRightRecords) {
  std::string dbf = readAll(fixturePath("peer/big.dbf"));
  ASSERT_GT(dbf.size(), 32u);
  // The table header stores its numbers low byte first. The casts to unsigned char keep a byte of
  // 80 or more from spreading its sign over the high bits. The record count is put together from
  // two such halves: 30000 is 7530 in hex in the lower one and 0 in the upper.
  auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(dbf[at]) | (static_cast<unsigned char>(dbf[at + 1]) << 8); };
  std::size_t headerLen = u16(8), recLen = u16(10);
  std::uint32_t count = static_cast<std::uint32_t>(u16(4) | (u16(6) << 16));
  ASSERT_EQ(count, 30000u);
  // Record numbers start at 1, so record 1 begins right at headerLen. Byte 0 of a record is its
  // deletion mark, which is why the first field is read at offset 1.
  auto field = [&](std::uint32_t rec, std::size_t off, std::size_t len) {
    return dbf.substr(headerLen + (rec - 1) * recLen + off, len);
  };
  auto file = openShared(fixturePath("peer/big.cdx"), rt::FileAccess::Read);
  ASSERT_TRUE(file) << fixturePath("peer/big.cdx");
  auto ix = IndexFile::open(std::move(file));
  int kod = ix->findTag("kod"), dnr = ix->findTag("DNR");
  ASSERT_GE(kod, 0);
  ASSERT_GE(dnr, 0);
  auto k = walk(*ix, kod);
  auto d = walk(*ix, dnr);
  ASSERT_EQ(k.size(), count);
  ASSERT_EQ(d.size(), count);
  // The right number of entries is not enough: one record listed twice would hide another left
  // out. Together with the matching size, a set of the same size shows that each record stands in
  // the tag exactly once.
  std::set<std::uint32_t> recs;
  for (auto& e : k) {
    EXPECT_EQ(e.key, field(e.recno, 1, 10));
    recs.insert(e.recno);
  }
  EXPECT_EQ(recs.size(), count);
  // This tag's key joins two fields in the opposite order to the record: the 8 bytes at 19 come
  // first, then the 8 bytes at 11.
  for (auto& e : d) EXPECT_EQ(e.key, field(e.recno, 19, 8) + field(e.recno, 11, 8));
  auto f = openShared(fixturePath("peer/big.cdx"), rt::FileAccess::Read);
  ASSERT_TRUE(f) << fixturePath("peer/big.cdx");
  auto check = detail::checkIndex(*f);
  EXPECT_TRUE(check.problems.empty());
  ASSERT_EQ(check.tags.size(), 2u);
  EXPECT_GE(check.tags[0].levels, 2);
  // Seeks on keys from the middle, partial and exact.
  for (std::size_t i = 0; i < k.size(); i += 997) {
    auto r = ix->seek(kod, k[i].key, false);
    ASSERT_TRUE(r.exact);
    EXPECT_EQ(r.entry->key, k[i].key);
    // Seeks with the first 8 of the key's 16 bytes. exact is true when the entry found begins with
    // the value sought, so the record found may differ from d[i] and just those 8 bytes are
    // compared.
    auto p = ix->seek(dnr, d[i].key.substr(0, 8), false);
    ASSERT_TRUE(p.exact);
    EXPECT_EQ(p.entry->key.substr(0, 8), d[i].key.substr(0, 8));
  }
}

TEST(CdxFixtures, ForeignFoxproFilesReadWhole) {
  struct Case {
    const char* cdx;
    const char* dbf;
  } cases[] = {{"foxpro/calls.CDX", "foxpro/calls.dbf"},
               {"foxpro/contacts.CDX", "foxpro/contacts.dbf"},
               {"foxpro/setup.CDX", "foxpro/setup.dbf"},
               {"foxpro/types.CDX", "foxpro/types.dbf"}};
  for (auto& c : cases) {
    std::string dbf = readAll(fixturePath(c.dbf));
    ASSERT_GT(dbf.size(), 32u) << fixturePath(c.dbf);
    // Takes the two low bytes of the record count, which is enough for tables of fewer than 65536
    // records. Each tag must then give one entry per record, so these fixtures can't have a tag
    // that leaves records out.
    std::uint32_t count = static_cast<unsigned char>(dbf[4]) | (static_cast<unsigned char>(dbf[5]) << 8);
    auto file = openShared(fixturePath(c.cdx), rt::FileAccess::Read);
    ASSERT_TRUE(file) << fixturePath(c.cdx);
    auto ix = IndexFile::open(std::move(file));
    auto tags = ix->tags();
    ASSERT_FALSE(tags.empty()) << c.cdx;
    for (std::size_t t = 0; t < tags.size(); ++t) {
      auto entries = walk(*ix, static_cast<int>(t));
      EXPECT_EQ(entries.size(), count) << c.cdx << " " << tags[t].name;
      // Integer keys: big-endian with the sign flipped.
      if (tags[t].keyLen == 4) {
        // No setKeyType was called, so this checks the type the index worked out by itself when it
        // opened the file.
        EXPECT_EQ(tags[t].type, KeyType::Numeric) << c.cdx;
      }
    }
    expectSound(fixturePath(c.cdx), typesOf(*ix));
  }
}

// --- trees we write ----------------------------------------------------------

namespace {

// Makes 1000 different keys at most: name(i) and name(i + 1000) are equal, because 1000 is a
// multiple of 8 and the digits repeat too. Larger ranges of i therefore give many equal keys,
// which the record number has to order. For i = 3 the word is ZIELINSKI and 3 * 7919 % 1000 is
// 757. The product fits an int up to i = 271181.
std::string name(int i) {
  static const char* words[] = {"KOWAL", "NOWAK", "ADAM", "ZIELINSKI", "LIS", "BAK", "MAK", "KOT"};
  return charKey(std::string(words[i % 8]) + std::to_string(i * 7919 % 1000), 20);
}

// For ascending tags in machine order only. A multimap keeps equal keys in the order they were put
// in, while the tree orders them by record number, so the pairs are sorted before the comparison.
// A failed ASSERT ends this function, and the test that called it goes on.
void expectSameAsModel(IndexFile& ix, int tag, const std::multimap<std::string, std::uint32_t>& model,
                       const std::string& what) {
  std::vector<std::pair<std::string, std::uint32_t>> want(model.begin(), model.end());
  std::sort(want.begin(), want.end());  // machine order here: key, then record
  auto got = walk(ix, tag);
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].key, want[i].first) << what << " #" << i;
    ASSERT_EQ(got[i].recno, want[i].second) << what << " #" << i;
  }
}

}  // namespace

TEST(CdxWrite, BuildInsertRemoveKeepTheTreeSoundOverSplits) {
  TempDir dir;
  std::string path = dir.file("t.cdx");
  std::multimap<std::string, std::uint32_t> model;
  std::vector<std::string> keys;
  for (int i = 0; i < 6000; ++i) keys.push_back(name(i));
  for (std::size_t i = 0; i < keys.size(); ++i) model.emplace(keys[i], static_cast<std::uint32_t>(i + 1));
  {
    auto ix = newIndex(path);
    VectorKeys src(keys);
    TagInfo info{"name", "NAME", "", false, false, KeyType::Character, 20};
    int tag = ix->buildTag(info, src);
    EXPECT_EQ(tag, 0);
    expectSameAsModel(*ix, tag, model, "after build");
    // The fixed seed gives the same inserts and removals on each run, so a failure can be
    // repeated.
    std::mt19937 rnd(7);
    std::uint32_t next = static_cast<std::uint32_t>(keys.size()) + 1;
    for (int round = 0; round < 4; ++round) {
      // Each round adds 3000 entries and removes 2500, so the tree grows from 6000 to 8000 entries
      // over four rounds while pages both split and lose keys. The names repeat, so many inserts
      // land inside long stretches of one key.
      for (int i = 0; i < 3000; ++i) {
        std::string k = name(static_cast<int>(rnd() % 20000));
        ix->insert(tag, k, next);
        model.emplace(k, next++);
      }
      for (int i = 0; i < 2500 && !model.empty(); ++i) {
        // Picks an entry by its position. The tree's entry has to go before the model's, since
        // erase would leave the iterator, and the key read through it, invalid.
        auto it = model.begin();
        std::advance(it, static_cast<long>(rnd() % model.size()));
        ix->remove(tag, it->first, it->second);
        model.erase(it);
      }
      expectSameAsModel(*ix, tag, model, "round " + std::to_string(round));
    }
    ix->flush();
  }
  expectSound(path, {KeyType::Character});
  auto ix = IndexFile::open(openShared(path));
  expectSameAsModel(*ix, 0, model, "reopened");
  // Removing everything leaves an empty, sound tree that takes keys again.
  for (auto& [k, r] : model) ix->remove(0, k, r);
  EXPECT_FALSE(ix->first(0));
  ix->insert(0, name(1), 1);
  EXPECT_EQ(walk(*ix, 0).size(), 1u);
  ix->flush();
  ix.reset();
  expectSound(path, {KeyType::Character});
}

// Keys of 240 bytes fit two to a page: splits that leave one key behind on
// every page of a run of inserts build a tree as deep as a list. In
// ascending, descending and scattered order the tree stays about as shallow
// as two keys a page allow.
TEST(CdxWrite, LongKeysOneByOneKeepTheirNodesFull) {
  TempDir dir;
  for (const char* order : {"ascending", "descending", "scattered"}) {
    SCOPED_TRACE(order);
    const std::string path = dir.file((std::string(order) + ".cdx").c_str());
    std::uint64_t nodes = 0, singles = 0;
    int levels = 0;
    {
      auto ix = newIndex(path);
      // Builds the tag from no records, so the tree starts empty and its shape comes from the
      // single inserts below, not from the build.
      VectorKeys none({});
      int tag = ix->buildTag({"LONG", "LONG", "", false, false, KeyType::Character, 240}, none);
      std::mt19937 rnd(11);
      for (int i = 0; i < 2000; ++i) {
        const int n = order[0] == 'a' ? i : order[0] == 'd' ? 2000 - i : static_cast<int>(rnd() % 100000);
        std::string k(240, ' ');
        // The filler changes with both n and j, so neighbouring keys soon differ and don't end in
        // blanks. Keys with long shared starts or blank tails would pack tighter, and more than
        // two would fit a page.
        for (int j = 0; j < 240; ++j) k[static_cast<std::size_t>(j)] = static_cast<char>('A' + (n * 7 + j * (n % 13 + 1)) % 26);
        // Six digits with leading zeros make byte order the same as number order; n stays below
        // 100000, so it fits. snprintf also writes its closing zero byte at k[6], which the next
        // line replaces with a letter.
        std::snprintf(k.data(), 7, "%06d", n);
        k[6] = 'x';
        // rt::trapped hands a raised error back as a value, so the failure can name the key that
        // caused it.
        auto err = rt::trapped([&] { ix->insert(tag, k, static_cast<std::uint32_t>(i + 1)); });
        ASSERT_FALSE(err) << "key " << i << ": " << err->description;
      }
      EXPECT_EQ(walk(*ix, tag).size(), 2000u);
      ix->flush();
    }
    auto f = openShared(path, rt::FileAccess::Read);
    auto r = detail::checkIndex(*f, {KeyType::Character});
    for (auto& p : r.problems) ADD_FAILURE() << p;
    ASSERT_EQ(r.tags.size(), 1u);
    nodes = r.tags[0].nodes;
    singles = r.tags[0].singleNodes;
    levels = r.tags[0].levels;
    // Two entries a node: one is half full. Runs in order fill their nodes;
    // scattered keys leave some of one, as any tree of such nodes does.
    const bool inOrder = order[0] != 's';
    // With two entries a node, 2000 keys need 1000 leaves, and halving 1000 down to one root gives
    // 11 levels; ordered inserts may use one more. In the next check at most a quarter of the
    // nodes may hold a single key for ordered inserts, and half for scattered ones.
    EXPECT_LE(levels, inOrder ? 12 : 16) << nodes << " nodes, " << singles << " of one key";
    EXPECT_LE(singles * (inOrder ? 4 : 2), nodes) << levels << " levels, " << nodes << " nodes";
  }
}

TEST(CdxWrite, DescendingNumericDateAndUniqueTags) {
  TempDir dir;
  std::string path = dir.file("t.cdx");
  auto ix = newIndex(path);
  // In the tree these stand as -3 (record 2), -3 (5), 0 (4), 5 (1), 7 (6), 12.5 (3). The
  // descending tag reads that row from its end.
  std::vector<double> nums{5, -3, 12.5, 0, -3, 7};
  std::vector<std::string> keys;
  for (double n : nums) keys.push_back(numberKey(n));
  VectorKeys src(keys);
  int down = ix->buildTag({"KWOTA", "kwota", "", true, false, KeyType::Numeric, 8}, src);
  // A unique tag keeps one entry for each key: -3 occurs twice among the six records, so five
  // entries remain.
  int uniq = ix->buildTag({"UNI", "kwota", "", false, true, KeyType::Numeric, 8}, src);
  std::vector<std::uint32_t> order;
  for (auto& e : walk(*ix, down)) order.push_back(e.recno);
  // Greatest first; equal keys in the reverse of record order, as the tree read backwards.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 6, 1, 4, 5, 2}));
  EXPECT_EQ(walk(*ix, uniq).size(), 5u);
  ix->insert(uniq, numberKey(5), 99);  // a key already there stays with its first record
  EXPECT_EQ(walk(*ix, uniq).size(), 5u);

  std::vector<std::string> dates;
  for (int d : {3, 1, 2}) dates.push_back(dateKey(rt::Date::fromYmd(2024, 5, d)));
  VectorKeys dsrc(dates);
  int dt = ix->buildTag({"DATA", "data", "", false, false, KeyType::Date, 8}, dsrc);
  order.clear();
  for (auto& e : walk(*ix, dt)) order.push_back(e.recno);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 3, 1}));
  ix->flush();
  auto tags = ix->tags();
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_TRUE(tags[0].descending);
  EXPECT_TRUE(tags[1].unique);
  ix.reset();
  expectSound(path, {KeyType::Numeric, KeyType::Numeric, KeyType::Date});
  // Reopened, the types come back from the keys and the order holds.
  auto again = IndexFile::open(openShared(path));
  EXPECT_EQ(again->tags()[0].type, KeyType::Numeric);
  order.clear();
  for (auto& e : walk(*again, 0)) order.push_back(e.recno);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 6, 1, 4, 5, 2}));
}

TEST(CdxWrite, SeekExactSoftPartialAndLast) {
  TempDir dir;
  auto ix = newIndex(dir.file("s.cdx"));
  std::vector<std::string> keys{"ABC", "ABD", "ABC", "B  ", "ABE", "C  "};
  VectorKeys src(keys);
  int up = ix->buildTag({"UP", "k", "", false, false, KeyType::Character, 3}, src);
  int down = ix->buildTag({"DOWN", "k", "", true, false, KeyType::Character, 3}, src);
  // The ascending tree is ABC 1, ABC 3, ABD 2, ABE 5, B 4, C 6, and the descending tag reads it
  // backwards. "AB" matches the entries that begin with it: the first is record 1 going up and 5
  // going down, the last is 5 and 1. "ABCD" is longer than the key and is cut to "ABC", so it is
  // found. Without a match the entry is the next one in the tag's own direction: "ABZ" gives B
  // going up and ABE going down.
  struct Case {
    int tag;
    const char* key;
    bool last;
    bool exact;
    std::uint32_t recno;  // 0: end
  } cases[] = {
      {up, "ABC", false, true, 1},  {up, "ABC", true, true, 3},   {up, "AB", false, true, 1},
      {up, "AB", true, true, 5},    {up, "ABCD", false, true, 1}, {up, "ABA", false, false, 1},
      {up, "ABZ", false, false, 4}, {up, "D", false, false, 0},   {up, "", false, true, 1},
      {up, "BB", true, false, 6},   {down, "ABC", false, true, 3}, {down, "ABC", true, true, 1},
      {down, "AB", false, true, 5}, {down, "AB", true, true, 1},  {down, "ABZ", false, false, 5},
      {down, "A", false, true, 5},  {down, "0", false, false, 0}, {down, "D", false, false, 6},
  };
  for (auto& c : cases) {
    auto r = ix->seek(c.tag, c.key, c.last);
    std::string what = std::string(c.tag == up ? "up " : "down ") + c.key + (c.last ? " last" : "");
    EXPECT_EQ(r.exact, c.exact) << what;
    EXPECT_EQ(r.entry ? r.entry->recno : 0u, c.recno) << what;
  }
}

TEST(CdxWrite, CollationOrdersCharacterKeysAndTheDirectoryStaysMachine) {
  // A collation that puts 'B' before 'A' (and leaves everything else).
  rt::Weights w = rt::machineWeights();
  std::swap(w['A'], w['B']);
  // The collation is chosen before the index is built, because the build and the later inserts
  // must order keys by the same weights. The selection holds for the whole process, so the test
  // has to put it back at its end.
  rt::installCollation(77, w);
  ASSERT_TRUE(rt::selectCollation(77));
  TempDir dir;
  std::string path = dir.file("c.cdx");
  {
    auto ix = newIndex(path);
    VectorKeys src({"AA", "BA", "AB", "BB"});
    int t = ix->buildTag({"K", "k", "", false, false, KeyType::Character, 2}, src);
    std::vector<std::uint32_t> order;
    for (auto& e : walk(*ix, t)) order.push_back(e.recno);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 3, 1}));  // BB BA AB AA
    ix->insert(t, "BC", 5);
    // BC sorts after BB and BA here, since C still weighs more than either letter. The last key
    // that begins with B is therefore the one just inserted.
    auto r = ix->seek(t, "B", true);
    EXPECT_TRUE(r.exact);
    EXPECT_EQ(r.entry->recno, 5u);
    // The raw bytes are stored: a build and inserts agree on them.
    EXPECT_EQ(ix->first(t)->key, "BB");
    ix->flush();
  }
  expectSound(path, {KeyType::Character});
  // Goes back to collation 0, or tests that run later in this process would order their character
  // keys with B before A.
  rt::selectCollation(0);
}

TEST(CdxWrite, BuildsInRunsWhenKeysDoNotFitTheMemory) {
  TempDir dir;
  std::vector<std::string> keys;
  // 31 and 40000 share no factor, so i * 31 % 40000 takes each value once, in scattered order. The
  // names repeat every 1000, so each key occurs 40 times and equal keys end up in different runs,
  // where the merge must still order them by record number.
  for (int i = 0; i < 40000; ++i) keys.push_back(name(i * 31 % 40000));
  // The memory limit is one figure for the whole process, so the old value is kept and set again
  // further down.
  std::size_t saved = detail::sortMemory();
  detail::setSortMemory(64 * 1024);  // about 1,600 keys a run
  std::string path = dir.file("r.cdx");
  {
    auto ix = newIndex(path);
    VectorKeys src(keys);
    int t = ix->buildTag({"NAME", "name", "", false, false, KeyType::Character, 20}, src);
    std::multimap<std::string, std::uint32_t> model;
    for (std::size_t i = 0; i < keys.size(); ++i) model.emplace(keys[i], static_cast<std::uint32_t>(i + 1));
    expectSameAsModel(*ix, t, model, "runs");
    ix->flush();
  }
  // The same through a scratch file beside the index, which goes afterwards.
  {
    detail::setScratchFileRuns(true);
    std::string other = dir.file("r2.cdx");
    auto ix = newIndex(other);
    VectorKeys src(keys);
    int t = ix->buildTag({"NAME", "name", "", false, false, KeyType::Character, 20}, src);
    // Switched off as soon as the build is done, because the setting is process-wide too and needs
    // to hold just while the runs are written and merged.
    detail::setScratchFileRuns(false);
    EXPECT_EQ(walk(*ix, t).size(), keys.size());
    EXPECT_FALSE(rt::fileExists(other + "~"));
  }
  detail::setSortMemory(saved);
  // The run scratch space is cut off again.
  auto f = openShared(path, rt::FileAccess::Read);
  auto check = detail::checkIndex(*f);
  EXPECT_TRUE(check.problems.empty());
  EXPECT_LT(f->size(), 40000 * 40);
}

TEST(CdxWrite, RebuildsAndZapReuseTheirPages) {
  TempDir dir;
  std::string path = dir.file("z.cdx");
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back(name(i));
  auto ix = newIndex(path);
  VectorKeys src(keys);
  ix->buildTag({"A", "a", "", false, false, KeyType::Character, 20}, src);
  ix->buildTag({"B", "b", "", true, false, KeyType::Character, 20}, src);
  ix->flush();
  // Taken after the flush, so it is the size with both trees on disk. Three rebuilds and one
  // replacement follow, and the file may grow by no more than eight pages of 512 bytes: the pages
  // of a replaced tree must be used again.
  std::int64_t size = openShared(path, rt::FileAccess::Read)->size();
  for (int i = 0; i < 3; ++i) ix->rebuildTag(0, src);
  ix->buildTag({"a", "a", "", false, false, KeyType::Character, 20}, src);  // replaces A in place
  ix->flush();
  EXPECT_LE(openShared(path, rt::FileAccess::Read)->size(), size + 8 * 512);
  ASSERT_EQ(ix->tags().size(), 2u);
  EXPECT_EQ(ix->tags()[0].name, "A");
  ix->clearTags();
  EXPECT_FALSE(ix->first(0));
  EXPECT_FALSE(ix->first(1));
  // clearTags takes away the keys and keeps the tags, so tag 1 must accept a new key straight
  // away.
  ix->insert(1, name(3), 3);
  EXPECT_EQ(walk(*ix, 1).size(), 1u);
  ix->flush();
  expectSound(path, {});
}

// --- damaged files -----------------------------------------------------------

TEST(CdxDamage, BrokenPagesRaiseErrorsNamingTheFile) {
  TempDir dir;
  std::string good = readAll(fixturePath("peer/big.cdx"));
  ASSERT_GT(good.size(), 0x800u) << fixturePath("peer/big.cdx");
  auto put32 = [](std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  // The first four bytes of the tag header at 0x600 hold the offset of the tree's root, low byte
  // first. The cases below use it to reach into the root page.
  std::uint32_t kodRoot = 0;
  for (int i = 0; i < 4; ++i) kodRoot |= std::uint32_t(static_cast<unsigned char>(good[0x600 + static_cast<std::size_t>(i)])) << (8 * i);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated", [](std::string& s) { s.resize(700); }},
      {"root outside", [&](std::string& s) { put32(s, 0x600, 0x7FFFFE00); }},
      {"directory root outside", [&](std::string& s) { put32(s, 0, 0x10000000); }},
      {"key count too big", [&](std::string& s) { s[kodRoot + 2] = '\x7F'; s[kodRoot + 3] = '\x00'; }},
      {"child is itself", [&](std::string& s) {
         // The first entry of the interior root points back at the root.
         std::size_t at = kodRoot + 12 + 10 + 4;
         // An interior entry is the key (10 bytes here), the record number (4) and the child's
         // offset (4), after a page head of 12 bytes, so the child of the first entry stands 26
         // bytes into the page. Unlike the header fields that put32 writes, it is stored high byte
         // first, hence the shift 24 - 8 * i.
         for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>(kodRoot >> (24 - 8 * i));
       }},
      {"key length zero", [&](std::string& s) { s[0x600 + 12] = 0; s[0x600 + 13] = 0; }},
      {"not compact", [&](std::string& s) { s[14] = 0; }},
  };
  for (auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    std::string path = dir.file(std::string("d") + std::to_string(&c - cases) + ".cdx");
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before it is opened again below.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Some of the damage shows when the file is opened and some not until a page is read, so the
    // open, the walk and the seek all run inside one trap. If the tag is not found the function
    // returns without an error, and the ASSERT_TRUE below fails the case.
    auto err = rt::trapped([&] {
      auto ix = IndexFile::open(openShared(path, rt::FileAccess::Read));
      int t = ix->findTag("KOD");
      if (t < 0) return;
      walk(*ix, t);
      ix->seek(t, "X", false);
    });
    ASSERT_TRUE(err) << c.what;
    // Looks for the bare file name in the message. In a path without a backslash, rfind gives
    // npos, npos + 1 wraps to 0, and the whole path is looked for.
    EXPECT_NE(err->description.find(path.substr(path.rfind('\\') + 1)), std::string::npos)
        << c.what << ": " << err->description;
  }
}

// A header whose fields disagree is damage to the reader and the checker alike.
TEST(CdxDamage, TagHeaderFaultsStopTheReaderAndTheChecker) {
  TempDir dir;
  const std::string good = readAll(fixturePath("peer/big.cdx"));
  ASSERT_GT(good.size(), 0x800u) << fixturePath("peer/big.cdx");
  constexpr std::size_t kTag = 0x600;  // KOD's header; the directory's is at 0
  // Each case spoils one field of one header, so the error has a single cause. Key length 241 is
  // one more than the 240 that the long-key test builds with.
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"no signature", [](std::string& s) { s[kTag + 15] = 0; }},
      {"order flag 2", [](std::string& s) { s[kTag + 502] = 2; }},
      {"key length 241", [](std::string& s) { s[kTag + 12] = '\xF1'; s[kTag + 13] = 0; }},
      {"key expression one longer than its text", [](std::string& s) { ++s[kTag + 510]; }},
      {"for-condition flag turned", [](std::string& s) { s[kTag + 14] ^= 0x08; }},
      {"directory order flag 2", [](std::string& s) { s[502] = 2; }},
      {"directory keys of 11 bytes", [](std::string& s) { s[12] = 11; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    const std::string path = dir.file(std::string("h") + std::to_string(&c - cases) + ".cdx");
    ASSERT_TRUE(rt::writeWholeFile(path, bytes));
    // Opening alone has to raise the error: the headers are checked before any tag is asked for,
    // so no walk or seek is needed here.
    auto err = rt::trapped([&] { IndexFile::open(openShared(path, rt::FileAccess::Read)); });
    ASSERT_TRUE(err);
    EXPECT_NE(err->description.find("tag header at offset"), std::string::npos) << err->description;
    auto f = openShared(path, rt::FileAccess::Read);
    EXPECT_FALSE(detail::checkIndex(*f).problems.empty());
  }
}

// --- shared use --------------------------------------------------------------

TEST(CdxShared, LockByteAndChangeCounterBetweenTwoHandles) {
  TempDir dir;
  std::string path = dir.file("s.cdx");
  {
    auto ix = newIndex(path);
    VectorKeys src({"AAA", "CCC"});
    ix->buildTag({"K", "k", "", false, false, KeyType::Character, 3}, src);
    ix->flush();
  }
  auto one = IndexFile::open(openShared(path));
  auto two = IndexFile::open(openShared(path));
  EXPECT_EQ(walk(*two, 0).size(), 2u);  // two has the pages cached now
  ASSERT_TRUE(one->beginWrite());
  // beginWrite returns false before it marks the handle as writing, so the second handle stays a
  // reader and can try again later.
  EXPECT_FALSE(two->beginWrite());  // the lock byte is held
  one->insert(0, "BBB", 3);
  // endWrite writes the pages and raises the change counter before it lets go of the lock byte, so
  // whoever takes the lock next finds both in the file.
  one->endWrite();
  // refresh compares the free-list head, the change counter and the file size with what this
  // handle last saw, and drops its cached pages when one differs. Without it the walk could go on
  // reading the cached pages, where BBB is missing. A small insert need not change the size, so
  // the counter is what gives it away.
  two->refresh();
  auto got = walk(*two, 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].key, "BBB");
  // No refresh is called first, because beginWrite does one itself once it has the lock. The
  // removal thus works on the pages with BBB in them and doesn't write the older ones back.
  ASSERT_TRUE(two->beginWrite());
  two->remove(0, "AAA", 1);
  two->endWrite();
  one->refresh();
  EXPECT_EQ(one->first(0)->key, "BBB");
}

TEST(CdxWrite, ManyTagsSplitTheDirectoryAndKeepTheirHeaders) {
  TempDir dir;
  std::string path = dir.file("m.cdx");
  {
    auto ix = newIndex(path);
    for (int i = 0; i < 70; ++i) {
      VectorKeys src({charKey(std::to_string(i), 6), charKey("x", 6)});
      // The names run from T100 down to T31, so sorted by name they stand in a different order
      // from their creation. Tags listed in directory order would fail the comparison by number
      // below.
      std::string n = "T" + std::to_string(100 - i);
      ix->buildTag({n, "lpp_p+descend(rmc)", i % 2 ? "ok" : "", i % 3 == 0, false, KeyType::Character, 6}, src);
    }
    ix->flush();
  }
  expectSound(path, {});
  auto f = openShared(path, rt::FileAccess::Read);
  auto check = detail::checkIndex(*f);
  ASSERT_EQ(check.tags.size(), 70u);
  auto ix = IndexFile::open(std::move(f));
  auto tags = ix->tags();
  ASSERT_EQ(tags.size(), 70u);
  for (int i = 0; i < 70; ++i) {
    // Creation order is header order.
    EXPECT_EQ(tags[static_cast<std::size_t>(i)].name, "T" + std::to_string(100 - i));
    EXPECT_EQ(tags[static_cast<std::size_t>(i)].keyExpr, "lpp_p+descend(rmc)");
    EXPECT_EQ(tags[static_cast<std::size_t>(i)].forExpr, i % 2 ? "ok" : "");
    EXPECT_EQ(tags[static_cast<std::size_t>(i)].descending, i % 3 == 0);
    EXPECT_EQ(ix->findTag("t" + std::to_string(100 - i)), i);
  }
  EXPECT_EQ(ix->findTag("NONE"), -1);
  // The tags are numbered 0 to 69, so 70 is the first number out of range. It must raise an error,
  // not pass for an empty tag.
  auto err = rt::trapped([&] { ix->first(70); });
  EXPECT_TRUE(err);
}

TEST(CdxWrite, DescendingTagFollowsInsertsAndRemovals) {
  TempDir dir;
  auto ix = newIndex(dir.file("d.cdx"));
  std::vector<std::string> keys;
  // 37 and 1000 share no factor, so 3000 records give each of the 1000 numbers three times. The
  // inserts below add each number once more.
  for (int i = 0; i < 3000; ++i) keys.push_back(charKey(std::to_string(i * 37 % 1000), 5));
  VectorKeys src(keys);
  int t = ix->buildTag({"D", "k", "", true, false, KeyType::Character, 5}, src);
  auto err = rt::trapped([&] {
    for (std::uint32_t r = 3001; r <= 4000; ++r) ix->insert(t, charKey(std::to_string(r % 1000), 5), r);
    // Removes records 1, 4, 7 and so on up to 2998, 1000 in all, each under the key it was built
    // with: record r has keys[r - 1]. That leaves 3000 of the 4000 entries.
    for (std::uint32_t r = 1; r <= 3000; r += 3) ix->remove(t, keys[r - 1], r);
  });
  ASSERT_FALSE(err) << err->description;
  auto got = walk(*ix, t);
  EXPECT_EQ(got.size(), 4000u - 1000u);
  for (std::size_t i = 1; i < got.size(); ++i) {
    int c = compareKeys(KeyType::Character, got[i - 1].key, got[i].key);
    // In a descending tag equal keys come in falling record order, the tree read backwards, so
    // both parts of the order are checked.
    ASSERT_TRUE(c > 0 || (c == 0 && got[i - 1].recno > got[i].recno)) << i;
  }
  auto back = walkBack(*ix, t);
  std::reverse(back.begin(), back.end());
  ASSERT_EQ(back.size(), got.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(back[i].recno, got[i].recno);
}

TEST(CdxWrite, NextAndPrevFromAnEntryNoLongerThere) {
  TempDir dir;
  auto ix = newIndex(dir.file("n.cdx"));
  VectorKeys src({"AAA", "BBB", "CCC", "DDD"});
  int t = ix->buildTag({"K", "k", "", false, false, KeyType::Character, 3}, src);
  Entry b{"BBB", 2};
  // Once this entry is gone, a step from it must lead to the entries that stood on either side:
  // CCC going on and AAA going back. Stepping as if BBB were still there would pass over one of
  // them.
  ix->remove(t, b.key, b.recno);  // another user took it away
  EXPECT_EQ(ix->next(t, b)->recno, 3u);
  EXPECT_EQ(ix->prev(t, b)->recno, 1u);
  // This pair was never in the tree. It sorts after BBB and before CCC, so with BBB removed its
  // neighbours are again records 3 and 1.
  Entry between{"BZZ", 9};  // a key computed from a changed record
  EXPECT_EQ(ix->next(t, between)->recno, 3u);
  EXPECT_EQ(ix->prev(t, between)->recno, 1u);
  EXPECT_FALSE(ix->next(t, Entry{"DDD", 4}));
  EXPECT_FALSE(ix->prev(t, Entry{"AAA", 1}));
}

// A walk whose seek finds nothing stands nowhere, whatever it stood on before.
TEST(CdxWrite, AWalkWhoseSeekFindsNothingStandsNowhere) {
  TempDir dir;
  auto ix = newIndex(dir.file("w.cdx"));
  VectorKeys src({"AAA", "BBB", "CCC"});
  int t = ix->buildTag({"K", "k", "", false, false, KeyType::Character, 3}, src);
  Walk w;
  ASSERT_TRUE(ix->first(t, w));
  ASSERT_TRUE(ix->step(t, w, false));  // its key not read yet
  // No key is at or after ZZZ, so the walk must give up the place it held on BBB. If the old place
  // stayed, the steps below would go on to CCC or back to AAA as if the seek had never been made.
  EXPECT_FALSE(ix->seek(t, "ZZZ", false, w).entry);
  EXPECT_EQ(w.at().key, "");
  EXPECT_EQ(w.at().recno, 0u);
  EXPECT_FALSE(ix->step(t, w, false));
  EXPECT_FALSE(ix->step(t, w, true));
}
