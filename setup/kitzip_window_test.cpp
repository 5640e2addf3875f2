// The kit archive packed under the progress counter: which files of the kit
// go in, in which order, under which names and comment.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "setup/kitzip_testing.h"
#include "setup/setup.h"
#include "testsupport/harness/unix.h"

namespace {

using setup_testing::KitZipTest;

// Packs a typical kit into an archive while a progress counter is open, then examines the result
// from several sides. The entry names are read back and compared as a set, counted and checked for
// order; the archive's comment, the counter's final state and, where the tool exists, unzip's own
// test follow. The archive lies in a temporary folder apart from the kit, so it is not among the
// files to be packed.
TEST_F(KitZipTest, TheMasksPackTheirFoldersInOrderWithTheComment) {
  typicalKit();
  const std::string archive = base.path() + "kit.zip";
  gui::Dialog* w = mainWindow();
  LICZNIK_OPEN({10, 10}, 300, 5, "x", w->drawingArea());
  ASSERT_TRUE(setup::MAKEZIP(archive, setup::kitMasks()));
  const std::vector<std::string> names = entryNames(archive);
  const std::set<std::string> want{"wb.dbf",        "wk.dbf",        "czytaj.to/zmiany.chm", "VORLAMP/f1.frm",
                                   "MASK/m1.msk",   "natlib.dll",    "qor.exe",              "un_qor.exe",
                                   "velmarch.exe",  "7z.exe",        "PUBLIC/firmy.dbf",     "STR/ks_dok.dbf",
                                   "STR/pusty.dbf", "TXT/umowa.txt", "XML/a.xml"};
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), want);
  // A set hides duplicates, so the count is what catches a file packed twice.
  EXPECT_EQ(names.size(), want.size());
  // Mask order: the folders come in the order of the masks.
  auto rank = [](const std::string& n) {
    const std::vector<std::string> order{"dbf", "czytaj.to/", "VORLAMP/", "MASK/", "dll", "qor.exe",
                                         "un_qor.exe", "velmarch.exe", "7z.exe", "PUBLIC/", "STR/", "TXT/", "XML/"};
    // PUBLIC/firmy.dbf ranks 9 by its prefix; without the slash test its dbf ending would give 0,
    // the rank of wb.dbf.
    for (std::size_t i = 0; i < order.size(); ++i)
      if (n.rfind(order[i], 0) == 0 || (n.find('/') == std::string::npos && n.size() > 3 &&
                                        n.substr(n.size() - 3) == order[i]))
        return i;
    return order.size();
  };
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); }));
  EXPECT_EQ(setup::ZIPMETRYKA(archive), "QORTarvolex-NB");
  const LicznikState bar = LICZNIK_STATE();
  EXPECT_EQ(bar.total, static_cast<double>(want.size()));
  EXPECT_EQ(bar.done, static_cast<double>(want.size()));
  LICZNIK_CLOSE();
  if (harness::haveUnixTool("unzip")) {
    harness::UnixResult r = harness::runUnix("unzip -tq " + harness::shellQuote(harness::unixPath(archive)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
  }
}

}  // namespace
