/*
 * Builds the kit and the older installed QOR that the roads of both programs run on. writeKit lets
 * the sample generator lay down both sides of a kit, then adds the lock table, the forms and the
 * two programs. writeInstallation has the generator write a database from databaseSpec, replaces
 * or adds single tables with known rows, and adds the program folder last. Several of those tables
 * are rewritten with the structure read back from disk, so the generated database must be there
 * first.
 */
#include "testsupport/roads/installation.h"

#include <stdexcept>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "engine/program_steps.h"
#include "sample/program.h"
#include "testsupport/roads/observe.h"
#include "storage/storage.h"
#include "testsupport/harness/process.h"
#include "testsupport/harness/unix.h"

using namespace rt::literals;

namespace roads {

namespace {

void folders(const std::string& path) {
  const std::string folder = rt::folderOf(path);
  if (!rt::folderExists(folder) && !MAKEDIR(folder)) throw std::runtime_error("cannot make the folder " + folder);
}

void put(const std::string& path, std::string_view bytes) {
  folders(path);
  if (!rt::writeWholeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

// An empty from means that the program was not found among the built ones, so it gets its own
// message instead of a failed copy.
void copy(const std::string& from, const std::string& to) {
  if (from.empty()) throw std::runtime_error("not built: the program for " + to);
  folders(to);
  if (!rt::fileCopy(from, to)) throw std::runtime_error("cannot copy " + from + " to " + to);
}

}  // namespace

std::string qorsetupArguments() {
  return std::string(kKitQor) + " " + std::string(kKitBaza) + " " + std::string(kYear);
}

const std::vector<std::string>& w001Files() {
  static const std::vector<std::string> files{"pit11.frm", "vat7.frm", "zus_dra.frm"};
  return files;
}

void writeKit(const std::string& kit, const KitOptions& o) {
  sample::KitSpec db;
  db.version = o.baza;
  db.qor = o.qor;
  db.rok = o.rok;
  sample::writeKitDatabaseSide(kit, db);
  sample::KitProgramSpec prg;
  prg.qor = o.qor;
  prg.baza = o.baza;
  prg.rok = o.rok;
  sample::writeKitProgramSide(kit, prg);
  // The lock table a new database takes from the kit.
  sample::writeTable(kit + "str\\semafor.dbf", {{"STACJA", 'C', 20, 0}, {"DATA", 'D', 8, 0}}, {});
  // The bytes are derived from the label "kit", the version and the relative path, so a test can
  // compute the same bytes again and compare them with an installed form.
  for (const std::string& f : w001Files()) put(kit + "w001\\" + f, sample::programFileBytes("kit", o.qor, "w001\\" + f));
  copy(harness::builtProgram("velmarch"), kit + "velmarch.exe");
  copy(harness::standInQor(), kit + "qor.exe");
}

const std::vector<SampleFirm>& sampleFirms() {
  static const std::vector<SampleFirm> firms{
      {1, "024.01.050", "Piekarnia"},
      {2, "025.01.031", "Hurtownia"},
      {3, std::string(kKitBaza), "Kancelaria"},
  };
  return firms;
}

// Turns the recipe into the generator's terms without writing anything, so a test can also ask
// what a database was made from.
sample::DatabaseSpec databaseSpec(const InstallationSpec& recipe) {
  sample::DatabaseSpec d;
  d.version = recipe.baza;
  d.qor = recipe.qor;
  d.rok = recipe.rok;
  d.ok = recipe.ok;
  // Drops whatever firms the spec starts with, so that just the sample firms are written.
  d.firms.clear();
  for (const SampleFirm& f : sampleFirms()) {
    sample::FirmEntry e;
    e.nr = f.nr;
    // One version for all firms wins over their own: with firmVersion empty firm 2 stays at
    // 025.01.031, with "025.01.048" given all three get that.
    e.firm.version = recipe.firmVersion.empty() ? f.version : recipe.firmVersion;
    e.firm.fillerRows = recipe.fillerRows;
    // The ident is also the start of the firm's name, which goes on in code page 852 like the
    // other table texts.
    e.firm.rows["firma"] = {sample::Row{{{"ident", rt::Value(f.ident)},
                                         {"nazwa", rt::Value(f.ident + std::string(" Łąka Sp. z o.o."_852))},
                                         {"nip", rt::Value(std::string("5260250995"))}}}};
    // A pair names one firm by its number: {2, "x"} leaves x out of firm 2 and keeps it in 1 and
    // 3. A number that is no sample firm has no effect.
    for (const auto& [nr, table] : recipe.omit)
      if (nr == f.nr) e.firm.omit.insert(table);
    d.firms.push_back(std::move(e));
  }
  return d;
}

const std::vector<PuterRow>& puterRows() {
  static const std::vector<PuterRow> rows{
      {"0000000001", "KSIEGOWA", std::string("Komputer w księgowości, drukarka laserowa"_852), false},
      {"0000000002", "STARY", std::string("Wycofany z użycia"_852), true},
      {"0000000003", "KASA", "Stanowisko kasowe", false},
  };
  return rows;
}

namespace {

// Rows in the shared tables that the public-table steps convert.
void writePublicRows(const std::string& cBaza) {
  const std::string pub = cBaza + "public\\";
  std::vector<sample::Row> puter;
  for (const PuterRow& r : puterRows())
    puter.push_back({{{"lpp", rt::Value(r.lpp)}, {"nazwa", rt::Value(r.nazwa)}, {"opis", rt::Value(r.opis)}}, r.deleted});
  // The structure is read, and the table closed again, before writeTable replaces the file; the
  // rows change but the columns stay the generator's.
  sample::writeTable(pub + "puter.dbf", structure(pub + "puter.dbf"), puter);
  const db::Structure wpit = structure(pub + "wpit.dbf");
  std::vector<sample::Row> rows = sample::fillerRows(wpit, kWpitRows);
  // Needs kWpitRows to be at least 2.
  rows[1].deleted = true;
  sample::writeTable(pub + "wpit.dbf", wpit, rows);
  // Two tax rows of one firm, month and form (the second a duplicate), one of
  // another firm, and payments to the first and the third.
  auto text = [](const char* t) { return rt::Value(std::string(t)); };
  sample::writeTable(pub + "fpit.dbf", structure(pub + "fpit.dbf"),
                     {{{{"lpp", text("0000000001")}, {"pit", text("PIT4")}, {"nrfir", text("1")}, {"rmc", text("202501")}}},
                      {{{"lpp", text("0000000002")}, {"pit", text("PIT4")}, {"nrfir", text("1")}, {"rmc", text("202501")}}},
                      {{{"lpp", text("0000000003")}, {"pit", text("PIT4")}, {"nrfir", text("2")}, {"rmc", text("202502")}}}});
  // lpp_f points to the lpp of an fpit row. Row 1 gets 150 and 100, together 250, row 3 gets 80,
  // and no payment points to the duplicate row 2.
  sample::writeTable(pub + "pit_zap.dbf", structure(pub + "pit_zap.dbf"),
                     {{{{"lpp", text("0000000001")}, {"lpp_f", text("0000000001")}, {"kwota_gl", rt::Value(150)},
                        {"odsetki", rt::Value(10)}}},
                      {{{"lpp", text("0000000002")}, {"lpp_f", text("0000000001")}, {"kwota_gl", rt::Value(100)}}},
                      {{{"lpp", text("0000000003")}, {"lpp_f", text("0000000003")}, {"kwota_gl", rt::Value(80)},
                        {"odsetki", rt::Value(5)}}}});
  // Here the columns are spelled out instead of read back. The single row fills three of the seven
  // and gives no dates.
  sample::writeTable(pub + "pub_dat.dbf",
                     {{"NV_D_CHECK", 'D', 8, 0}, {"NV_T_CHECK", 'C', 8, 0}, {"NV_R_CHECK", 'C', 40, 0},
                      {"NV_D_DOWN0", 'D', 8, 0}, {"NV_T_DOWN0", 'C', 8, 0}, {"NV_D_DOWN1", 'D', 8, 0},
                      {"NV_T_DOWN1", 'C', 8, 0}},
                     {sample::Row{{{"nv_t_check", rt::Value(std::string("08:00:00"))},
                                   {"nv_r_check", rt::Value(std::string("Zainstalowano: 25.01.020"))},
                                   {"nv_t_down0", rt::Value(std::string("07:59:00"))}}}});
}

// The database's own copies of the templates the program-folder steps
// above version refresh (the steps delete them).
void writeDatabaseTemplateCopies(const std::string& cBaza, const std::string& version) {
  // Versions are compared as text, which orders them rightly because their parts are padded with
  // zeros: from "25.01.020" a step at "25.01.031" counts, one at "25.01.020" itself does not. The
  // "old" label makes the bytes differ in origin from the "kit" ones.
  for (const engine::ProgramStep& s : engine::programSteps())
    if (s.version > version)
      for (std::string_view t : engine::refreshedTemplates(s.version))
        put(cBaza + "txt\\" + std::string(t), sample::programFileBytes("old", version, "txt\\" + std::string(t)));
}

}  // namespace

void writeInstallation(const InstallationSpec& recipe) {
  sample::writeDatabase(recipe.database, databaseSpec(recipe));
  writePublicRows(recipe.database);
  // This workstation's durations of earlier runs, in every speed class of both programs.
  const std::string nazwy = recipe.database + "str\\nazwy.dbf";
  // The row carries the name in the form that "/N" passes, BIURO_2, not the "Biuro 2" of ns.cfg.
  sample::Row station{{{"nazwa", rt::Value(std::string(kWorkstationName))}}};
  for (const char* f : {"s1", "s2", "s3", "s4", "s5", "v1", "v2", "v3", "v4", "v5"})
    station.values.emplace_back(f, rt::Value(kEarlierDuration));
  // The table is replaced as a whole, so this workstation's row is the only one in it.
  sample::writeTable(nazwy, structure(nazwy), {station});
  // The lock table and the memo file an existing database is recognised by.
  sample::writeTable(recipe.database + "semafor.dbf", {{"STACJA", 'C', 20, 0}, {"DATA", 'D', 8, 0}}, {});
  sample::writeTable(recipe.database + "str\\klient.dbf", {{"LPP", 'C', 10, 0}, {"UWAGI", 'M', 10, 0}}, {});
  writeDatabaseTemplateCopies(recipe.database, recipe.qor);
  if (recipe.earlierArchive) {
    const std::string install = recipe.database + "install\\";
    // Also makes the folder install\, in which zip is run next.
    put(install + "wk.txt", "kit " + recipe.qor + "\r\n");
    // With -m zip removes wk.txt once it is packed, so the folder keeps just the archive, such as
    // 25.01.020.zip.
    const harness::UnixResult z =
        harness::runUnix("zip -q -X -m " + harness::shellQuote(recipe.qor + ".zip") + " wk.txt", install, 60000);
    if (!z.ran || z.exitCode != 0) throw std::runtime_error("zip of the earlier kit failed: " + z.output);
  }
  // The database is complete at this point; what follows touches the program folder alone.
  if (!recipe.programFolder) return;
  sample::ProgramFolderSpec p;
  p.qor = recipe.qor;
  p.baza = recipe.baza;
  p.rok = recipe.rok;
  p.cBaza = recipe.database;
  sample::writeProgramFolder(recipe.program, p);
  // Written after the generator's program folder, so that this name is the one that stands in
  // ns.cfg.
  put(recipe.program + "setings\\ns.cfg", std::string(kWorkstation) + "\r\n");
}

std::string velmarchArguments(const std::string& database, std::string_view workstation) {
  return "/N" + std::string(workstation) + " /B" + rt::strTran(database, " ", "#$") + " /H1";
}

}  // namespace roads
