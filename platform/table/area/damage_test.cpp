// Damaged tables, memo files and indexes: each kind of damage ends the read
// that meets it in a runtime error naming the damaged file (never a hang,
// never a wrong answer), nothing is written to the files on the way, and the
// index checker finds the index's damage too. The healthy leftovers of a
// killed writer read as before.
#include <gtest/gtest.h>

#include <functional>

#include "platform/rt/date.h"
#include "platform/rt/num.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_check.h"
#include "platform/table/index/cdx_format.h"
#include "platform/table/table_sample.h"
#include "platform/table/table_testing.h"

using table_testing::raised;
namespace sample = db::sample;
namespace cd = db::cdx::detail;

namespace {

constexpr int kRecords = 5000;

// The three files of a table as bytes.
struct Files {
  std::string dbf, fpt, cdx;
};

class Damage : public table_testing::TableTest {
 protected:
  static void SetUpTestSuite() {
    seed_ = new testing_support::TempDir;
    rt::ErrorHandlerScope fail([](const rt::ErrorPtr& e) -> rt::Recovery {
      throw std::runtime_error(rt::errorMessage(*e));
    });
    sample::build(seed_->file("base.dbf"), kRecords);
    db::closeAll();
    for (const char* ext : {"dbf", "fpt", "cdx"}) rt::readWholeFile(seed_->file((std::string("base.") + ext).c_str()), (ext[0] == 'd' ? good_.dbf : ext[0] == 'f' ? good_.fpt : good_.cdx));
  }
  static void TearDownTestSuite() {
    delete seed_;
    seed_ = nullptr;
  }

  std::string path() const { return file("base.dbf"); }
  void put(const Files& f) {
    ASSERT_TRUE(rt::writeWholeFile(file("base.dbf"), f.dbf));
    ASSERT_TRUE(rt::writeWholeFile(file("base.fpt"), f.fpt));
    ASSERT_TRUE(rt::writeWholeFile(file("base.cdx"), f.cdx));
  }
  Files read() const {
    Files f;
    rt::readWholeFile(file("base.dbf"), f.dbf);
    rt::readWholeFile(file("base.fpt"), f.fpt);
    rt::readWholeFile(file("base.cdx"), f.cdx);
    return f;
  }

  static void walk(const char* tag) {
    auto& a = db::area();
    ASSERT_TRUE(a.setOrder(tag));
    int n = 0;
    for (a.goTop(); !a.eof(); a.skip()) ASSERT_LE(++n, 2 * kRecords);
  }
  static void memos() {
    auto& a = db::area();
    a.setOrder("");
    for (a.goTop(); !a.eof(); a.skip()) a.get("OPIS");
  }
  void open() { db::use(path(), "base", false); }

  static testing_support::TempDir* seed_;
  static Files good_;
};

testing_support::TempDir* Damage::seed_ = nullptr;
Files Damage::good_;

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  cd::putLE32(reinterpret_cast<unsigned char*>(s.data() + at), v);
}
void putBE32(std::string& s, std::size_t at, std::uint32_t v) {
  cd::putBE32(reinterpret_cast<unsigned char*>(s.data() + at), v);
}

// The leaf of tag and the entry in it that holds record rec.
struct Place {
  std::uint32_t leaf = 0;
  std::size_t index = 0;
};
Place entryOf(const std::string& cdx, const char* tag, std::uint32_t rec) {
  const std::uint32_t header = sample::tagHeader(cdx, tag);
  const int keyLen = cd::getLE16(reinterpret_cast<const unsigned char*>(cdx.data() + header + 12));
  for (std::uint32_t leaf : sample::leavesOf(cdx, tag)) {
    cd::Node n;
    cd::decodeNode(reinterpret_cast<const unsigned char*>(cdx.data() + leaf), keyLen, ' ', cdx.size(), n);
    for (std::size_t i = 0; i < n.count(); ++i)
      if (n.recnos[i] == rec) return {leaf, i};
  }
  return {};
}

// The key count of a leaf (two bytes) set to 0: its entries are still there, unread.
void emptyLeaf(std::string& cdx, std::uint32_t leaf) {
  cdx[leaf + 2] = 0;
  cdx[leaf + 3] = 0;
}

// The key of entry index of a leaf, as a work area seeks it (its trailing blanks off).
std::string keyAt(const std::string& cdx, const char* tag, std::uint32_t leaf, std::size_t index) {
  const std::uint32_t header = sample::tagHeader(cdx, tag);
  const int keyLen = cd::getLE16(reinterpret_cast<const unsigned char*>(cdx.data() + header + 12));
  cd::Node n;
  cd::decodeNode(reinterpret_cast<const unsigned char*>(cdx.data() + leaf), keyLen, ' ', cdx.size(), n);
  return rt::trimRight(std::string(n.key(index)));
}

// Entry p of its leaf made to stand for record rec (the entry's low bits).
void setRecno(std::string& cdx, const Place& p, std::uint32_t rec) {
  const auto* page = reinterpret_cast<const unsigned char*>(cdx.data() + p.leaf);
  const int bytes = page[23];
  const std::uint32_t mask = cd::getLE32(page + 14);
  const std::size_t at = p.leaf + 24 + p.index * static_cast<std::size_t>(bytes);
  std::uint64_t v = 0;
  for (int b = 0; b < bytes; ++b) v |= std::uint64_t(static_cast<unsigned char>(cdx[at + static_cast<std::size_t>(b)])) << (8 * b);
  v = (v & ~std::uint64_t(mask)) | rec;
  for (int b = 0; b < bytes; ++b) cdx[at + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
}

TEST_F(Damage, EachKindEndsInAnErrorNamingTheFileAndWritesNothing) {
  const std::string& cdx = good_.cdx;
  const std::vector<std::uint32_t> names = sample::leavesOf(cdx, "NAZWA");
  ASSERT_GE(names.size(), 4u);
  const std::uint32_t header = sample::tagHeader(cdx, "NAZWA");
  const std::uint32_t memo = sample::memoBlockOf(good_.dbf, 1) * 64;  // record 1 has a memo
  const Place rec1987 = entryOf(cdx, "NR", 1987);
  ASSERT_NE(rec1987.leaf, 0u);
  // The last key of the third leaf: a seek for it goes down into that leaf.
  const int thirdCount = cd::getLE16(reinterpret_cast<const unsigned char*>(cdx.data() + names[2] + 2));
  const std::string inThird = keyAt(cdx, "NAZWA", names[2], static_cast<std::size_t>(thirdCount) - 1);
  ASSERT_NE(inThird, keyAt(cdx, "NAZWA", names[3], 0));
  struct Case {
    const char* what;
    const char* named;  // the file the error names
    std::function<void(Files&)> damage;
    std::function<void()> read;
  } cases[] = {
      // Before: the walk came back to an earlier page for ever.
      {"a byte of a leaf's packed entry bits", "base.cdx",
       [&](Files& f) {
         const std::uint32_t leaf = names[2];
         const int bytes = static_cast<unsigned char>(f.cdx[leaf + 23]);
         const int count = cd::getLE16(reinterpret_cast<const unsigned char*>(f.cdx.data() + leaf + 2));
         f.cdx[leaf + 24 + static_cast<std::size_t>(bytes * count) - 1] ^= 0x21;
       },
       [&] { open(); walk("NAZWA"); }},
      // Before: seek(1987) found record 195 and the walk met 195 twice.
      {"an entry's record number, seek", "base.cdx",
       [&](Files& f) { setRecno(f.cdx, rec1987, 195); },
       [&] { open(); db::area().setOrder("NR"); db::area().seek(rt::Value(1987)); }},
      {"an entry's record number, walk", "base.cdx",
       [&](Files& f) { setRecno(f.cdx, rec1987, 195); },
       [&] { open(); walk("NR"); }},
      // Before: 136 records shown while every tag walked 5,000.
      {"a record count of 136", "base.cdx", [](Files& f) { put32(f.dbf, 4, 136); }, [&] { open(); walk("DNR"); }},
      {"a record count of 4,999", "base.cdx", [](Files& f) { put32(f.dbf, 4, kRecords - 1); }, [&] { open(); walk("NR"); }},
      {"a memo's type word", "base.fpt", [&](Files& f) { putBE32(f.fpt, memo, 0x12345678); }, [&] { open(); memos(); }},
      {"a memo's length past the file", "base.fpt", [&](Files& f) { putBE32(f.fpt, memo + 4, 0x00FFFF00); },
       [&] { open(); memos(); }},
      {"a memo's length past the blocks in use", "base.fpt",
       [&](Files& f) {
         putBE32(f.fpt, memo + 4, static_cast<std::uint32_t>(f.fpt.size()) - memo + 100);
         f.fpt.append(512, '\0');  // bytes past the last block, as some writers leave
       },
       [&] { open(); memos(); }},
      {"the memo file's next free block", "base.fpt", [&](Files& f) { putBE32(f.fpt, 0, 0x00100000); },
       [&] { open(); }},
      {"a field name holding 0xFF", "base.dbf", [](Files& f) { f.dbf[32 + 32 + 2] = '\xFF'; }, [&] { open(); }},
      {"a field name holding \")\"", "base.dbf", [](Files& f) { f.dbf[32 + 1] = ')'; }, [&] { open(); }},
      {"a field name holding 0x1A", "base.dbf", [](Files& f) { f.dbf[32 + 64] = '\x1A'; }, [&] { open(); }},
      {"the memo field's type 0xFF", "base.dbf", [](Files& f) { f.dbf[32 + 4 * 32 + 11] = '\xFF'; },
       [&] { open(); db::area().get("OPIS"); }},
      // Before: it read as if nothing had happened, up to the first write.
      {"a key expression of garbage", "base.cdx",
       [&](Files& f) { f.cdx.replace(header + 512, 12, "upper(((((((", 12); }, [&] { open(); }},
      {"a leaf's right sibling outside the file", "base.cdx",
       [&](Files& f) { put32(f.cdx, names[1] + 8, 0x7FFFFE00); }, [&] { open(); walk("NAZWA"); }},
      {"a leaf's right sibling being itself", "base.cdx", [&](Files& f) { put32(f.cdx, names[1] + 8, names[1]); },
       [&] { open(); walk("NAZWA"); }},
      {"a leaf's right sibling one further on", "base.cdx", [&](Files& f) { put32(f.cdx, names[1] + 8, names[3]); },
       [&] { open(); walk("NAZWA"); }},
      {"a leaf's right sibling cut off", "base.cdx", [&](Files& f) { put32(f.cdx, names[1] + 8, 0xFFFFFFFFu); },
       [&] { open(); walk("NAZWA"); }},
      {"a leaf's left sibling cut off, walking back", "base.cdx",
       [&](Files& f) { put32(f.cdx, names[2] + 4, 0xFFFFFFFFu); },
       [&] {
         open();
         auto& a = db::area();
         a.setOrder("NAZWA");
         for (a.goBottom(); !a.bof(); a.skip(-1)) {
         }
       }},
      {"an entry's record number, shared seek", "base.cdx", [&](Files& f) { setRecno(f.cdx, rec1987, 195); },
       [&] {
         db::use(path(), "base", true);
         db::area().setOrder("NR");
         db::area().seek(rt::Value(1987));
       }},
      {"a tag's order flag", "base.cdx", [&](Files& f) { f.cdx[header + 502] = 2; }, [&] { open(); }},
      {"a leaf's key count", "base.cdx", [&](Files& f) { f.cdx[names[2] + 2] = static_cast<char>(f.cdx[names[2] + 2] - 1); },
       [&] { open(); walk("NAZWA"); }},
      // Before: the walk passed the leaf by, its keys were lost quietly.
      {"a leaf's key count of 0, walk", "base.cdx", [&](Files& f) { emptyLeaf(f.cdx, names[2]); },
       [&] { open(); walk("NAZWA"); }},
      {"a leaf's key count of 0, walking back", "base.cdx", [&](Files& f) { emptyLeaf(f.cdx, names[2]); },
       [&] {
         open();
         auto& a = db::area();
         a.setOrder("NAZWA");
         for (a.goBottom(); !a.bof(); a.skip(-1)) {
         }
       }},
      // Before: the seek of a record the table holds said not found.
      {"a leaf's key count of 0, seek", "base.cdx", [&](Files& f) { emptyLeaf(f.cdx, names[2]); },
       [&] { open(); db::area().setOrder("NAZWA"); db::area().seek(rt::Value(inThird)); }},
      {"a leaf's key count of 0, shared seek", "base.cdx", [&](Files& f) { emptyLeaf(f.cdx, names[2]); },
       [&] {
         db::use(path(), "base", true);
         db::area().setOrder("NAZWA");
         db::area().seek(rt::Value(inThird));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f = good_;
    c.damage(f);
    put(f);
    auto err = raised(c.read);
    if (db::WorkArea* a = db::find("base"); a && a->shared()) {
      // No lock is left behind (a shared seek takes the index's to look again).
      int osErr = 0;
      auto other = rt::openFile(file("base.cdx"), rt::FileAccess::ReadWrite, rt::FileSharing::Shared, &osErr);
      ASSERT_TRUE(other);
      EXPECT_TRUE(other->lock(0x7FFFFFFEull, 1));
      other->unlock(0x7FFFFFFEull, 1);
    }
    db::closeAll();
    ASSERT_TRUE(err) << "no error";
    EXPECT_EQ(err->genCode, rt::kErrCorruption) << err->description;
    EXPECT_NE(err->filename.find(c.named), std::string::npos) << err->filename << ": " << err->description;
    EXPECT_NE(err->description.find(c.named), std::string::npos) << err->description;
    // An index's damage names its table too.
    if (std::string(c.named) == "base.cdx") {
      EXPECT_NE(err->description.find("base.dbf"), std::string::npos) << err->description;
    }
    const Files after = read();
    EXPECT_TRUE(after.dbf == f.dbf && after.fpt == f.fpt && after.cdx == f.cdx) << "a file was written";
  }
}

// The other fields of a table with a field of an unknown type read as they are.
TEST_F(Damage, AFieldOfAnUnknownTypeLeavesTheRestReadable) {
  Files f = good_;
  f.dbf[32 + 4 * 32 + 11] = '\xFF';
  put(f);
  ASSERT_TRUE(db::use(path(), "base", false));
  auto& a = db::area();
  a.go(7);
  EXPECT_EQ(rt::trimRight(a.get("NAZWA").text()), sample::nameOf(7));
  ASSERT_TRUE(a.setOrder("NR"));
  EXPECT_TRUE(a.seek(rt::Value(1987)));
  EXPECT_EQ(a.recNo(), 1987u);
  auto err = raised([&] { a.get("OPIS"); });
  ASSERT_TRUE(err);
  EXPECT_NE(err->description.find("OPIS"), std::string::npos) << err->description;
}

// A memo field of a type this engine carries without writing (W) refuses a
// write, naming the table, and the record stays as it was.
TEST_F(Damage, AWriteIntoAFieldCarriedReadOnlyNamesTheTable) {
  Files f = good_;
  f.dbf[32 + 4 * 32 + 11] = 'W';
  put(f);
  ASSERT_TRUE(db::use(path(), "base", false));
  db::area().go(1);
  auto err = raised([&] { db::area().put("OPIS", rt::Value(std::string("x"))); });
  db::closeAll();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->genCode, rt::kErrUnsupported);
  EXPECT_NE(err->description.find("base.dbf"), std::string::npos) << err->description;
  EXPECT_TRUE(read().dbf == f.dbf) << "the table was written";
}

// What a shared append killed between its record and its count leaves (one
// blank record past the count, its keys in the tags) reads as the table
// before it: no error, the count's records.
TEST_F(Damage, TheBlankRecordOfAKilledSharedAppendIsNoDamage) {
  put(good_);
  ASSERT_TRUE(db::use(path(), "base", true));
  ASSERT_TRUE(db::area().append());
  db::closeAll();
  Files f = read();
  put32(f.dbf, 4, kRecords);
  put(f);
  ASSERT_TRUE(db::use(path(), "base", false));
  for (const auto& t : sample::kTags) {
    SCOPED_TRACE(t.name);
    auto& a = db::area();
    ASSERT_TRUE(a.setOrder(t.name));
    int n = 0;
    for (a.goTop(); !a.eof(); a.skip()) ++n;
    EXPECT_EQ(n, kRecords);
  }
  EXPECT_EQ(db::area().recCount(), static_cast<std::uint32_t>(kRecords));
}

// A tag without keys is one empty root leaf, whether built so or emptied by
// changes: it reads as empty, without an error, to walks, seeks and the checker.
TEST_F(Damage, ATagWithoutKeysIsNoDamage) {
  sample::build(path(), 300);
  ASSERT_TRUE(db::use(path(), "base", false));
  auto& a = db::area();
  a.createOrder("", "NONE", "NR", "NR > 1000");   // built empty
  a.createOrder("", "SOME", "NR", "NR <= 300");   // emptied below
  for (std::uint32_t r = 1; r <= 300; ++r) {
    a.go(r);
    a.put("NR", rt::Value(static_cast<int>(r) + 300));
  }
  a.commit();
  for (const char* tag : {"NONE", "SOME"}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(a.setOrder(tag));
    a.goTop();
    EXPECT_TRUE(a.eof());
    a.goBottom();
    EXPECT_TRUE(a.eof());
    EXPECT_FALSE(a.seek(rt::Value(5)));
  }
  db::closeAll();
  int err = 0;
  auto f = rt::openFile(file("base.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
  ASSERT_TRUE(f);
  const auto r = cd::checkIndex(*f, {db::cdx::KeyType::Numeric, db::cdx::KeyType::Character,
                                     db::cdx::KeyType::Character, db::cdx::KeyType::Numeric,
                                     db::cdx::KeyType::Numeric}, 300);
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  ASSERT_EQ(r.tags.size(), 5u);
  EXPECT_EQ(r.tags[3].keys + r.tags[4].keys, 0u);
}

// The checker sees the index's damage that navigation sees.
TEST_F(Damage, TheCheckerFindsWhatNavigationFinds) {
  const std::vector<std::uint32_t> names = sample::leavesOf(good_.cdx, "NAZWA");
  const Place rec1987 = entryOf(good_.cdx, "NR", 1987);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::uint32_t records;
  } cases[] = {
      {"a byte of a leaf's packed entry bits", [&](std::string& s) { s[names[2] + 24] ^= 0x21; }, kRecords},
      {"an entry's record number",
       [&](std::string& s) { setRecno(s, rec1987, 195); },
       kRecords},
      {"a record count of 4,999", [](std::string&) {}, kRecords - 1},
      {"a leaf's right sibling being itself", [&](std::string& s) { put32(s, names[1] + 8, names[1]); }, kRecords},
      {"a leaf's key count", [&](std::string& s) { s[names[2] + 2] = static_cast<char>(s[names[2] + 2] - 1); }, kRecords},
      {"a leaf's key count of 0", [&](std::string& s) { emptyLeaf(s, names[2]); }, kRecords},
      {"a tag's order flag", [&](std::string& s) { s[sample::tagHeader(s, "NAZWA") + 502] = 2; }, kRecords},
  };
  std::vector<db::cdx::KeyType> types = {db::cdx::KeyType::Numeric, db::cdx::KeyType::Character,
                                         db::cdx::KeyType::Character};
  {
    ASSERT_TRUE(rt::writeWholeFile(file("c.cdx"), good_.cdx));
    int err = 0;
    auto f = rt::openFile(file("c.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
    const auto r = cd::checkIndex(*f, types, kRecords);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string s = good_.cdx;
    c.damage(s);
    ASSERT_TRUE(rt::writeWholeFile(file("c.cdx"), s));
    int err = 0;
    auto f = rt::openFile(file("c.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
    ASSERT_TRUE(f);
    EXPECT_FALSE(cd::checkIndex(*f, types, c.records).problems.empty());
  }
}

// A leaf's key byte changed keeps every order: only the records tell. The
// checker given their keys finds it.
TEST_F(Damage, TheCheckerComparesEachEntrysKeyWithItsRecords) {
  const std::vector<std::uint32_t> names = sample::leavesOf(good_.cdx, "NAZWA");
  ASSERT_GE(names.size(), 3u);
  const std::vector<db::cdx::KeyType> types = {db::cdx::KeyType::Numeric, db::cdx::KeyType::Character,
                                               db::cdx::KeyType::Character};
  const cd::RecordKey recordKey = [](std::size_t tag, std::uint32_t n, std::string& key) {
    const int i = static_cast<int>(n);
    if (tag == 0) key = db::cdx::numberKey(i);
    if (tag == 1) key = db::cdx::charKey(rt::upper(sample::nameOf(i)), 20);
    if (tag == 2) key = db::cdx::charKey(rt::dtos(sample::dateOf(i)) + rt::str(i, 8, 0), 16);
    return tag <= 2;
  };
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a key byte changed" : "undamaged");
    std::string s = good_.cdx;
    if (damaged) s[names[1] + 511] ^= 0x01;  // the last byte of the leaf's first key
    ASSERT_TRUE(rt::writeWholeFile(file("c.cdx"), s));
    int err = 0;
    auto f = rt::openFile(file("c.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
    ASSERT_TRUE(f);
    const auto r = cd::checkIndex(*f, types, kRecords, recordKey);
    if (!damaged) {
      EXPECT_TRUE(r.problems.empty()) << r.problems.front();
      continue;
    }
    bool named = false;
    for (const std::string& p : r.problems) named = named || p.find("holds another key than the record") != std::string::npos;
    EXPECT_TRUE(named) << (r.problems.empty() ? std::string("no problem found") : r.problems.front());
  }
}

// A root leaf (a tag of few keys) whose count is 0 while its free space
// says it holds keys is damage, not an empty tag: walks, seeks and the
// checker say so, naming the index and the table.
TEST_F(Damage, ARootLeafCountedEmptyIsDamage) {
  sample::build(path(), 300);
  ASSERT_TRUE(db::use(path(), "base", false));
  db::area().createOrder("", "FEW", "NR", "NR <= 3");
  db::closeAll();
  Files f = read();
  const std::uint32_t root = sample::le32At(f.cdx, sample::tagHeader(f.cdx, "FEW"));
  ASSERT_TRUE(f.cdx[root] & cd::kAttrLeaf);
  emptyLeaf(f.cdx, root);
  put(f);
  for (const auto& [what, read] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"a walk", [] { walk("FEW"); }},
           {"a walk back", [] { db::area().setOrder("FEW"); db::area().goBottom(); }},
           {"a seek", [] { db::area().setOrder("FEW"); db::area().seek(rt::Value(2)); }}}) {
    SCOPED_TRACE(what);
    auto err = raised([&] {
      open();
      read();
    });
    db::closeAll();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->genCode, rt::kErrCorruption) << err->description;
    EXPECT_NE(err->description.find("base.cdx"), std::string::npos) << err->description;
    EXPECT_NE(err->description.find("base.dbf"), std::string::npos) << err->description;
  }
  int err = 0;
  auto file = rt::openFile(this->file("base.cdx"), rt::FileAccess::Read, rt::FileSharing::Shared, &err);
  ASSERT_TRUE(file);
  EXPECT_FALSE(cd::checkIndex(*file).problems.empty());
  EXPECT_EQ(read().cdx, f.cdx);  // nothing written
}

}  // namespace
