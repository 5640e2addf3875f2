// What the kit archive's tests share: a kit folder of the test's own as the
// current folder, with the files a typical kit has, and an archive's entry
// names read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rt/files.h"
#include "platform/zip/zip.h"
#include "setup/fixture_testing.h"
#include "storage/storage.h"

namespace setup_testing {

class KitZipTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    previous_ = rt::currentFolder();
    kitDir = kit.path();
    ASSERT_TRUE(rt::changeFolder(kitDir));
  }
  void TearDown() override {
    rt::changeFolder(previous_);
    SetupTest::TearDown();
  }
  void file(const std::string& relative, const std::string& bytes = "x") {
    const auto slash = relative.find_last_of('\\');
    if (slash != std::string::npos) MAKEDIR(kitDir + relative.substr(0, slash));
    ASSERT_TRUE(rt::writeWholeFile(kitDir + relative, bytes));
  }
  // A kit with a file for most masks, a sub-folder in STR and no W001.
  void typicalKit() {
    for (const char* f : {"wk.dbf", "wb.dbf", "natlib.dll", "qor.exe", "un_qor.exe", "velmarch.exe", "7z.exe",
                          "czytaj.to\\zmiany.chm", "vorlamp\\f1.frm", "mask\\m1.msk", "public\\firmy.dbf",
                          "str\\ks_dok.dbf", "str\\sub\\ukryty.dbf", "txt\\umowa.txt", "xml\\a.xml", "readme.txt"})
      file(f);
    file("str\\pusty.dbf", "");
  }
  static std::vector<std::string> entryNames(const std::string& archive) {
    zip::ZIPLIBZIP z;
    std::vector<std::string> names;
    if (z.open(archive, zip::kModeRead))
      for (const zip::Entry& e : z.entries()) names.push_back(e.name);
    return names;
  }

  testing_support::TempDir kit, base;
  std::string kitDir;

 private:
  std::string previous_;
};

}  // namespace setup_testing
