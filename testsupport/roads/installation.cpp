#include "testsupport/roads/installation.h"

#include <stdexcept>

#include "platform/rt/files.h"
#include "platform/rt/text.h"
#include "sample/program.h"
#include "storage/storage.h"
#include "testsupport/harness/process.h"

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

sample::DatabaseSpec databaseSpec(const InstallationSpec& spec) {
  sample::DatabaseSpec d;
  d.version = spec.baza;
  d.qor = spec.qor;
  d.rok = spec.rok;
  d.ok = spec.ok;
  d.firms.clear();
  for (const SampleFirm& f : sampleFirms()) {
    sample::FirmEntry e;
    e.nr = f.nr;
    e.firm.version = f.version;
    e.firm.rows["firma"] = {sample::Row{{{"ident", rt::Value(f.ident)},
                                         {"nazwa", rt::Value(f.ident + std::string(" Łąka Sp. z o.o."_852))},
                                         {"nip", rt::Value(std::string("5260250995"))}}}};
    for (const auto& [nr, table] : spec.omit)
      if (nr == f.nr) e.firm.omit.insert(table);
    d.firms.push_back(std::move(e));
  }
  return d;
}

void writeInstallation(const InstallationSpec& spec) {
  sample::writeDatabase(spec.database, databaseSpec(spec));
  if (!spec.programFolder) return;
  sample::ProgramFolderSpec p;
  p.qor = spec.qor;
  p.baza = spec.baza;
  p.rok = spec.rok;
  p.cBaza = spec.database;
  sample::writeProgramFolder(spec.program, p);
  put(spec.program + "setings\\ns.cfg", std::string(kWorkstation) + "\r\n");
}

std::string velmarchArguments(const std::string& database, std::string_view workstation) {
  return "/N" + std::string(workstation) + " /B" + rt::strTran(database, " ", "#$") + " /H1";
}

}  // namespace roads
