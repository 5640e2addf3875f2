// What the acceptance tests of both programs share: a generated
// installation in folders of the test's own (the database on the prefix's
// mapped drive, in a folder with a blank), the user's Shell Folders pointed
// at the test's desktop and Start menu, the product and uninstall keys of
// the year removed before and after, and the checks of what a user or QOR
// observes after a road. Tests that include it are window tests
// (*_window_test.cpp of setup/ and stage2/), holding the wine_desktop and
// qor_process locks.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/database.h"
#include "engine/program_folder.h"
#include "engine/program_steps.h"
#include "engine/structure_steps.h"
#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "sample/program.h"
#include "sample/sample.h"
#include "storage/tables_testing.h"
#include "testsupport/harness/prefix.h"
#include "testsupport/harness/process.h"
#include "testsupport/harness/unix.h"
#include "testsupport/roads/installation.h"
#include "testsupport/roads/observe.h"
#include "testsupport/roads/user.h"
#include "testsupport/testsupport.h"

namespace roads_test {

using namespace rt::literals;

inline std::string kitQor() { return std::string(roads::kKitQor); }
inline std::string kitBaza() { return std::string(roads::kKitBaza); }
inline std::string year() { return std::string(roads::kYear); }

// Every file of a folder tree with its bytes, for "untouched".
inline std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const std::string& f : roads::treeFiles(folder)) out[rt::lower(f)] = roads::bytesOf(folder + f);
  return out;
}

// Every file of several folder trees, each by its full name.
inline std::map<std::string, std::string> snapshot(std::initializer_list<std::string> folders) {
  std::map<std::string, std::string> all;
  for (const std::string& root : folders)
    for (const auto& [f, bytes] : snapshot(root)) all[root + f] = bytes;
  return all;
}

inline bool hasName(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (rt::lower(n) == rt::lower(name)) return true;
  return false;
}

class RoadTest : public storage_testing::TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    ASSERT_FALSE(harness::mappedDrive().empty()) << "the test prefix maps X:";
    static int counter = 0;
    root = harness::mappedDrive() + "qorroad" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter) + "\\";
    database = root + "Dane QOR\\";
    kit = dir.path() + "kit\\";
    program = dir.path() + "QOR2025\\";
    desktop = dir.path() + "Pulpit\\";
    menu = dir.path() + "Menu Start\\";
    ASSERT_TRUE(MAKEDIR(desktop) && MAKEDIR(menu) && MAKEDIR(root));
    shell.emplace(desktop, menu);
  }
  void TearDown() override {
    shell.reset();
    db::closeAll();
    testing_support::removeTree(root);
    TablesTest::TearDown();
  }

  roads::InstallationSpec installation() const {
    roads::InstallationSpec s;
    s.program = program;
    s.database = database;
    return s;
  }
  std::string firm(int nr) const { return sample::firmFolder(database, nr); }

  roads::QorsetupRoad qorsetup() const {
    roads::QorsetupRoad r;
    r.exe = harness::builtProgram("qorsetup");
    r.kit = kit;
    r.arguments = roads::qorsetupArguments();
    return r;
  }

  // --- checks ---------------------------------------------------------------------

  // A firm brought to the kit's version: its stamp, and every table in the
  // structure and with the tags the newest version gives it.
  void expectFirmAtKitVersion(int nr) {
    SCOPED_TRACE("firm " + std::to_string(nr));
    const std::string f = firm(nr);
    const roads::Fields w = roads::record(f + "wersja.dbf");
    EXPECT_EQ(w.count("baza") ? w.at("baza") : "", kitBaza());
    EXPECT_EQ(w.count("nr") ? w.at("nr") : "", "25.01");
    EXPECT_EQ(w.count("wariant") ? w.at("wariant") : "", kitBaza().substr(7));
    for (const std::string& t : sample::firmTables()) {
      if (!sample::firmHasTable(t, kitBaza()) || t == "p_ift" || t == "skl_52r") continue;
      const std::string dbf = f + t + ".dbf";
      const db::Structure want = sample::firmStructure(t), got = roads::structure(dbf);
      ASSERT_EQ(got.size(), want.size()) << dbf;
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rt::upper(got[i].name), rt::upper(want[i].name)) << dbf << " field " << i + 1;
        EXPECT_EQ(got[i].type, want[i].type) << dbf << " field " << want[i].name;
        EXPECT_EQ(got[i].len, want[i].len) << dbf << " field " << want[i].name;
      }
      const std::vector<std::string> have = roads::tags(dbf);
      for (const TagDef& tag : sample::firmIndexTags(t)) EXPECT_TRUE(hasName(have, tag.name)) << dbf << " tag " << tag.name;
    }
  }

  // The database's str\ after an upgrade from below the series: the kit's
  // reference files, the templates the structure steps copy (the kit's
  // bytes where a step copies them outright), the kit's xml\ in lower case.
  void expectStrFromKit(bool velmarch = false) {
    const std::string str = database + "str\\";
    // Tables by their records: the shared index rebuild marks their headers.
    for (const std::string& f : sample::referenceFiles())
      if (rt::lower(f).ends_with(".dbf"))
        EXPECT_EQ(roads::records(str + f), roads::records(kit + "str\\" + f)) << "str\\" << f;
      else
        EXPECT_EQ(roads::bytesOf(str + f), roads::bytesOf(kit + "str\\" + f)) << "str\\" << f;
    for (const engine::StructureStep& step : engine::structureSteps())
      for (const engine::TemplateAction& a : engine::templateActions(step.version, velmarch)) {
        const std::string name(a.name);
        if (a.kind == engine::TemplateAction::Erase) continue;
        EXPECT_TRUE(rt::fileExists(str + name)) << "str\\" << name;
      }
    const std::vector<std::string> xml = roads::filesIn(str + "xml\\");
    for (const std::string& f : roads::filesIn(kit + "xml\\")) {
      EXPECT_TRUE(std::find(xml.begin(), xml.end(), rt::lower(f)) != xml.end()) << "str\\xml\\" << rt::lower(f);
      EXPECT_EQ(roads::bytesOf(str + "xml\\" + f), roads::bytesOf(kit + "xml\\" + f)) << f;
    }
  }

  // The database's wersja.dbf holds the kit's wb.dbf fields, ok as given.
  void expectDatabaseRecord(const std::string& ok) {
    roads::Fields want = roads::record(kit + "wb.dbf");
    want["ok"] = ok;
    EXPECT_EQ(roads::record(database + "wersja.dbf"), want);
  }

  // The shared tables converted: wpit without its deleted row, puter in the
  // template's structure with every row, the deleted one and memos kept.
  void expectSharedTablesConverted() {
    const std::string pub = database + "public\\";
    const std::vector<roads::Fields> wpit = roads::records(pub + "wpit.dbf");
    EXPECT_EQ(roads::structure(pub + "wpit.dbf").size(), 18u);
    EXPECT_EQ(wpit.size(), static_cast<std::size_t>(roads::kWpitRows - 1));
    for (const roads::Fields& r : wpit) EXPECT_FALSE(r.count("*")) << "a deleted wpit row";
    EXPECT_EQ(roads::structure(pub + "puter.dbf").size(), roads::structure(database + "str\\pt.dbf").size());
    const std::vector<roads::Fields> puter = roads::records(pub + "puter.dbf");
    ASSERT_EQ(puter.size(), roads::puterRows().size());
    for (std::size_t i = 0; i < puter.size(); ++i) {
      EXPECT_EQ(puter[i].at("nazwa"), roads::puterRows()[i].nazwa);
      EXPECT_EQ(puter[i].at("opis"), roads::puterRows()[i].opis);
      EXPECT_EQ(puter[i].count("*") == 1, roads::puterRows()[i].deleted) << puter[i].at("nazwa");
    }
    // The duplicate tax row marked, the totals summed from the payments, the
    // payments linked to their row's firm.
    const std::vector<roads::Fields> fpit = roads::records(pub + "fpit.dbf");
    ASSERT_EQ(fpit.size(), 3u);
    EXPECT_FALSE(fpit[0].count("*"));
    EXPECT_TRUE(fpit[1].count("*")) << "the duplicate is marked deleted";
    EXPECT_FALSE(fpit[2].count("*"));
    EXPECT_EQ(std::stod(fpit[0].at("kw_zap")), 240);
    EXPECT_EQ(std::stod(fpit[0].at("kw_odsetek")), 10);
    EXPECT_EQ(std::stod(fpit[2].at("kw_zap")), 75);
    EXPECT_EQ(std::stod(fpit[2].at("kw_odsetek")), 5);
    const std::vector<roads::Fields> pz = roads::records(pub + "pit_zap.dbf");
    ASSERT_EQ(pz.size(), 3u);
    EXPECT_EQ(pz[0].at("nrfir"), "1");
    EXPECT_EQ(pz[2].at("nrfir"), "2");
    // Shared indexes rebuilt with the catalogue's tags, none left in pit\.
    for (const engine::PublicIndex& p : engine::publicCatalogue()) {
      const std::string dbf = database + std::string(p.folder) + std::string(p.table) + ".dbf";
      if (p.onlyWhenPresent && !rt::fileExists(dbf)) continue;
      const std::vector<std::string> have = roads::tags(dbf);
      for (const TagDef& t : p.tags) EXPECT_TRUE(hasName(have, t.name)) << dbf << " tag " << t.name;
    }
    EXPECT_TRUE(roads::filesIn(database + "pit\\").size() == 1) << "pit\\ holds its table only";
  }

  // The kit archive: the only file of install\, the files of the 16 masks,
  // the comment naming the product and the maker (Debian's zipinfo).
  void expectKitArchive() {
    const std::string install = database + "install\\";
    EXPECT_EQ(roads::filesIn(install), std::vector<std::string>{kitQor() + ".zip"});
    const roads::ArchiveListing a = roads::archiveListing(install + kitQor() + ".zip");
    ASSERT_TRUE(a.ran) << "zipinfo";
    EXPECT_EQ(a.comment, "QORTarvolex-NB");
    std::vector<std::string> want;
    for (const char* folder : {"", "czytaj.to\\", "vorlamp\\", "mask\\", "public\\", "str\\", "txt\\", "w001\\", "xml\\"})
      for (const std::string& f : roads::filesIn(kit + folder)) {
        const std::string lower = rt::lower(f);
        const bool rootFile = lower.ends_with(".dbf") || lower.ends_with(".dll") || lower == "qor.exe" ||
                              lower == "un_qor.exe" || lower == "velmarch.exe" || lower == "7z.exe" ||
                              lower == "openssl.exe" || lower == "msxsl.exe";
        if (*folder || rootFile) want.push_back(rt::lower(rt::strTran(std::string(folder) + f, "\\", "/")));
      }
    std::vector<std::string> got;
    for (const std::string& n : a.names) got.push_back(rt::lower(n));
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }

  // The product key and the uninstall entry of the year.
  void expectRegistry(const std::string& yearKey, const std::string& programFolder, const std::string& databaseFolder) {
    const std::string p = roads::productKey(yearKey), u = roads::uninstallKey(yearKey);
    auto text = [](const std::string& key, const std::string& name) {
      const std::optional<roads::RegValue> v = roads::registryValue(key, name);
      return v && v->type == REG_SZ ? v->data : std::string("<missing>");
    };
    EXPECT_EQ(text(p, ""), "Parametry instalacyjne QOR");
    EXPECT_EQ(text(p, "Rok"), yearKey);
    EXPECT_EQ(rt::lower(text(p, "Program")), rt::lower(programFolder));
    EXPECT_EQ(rt::lower(text(p, "Baza")), rt::lower(databaseFolder));
    EXPECT_EQ(text(p, "Wersja_Programu"), kitQor());
    EXPECT_EQ(text(p, "Wersja_Bazy"), kitBaza());
    EXPECT_EQ(text(p, "Data_instalacji").size(), 19u) << text(p, "Data_instalacji");  // yyyy.mm.dd/hh:mm:ss
    const std::string uninstaller = "\"" + rt::lower(programFolder) + "un_qor.exe\"";
    EXPECT_EQ(rt::lower(text(u, "UninstallString")), uninstaller);
    EXPECT_EQ(rt::lower(text(u, "QuitUninstallString")), uninstaller);
    for (const char* dword : {"NoModify", "NoRepair"}) {
      const std::optional<roads::RegValue> v = roads::registryValue(u, dword);
      ASSERT_TRUE(v) << dword;
      EXPECT_EQ(v->type, static_cast<unsigned long>(REG_DWORD)) << dword;
      EXPECT_EQ(v->data, "1") << dword;
    }
  }

  // Both links to the program folder's qor.exe, with "/N" and the name
  // from setings\ns.cfg ("" when no name is configured), read by lnkinfo.
  void expectLinks(const std::string& yearKey, const std::string& programFolder, const std::string& arguments) {
    for (const std::string& lnk : {desktop + "Qor " + yearKey + ".lnk",
                                   menu + "Tarvolex\\Qor-" + yearKey + "\\Qor-" + yearKey + ".lnk"}) {
      const std::map<std::string, std::string> info = roads::linkInfo(lnk);
      ASSERT_FALSE(info.empty()) << lnk;
      auto field = [&](const char* n) { return info.count(n) ? info.at(n) : std::string("<missing>"); };
      EXPECT_EQ(rt::lower(field("Local path")), rt::lower(programFolder + "qor.exe")) << lnk;
      EXPECT_EQ(rt::lower(field("Working directory")), rt::lower(programFolder)) << lnk;
      EXPECT_EQ(field("Command line arguments"), arguments) << lnk;
      EXPECT_EQ(field("Description"), "Program QOR na rok " + yearKey) << lnk;
    }
  }

  // The program folder at the kit's version: its folders, the kit's files
  // (of txt\ the templates the steps above oldVersion refresh and those the
  // folder lacked; its other templates stay its own), the version records as
  // byte copies of wk.dbf, the mail logs gone.
  void expectProgramFolderFromKit(const std::string& folder, const std::string& oldVersion, bool dllOk = true) {
    for (std::string_view f : engine::programSubfolders())
      EXPECT_TRUE(rt::folderExists(folder + std::string(f))) << f;
    std::vector<std::string> own;  // the folder's templates that no step above oldVersion refreshes
    if (!oldVersion.empty()) {
      sample::ProgramFolderSpec old;
      old.qor = oldVersion;
      for (const std::string& f : sample::programFolderFiles(old))
        if (rt::lower(f).starts_with("txt\\")) own.push_back(rt::lower(f));
      for (const engine::ProgramStep& s : engine::programSteps())
        if (s.version > oldVersion)
          for (std::string_view t : engine::refreshedTemplates(s.version))
            std::erase(own, rt::lower("txt\\" + std::string(t)));
    }
    for (const std::string& f : sample::kitProgramFiles()) {
      const bool keeps = std::find(own.begin(), own.end(), rt::lower(f)) != own.end();
      if (keeps)
        EXPECT_EQ(roads::bytesOf(folder + f), sample::programFileBytes("old", oldVersion, f)) << f;
      else
        EXPECT_EQ(roads::bytesOf(folder + f), roads::bytesOf(kit + f)) << f;
    }
    EXPECT_EQ(rt::fileExists(folder + "DllOk.txt"), dllOk);
    if (dllOk) {
      EXPECT_EQ(roads::bytesOf(folder + "wersja.dbf"), roads::bytesOf(kit + "wk.dbf"));
      EXPECT_EQ(roads::bytesOf(folder + "DllOk.txt"), roads::bytesOf(kit + "wk.dbf"));
    }
    for (std::string_view log : engine::mailLogs()) EXPECT_FALSE(rt::fileExists(folder + std::string(log))) << log;
  }
  void expectDatabaseTemplateCopiesGone() {
    for (const engine::ProgramStep& s : engine::programSteps())
      for (std::string_view t : engine::refreshedTemplates(s.version))
        EXPECT_FALSE(rt::fileExists(database + "txt\\" + std::string(t))) << t;
  }

  // The database's recorded program version raised and public\pub_dat.dbf stamped.
  void expectDatabaseStamped() {
    EXPECT_EQ(roads::record(database + "wersja.dbf")["qor"], kitQor());
    EXPECT_EQ(roads::record(database + "public\\pub_dat.dbf")["nv_r_check"], "Zainstalowano: " + kitQor());
  }

  // This workstation's row of str\nazwy.dbf with the run's duration in
  // place of the earlier one, in a field of its speed classes (qorsetup's
  // are fields 4-8, velmarch's 11-15).
  void expectStationDuration(int field) {
    bool found = false;
    withStationRows([&](db::WorkArea& a) {
      if (rt::trimRight(a.get(1).text()) != roads::kWorkstationName) return;
      found = true;
      EXPECT_GT(a.get(field).num(), 0) << "field " << field;
      EXPECT_NE(a.get(field).num(), roads::kEarlierDuration) << "field " << field;
    });
    EXPECT_TRUE(found) << "no row for " << roads::kWorkstationName;
  }

  template <typename F>
  void withStationRows(F f) {
    ASSERT_TRUE(db::use(database + "str\\nazwy.dbf", "stations", true, true));
    db::WorkArea& a = db::area();
    for (a.goTop(); !a.eof(); a.skip()) f(a);
    a.close();
    db::selectNone();
  }

  std::string root, database, kit, program, desktop, menu;
  std::optional<harness::ShellFoldersScope> shell;
  roads::RegistryKeysScope keys{{roads::productKey("2025"), roads::uninstallKey("2025"), roads::productKey("2026"),
                                 roads::uninstallKey("2026")}};
};

}  // namespace roads_test
