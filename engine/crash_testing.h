// What the crash tests of the upgrade share: the files of a folder as a run
// leaves them, their differences, and the change numbers a test crashes at.
// A run is first made without faults under the file seam, which counts its
// changes (spans: the first and last change of each part); each point tried
// then stops every change from it on, as a killed process would, and the next
// run without faults must leave exactly the files of the uninterrupted run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/rt/error.h"
#include "platform/rt/files.h"
#include "platform/rt/osfile.h"
#include "platform/rt/text.h"
#include "platform/table/table.h"
#include "sample/sample.h"
#include "testsupport/file_faults.h"

namespace engine_testing {

// Every file below folder by its path relative to it (lower case), with its bytes.
using Files = std::map<std::string, std::string>;

// A folder is an entry of its own (its name ending in "\\", no bytes).
inline void collect(const std::string& folder, const std::string& relative, Files& out) {
  for (const rt::DirEntry& e : rt::directory(folder + "*.*", "DHS")) {
    if (e.isFolder()) {
      out[relative + rt::lower(e.name) + "\\"];
      collect(folder + e.name + "\\", relative + rt::lower(e.name) + "\\", out);
      continue;
    }
    std::string bytes;
    rt::readWholeFile(folder + e.name, bytes);
    out[relative + rt::lower(e.name)] = std::move(bytes);
  }
}

inline Files filesOf(const std::string& folder) {
  Files out;
  collect(folder, "", out);
  return out;
}

// A copy of a folder tree (to ends in "\" and does not exist yet).
inline bool copyTree(const std::string& from, const std::string& to) {
  if (!rt::makeFolder(to)) return false;
  for (const rt::DirEntry& e : rt::directory(from + "*.*", "DHS")) {
    const bool ok = e.isFolder() ? copyTree(from + e.name + "\\", to + e.name + "\\")
                                 : rt::fileCopy(from + e.name, to + e.name);
    if (!ok) return false;
  }
  return true;
}

// The files missing, left over or changed against the uninterrupted run; "" when none.
inline std::string differences(const Files& want, const Files& got) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    const auto it = got.find(name);
    if (it == got.end())
      out += " missing " + name + ";";
    else if (it->second != bytes)
      out += " changed " + name + ";";
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) out += " left " + name + ";";
  return out;
}

// Brings folder, which holds the files `now`, to the files `want`.
inline bool restore(const std::string& folder, const Files& now, const Files& want) {
  bool ok = true;
  for (const auto& [name, bytes] : want) {
    const auto it = now.find(name);
    if (it != now.end() && it->second == bytes) continue;
    ok = (name.back() == '\\' ? rt::makeFolder(folder + name) : rt::writeWholeFile(folder + name, bytes)) && ok;
  }
  for (auto it = now.rbegin(); it != now.rend(); ++it) {
    if (want.count(it->first)) continue;
    ok = (it->first.back() == '\\' ? rt::removeFolder(folder + it->first) : rt::fileErase(folder + it->first) == 0) && ok;
  }
  return ok;
}

// A small database at version with one firm at the same version, two rows a table.
inline sample::DatabaseSpec oneFirmDatabase(const std::string& version) {
  sample::DatabaseSpec r;
  r.version = version;
  r.fillerRows = 2;
  sample::FirmEntry e;
  e.firm.version = version;
  e.firm.fillerRows = 2;
  r.firms = {e};
  return r;
}

// A part of a run: its first and last change (1-based), and its name.
struct Span {
  int first = 0, last = 0;
  std::string name;
};

// The changes to crash at: every change of a span with at most `each`
// changes; of a longer one its first and last and points spread evenly
// between them, `each` in all.
inline std::vector<int> pointsOver(const std::vector<Span>& spans, int each) {
  std::set<int> points;
  for (const Span& s : spans) {
    if (s.last < s.first) continue;
    const int n = s.last - s.first + 1;
    if (n <= each) {
      for (int k = s.first; k <= s.last; ++k) points.insert(k);
      continue;
    }
    for (int i = 0; i < each; ++i) points.insert(s.first + static_cast<int>((static_cast<long long>(n - 1) * i) / (each - 1)));
  }
  return {points.begin(), points.end()};
}

// Whole runs over some folders (a database, a program folder): for each
// point the folders are brought back to their files at the start, the run
// crashes there, and nextRun (a user's next start) must leave them as the
// uninterrupted run did. Returns the points tried.
struct WholeRuns {
  std::vector<std::string> folders;
  std::vector<Files> start, want;

  int tryAt(testing_support::FaultyFiles& faults, const std::vector<int>& points, const std::function<void()>& run,
            const std::function<void()>& nextRun) {
    int tried = 0;
    for (const int k : points) {
      for (std::size_t i = 0; i < folders.size(); ++i)
        EXPECT_TRUE(restore(folders[i], filesOf(folders[i]), start[i])) << folders[i];
      {
        rt::FileSystemScope scope(faults);
        faults.crashAt(k);
        rt::trapped(run);
        rt::trapped([] { db::closeAll(); });
        db::closeAll();
      }
      const auto& j = faults.journal();
      SCOPED_TRACE("a crash at change " + std::to_string(k) + " (" +
                   (k <= static_cast<int>(j.size()) ? j[static_cast<std::size_t>(k) - 1] : "") + ")");
      nextRun();
      for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string diff = differences(want[i], filesOf(folders[i]));
        EXPECT_EQ("", diff) << folders[i];
        if (!diff.empty()) return tried;
      }
      if (::testing::Test::HasFailure()) return tried;
      ++tried;
    }
    return tried;
  }
};

}  // namespace engine_testing
