// Tag build figures: a character tag over 1,000,000 keys, and the compound
// key name+dtos(date)+str(n,12,2) over 1,000,000 records evaluated through
// the expression evaluator, in memory and in sorted runs; peak memory too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/testing.h"
#include "platform/rt/date.h"
#include "platform/rt/text.h"
#include "platform/table/cdx.h"
#include "platform/table/expr.h"
#include "platform/table/index/cdx_check.h"
#include "platform/table/index/cdx_sort.h"
#include "testsupport/testsupport.h"

using namespace db;

namespace {

// Measures how fast tags are built, walked and filled key by key. The key sources derive each key
// from the record number alone, so no table is read and repeated builds get the same data. main
// installs a collation, times the key making by itself, then calls run, which builds one tag from
// a source and walks it. Set against the build time, the key-making time shows how much of a build
// is index work. The last part inserts single keys into empty tags and inspects the trees that
// 240-byte keys leave.
constexpr std::uint32_t kRecords = 1'000'000;

// The multiplication wraps at 32 bits and scatters neighbouring records. Record 1 gives h =
// 2654435761, so word 1 and number 35761: "NOWAK35761", padded to 20. As 8 divides 100000, the
// number fixes the word: there are at most 100,000 different names, and a million records must
// repeat them.
std::string nameOf(std::uint32_t rec) {
  static const char* words[] = {"KOWALSKI", "NOWAK", "ADAMSKA", "ZIELINSKI", "LIS", "BAK", "MAKOWSKI", "KOT"};
  std::uint32_t h = rec * 2654435761u;
  std::string s = words[h % 8];
  s += std::to_string(h % 100000);
  s.resize(20, ' ');
  return s;
}

class NameKeys : public cdx::KeySource {
 public:
  std::uint32_t recordCount() override { return kRecords; }
  bool key(std::uint32_t rec, std::string& out) override {
    out = nameOf(rec);
    return true;
  }
};

// One record at a time, the way a work area shows its fields.
class FakeScope : public ExprScope {
 public:
  std::uint32_t rec = 1;
  int resolve(std::string_view, std::string_view field) override {
    std::string f = rt::upper(field);
    // These handles are the cases of value(). Upper-casing lets the expression's "name" match; an
    // unknown field gives -1.
    return f == "NAME" ? 0 : f == "DATE" ? 1 : f == "N" ? 2 : -1;
  }
  rt::Value value(int h) override {
    switch (h) {
      case 0: return rt::Value(nameOf(rec));
      case 1: return rt::Value(rt::Date::fromYmd(2000, 1, 1) + static_cast<int>(rec * 7u % 9000));
      // Record 1 gives -4998.75 and the largest value is 119998.75, so str(n,12,2) has room for
      // each.
      default: return rt::Value(static_cast<double>(rec % 100000) * 1.25 - 5000);
    }
  }
};

class ExprKeys : public cdx::KeySource {
 public:
  ExprKeys() : expr_(Expr::compile("name+dtos(date)+str(n,12,2)", scope_)) {}
  std::uint32_t recordCount() override { return kRecords; }
  bool key(std::uint32_t rec, std::string& out) override {
    scope_.rec = rec;
    out = expr_->eval().text();
    return true;
  }

 private:
  // Declared before expr_, so the scope exists when compile receives it and is destroyed after the
  // expression.
  FakeScope scope_;
  std::unique_ptr<Expr> expr_;
};

using bench::peakMb;
using bench::seconds;

// The build rate divides by kRecords, so keys must be a source of that many records; the walk rate
// uses the keys actually met.
void run(const char* what, const std::string& path, const cdx::TagInfo& info, cdx::KeySource& keys) {
  int err = 0;
  auto f = rt::createFile(path, rt::FileSharing::Exclusive, &err);
  if (!f) {
    std::printf("%s: cannot create %s (%d)\n", what, path.c_str(), err);
    return;
  }
  auto ix = cdx::IndexFile::create(std::move(f));
  auto t0 = std::chrono::steady_clock::now();
  int tag = ix->buildTag(info, keys);
  ix->flush();
  double s = seconds(t0);
  std::size_t n = 0;
  auto t1 = std::chrono::steady_clock::now();
  for (auto e = ix->first(tag); e; e = ix->next(tag, *e)) ++n;
  double w = seconds(t1);
  std::printf("%-44s %9.0f records/s (%.2f s), walk %9.0f keys/s, %zu keys, peak %.0f MB\n", what,
              kRecords / s, s, static_cast<double>(n) / w, n, peakMb());
}

}  // namespace

int main() {
  // A collation that is not machine order, as in a real run.
  rt::Weights w = rt::machineWeights();
  // Thirteen pairs trade weights, A with B up to Y with Z, so B ranks before A.
  for (int c = 'A'; c < 'Z'; c += 2) std::swap(w[c], w[c + 1]);
  rt::installCollation(9, w);
  rt::selectCollation(9);

  testing_support::TempDir dir;
  {
    ExprKeys keys;
    NameKeys plain;
    std::string out;
    std::size_t sum = 0;
    auto t0 = std::chrono::steady_clock::now();
    // The comma makes key() fill out before its size is read. Printing sum keeps the results in
    // use, so the loops cannot be optimised away.
    for (std::uint32_t r = 1; r <= kRecords; ++r) sum += (plain.key(r, out), out.size());
    auto t1 = std::chrono::steady_clock::now();
    for (std::uint32_t r = 1; r <= kRecords; ++r) sum += (keys.key(r, out), out.size());
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%-44s %9.0f records/s\n%-44s %9.0f records/s (%zu)\n", "making the names alone",
                kRecords / std::chrono::duration<double>(t1 - t0).count(), "evaluating the compound key alone",
                kRecords / std::chrono::duration<double>(t2 - t1).count(), sum);
  }
  NameKeys names;
  run("character tag, 1,000,000 keys", dir.file("a.cdx"),
      {"NAME", "name", "", false, false, cdx::KeyType::Character, 20}, names);
  ExprKeys compound;
  // The key length 40 is 20 for the name, 8 for dtos and 12 for str; it must change with the
  // expression.
  run("name+dtos(date)+str(n,12,2), 1,000,000 recs", dir.file("b.cdx"),
      {"CMP", "name+dtos(date)+str(n,12,2)", "", false, false, cdx::KeyType::Character, 40}, compound);
  // Set after the first two runs, so that they keep the earlier limit. The peak printed is the
  // whole process's, so it cannot drop below theirs.
  cdx::detail::setSortMemory(16u << 20);
  ExprKeys again;
  run("the same in 16 MB sorted runs", dir.file("c.cdx"),
      {"CMP", "name+dtos(date)+str(n,12,2)", "", false, false, cdx::KeyType::Character, 40}, again);

  // Key maintenance one entry at a time.
  int err = 0;
  auto ix = cdx::IndexFile::create(rt::createFile(dir.file("d.cdx"), rt::FileSharing::Exclusive, &err));
  // A source without records: the tags built from it start empty, and insert supplies the keys.
  class Empty : public cdx::KeySource {
   public:
    std::uint32_t recordCount() override { return 0; }
    bool key(std::uint32_t, std::string&) override { return false; }
  } empty;
  int tag = ix->buildTag({"NAME", "name", "", false, false, cdx::KeyType::Character, 20}, empty);
  constexpr std::uint32_t kInserts = 200'000;
  auto t0 = std::chrono::steady_clock::now();
  for (std::uint32_t r = 1; r <= kInserts; ++r) ix->insert(tag, nameOf(r), r);
  ix->flush();
  double s = seconds(t0);
  std::printf("%-44s %9.0f keys/s (%.2f s), peak %.0f MB\n", "inserts one by one, 200,000 keys", kInserts / s, s,
              peakMb());
  // Keys of 240 bytes, two to a page: the shape of the tree one by one.
  for (const bool ascending : {true, false}) {
    const std::string path = dir.file(ascending ? "long1.cdx" : "long2.cdx");
    {
      auto lx = cdx::IndexFile::create(rt::createFile(path, rt::FileSharing::Exclusive, &err));
      int lt = lx->buildTag({"LONG", "long", "", false, false, cdx::KeyType::Character, 240}, empty);
      for (std::uint32_t i = 0; i < 2000; ++i) {
        const std::uint32_t n = ascending ? i : (i * 2654435761u) % 100000;
        std::string k(240, 'a');
        for (std::size_t j = 0; j < k.size(); ++j) k[j] = static_cast<char>('A' + (n * 7 + j * (n % 13 + 1)) % 26);
        // Writes six digits and a terminating zero, which the next line replaces with 'x' so the
        // key has no zero byte. The leading zeros make text order follow n: 42 becomes "000042x".
        std::snprintf(k.data(), 7, "%06u", n);
        k[6] = 'x';
        lx->insert(lt, k, i + 1);
      }
      lx->flush();
    }
    // The block above has ended, so the exclusive handle is released before the file is opened
    // again.
    auto f = rt::openFile(path, rt::FileAccess::Read, rt::FileSharing::Shared, &err);
    const auto check = cdx::detail::checkIndex(*f);
    const auto& t = check.tags.at(0);
    std::printf("%-44s %d levels, %llu nodes, %llu of one key\n",
                ascending ? "2,000 keys of 240 bytes, ascending" : "2,000 keys of 240 bytes, scattered", t.levels,
                static_cast<unsigned long long>(t.nodes), static_cast<unsigned long long>(t.singleNodes));
  }
  return 0;
}
