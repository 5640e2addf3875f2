// Writing one table with its rows, and the filler rows of benches.
#include <cmath>
#include <stdexcept>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "sample/internal.h"
#include "sample/sample.h"

namespace sample {

namespace {

// Keeps the last width digits of a longer number and pads a shorter one: digits(12345, 3) is
// "345", digits(7, 3) is "007".
std::string digits(long long n, std::size_t width) {
  std::string s = std::to_string(n);
  if (s.size() > width) s = s.substr(s.size() - width);
  return rt::padLeft(s, width, '0');
}

// A tax id with a right check digit, different for each n.
std::string validNip(long long n) {
  static const int kWeights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
  // A remainder of 10 has no single check digit, so the loop then tries the next k. For n = 0 the
  // body is 223456789 and the weighted sum 236; 236 % 11 = 5 gives 2234567895.
  for (long long k = 123456789 + n * 7919;; ++k) {
    const std::string body = digits(100000000 + k % 900000000, 9);
    int sum = 0;
    for (int i = 0; i < 9; ++i) sum += kWeights[i] * (body[static_cast<std::size_t>(i)] - '0');
    if (sum % 11 != 10) return body + static_cast<char>('0' + sum % 11);
  }
}

// Identifiers count up with the row, as QOR hands them out; the other values
// come from a scrambled row number, so tags on them sort the rows anew.
rt::Value fillerValue(const db::FieldDef& f, long long row) {
  auto starts = [&](std::string_view p) { return f.name.compare(0, p.size(), p) == 0; };
  // 10007 is prime and does not divide 7919, so 10007 successive rows get different values from 1
  // to 10007: row 1 gives 7920, row 2 gives 5832.
  const long long i = (row * 7919) % 10007 + 1;
  const auto len = static_cast<std::size_t>(f.len);
  switch (f.type) {
    case 'D':
      return rt::Value(rt::Date::fromYmd(2024, 1, 1) + static_cast<int>((i * 7) % 730));
    case 'L':
      return rt::Value(i % 2 == 0);
    case 'M':
      return rt::Value("Notatka nr " + std::to_string(i));
    case 'N': {
      // N12.2 leaves 12 - 3 - 1 = 8 whole digits, and the modulus below keeps i within them. N1
      // leaves none, so its value is 0.
      const int whole = f.len - (f.dec ? f.dec + 1 : 0) - 1;  // one place for a sign
      const double top = whole > 0 ? std::pow(10.0, std::min(whole, 9)) : 1.0;
      double v = std::fmod(static_cast<double>(i), top);
      if (f.dec) v += 0.25;
      return rt::Value(whole > 0 ? v : 0.0);
    }
    default:
      break;
  }
  if (starts("LPP") || f.name == "SYMBOL") return rt::Value(digits(row, std::min<std::size_t>(len, 10)));
  if (starts("NIP") && len >= 10) return rt::Value(validNip(i));
  const std::string month = digits((row - 1) % 12 + 1, 2);  // cycles, so month tags reorder too
  if (starts("RMC") && len >= 6) return rt::Value("2025" + month);
  if (f.name == "MC") return rt::Value(month);
  if (starts("ROK") && len >= 4) return rt::Value(std::string("2025"));
  if (len == 1) return rt::Value(std::string(1, static_cast<char>('A' + i % 26)));
  // The number stands before the name so that a narrow field loses the name first.
  return rt::Value(rt::left("W" + std::to_string(i) + " " + f.name, len));
}

}  // namespace

namespace detail {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("qorsample: " + what); }

Guard::Guard()
    : scope_([](const rt::ErrorPtr& e) -> rt::Recovery {
        throw std::runtime_error("qorsample: " + rt::errorMessage(*e));
      }) {}

// Takes the last four characters of dbf as its extension without checking them. Memo and index
// files go too, so none of an earlier table stays beside the new one.
void removeTable(const std::string& dbf) {
  const std::string base = dbf.substr(0, dbf.size() - 4);
  for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
    if (rt::fileExists(base + ext) && rt::fileErase(base + ext) != 0) fail("cannot replace " + base + ext);
  }
}

void buildIndex(const std::string& dbf, const std::vector<TagDef>& tags) {
  if (tags.empty()) return;
  const std::string base = dbf.substr(0, dbf.size() - 4);
  if (INDEXON(base, tags) != kIndexDone) fail("cannot build the index of " + dbf);
}

void writeFile(const std::string& path, std::string_view bytes) {
  if (!rt::writeWholeFile(path, bytes)) fail("cannot write " + path);
}

void makeFolders(const std::string& folder) {
  if (!rt::folderExists(folder) && !MAKEDIR(folder)) fail("cannot create " + folder);
}

}  // namespace detail

// The guard comes first so that errors raised by the table calls below turn into exceptions. A row
// may name fewer fields than the table has, but an unknown name fails.
void writeTable(const std::string& dbf, const db::Structure& structure, const std::vector<Row>& rows) {
  detail::Guard guard;
  detail::removeTable(dbf);
  db::createTable(dbf, structure);
  if (!db::use(dbf, "sample_w", false)) detail::fail("cannot open " + dbf);
  db::WorkArea& a = db::area();
  for (const Row& row : rows) {
    if (!a.append()) detail::fail("cannot append to " + dbf);
    for (const auto& [name, value] : row.values) {
      const int pos = a.fieldPos(name);
      if (!pos) detail::fail(dbf + " has no field " + name);
      a.put(pos, value);
    }
    if (row.deleted) a.deleteRecord();
  }
  a.close();
  db::selectNone();
}

// Rows are numbered from first to first + n - 1, so a further batch with first raised by n carries
// the identifiers on.
std::vector<Row> fillerRows(const db::Structure& structure, int n, int first) {
  std::vector<Row> out;
  // A negative n would become a huge size in the cast; clamped to 0, it simply yields no rows.
  out.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int r = 0; r < n; ++r) {
    Row row;
    for (const db::FieldDef& f : structure) row.values.emplace_back(f.name, fillerValue(f, first + r));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace sample
