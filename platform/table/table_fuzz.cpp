// A fuzzer of the table engine, run beside the benches: copies of a table
// with three tags and memos, each with one to eight random bytes changed (in
// the table's header and field descriptors, in one page of its index, or in
// a memo block's header or the memo file's), are opened, read in record
// order with their memos, walked in every tag both ways, sought, appended to,
// closed and opened again, under a time limit per case. Each case ends as
// the undamaged table's reads, or in an error; what it reports are crashes,
// hangs and reads that differ without an error. A change no check can see
// (a byte turned into another valid value of what it holds: a key into
// another key, a field's name, type or decimals into other ones, the index
// flag, a memo's length within its file) is counted apart, by where the bytes lie.
//
// Usage: table_fuzz [--cases N] [--seed S] [--records R] [--limit SECONDS] [--from K] [--show]
// A case is the seed and its number: --seed S --from K --cases 1 --show runs it again.
// The cases run in a worker process of this program (--worker ...), started
// again after a crash or a hang. Exit code 0 when no case crashed, hung or
// read differently without an error.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/rt/date.h"
#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/num.h"
#include "platform/rt/settings.h"
#include "platform/rt/text.h"
#include "platform/table/index/cdx_format.h"
#include "platform/table/table.h"
#include "platform/table/table_sample.h"
#include "testsupport/testsupport.h"

namespace sample = db::sample;
namespace cd = db::cdx::detail;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kExt[] = {".dbf", ".fpt", ".cdx"};

struct Options {
  long cases = 10000;
  unsigned long long seed = 0;
  int records = 5000;
  int limit = 20;  // seconds a case may take
  long from = 0;
  bool show = false;
};

std::string bytesOf(const std::string& path) {
  std::string s;
  rt::readWholeFile(path, s);
  return s;
}

// --- what a case reads ------------------------------------------------------------

std::string shown(const rt::Value& v) {
  if (v.isText()) return "C" + v.text();
  if (v.isNumber()) return "N" + rt::numberText(v.num());
  if (v.isDate()) return "D" + rt::dtos(v.date());
  if (v.isLogical()) return v.logical() ? "LT" : "LF";
  return "U";
}

// Everything a user of the table sees, one line per read; the error that
// ended the reads, or null.
rt::ErrorPtr observe(const std::string& table, int records, bool shared, std::vector<std::string>& out) {
  out.clear();
  const rt::ErrorPtr err = rt::trapped([&] {
    db::use(table, "F", shared);
    db::WorkArea& a = db::area();
    std::string line;
    for (const auto& f : a.structure())
      line += f.name + " " + f.type + std::to_string(f.len) + "." + std::to_string(f.dec) + ";";
    out.push_back("structure " + line);
    line.clear();
    for (const std::string& t : a.tagNames()) line += t + ",";
    out.push_back("tags " + line);
    out.push_back("count " + std::to_string(a.recCount()));
    a.setOrder("");
    for (a.goTop(); !a.eof(); a.skip()) {
      line = std::to_string(a.recNo()) + (a.deleted() ? "*" : " ");
      for (int i = 1; i <= a.fieldCount(); ++i) line += shown(a.get(i)) + "|";
      out.push_back(line);
    }
    for (const std::string& tag : a.tagNames()) {
      a.setOrder(tag);
      for (const bool back : {false, true}) {
        line = "walk " + tag + (back ? " back:" : ":");
        long n = 0;
        for (back ? a.goBottom() : a.goTop(); back ? !a.bof() : !a.eof(); a.skip(back ? -1 : 1)) {
          line += " " + std::to_string(a.recNo());
          if (++n > 4L * records) throw std::runtime_error("walk without end");
        }
        out.push_back(line);
      }
    }
    // Seeks of every record's key in every tag (a key changed in a leaf
    // shows only there), and of keys not there.
    auto seekLine = [&](const std::string& tag, const rt::Value& key, bool soft, bool last) {
      if (!a.setOrder(tag)) {
        out.push_back("no tag " + tag);
        return;
      }
      const bool found = a.seek(key, soft, last);
      out.push_back("seek " + tag + " " + shown(key) + (soft ? " soft" : "") + (last ? " last" : "") + ": " +
                    (found ? "found " : "") + std::to_string(a.recNo()) + (a.eof() ? " eof" : ""));
    };
    for (int i = 1; i <= records; ++i) {
      seekLine("NR", rt::Value(i), false, false);
      seekLine("NAZWA", rt::Value(rt::upper(sample::nameOf(i))), false, i % 2 == 0);
      seekLine("DNR", rt::Value(rt::dtos(sample::dateOf(i)) + rt::str(i, 8, 0)), false, false);
    }
    seekLine("NR", rt::Value(records + 5), true, false);
    seekLine("NAZWA", rt::Value(std::string("LISA")), true, false);
    seekLine("DNR", rt::Value(std::string("2023")), false, false);
    // An append, then the table as the next open sees it.
    if (!a.append()) out.push_back("append refused");
    a.lockRecord();
    // By position: a field whose name changed is still the field.
    const int i = records + 1;
    const rt::Value values[] = {rt::Value(i), rt::Value(sample::nameOf(i)), rt::Value(sample::dateOf(i)),
                                rt::Value(sample::amountOf(i)), rt::Value(sample::memoOf(i))};
    for (int f = 1; f <= 5 && f <= a.fieldCount(); ++f) a.put(f, values[f - 1]);
    a.commit();
    a.close();
    db::use(table, "F", shared);
    db::WorkArea& b = db::area();
    out.push_back("count after " + std::to_string(b.recCount()));
    b.go(static_cast<std::uint32_t>(records + 1));
    line = "appended";
    for (int i = 1; i <= b.fieldCount(); ++i) line += shown(b.get(i)) + "|";
    out.push_back(line);
    for (const std::string& tag : b.tagNames()) {
      b.setOrder(tag);
      line = "walk after " + tag + ":";
      long n = 0;
      for (b.goTop(); !b.eof(); b.skip()) {
        line += " " + std::to_string(b.recNo());
        if (++n > 4L * records) throw std::runtime_error("walk without end");
      }
      out.push_back(line);
    }
    b.close();
  });
  rt::trapped([] { db::closeAll(); });
  return err;
}

// --- the damage of a case ---------------------------------------------------------

struct Change {
  int file = 0;  // index into kExt
  std::vector<std::pair<std::size_t, unsigned char>> bytes;  // offset, new value
  std::vector<std::string> roles;  // per byte: what it holds when another valid value is possible there, or ""
};

// What byte at of a page holds: "key" for key bytes (a leaf's fragments, an
// interior entry's key), "" for anything else.
std::string cdxRole(const std::string& cdx, std::size_t at) {
  const std::size_t page = at / 512 * 512, in = at - page;
  if (page < 1024) return {};
  // Tag headers are not pages of a tree: is this one inside a header?
  const auto* p = reinterpret_cast<const unsigned char*>(cdx.data() + page);
  const int attr = cd::getLE16(p), count = cd::getLE16(p + 2);
  if (attr > 7 || count == 0) return {};
  if (attr & cd::kAttrLeaf) {
    const int bytes = p[23];
    if (bytes < 1 || bytes > 8 || 24 + count * bytes > 512) return {};
    const std::size_t keysFrom = 24 + static_cast<std::size_t>(count * bytes) + cd::getLE16(p + 12);
    return in >= keysFrom ? "key" : "";
  }
  // An interior node: entries of key, record, child; which key length? The
  // entries fill the node from offset 12: try the widths that divide it.
  for (int keyLen = 1; keyLen <= cd::kMaxKeyLen; ++keyLen)
    if (in >= 12 && in < 12 + static_cast<std::size_t>(count * (keyLen + 8)) && (in - 12) % (keyLen + 8) < static_cast<std::size_t>(keyLen)) {
      // Only a width whose child pointers all lie in the file is the node's.
      bool ok = true;
      for (int i = 0; i < count && ok; ++i) {
        const std::uint32_t child = cd::getBE32(p + 12 + i * (keyLen + 8) + keyLen + 4);
        ok = child % 512 == 0 && child >= 1024 && child < cdx.size();
      }
      if (ok) return "key";
    }
  return {};
}

std::string dbfRole(const std::string& dbf, std::size_t at) {
  if (at == 28) return "index-flag";
  if (at < 32 || at >= sample::headerLen(dbf)) return {};
  const std::size_t in = (at - 32) % 32;
  if (dbf[32 + (at - 32) / 32 * 32] == 0x0D) return {};
  if (in < 11) return "field-name";
  if (in == 11) return "field-type";
  if (in == 17) return "field-decimals";
  return {};
}

// Writes c's bytes into the file in dir; without: only those of no role.
void apply(const Change& c, const std::string& dir, bool withoutRoles) {
  const std::string path = dir + "base" + kExt[c.file];
  std::string out = bytesOf(path);
  for (std::size_t i = 0; i < c.bytes.size(); ++i)
    if (!withoutRoles || c.roles[i].empty()) out[c.bytes[i].first] = static_cast<char>(c.bytes[i].second);
  rt::writeWholeFile(path, out);
}

// Changes one to eight bytes of one of the files, chosen by rng.
Change damage(std::mt19937_64& rng, const std::string& dir, int records) {
  Change c;
  std::string files[3];
  for (int i = 0; i < 3; ++i) files[i] = bytesOf(dir + "base" + kExt[i]);
  const int n = 1 + static_cast<int>(rng() % 8);
  std::vector<std::size_t> at;
  c.file = static_cast<int>(rng() % 3);
  const std::string& s = files[c.file];
  if (c.file == 0) {
    const std::size_t hl = sample::headerLen(s);
    for (int i = 0; i < n; ++i) at.push_back(rng() % hl);
  } else if (c.file == 2) {
    const std::size_t page = rng() % (s.size() / 512) * 512;
    const bool run = rng() % 2;
    const std::size_t start = page + rng() % 512;
    for (int i = 0; i < n; ++i) at.push_back(run ? std::min(page + 511, start + static_cast<std::size_t>(i)) : page + rng() % 512);
  } else {
    // The memo file's header, or the block header of a record's memo.
    std::size_t base = 0;
    if (rng() % 4 != 0) {
      int rec = 1 + static_cast<int>(rng() % static_cast<unsigned>(records));
      while (sample::memoOf(rec).empty()) rec = rec % records + 1;
      base = std::size_t(sample::memoBlockOf(files[0], rec)) * 64;
    }
    for (int i = 0; i < n; ++i) at.push_back(base + rng() % 8);
  }
  for (std::size_t a : at) {
    const unsigned char now = static_cast<unsigned char>(s[a]) ^ static_cast<unsigned char>(1 + rng() % 255);
    c.bytes.emplace_back(a, now);
    c.roles.push_back(c.file == 0 ? dbfRole(s, a) : c.file == 2 ? cdxRole(s, a) : (a % 64 >= 4 && a >= 512 ? "memo-length" : ""));
  }
  apply(c, dir, false);
  return c;
}

std::string describe(const Change& c) {
  std::string s = std::string("base") + kExt[c.file];
  char b[32];
  for (auto [a, v] : c.bytes) {
    std::snprintf(b, sizeof b, " %llu=%02X", static_cast<unsigned long long>(a), v);
    s += b;
  }
  return s;
}

// --- the worker: runs cases [from, to) and writes a line per case -------------------

LONG WINAPI endOnCrash(EXCEPTION_POINTERS*) { ExitProcess(3); }

int worker(const std::string& folder, unsigned long long seed, int records, long from, long to) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
  rt::setErrorHandler([](const rt::ErrorPtr&) { return rt::Recovery::Default; });
  rt::settings().exclusive = true;
  const std::string good = folder + "good\\", work = folder + "case\\";
  rt::makeFolder(work);
  // Odd cases open the table shared, even ones exclusively.
  std::vector<std::string> expectedBy[2], got;
  for (const bool shared : {false, true}) {
    for (const char* e : kExt) rt::fileCopy(good + "base" + e, work + "base" + e);
    if (rt::ErrorPtr err = observe(work + "base.dbf", records, shared, expectedBy[shared])) {
      std::printf("the undamaged table does not read: %s\n", err->description.c_str());
      return 2;
    }
  }
  std::FILE* log = std::fopen((folder + "progress.txt").c_str(), "ab");
  for (long k = from; k < to; ++k) {
    std::fprintf(log, "B %ld\n", k);
    std::fflush(log);
    for (const char* e : kExt) rt::fileCopy(good + "base" + e, work + "base" + e);
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + static_cast<unsigned long long>(k));
    const Change c = damage(rng, work, records);
    const bool shared = k % 2 == 1;
    const std::vector<std::string>& expected = expectedBy[shared];
    rt::ErrorPtr err;
    try {
      err = observe(work + "base.dbf", records, shared, got);
    } catch (const std::exception& e) {
      rt::trapped([] { db::closeAll(); });
      std::fprintf(log, "E %ld hang %s (%s)\n", k, describe(c).c_str(), e.what());
      std::fflush(log);
      continue;
    }
    std::string verdict, detail;
    if (err) {
      const std::string name = err->filename.substr(err->filename.find_last_of('\\') + 1);
      const bool clear = !name.empty() && err->description.find(name) != std::string::npos;
      verdict = clear ? "error" : "unclear";
      detail = std::to_string(err->genCode) + " " + err->description;
    } else if (got == expected) {
      verdict = "equal";
    } else {
      // Counted apart when the bytes turned into other valid values make the
      // whole difference: without them the copy reads as the undamaged one.
      verdict = "silent";
      std::string role;
      for (const std::string& r : c.roles)
        if (!r.empty()) role = r;
      if (!role.empty()) {
        std::vector<std::string> rest;
        for (const char* e : kExt) rt::fileCopy(good + "base" + e, work + "base" + e);
        apply(c, work, true);
        if (!observe(work + "base.dbf", records, shared, rest) && rest == expected) verdict = "apart:" + role;
      }
      for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i)
        if (i >= got.size() || i >= expected.size() || got[i] != expected[i]) {
          detail = (i < got.size() ? got[i] : std::string("(none)")).substr(0, 160) + " / was " +
                   (i < expected.size() ? expected[i] : std::string("(none)")).substr(0, 160);
          break;
        }
    }
    for (char& ch : detail)
      if (ch == '\n' || ch == '\r') ch = ' ';
    std::fprintf(log, "E %ld %s %s | %s\n", k, verdict.c_str(), describe(c).c_str(), detail.c_str());
    std::fflush(log);
  }
  std::fclose(log);
  return 0;
}

// --- the fuzzer: starts workers, watches them, counts -------------------------------

bool startWorker(const std::string& folder, const Options& o, long from, PROCESS_INFORMATION& pi) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // Without its last backslash, which would escape the quote after it.
  const std::string args = " --worker \"" + folder.substr(0, folder.size() - 1) + "\" " + std::to_string(o.seed) + " " + std::to_string(o.records) +
                           " " + std::to_string(from) + " " + std::to_string(o.from + o.cases);
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\"";
  for (char ch : args) cmd += static_cast<wchar_t>(static_cast<unsigned char>(ch));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  return CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
}

int fuzz(const Options& o) {
  testing_support::TempDir dir;
  const std::string folder = dir.path();
  rt::makeFolder(folder + "good\\");
  rt::settings().exclusive = true;
  rt::setErrorHandler([](const rt::ErrorPtr& e) -> rt::Recovery {
    std::fprintf(stderr, "error: %s\n", rt::errorMessage(*e).c_str());
    std::exit(2);
  });
  sample::build(folder + "good\\base.dbf", o.records);
  db::closeAll();
  std::printf("table_fuzz: seed %llu, cases %ld..%ld, %d records, %d s a case at most\n", o.seed, o.from,
              o.from + o.cases - 1, o.records, o.limit);
  std::fflush(stdout);
  const auto t0 = Clock::now();
  std::map<std::string, long> counts;
  std::vector<std::string> notable;
  long next = o.from;
  std::size_t read = 0;
  std::string pending;
  const std::string progress = folder + "progress.txt";
  while (next < o.from + o.cases) {
    PROCESS_INFORMATION pi{};
    if (!startWorker(folder, o, next, pi)) {
      std::printf("cannot start a worker\n");
      return 2;
    }
    long begun = -1;
    auto since = Clock::now();
    bool running = true;
    while (running) {
      running = WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT;
      if (std::FILE* f = std::fopen(progress.c_str(), "rb")) {
        std::fseek(f, static_cast<long>(read), SEEK_SET);
        char buf[65536];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0; read += got) pending.append(buf, got);
        std::fclose(f);
      }
      for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
        const std::string line = pending.substr(0, nl);
        if (line.rfind("B ", 0) == 0) {
          begun = std::atol(line.c_str() + 2);
          since = Clock::now();
          continue;
        }
        const long k = std::atol(line.c_str() + 2);
        const std::size_t v = line.find(' ', 2) + 1;
        const std::string verdict = line.substr(v, line.find(' ', v) - v);
        ++counts[verdict];
        if (verdict != "equal" && verdict != "error" && verdict.rfind("apart", 0) != 0) notable.push_back(line);
        if (o.show && verdict != "equal") std::printf("%s\n", line.c_str());
        next = k + 1;
        begun = -1;
      }
      if (running && begun >= 0 && Clock::now() - since > std::chrono::seconds(o.limit)) {
        TerminateProcess(pi.hProcess, 4);
        WaitForSingleObject(pi.hProcess, 5000);
        running = false;
        ++counts["hang"];
        notable.push_back("E " + std::to_string(begun) + " hang (no end within the time limit)");
        next = begun + 1;
        begun = -1;
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (begun >= 0) {  // it ended inside a case
      ++counts["crash"];
      notable.push_back("E " + std::to_string(begun) + " crash (exit code " + std::to_string(code) + ")");
      next = begun + 1;
    } else if (code == 2) {
      std::printf("the worker cannot read the undamaged table\n");
      return 2;
    }
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  for (const auto& line : notable) std::printf("%s\n", line.c_str());
  long apart = 0;
  for (const auto& [k, v] : counts)
    if (k.rfind("apart", 0) == 0) apart += v;
  std::printf("%ld cases in %.0f s (%.1f cases/s)\n", o.cases, s, o.cases / s);
  std::printf("  crashes %ld, hangs %ld, silent differences %ld\n", counts["crash"], counts["hang"], counts["silent"]);
  std::printf("  clear errors %ld, errors not naming the file %ld, reads as undamaged %ld\n", counts["error"],
              counts["unclear"], counts["equal"]);
  std::printf("  counted apart (a byte turned into another valid value) %ld:", apart);
  for (const auto& [k, v] : counts)
    if (k.rfind("apart", 0) == 0) std::printf(" %s %ld;", k.c_str() + 6, v);
  std::printf("\n");
  return counts["crash"] || counts["hang"] || counts["silent"] ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "--worker") == 0)
    return worker(std::string(argv[2]) + "\\", std::strtoull(argv[3], nullptr, 10), std::atoi(argv[4]), std::atol(argv[5]),
                  std::atol(argv[6]));
  Options o;
  o.seed = static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "0";
    if (a == "--cases") o.cases = std::atol(v), ++i;
    else if (a == "--seed") o.seed = std::strtoull(v, nullptr, 10), ++i;
    else if (a == "--records") o.records = std::atoi(v), ++i;
    else if (a == "--limit") o.limit = std::atoi(v), ++i;
    else if (a == "--from") o.from = std::atol(v), ++i;
    else if (a == "--show") o.show = true;
    else {
      std::printf("usage: table_fuzz [--cases N] [--seed S] [--records R] [--limit SECONDS] [--from K] [--show]\n");
      return 2;
    }
  }
  return fuzz(o);
}
